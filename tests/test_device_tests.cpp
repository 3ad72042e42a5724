// The device tests of the test program, each driven by an input script on
// the manual clock in a 320x200 VGA mode (or the mode named): the mouse and
// keyboard views show what was typed and clicked, the joystick test installs
// the type chosen in its dialog, the timer squares follow their callbacks,
// the retrace test refuses other modes and always leaves entry 0 white, and
// scrolling moves the view within the virtual screen and back.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/script.h"
#include "platform/joystick_controls.h"
#include "support/environment.h"
#include "support/fresh_machine.h"
#include "support/gui_fixture.h"
#include "support/image.h"
#include "support/temp_dir.h"
#include "test/profiles/device_tests.h"

namespace vintrel {
namespace {

class DeviceTest : public ::testing::Test {
protected:
    explicit DeviceTest(pc::MachineConfig config = test::manual_config()) : machine(config) {}
    void open(uint32_t card, int w, int h, int vw = 0, int vh = 0) {
        ASSERT_EQ(timer_install(), 0);
        ASSERT_EQ(keyboard_install(), 0);
        ASSERT_GT(mouse_install(), 0);
        ASSERT_EQ(gfx_set_mode(int(card), w, h, vw, vh), 0) << lib_error_text;
        palette_set(&palette_default);
        mouse_reset();
        test_origin_x = (screen_bitmap->width - 320) / 2;
        test_origin_y = (screen_bitmap->height - 200) / 2;
    }
    void SetUp() override { open(GFX_VGA, 320, 200); }

    // Plays `text`; a run that does not leave gets Esc and clicks every
    // second, so a failing case still ends.
    void script(const std::string& text) {
        std::string full = "wait 50\n" + text + "\n";
        for (int i = 0; i < 30; ++i) full += "wait 1000\nkey ESC\nclick LEFT\n";
        pc::Script parsed;
        std::string error;
        ASSERT_TRUE(pc::parse_script("device.vscript", full + "wait 100000000\n", &parsed, &error)) << error;
        player_ = std::make_unique<pc::ScriptPlayer>(*machine, std::move(parsed));
        player_->start();
        env_.set("VINTREL_SCREENSHOT_DIR", shots.path().c_str());
    }

    double now_ms() { return double(machine->clock().now()) * 1000.0 / double(pc::PIT_HZ); }

    // The rows of `text` drawn centred at (x, y) in c[15] on c[0] equal the
    // screen's rows there; not centred, the text starts at x over whatever is
    // there, and only its ink is compared.
    ::testing::AssertionResult shows(const std::string& text, int x, int y, bool centred = true) {
        Bitmap* s = screen_bitmap;
        Bitmap* expected = bitmap_create(s->width, 8);
        fill_all(expected, test_color(0));
        text_mode(test_color(0));
        if (centred) textout_middle(expected, text_font, text.c_str(), x, 0, test_color(15));
        else textout(expected, text_font, text.c_str(), x, 0, test_color(15));
        int bad = 0, first_x = -1, first_y = -1;
        for (int row = 0; row < 8; ++row)
            for (int col = 0; col < s->width; ++col)
                if ((centred || getpixel(expected, col, row) == test_color(15)) &&
                    getpixel(s, col, y + row) != getpixel(expected, col, row) && bad++ == 0) {
                    first_x = col;
                    first_y = y + row;
                }
        bitmap_destroy(expected);
        if (!bad) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "\"" << text << "\" not shown at y " << y << ": " << bad
                                             << " pixels differ, first at (" << first_x << ", " << first_y << ")";
    }

    static int dac_entry_0() {
        port_out8(0x3C7, 0);
        const int r = port_in8(0x3C9), g = port_in8(0x3C9), b = port_in8(0x3C9);
        return (r << 16) | (g << 8) | b;
    }

    test::FreshMachine machine;
    test::TempDir shots;
    std::unique_ptr<pc::ScriptPlayer> player_;
    // Declared after `shots`, so the variable is put back before its folder goes.
    test::Environment env_;
};

TEST_F(DeviceTest, MouseShowsPositionAndButtonsUntilAKey) {
    script("mouse-to 100 50\nwait 100\npress LEFT\npress MIDDLE\nwait 100\nkey A\nwait 100\nrelease LEFT\n"
           "release MIDDLE\nwait 50000");
    EXPECT_EQ(test_menu_mouse(), GUI_RESULT_REDRAW);
    EXPECT_TRUE(shows("Mouse test", 160, 6));
    EXPECT_TRUE(shows("Press a key", 160, 190));
    EXPECT_TRUE(shows("X=100  Y=50   left middle      ", 160, 100));
    EXPECT_FALSE(key_pressed()) << "the key that ended the test is taken";
    EXPECT_EQ(mouse_target, screen_bitmap) << "the pointer is shown again";
}

TEST_F(DeviceTest, KeyboardScrollsCodesAndShowsABlankForControlCharacters) {
    script("type \"a\"\nwait 100\nkey ENTER\nwait 100\nclick LEFT\nwait 50000");
    EXPECT_EQ(test_menu_keyboard(), GUI_RESULT_REDRAW);
    EXPECT_TRUE(shows("Keyboard test", 160, 6));
    EXPECT_TRUE(shows("Press a mouse button", 160, 190));
    EXPECT_TRUE(shows("0x1E61 - 'a'", 160, test_origin_y + 144)) << "moved up by the next key";
    EXPECT_TRUE(shows("0x1C0D - ' '", 160, test_origin_y + 152));
    EXPECT_EQ(mouse_state.buttons, 0);
}

TEST_F(DeviceTest, JoystickTypeNoneShowsOnlyTheTitleAndPrompt) {
    script("wait 200\nkey ENTER\nwait 200\nkey X\nwait 50000");
    EXPECT_EQ(test_menu_joystick(), GUI_RESULT_REDRAW);
    EXPECT_EQ(joystick_type, JOY_TYPE_NONE);
    EXPECT_EQ(test_joystick_type_choice, 0);
    EXPECT_TRUE(shows("Joystick test", 160, 6));
    EXPECT_TRUE(shows("Press a key or mouse button", 160, 190));
    // Nothing between title and prompt (the pointer put away first).
    mouse_show(nullptr);
    for (int y = 20; y < 180; ++y)
        for (int x = 0; x < 320; ++x) ASSERT_EQ(getpixel(screen_bitmap, x, y), test_color(0)) << x << "," << y;
}

class DeviceTestStick : public DeviceTest {
protected:
    DeviceTestStick() : DeviceTest(standard_stick()) {}
    static pc::MachineConfig standard_stick() {
        pc::MachineConfig config = test::manual_config();
        config.joystick = pc::JoystickModel::Standard;
        return config;
    }
};

TEST_F(DeviceTestStick, StandardJoystickIsCalibratedAndShowsItsStickAndButtons) {
    // "Standard" from the list; each calibration step takes a press of the
    // first button; then the stick pushed left with the second button held.
    std::string steps = "wait 200\nkey DOWN\nkey ENTER\nwait 200\n";
    for (int i = 0; i < 4; ++i) steps += "button 0 1 down\nwait 100\nbutton 0 1 up\nwait 100\n";
    script(steps + "stick 0 x -100\nbutton 0 2 down\nwait 300\nkey X\nwait 50000");
    EXPECT_EQ(test_menu_joystick(), GUI_RESULT_REDRAW);
    EXPECT_EQ(joystick_type, JOY_TYPE_STANDARD);
    EXPECT_EQ(test_joystick_type_choice, 1);
    ASSERT_EQ(joystick_count, 1);
    EXPECT_FALSE(joystick_state[0].flags & JOY_F_NEED_CAL) << "calibrated";
    // The state as last polled and drawn.
    const JoystickStick& stick = joystick_state[0].sticks[0];
    EXPECT_LT(stick.axes[0].position, -64) << "the stick is left";
    // Calibrated, the stick reads as digital: the arrow of its direction.
    ASSERT_TRUE(stick.flags & JOY_F_DIGITAL);
    char line[96];
    std::snprintf(line, sizeof line, "%s %s:  <-    ", stick.name, stick.axes[0].name);
    const int y = 100 - 66;
    EXPECT_TRUE(shows(line, test_origin_x + 80, y, false));
    const int buttons_y = y + 12 * stick.axis_count;
    std::snprintf(line, sizeof line, "%s:  *** on ***", joystick_state[0].buttons[1].name);
    EXPECT_TRUE(shows(line, test_origin_x + 80, buttons_y + 12, false));
    std::snprintf(line, sizeof line, "%s:      off   ", joystick_state[0].buttons[0].name);
    EXPECT_TRUE(shows(line, test_origin_x + 80, buttons_y, false));
}

TEST_F(DeviceTest, JoystickTypeListMapsEveryEntryToItsDriver) {
    const int32_t expected[TEST_JOYSTICK_TYPES] = {
        JOY_TYPE_NONE,   JOY_TYPE_STANDARD, JOY_TYPE_2PADS,   JOY_TYPE_4BUTTON,   JOY_TYPE_6BUTTON,
        JOY_TYPE_8BUTTON, JOY_TYPE_FSPRO,   JOY_TYPE_WINGEX, JOY_TYPE_SIDEWINDER, JOY_TYPE_GAMEPAD_PRO,
    };
    for (int i = 0; i < TEST_JOYSTICK_TYPES; ++i) EXPECT_EQ(test_joystick_type_of(i), expected[i]) << i;
    EXPECT_EQ(test_joystick_type_of(TEST_JOYSTICK_TYPES), JOY_TYPE_NONE);
}

TEST_F(DeviceTest, TimerSquaresFollowTheirCallbacks) {
    script("wait 5120\nkey X\nwait 50000");
    EXPECT_EQ(test_menu_timers(), GUI_RESULT_REDRAW);
    // 5.1 s: 20 quarter seconds, 5 seconds, one five-second period.
    EXPECT_EQ(test_timer_counters[0], 20 & 15);
    EXPECT_EQ(test_timer_counters[1], 5);
    EXPECT_EQ(test_timer_counters[2], 1);
    const int ox = test_origin_x, oy = test_origin_y;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(getpixel(screen_bitmap, ox + 120 + 40 * i, oy + 100), test_color(test_timer_counters[i])) << i;
    EXPECT_TRUE(shows("Timer interrupt test", 160, 6));
    int callbacks = 0;
    for (const TimerSlot& slot : timer_slots) callbacks += slot.proc != nullptr;
    EXPECT_LE(callbacks, 1) << "the three callbacks are removed";
}

TEST_F(DeviceTest, RetracePulsesEntryZeroAndLeavesItWhite) {
    script("wait 2200\nkey X\nwait 2200\nkey X\nwait 50000");
    EXPECT_EQ(test_menu_retrace(), GUI_RESULT_REDRAW);
    EXPECT_EQ(dac_entry_0(), 0x3F3F3F);
    EXPECT_EQ(retrace_hook, nullptr);
    EXPECT_NE(test_retrace_color, 0) << "the cycler ran at the retraces";
    EXPECT_EQ(timer_retrace_simulation, 0);
    EXPECT_TRUE(shows("  With retrace synchronisation  ", 160, 100 - 32));
    EXPECT_TRUE(shows("Vertical retrace interrupt test", 160, 6));
}

TEST_F(DeviceTest, RetraceCyclerIsATriangleWave) {
    const int expected[][2] = {{0, 0}, {1, 1}, {63, 63}, {64, 63}, {65, 62}, {127, 0}};
    for (const auto& [counter, level] : expected) {
        test_retrace_color = counter;
        test_retrace_cycle();
        EXPECT_EQ(dac_entry_0(), level * 0x010101) << counter;
        EXPECT_EQ(test_retrace_color, (counter + 1) & 127);
    }
}

class DeviceTestVesa : public DeviceTest {
protected:
    void SetUp() override { open(GFX_CARD_AUTO, 640, 480); }
};

TEST_F(DeviceTestVesa, RetraceRefusesModesOtherThanVgaAndModeX) {
    ASSERT_NE(gfx_current_driver->tag, GFX_VGA);
    const int before = dac_entry_0();
    script("wait 300\nshot refusal.png\nkey ENTER\nwait 50000");
    EXPECT_EQ(test_menu_retrace(), GUI_RESULT_REDRAW);
    EXPECT_LT(now_ms(), 900) << "left after the message box, without the rate display";
    EXPECT_EQ(test_retrace_color, 0) << "the cycler never ran";
    EXPECT_EQ(retrace_hook, nullptr);
    EXPECT_EQ(dac_entry_0(), before);
}

class DeviceTestModeX : public DeviceTest {
protected:
    void SetUp() override { open(GFX_MODEX, 320, 240, 320, 480); }
};

TEST_F(DeviceTestModeX, ScrollingMovesTheViewAndComesBack) {
    // Down 7 by keys and 3 by the mouse, right is the screen's edge already.
    script("wait 200\nkey DOWN\nkey DOWN\nkey DOWN\nkey DOWN\nkey DOWN\nkey DOWN\nkey DOWN\nwait 100\n"
           "key RIGHT\nkey UP\nkey DOWN\nwait 100\nshot scrolled.png\nkey ESC\nwait 50000");
    const int pointer_x = mouse_state.x, pointer_y = mouse_state.y;
    EXPECT_EQ(test_menu_scrolling(), GUI_RESULT_REDRAW);
    EXPECT_EQ(mouse_state.x, pointer_x);
    EXPECT_EQ(mouse_state.y, pointer_y);
    mouse_show(nullptr);
    test::Image scrolled, home = test::screen_image();
    ASSERT_TRUE(test::read_png(shots.file("scrolled.png"), &scrolled));
    ASSERT_EQ(scrolled.width, home.width);
    // The split screen shows the top from line 180 (3/4 of 240) on; above
    // it, the view from line 7.
    for (int y = 0; y + 7 < 180; ++y)
        for (int x = 0; x < home.width; ++x)
            ASSERT_EQ(scrolled.at(x, y), home.at(x, y + 7)) << x << "," << y;
    EXPECT_TRUE(shows("PGUP/PGDN to adjust the split screen", 32, 112, false));
}

TEST_F(DeviceTest, RainbowDiscIsBlackInTheMiddleAndWhiteAtTheRim) {
    script("wait 100\nkey X\nwait 50000");
    EXPECT_EQ(test_menu_rainbows(), GUI_RESULT_REDRAW);
    mouse_show(nullptr);
    const int cx = 160, cy = 100;
    EXPECT_EQ(getpixel(screen_bitmap, cx, cy), color_make(0, 0, 0));
    EXPECT_EQ(getpixel(screen_bitmap, cx + 127, cy), color_make(255, 255, 255)) << "the last ring, hue 0";
    EXPECT_EQ(getpixel(screen_bitmap, cx + 129, cy), test_color(0)) << "nothing beyond the rim";
    EXPECT_FALSE(key_pressed());
}

TEST(DeviceScroll, PositionNeverLeavesTheVirtualScreen) {
    struct Case {
        TestScroll in, out;
    };
    const Case cases[] = {
        {{-5, -5, 180}, {0, 0, 180}},       {{10, 500, 180}, {0, 300, 180}},
        {{0, 100, 0}, {0, 100, 1}},         {{0, 300, 300}, {0, 240, 240}},
    };
    for (const Case& c : cases) {
        const TestScroll r = test_clamp_scroll(c.in, 320, 480, 320, 240);
        EXPECT_EQ(r.x, c.out.x);
        EXPECT_EQ(r.y, c.out.y);
        EXPECT_EQ(r.split, c.out.split);
    }
}

TEST(DeviceRainbow, BlackCentreSaturatedHalfWayWhiteRim) {
    int r, g, b;
    test_rainbow_color(0, 0, &r, &g, &b);
    EXPECT_EQ((r | g | b), 0);
    test_rainbow_color(0, 0.5f, &r, &g, &b);
    EXPECT_EQ(r, 255);
    EXPECT_EQ(g, 0);
    EXPECT_EQ(b, 0);
    test_rainbow_color(120, 0.999f, &r, &g, &b);
    EXPECT_GE(std::min({r, g, b}), 250);
}

}  // namespace
}  // namespace vintrel
