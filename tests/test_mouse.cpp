// Mouse tracking in its three modes against motion fed to the machine's
// mouse: the library's own mickey arithmetic with speed, range clamping and
// restarting; the driver's position; polling every 20 ms. Plus detection,
// the event hook's flags, mickey counts and removal.
#include <gtest/gtest.h>

#include <vector>

#include "platform/mouse_driver.h"
#include "support/mouse_fixture.h"
#include "vintrel/core.h"
#include "vintrel/mouse.h"
#include "vintrel/timer.h"

using namespace vintrel;

namespace {

std::vector<int> hook_flags;
void record_flags(int flags) { hook_flags.push_back(flags); }

// Installed on a 320x200 screen: range (0, 0)-(319, 199), centred.
class MouseTracking : public ::testing::Test, public test::MouseFixture {
protected:
    explicit MouseTracking(pc::MachineConfig config = test::mouse_config()) : MouseFixture(config) {
        hook_flags.clear();
    }
    void install(const char* setting = "") {
        settings(std::string("mouse = ") + setting + "\n");
        ASSERT_EQ(mouse_install(), 3);
        screen_ = std::make_unique<test::FakeScreen>(8);
        mouse_reset();
    }
    ~MouseTracking() override { mouse_remove(); }
    std::unique_ptr<test::FakeScreen> screen_;
};

class MouseOnNt : public MouseTracking {
protected:
    MouseOnNt() : MouseTracking(test::mouse_config(3, pc::HostPersonality::WindowsNt)) {}
};

}  // namespace

TEST(MouseInstall, ButtonsOrNoDriver) {
    const struct {
        int kind, result;
    } cases[] = {{3, 3}, {2, 2}, {0xFFFF, 2}, {0, -1}};
    for (const auto& c : cases) {
        test::MouseFixture f(test::mouse_config(c.kind));
        EXPECT_EQ(mouse_install(), c.result) << c.kind;
        // A second install is refused; without a driver nothing was installed.
        EXPECT_EQ(mouse_install(), -1) << c.kind;
        mouse_remove();
    }
}

TEST_F(MouseTracking, MickeysAtSpeedTwoWithClampingAndRestart) {
    install();
    mouse_set_position(100, 100);
    move(10, 0);
    EXPECT_EQ(mouse_state.x, 105);
    EXPECT_EQ(mouse_state.y, 100);
    // Beyond the left edge: clamped, counting restarts there, so moving
    // back responds at once.
    move(-1000, 0);
    EXPECT_EQ(mouse_state.x, 0);
    EXPECT_EQ(mouse().counter_x(), 0);
    move(4, 0);
    EXPECT_EQ(mouse_state.x, 2);
    move(0, 1000);
    EXPECT_EQ(mouse_state.y, 199);
    move(0, -6);
    EXPECT_EQ(mouse_state.y, 196);
    EXPECT_EQ(mouse_state.packed, (2 << 16) | 196);
}

TEST_F(MouseTracking, SpeedRangeAndMickeyCounts) {
    install("logitech");
    mouse_set_speed(4, 0);  // 0 means 1
    mouse_set_position(50, 50);
    move(9, 3);
    EXPECT_EQ(mouse_state.x, 52);
    EXPECT_EQ(mouse_state.y, 53);
    int mx, my;
    mouse_get_mickeys(&mx, &my);
    EXPECT_EQ(mx, 9);
    EXPECT_EQ(my, 3);
    mouse_get_mickeys(&mx, &my);
    EXPECT_EQ(mx, 0);
    EXPECT_EQ(my, 0);
    // A smaller range pulls the position in at once.
    mouse_set_range(10, 10, 40, 40);
    EXPECT_EQ(mouse_state.x, 40);
    EXPECT_EQ(mouse_state.y, 40);
    move(-400, 0);
    EXPECT_EQ(mouse_state.x, 10);
    // Setting the position forgets the motion so far and is not clamped.
    move(8, 0);
    mouse_set_position(300, 5);
    EXPECT_EQ(mouse_state.x, 300);
    mouse_get_mickeys(&mx, &my);
    EXPECT_EQ(mx, 0);
}

TEST_F(MouseTracking, DriverPositionMode) {
    install("MS");
    // Reset set the driver's ratio to 2 mickeys per 8 pixels.
    EXPECT_EQ(mouse().ratio_x(), 2);
    mouse_set_position(100, 100);
    move(5, 1);
    EXPECT_EQ(mouse_state.x, 120);
    EXPECT_EQ(mouse_state.y, 104);
    move(1000, 1000);  // the driver clamps to the range the library gave it
    EXPECT_EQ(mouse_state.x, 319);
    EXPECT_EQ(mouse_state.y, 199);
    int mx, my;
    mouse_get_mickeys(&mx, &my);
    EXPECT_EQ(mx, 1005);
    EXPECT_EQ(my, 1001);
    mouse_set_speed(8, 16);
    EXPECT_EQ(mouse().ratio_y(), 16);
    mouse_remove();
    EXPECT_EQ(mouse().ratio_x(), 8);
    EXPECT_EQ(mouse().event_mask(), 0);
    EXPECT_EQ(mouse_state.x, 0);
}

TEST_F(MouseOnNt, PollsEveryTwentyMilliseconds) {
    ASSERT_EQ(lib_init(), 0);
    ASSERT_EQ(host_kind, HOST_NT);
    start_timer();
    install("");
    // No callback: the driver was never given an event handler.
    EXPECT_EQ(mouse().event_mask(), 0);
    mouse_set_speed(8, 8);  // a pixel a mickey
    mouse_set_position(100, 100);
    // Each move shows at the next poll, and polls are 20 ms apart (give or
    // take the timer's interrupt spacing).
    int changed_at[3] = {};
    for (int n = 0, ms = 0, x = mouse_state.x; n < 3 && ms < 200; ++ms) {
        if (mouse_state.x != x) {
            x = mouse_state.x;
            changed_at[n++] = ms;
        }
        mouse().move(1, 0);
        run_ms(1);
    }
    EXPECT_GE(changed_at[1] - changed_at[0], 15);
    EXPECT_LE(changed_at[1] - changed_at[0], 25);
    EXPECT_GE(changed_at[2] - changed_at[1], 15);
    EXPECT_LE(changed_at[2] - changed_at[1], 25);
}

TEST_F(MouseTracking, NtSettingPollsOnPlainDos) {
    settings("mouse = nt\n");
    ASSERT_EQ(mouse_install(), 3);
    EXPECT_EQ(mouse().event_mask(), 0);
}

TEST_F(MouseTracking, EventHookFlags) {
    install();
    mouse_event_hook = record_flags;
    struct Step {
        int dx, dy, buttons, flags;
    } steps[] = {
        {2, 0, 0, MOUSE_EVT_MOVE},
        {0, 0, 1, MOUSE_EVT_LEFT_DOWN},
        {0, 0, 3, MOUSE_EVT_RIGHT_DOWN},
        {0, 0, 6, MOUSE_EVT_LEFT_UP | MOUSE_EVT_MIDDLE_DOWN},
        {0, 0, 0, MOUSE_EVT_RIGHT_UP | MOUSE_EVT_MIDDLE_UP},
        {1, 0, 0, 0},  // 161.5 is still 161 at speed 2: nothing published
    };
    for (const Step& s : steps) {
        hook_flags.clear();
        if (s.dx || s.dy) move(s.dx, s.dy);
        else buttons(s.buttons);
        if (s.flags) {
            ASSERT_EQ(hook_flags.size(), 1u) << s.flags;
            EXPECT_EQ(hook_flags[0], s.flags);
        } else {
            EXPECT_TRUE(hook_flags.empty());
        }
        EXPECT_EQ(mouse_state.buttons, s.buttons);
    }
}

TEST(MouseWithoutDriver, SoftwareStateOnly) {
    test::MouseFixture f(test::mouse_config(0));
    EXPECT_EQ(mouse_install(), -1);
    mouse_set_position(7, 8);
    EXPECT_EQ(mouse_state.packed, (7 << 16) | 8);
    mouse_set_range(0, 0, 1, 1);
    mouse_set_speed(5, 5);
    EXPECT_EQ(mouse_state.x, 7);
    int mx = 1, my = 1;
    mouse_get_mickeys(&mx, &my);
    EXPECT_EQ(mx, 0);
    EXPECT_EQ(my, 0);
}
