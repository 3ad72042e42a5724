// The dialog example driven end to end by an input script: menus opened
// with Alt and arrows, a ticked item toggled in a submenu, the about box
// popped up by F1 and closed, the name typed, the focus moved and a check
// box unticked; what the program reports and two frames are checked.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/image.h"
#include "support/temp_dir.h"

using vintrel::test::Image;
using vintrel::test::read_text;
using vintrel::test::TempDir;
using vintrel::test::write_file;

namespace {

// What one run of the example left behind. The status stays -1 unless the command exited normally,
// which no test here expects.
struct ProgramRun {
    int status = -1;
    std::string out, err;
};

// Runs the example under a given input script and collects its exit status and both output streams
// through files in the temporary directory. The headless display and manual clock are set for each
// run. Arguments and environment are pasted unquoted into the shell command, so "--depth 8"
// arrives as two words; the paths are in single quotes to survive spaces.
ProgramRun run_dialog(const TempDir& dir, const std::string& script, const std::string& arguments = "",
                      const std::string& environment = "") {
    const std::string program = std::string(VINTREL_BINARY_DIR) + "/examples/dialog";
    write_file(dir.file("run.script"), script);
    const std::string command = "env -u VINTREL " + environment + " VINTREL_DISPLAY=headless VINTREL_CLOCK=manual VINTREL_SCRIPT='" +
                                dir.file("run.script") + "' VINTREL_SCREENSHOT_DIR='" + dir.path() + "' '" + program +
                                "' " + arguments + " >'" + dir.file("out.txt") + "' 2>'" + dir.file("err.txt") + "'";
    ProgramRun run;
    const int status = std::system(command.c_str());
    // std::system returns a wait status, not the exit code, so the code must be extracted: an exit
    // with 2 reads as 2 here, and any abnormal end becomes -1.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = read_text(dir.file("out.txt"));
    run.err = read_text(dir.file("err.txt"));
    return run;
}

// Compares a frame the program saved with the reference image of the same name in the source tree.
// A failed assertion leaves just this helper, not the calling test, so a test with two frames
// still checks the second when the first is missing.
void expect_frame(const TempDir& dir, const std::string& name) {
    Image actual, expected;
    ASSERT_TRUE(vintrel::test::read_png(dir.file(name + ".png"), &actual)) << name;
    const std::string reference = std::string(VINTREL_SOURCE_DIR) + "/tests/reference/" + name + ".png";
    ASSERT_TRUE(vintrel::test::read_png(reference, &expected)) << reference;
    EXPECT_TRUE(vintrel::test::images_equal(actual, expected, name));
}

// The examples may be left out of a build; each test asks this first and skips itself instead of
// failing.
bool built() { return std::filesystem::exists(std::string(VINTREL_BINARY_DIR) + "/examples/dialog"); }

}  // namespace

class DialogExampleAtDepth : public ::testing::TestWithParam<int> {
protected:
    std::string depth_option() const { return "--depth " + std::to_string(GetParam()); }
    // Appends the depth to a frame's name, so at depth 8 "gui_example_menu" becomes
    // "gui_example_menu_8". The script and expect_frame must both build the name through this, or
    // the reference lookup misses the saved file.
    std::string shot(const char* name) const { return std::string(name) + "_" + std::to_string(GetParam()); }
};

TEST_P(DialogExampleAtDepth, MenusTheAboutBoxAndItemsByKeyboard) {
    if (!built()) GTEST_SKIP() << "examples not built";
    TempDir dir;
    const ProgramRun run = run_dialog(dir,
                                      "wait 200\n"
                                      "key ALT+V\nwait 50\nkey DOWN\nwait 50\nkey RIGHT\nwait 100\n"
                                      "shot " + shot("gui_example_menu") + ".png\n"
                                      "key DOWN\nwait 50\nkey ENTER\nwait 100\n"
                                      "key F1\nwait 100\nshot " + shot("gui_example_about") + ".png\n"
                                      "key ENTER\nwait 300\n"
                                      "type \"!\"\nkey TAB\nwait 50\nkey SPACE\nwait 50\n"
                                      "key ALT+F\nwait 50\nkey UP\nwait 50\nkey ENTER\nwait 300\n",
                                      depth_option());
    EXPECT_EQ(run.status, 0) << run.err;
    // The report is compared whole, so each input leaves its mark: "!" extends the name, Space
    // after Tab turns the sound off, F1 counts one about box, and the submenu choice adds "large"
    // to the ticked entries. Fields no input touched must keep their starting values.
    EXPECT_EQ(run.out,
              "closed by 1\n"
              "name=\"Vintrel!\" sound=off pitch=low size=large volume=40 fruit=Damson chosen=2,5 toggle=up "
              "icon=up level=3 about=1 ticked=grid,small,large,\n")
        << "File > Quit closes through the menu bar item (index 1)";
    expect_frame(dir, shot("gui_example_menu"));
    expect_frame(dir, shot("gui_example_about"));
}

TEST_P(DialogExampleAtDepth, ItsFirstFrameIsTheDialogTestsReference) {
    if (!built()) GTEST_SKIP() << "examples not built";
    TempDir dir;
    // No script is passed here, and one inherited from the environment is removed, so the program
    // has to finish by itself with status 0 and leave its first frame in the directory.
    const std::string command = "env -u VINTREL -u VINTREL_SCRIPT VINTREL_DISPLAY=headless VINTREL_SCREENSHOT_DIR='" +
                                dir.path() + "' '" + std::string(VINTREL_BINARY_DIR) + "/examples/dialog' " +
                                depth_option() + " >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    Image actual, expected;
    // The program names its own frame "dialog.png" at depth 8 and "dialog32.png" at 32, while the
    // references are "gui_dialog_8.png" and "gui_dialog_32.png". The names differ, so expect_frame
    // cannot be used.
    ASSERT_TRUE(vintrel::test::read_png(dir.file(GetParam() == 8 ? "dialog.png" : "dialog32.png"), &actual));
    ASSERT_TRUE(vintrel::test::read_png(
        std::string(VINTREL_SOURCE_DIR) + "/tests/reference/gui_dialog_" + std::to_string(GetParam()) + ".png", &expected));
    EXPECT_TRUE(vintrel::test::images_equal(actual, expected, shot("dialog_example")));
}

// Each parameterised test runs once per depth, with the suffix Bits8 or Bits32. GoogleTest
// requires such suffixes to be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Depths, DialogExampleAtDepth, ::testing::Values(8, 32),
                         [](const ::testing::TestParamInfo<int>& info) { return "Bits" + std::to_string(info.param); });

TEST(DialogExample, ThePointerPressesButtonsAndDragsThroughAMenu) {
    if (!built()) GTEST_SKIP() << "examples not built";
    TempDir dir;
    // High, Toggle, then View dropped by a press on the bar and Grid chosen
    // by releasing over it, and OK.
    const ProgramRun run = run_dialog(dir,
                                      "wait 200\nmouse-to 100 63\nclick LEFT\nwait 300\n"
                                      "mouse-to 100 170\nclick LEFT\nwait 300\n"
                                      "mouse-to 60 5\nwait 100\npress LEFT\nwait 100\nmouse-to 70 18\nwait 100\n"
                                      "shot gui_example_mouse_8.png\nrelease LEFT\nwait 300\n"
                                      "mouse-to 40 170\nclick LEFT\nwait 300\n");
    EXPECT_EQ(run.status, 0) << run.err;
    // OK is item 13, hence the first line. Choosing Grid toggles it off: "grid" is ticked in the
    // stick test's report, where no menu is used, and missing here.
    EXPECT_EQ(run.out,
              "closed by 13\n"
              "name=\"Vintrel\" sound=on pitch=high size=large volume=40 fruit=Damson chosen=2,5 toggle=down "
              "icon=up level=3 about=0 ticked=small,\n");
    // The frame was taken while the button was still held over the entry, so it shows the menu
    // dropped and the choice not yet made.
    expect_frame(dir, "gui_example_mouse_8");
}

TEST(DialogExample, TheStickMovesTheFocusAndItsButtonsPress) {
    if (!built()) GTEST_SKIP() << "examples not built";
    TempDir dir;
    // Down from the name goes to High, which button 1 selects; down again to
    // Large, left to Small, which button 2 selects.
    const ProgramRun run = run_dialog(dir,
                                      "wait 300\nstick 0 y 100\nwait 100\nstick 0 y 0\nwait 200\n"
                                      "button 0 1 down\nwait 100\nbutton 0 1 up\nwait 200\n"
                                      "stick 0 y 100\nwait 100\nstick 0 y 0\nwait 200\n"
                                      "stick 0 x -100\nwait 100\nstick 0 x 0\nwait 200\n"
                                      "button 0 2 down\nwait 100\nbutton 0 2 up\nwait 200\n"
                                      "shot gui_example_stick_8.png\nkey ESC\nwait 100\n",
                                      "", "VINTREL_JOYSTICK=standard");
    EXPECT_EQ(run.status, 0) << run.err;
    // The stick goes back to 0 after each push, making every push a separate focus move. Esc ends
    // the run, so the dialog reports -1, while the pitch and size keep what the two buttons
    // selected.
    EXPECT_EQ(run.out,
              "closed by -1\n"
              "name=\"Vintrel\" sound=on pitch=high size=small volume=40 fruit=Damson chosen=2,5 toggle=up "
              "icon=up level=3 about=0 ticked=grid,small,\n");
    // The shot comes before Esc in the script, since there is no dialog left to capture once it
    // has closed.
    expect_frame(dir, "gui_example_stick_8");
}

TEST(DialogExample, EscClosesAndHelpNamesTheOptions) {
    if (!built()) GTEST_SKIP() << "examples not built";
    TempDir dir;
    ProgramRun run = run_dialog(dir, "wait 200\nkey ESC\nwait 100\n");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("closed by -1\n"), std::string::npos) << run.out;
    // An empty script is enough for this run and the next: both end on their command line option,
    // without any input.
    run = run_dialog(dir, "", "--help");
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("usage: dialog [--depth 8|32]"), std::string::npos);
    run = run_dialog(dir, "", "--depth 16");
    EXPECT_EQ(run.status, 2);
    // Compared in full, unlike the help text, so the error stream may hold this one line and
    // nothing else.
    EXPECT_EQ(run.err, "dialog: --depth takes 8 or 32 (found \"16\")\n");
}
