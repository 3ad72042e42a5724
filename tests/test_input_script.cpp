// The input script: its errors name the file, the line and what was
// expected; played on the manual clock it presses keys, holds them (the
// keyboard repeats), types through the layout in use and quits; and end to
// end it drives the echo example at the US and the German layout, whose
// frames and key codes are checked.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "host/script.h"
#include "platform/vga.h"
#include "support/image.h"
#include "support/keyboard_fixture.h"
#include "support/script_run.h"
#include "vintrel/core.h"

using namespace vintrel;
using vintrel::test::Image;
using vintrel::test::KeyboardFixture;
using vintrel::test::read_text;
using vintrel::test::TempDir;
using vintrel::test::write_file;

namespace {

// The player is kept after play() returns, so a test can still ask it whether it finished or which
// error stopped it. It works on the fixture's machine and is destroyed before it, being a member
// of the derived class.
class ScriptPlaying : public KeyboardFixture {
protected:
    // Plays `text` for `ms` milliseconds of machine time.
    void play(const std::string& text, int ms) {
        // The old player is dropped first, so that its timed slot is free before the new one is
        // made. Assignment alone would have both alive for a moment.
        player_.reset();
        player_ = test::play_script(*m, text, ms);
    }
    std::unique_ptr<pc::ScriptPlayer> player_;
};

}  // namespace

TEST(ScriptErrors, NameTheLineAndWhatWasExpected) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"wait 10\nbogus 3\n", "t.script:2: expected a command (wait, frames, key, down, up, type, shot, quit, mouse-move, mouse-to, press, release, click, double-click, stick, button), found \"bogus\""},
        {"wait\n", "t.script:1: expected milliseconds after wait"},
        {"wait soon\n", "t.script:1: expected milliseconds after wait (found \"soon\")"},
        {"# fine\n\nframes 2 3\n", "t.script:3: expected a number of frames after frames (found \"2\")"},
        {"key FOO\n", "t.script:1: expected a key name (or names joined by '+') after key (no key is called \"FOO\")"},
        {"key LCTRL+\n", "t.script:1: expected a key name (or names joined by '+') after key (no key is called \"\")"},
        {"down A+B\n", "t.script:1: expected a key name after down (no key is called \"A+B\")"},
        {"type Hello\n", "t.script:1: expected a quoted text after type (found \"Hello\")"},
        {"type \"open\n", "t.script:1: expected a closing '\"'"},
        {"type \"\\q\"\n", "t.script:1: expected one of the escapes \\n \\t \\\" \\\\ (found \\q)"},
        {"type \"5 \xE2\x82\xAC\"\n", "t.script:1: expected characters up to U+00FF (found U+20AC)"},
        {"type \"\xC3\"\n", "t.script:1: expected text in UTF-8 (it ends inside a character)"},
        {"shot ../x.png\n", "t.script:1: expected a file name after shot (a name without '/')"},
        {"quit now\n", "t.script:1: expected nothing after quit (found \"now\")"},
        {"\"text\"\n", "t.script:1: expected a command (wait, frames, key, down, up, type, shot, quit, mouse-move, mouse-to, press, release, click, double-click, stick, button)"},
    };
    for (const auto& c : cases) EXPECT_EQ(test::script_parse_error(c.text), c.error);

    pc::Script script;
    std::string error;
    // Covers what the parser lets pass: indentation, commands and key names in either case, a
    // trailing comment and a carriage return. Inside quotes a # is text and \" stands for a quote.
    ASSERT_TRUE(pc::parse_script("t.script", "  KEY esc  # comment\r\ntype \"a#b \\\"c\\\"\"\nshot \"x y.png\"\n",
                                 &script, &error))
        << error;
    ASSERT_EQ(script.steps.size(), 3u);
    EXPECT_EQ(script.steps[0].keys, std::vector<pc::PcKey>{pc::PC_KEY_ESC});
    EXPECT_EQ(script.steps[1].text, "a#b \"c\"");
    EXPECT_EQ(script.steps[1].line, 2);
    EXPECT_EQ(script.steps[2].text, "x y.png");
}

TEST_F(ScriptPlaying, HeldKeysRepeatAndCombinationsPressInOrder) {
    ASSERT_EQ(keyboard_install(), 0);
    // A is held for 1000 ms, which gives its first code and six repeats. The remaining 300 ms are
    // for the keys after it.
    play("down A\nwait 1000\nup A\nkey LSHIFT+B\nkey RCTRL+C\nkey KP5\nkey PAUSE\n", 1300);
    // The high byte is the scan code and the low byte the character: 0x1E61 is key 0x1E with "a",
    // and 0x4C00 is a key without a character.
    EXPECT_EQ(codes(), (std::vector<int>{0x1E61, 0x1E61, 0x1E61, 0x1E61, 0x1E61, 0x1E61, 0x1E61, 0x3042, 0x2E03,
                                         0x4C00, KEY_CODE_PAUSE}));
    EXPECT_TRUE(player_->finished());
    EXPECT_TRUE(m->quit_requested()) << "headless, the end of the script ends the program";
    EXPECT_EQ(m->quit_status(), 0);
}

TEST_F(ScriptPlaying, FramesWaitForTheDisplay) {
    ASSERT_EQ(keyboard_install(), 0);
    // The frame length is worked out from the VGA registers, so the test holds for whatever mode
    // the machine starts in.
    const double frame_ms = 1000.0 / pc::vga_timing(m->vga().registers()).refresh_hz();
    play("frames 3\nkey A\n", int(2 * frame_ms));
    EXPECT_EQ(codes(), std::vector<int>{}) << "two frames are not three";
    // 1193.182 clock ticks make a millisecond. Two more frames bring the total to four, safely
    // past the third.
    m->interrupts().run_for(uint64_t(2 * frame_ms * 1193.182));
    EXPECT_EQ(codes(), (std::vector<int>{0x1E61}));
}

TEST_F(ScriptPlaying, TypesThroughTheLayoutInUse) {
    ASSERT_EQ(keyboard_install(), 0);
    // The doubled backslash leaves \n for the script's own escape, which is typed as Enter:
    // 0x1C0D.
    play("type \"Hi!\\n\"\n", 200);
    EXPECT_EQ(codes(), (std::vector<int>{0x2348, 0x1769, 0x0221, 0x1C0D}));

    const std::string german = std::string(VINTREL_SOURCE_DIR) + "/layouts/de.cfg";
    ASSERT_EQ(keyboard_read_layout(german.c_str()), 0) << lib_error_text;
    play("type \"zäÉ@°\"\n", 300);
    // Only the new codes are expected, since codes() no longer returns those read by the check
    // above. Each character gives one code: z has scan code 0x15 here, É that of the E key, 0x12,
    // and ° that of the space bar, 0x39.
    EXPECT_EQ(codes(), (std::vector<int>{0x157A, 0x28E4, 0x12C9, 0x1040, 0x39B0}));

    // Under Caps Lock the letters take Shift to come out small.
    play("key CAPSLOCK\ntype \"äB1É\"\nkey CAPSLOCK\ntype \"äB\"\nquit\n", 300);
    // Six codes for six characters: neither Caps Lock nor the Shift presses add any. Both
    // spellings of "äB" give the same codes, with Caps Lock on and off.
    EXPECT_EQ(codes(), (std::vector<int>{0x28E4, 0x3042, 0x0231, 0x12C9, 0x28E4, 0x3042}));
    EXPECT_TRUE(m->quit_requested());
}

// Each player gives its timed slot and its poller back: more scripts than
// the machine has slots play one after another, and none is called after
// it is gone.
TEST_F(ScriptPlaying, ScriptsOneAfterAnotherEachGetASlot) {
    ASSERT_EQ(keyboard_install(), 0);
    std::vector<int> expected;
    // Three times as many scripts as there are slots, so a player that kept its slot would leave
    // none for a later one.
    for (int i = 0; i < 3 * pc::CLOCK_EVENT_SOURCES; ++i) {
        play("key A\n", 50);
        expected.push_back(0x1E61);
        ASSERT_TRUE(player_->finished()) << "script " << i;
    }
    player_.reset();
    // Runs the machine 100 ms further with no player alive. A callback left registered would be
    // called in this time.
    m->interrupts().run_for(pc::PIT_HZ / 10);
    EXPECT_EQ(codes(), expected);
}

TEST_F(ScriptPlaying, ACharacterTheLayoutLacksStopsTheScriptWithItsLine) {
    ASSERT_EQ(keyboard_install(), 0);
    play("type \"ok\"\n\ntype \"\xC3\xA4\"\nkey A\n", 300);
    EXPECT_EQ(player_->error(), "t.script:3: no key types U+00E4 at this layout");
    EXPECT_EQ(codes(), (std::vector<int>{0x186F, 0x256B})) << "nothing after the failing line";
    EXPECT_TRUE(m->quit_requested());
    EXPECT_EQ(m->quit_status(), 1);
}

namespace {

// Runs the echo example under `script` (its screenshots go to `dir`): its
// exit status, standard output and standard error.
struct ProgramRun {
    int status = -1;
    std::string out, err;
};

ProgramRun run_echo(const TempDir& dir, const std::string& script, const std::string& vintrel_dir = "") {
    const std::string program = std::string(VINTREL_BINARY_DIR) + "/examples/echo_keys";
    write_file(dir.file("run.script"), script);
    // Without the removal of VINTREL, a layout set up by whoever runs the tests would change the
    // key codes. It is set again below only for a test that brings its own settings.
    std::string command = "env -u VINTREL VINTREL_DISPLAY=headless VINTREL_CLOCK=manual VINTREL_SCRIPT='" +
                          dir.file("run.script") + "' VINTREL_SCREENSHOT_DIR='" + dir.path() + "' ";
    if (!vintrel_dir.empty()) command += "VINTREL='" + vintrel_dir + "' ";
    command += "'" + program + "' >'" + dir.file("out.txt") + "' 2>'" + dir.file("err.txt") + "'";
    ProgramRun run;
    int status = std::system(command.c_str());
    // std::system returns a wait status, in which the exit code has to be unpacked. -1 marks a
    // program that did not exit normally.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = read_text(dir.file("out.txt"));
    run.err = read_text(dir.file("err.txt"));
    return run;
}

// Builds the text the example is expected to print, padded to four digits: 0x011B gives "key
// 0x011B".
std::string codes_text(const std::vector<int>& codes) {
    std::string text;
    for (int code : codes) {
        char line[24];
        std::snprintf(line, sizeof line, "key 0x%04X\n", unsigned(code));
        text += line;
    }
    return text;
}

// A failed ASSERT returns from this helper only, so anything after the call in the test still
// runs.
void expect_frame(const TempDir& dir, const std::string& name) {
    Image actual, expected;
    ASSERT_TRUE(vintrel::test::read_png(dir.file(name + ".png"), &actual));
    const std::string reference = std::string(VINTREL_SOURCE_DIR) + "/tests/reference/" + name + ".png";
    ASSERT_TRUE(vintrel::test::read_png(reference, &expected)) << reference;
    EXPECT_TRUE(vintrel::test::images_equal(actual, expected, name));
}

}  // namespace

TEST(EchoExample, TypedAtTheUsLayout) {
    if (!std::filesystem::exists(std::string(VINTREL_BINARY_DIR) + "/examples/echo_keys")) GTEST_SKIP() << "examples not built";
    TempDir dir;
    // Esc comes after the shot because it ends the example. Its code, 0x011B, is still printed, as
    // the last line.
    ProgramRun run = run_echo(dir, "wait 50\ntype \"Hello, world!\"\nkey ENTER\ntype \"a+b=c [x] ~\"\nkey BACKSPACE\n"
                            "key LEFT\nwait 100\nshot echo_keys_us.png\nkey ESC\n");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, codes_text({0x2348, 0x1265, 0x266C, 0x266C, 0x186F, 0x332C, 0x3920, 0x1177, 0x186F, 0x1372,
                                   0x266C, 0x2064, 0x0221, 0x1C0D, 0x1E61, 0x0D2B, 0x3062, 0x0D3D, 0x2E63, 0x3920,
                                   0x1A5B, 0x2D78, 0x1B5D, 0x3920, 0x297E, 0x0E08, 0x4B00, 0x011B}));
    expect_frame(dir, "echo_keys_us");
}

TEST(EchoExample, TypedAtTheGermanLayout) {
    if (!std::filesystem::exists(std::string(VINTREL_BINARY_DIR) + "/examples/echo_keys")) GTEST_SKIP() << "examples not built";
    TempDir dir, settings;
    // The layout comes from keyboard.dat beside the example, named by the
    // setting in $VINTREL/vintrel.cfg.
    write_file(settings.file("vintrel.cfg"), std::string("keyboard = de\n"));
    // Backslashes are halved twice, by C++ and by the script, so four of them type a single one,
    // 0x0C5C. This run ends with quit, so no code for Esc follows.
    ProgramRun run = run_echo(dir,
                       "type \"Grüße, zwölf Äpfel!\"\nkey ENTER\ntype \"déjà vu: ^ ` ´ °\"\nkey ENTER\n"
                       "type \"@{[]}\\\\~|µ²³ yz#'+*<>§\"\nwait 100\nshot echo_keys_de.png\nquit\n",
                       settings.path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              codes_text({0x2247, 0x1372, 0x1AFC, 0x0CDF, 0x1265, 0x332C, 0x3920, 0x157A, 0x1177, 0x27F6, 0x266C,
                          0x2166, 0x3920, 0x28C4, 0x1970, 0x2166, 0x1265, 0x266C, 0x0221, 0x1C0D,  // line 1
                          0x2064, 0x12E9, 0x246A, 0x1EE0, 0x3920, 0x2F76, 0x1675, 0x343A, 0x3920, 0x395E, 0x3920,
                          0x3960, 0x3920, 0x39B4, 0x3920, 0x39B0, 0x1C0D,  // line 2
                          0x1040, 0x087B, 0x095B, 0x0A5D, 0x0B7D, 0x0C5C, 0x1B7E, 0x567C, 0x32B5, 0x03B2, 0x04B3,
                          0x3920, 0x2C79, 0x157A, 0x2B23, 0x2B27, 0x1B2B, 0x1B2A, 0x563C, 0x563E, 0x04A7}));
    expect_frame(dir, "echo_keys_de");
}

TEST(EchoExample, ABrokenScriptEndsTheProgramWithItsLine) {
    if (!std::filesystem::exists(std::string(VINTREL_BINARY_DIR) + "/examples/echo_keys")) GTEST_SKIP() << "examples not built";
    TempDir dir;
    ProgramRun run = run_echo(dir, "wait 10\nkey SHIFTLOCK\n");
    // A script that cannot be parsed gives status 2 before any key is played, hence the empty
    // output. An error met while playing gives 1.
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("run.script:2: expected a key name (or names joined by '+') after key (no key is called "
                           "\"SHIFTLOCK\")"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.out, "");
}
