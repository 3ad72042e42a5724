// The mouse_draw example driven end to end by an input script: the mouse
// moves, draws while the left button is held and clears with the right; a
// standard joystick's stick and button show in the box; the frame with the
// pointer drawn over it is compared with its reference.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/example_run.h"

using namespace vintrel::test;

TEST(MouseDrawExample, ScriptedMouseAndJoystick) {
    if (!std::filesystem::exists(example_path("mouse_draw"))) GTEST_SKIP() << "examples not built";
    TempDir dir;
    const ExampleRun run = run_example(dir, "mouse_draw",
                                       "wait 100\nstick 0 x 100\nstick 0 y -100\nbutton 0 1 down\n"
                                       "mouse-to 60 60\npress LEFT\nmouse-move 80 0\nmouse-move 0 60\n"
                                       "mouse-move -60 -20\nrelease LEFT\nmouse-to 200 120\nclick RIGHT\n"
                                       "mouse-to 40 40\npress LEFT\nmouse-move 40 30\nmouse-move 40 -30\n"
                                       "release LEFT\nmouse-move 20 40\nwait 40\nshot mouse_draw.png\nkey ESC\n",
                                       "VINTREL_JOYSTICK=standard");
    EXPECT_EQ(run.status, 0) << run.err;
    expect_reference_frame(dir, "mouse_draw");
}

TEST(MouseDrawExample, WithoutAMouseItSaysSoAndRuns) {
    if (!std::filesystem::exists(example_path("mouse_draw"))) GTEST_SKIP() << "examples not built";
    TempDir dir;
    const ExampleRun run = run_example(dir, "mouse_draw", "mouse-move 10 10\nclick LEFT\nkey ESC\n", "VINTREL_MOUSE=none");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("mouse_draw: no mouse driver"), std::string::npos) << run.err;
}

TEST(MouseDrawExample, BadDeviceSettingsAreNamed) {
    if (!std::filesystem::exists(example_path("mouse_draw"))) GTEST_SKIP() << "examples not built";
    TempDir dir;
    const ExampleRun run =
        run_example(dir, "mouse_draw", "key ESC\n", "VINTREL_MOUSE=4 VINTREL_JOYSTICK=paddle VINTREL_PADS=9");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("vintrel: VINTREL_MOUSE=\"4\" is none of none, 2, 3, ffff; using a 3-button mouse"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("vintrel: VINTREL_JOYSTICK=\"paddle\" is none of none, standard, dual, 4button, 6button, "
                           "8button, flightstick, wingman, sidewinder, gamepadpro, snes-lpt1, snes-lpt2, snes-lpt3; "
                           "using none"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("vintrel: VINTREL_PADS=\"9\" is not 1 to 4; using 1 pad"), std::string::npos) << run.err;
}
