// The input script's mouse and joystick commands: their errors, and played
// on the manual clock into the machine's mouse (tracked by the installed
// mouse module) and the game port (read by the joystick module).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/script.h"
#include "support/script_run.h"
#include "support/joystick_fixture.h"
#include "support/mouse_fixture.h"
#include "vintrel/joystick.h"
#include "vintrel/mouse.h"

using namespace vintrel;

namespace {

using test::play_script;

// The hook is a plain function without a context argument, so it collects into this global, which
// a test must clear before the part it checks.
std::vector<int> events;
void record(int flags) { events.push_back(flags); }

}  // namespace

TEST(ScriptMouseErrors, NameTheLineAndWhatWasExpected) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"mouse-move 3\n", "t.script:1: expected two numbers of mickeys after mouse-move"},
        {"mouse-move 3 up\n", "t.script:1: expected two numbers of mickeys after mouse-move (found \"up\")"},
        {"mouse-to 1 2 3\n", "t.script:1: expected two pixel coordinates after mouse-to (found \"3\")"},
        {"mouse-move 99999 0\n", "t.script:1: expected two numbers of mickeys after mouse-move (numbers from -30000 to 30000)"},
        {"click THUMB\n", "t.script:1: expected a mouse button (LEFT, RIGHT, MIDDLE) after click (no mouse button is called \"THUMB\")"},
        {"stick 0 z 10\n", "t.script:1: expected a joystick, an axis and a position after stick (no joystick axis is called \"z\" (x, y, throttle, hat-x, hat-y))"},
        {"stick 0 x 101\n", "t.script:1: expected a joystick, an axis and a position after stick (a position from -100 to 100 (found \"101\"))"},
        {"stick 4 x 1\n", "t.script:1: expected a joystick, an axis and a position after stick (found \"4\")"},
        {"button 0 13 down\n", "t.script:1: expected a joystick, a button and down or up after button (found \"13\")"},
        {"button 0 1 sideways\n", "t.script:1: expected a joystick, a button and down or up after button (down or up (found \"sideways\"))"},
    };
    // The whole message is compared, so the file name, line number and wording are all part of the
    // expectation. Several inputs sit just past a limit, such as 101 where a stick position ends
    // at 100.
    for (const auto& c : cases) EXPECT_EQ(test::script_parse_error(c.text), c.error) << c.text;
}

TEST(ScriptMouse, MovesPlacesAndClicks) {
    test::MouseFixture f;
    f.start_timer();
    ASSERT_EQ(mouse_install(), 3);
    test::FakeScreen screen(8);
    // The first script moves relative to the current position, so its expected end point depends
    // on this reset. The later mouse-to is absolute.
    mouse_reset();
    mouse_event_hook = record;
    events.clear();
    auto player = play_script(*f.m, "mouse-move 20 -10\n", 30);
    EXPECT_TRUE(player->finished());
    EXPECT_EQ(mouse_state.x, 170);
    EXPECT_EQ(mouse_state.y, 95);
    player = play_script(*f.m, "mouse-to 33 44\n", 30);
    EXPECT_EQ(mouse_state.x, 33);
    EXPECT_EQ(mouse_state.y, 44);
    // Shown: the 20 ms poll publishes, and still sees every press.
    mouse_show(screen.bitmap);
    // Cleared after the pointer is shown, so that the list holds just what the button script
    // causes.
    events.clear();
    // Each wait of 40 spans two 20 ms polls, which gives the right button's press and release time
    // to be seen separately.
    player = play_script(*f.m, "double-click LEFT\npress RIGHT\nwait 40\nrelease RIGHT\nwait 40\n", 600);
    EXPECT_TRUE(player->finished());
    // Compares order and count: the double click must give two full down and up pairs, with no
    // extra event between them.
    EXPECT_EQ(events, (std::vector<int>{MOUSE_EVT_LEFT_DOWN, MOUSE_EVT_LEFT_UP, MOUSE_EVT_LEFT_DOWN, MOUSE_EVT_LEFT_UP,
                                        MOUSE_EVT_RIGHT_DOWN, MOUSE_EVT_RIGHT_UP}));
    // The screen is destroyed before the fixture, being declared later, so the pointer is taken
    // off its bitmap first.
    mouse_show(nullptr);
}

TEST(ScriptMouse, NoMouseLetsTheScriptGoOn) {
    test::MouseFixture f(test::mouse_config(0));
    // Without a mouse the commands must neither stall the script nor set an error.
    auto player = play_script(*f.m, "mouse-move 5 5\nclick LEFT\n", 300);
    EXPECT_TRUE(player->finished());
    EXPECT_TRUE(player->error().empty());
}

TEST(ScriptJoystick, SticksAndButtons) {
    // The machine's joystick model and the type given to joystick_install have to agree.
    test::JoystickFixture f(test::joystick_config(pc::JoystickModel::FourButton));
    ASSERT_EQ(joystick_install(JOY_TYPE_4BUTTON), 0);
    auto player = play_script(*f.m, "stick 0 x -100\nstick 0 y 100\nbutton 0 3 down\n", 5);
    EXPECT_TRUE(player->finished());
    f.poll_settled();
    // The script's -100 to 100 is a different scale from the module's positions, so full
    // deflection is checked only by passing 200 either way.
    EXPECT_LT(f.axis(0, 0, 0).position, -200);
    EXPECT_GT(f.axis(0, 0, 1).position, 200);
    EXPECT_NE(f.axis(0, 0, 0).low, 0);
    // The script counts buttons from 1 and the fixture from 0, so button 3 is index 2.
    EXPECT_EQ(f.button(0, 2), 1);
    player = play_script(*f.m, "button 0 3 up\nstick 0 x 0\nstick 0 y 0\n", 5);
    f.poll_settled();
    EXPECT_EQ(f.button(0, 2), 0);
    // The centre is allowed to be off by 2, as the position is a measured value.
    EXPECT_NEAR(f.axis(0, 0, 0).position, 0, 2);
}
