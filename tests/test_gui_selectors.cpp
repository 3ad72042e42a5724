// The message box, the file selector and the mode selector run as a user
// meets them: keys typed by the input script, the pointer on a timeline, a
// tree of files with mixed-case names behind drives C: and D:.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/script.h"
#include "support/fresh_machine.h"
#include "support/gui_fixture.h"
#include "support/temp_dir.h"
#include "vintrel/filename.h"
#include "vintrel/gfx.h"
#include "vintrel/gui.h"
#include "vintrel/keyboard.h"
#include "vintrel/mouse.h"
#include "vintrel/palette.h"
#include "vintrel/platform.h"
#include "vintrel/selectors.h"
#include "vintrel/timer.h"

using namespace vintrel;
using vintrel::test::Image;
using vintrel::test::TempDir;

namespace {

// C:                      D:
//   Games\                  Data.txt
//     ..\ Levels\ saves\ (Slot1.txt)
//     notes.txt Readme.TXT Setup.EXE
//   AUTOEXEC.bat
//   escape\  (a link out of the drive)
struct Tree {
    // Holds both drives as the subdirectories c and d, with outside.txt beside them so that it
    // belongs to neither drive.
    TempDir dir;
    // Failures are reported with EXPECT because gtest's ASSERT macros return from the function and
    // cannot be used in a constructor.
    Tree() {
        const std::string c = dir.file("c"), d = dir.file("d");
        // Parents come before their children, since mkdir makes one level at a time.
        for (const std::string& sub : {c, d, c + "/Games", c + "/Games/Levels", c + "/Games/saves"})
            EXPECT_EQ(::mkdir(sub.c_str(), 0755), 0) << sub;
        for (const std::string& f : {c + "/Games/notes.txt", c + "/Games/Readme.TXT", c + "/Games/Setup.EXE",
                                     c + "/Games/saves/Slot1.txt", c + "/AUTOEXEC.bat", d + "/Data.txt",
                                     dir.file("outside.txt")})
            test::write_file(f, std::string("x"));
        // The link points at the temporary directory itself, the parent of c, so following it from
        // C: leaves the drive.
        EXPECT_EQ(::symlink(dir.path().c_str(), (c + "/escape").c_str()), 0);
    }
};

// The drive table is indexed by letter from A:, so 2 is C: and 3 is D:. long_names switches
// between the two naming rules the fixtures test.
pc::MachineConfig tree_config(const Tree& tree, bool long_names) {
    pc::MachineConfig config = test::manual_config();
    config.drives[2] = tree.dir.file("c");
    config.drives[3] = tree.dir.file("d");
    config.long_names = long_names;
    return config;
}

// A dialog blocks the test until it closes, so all input must be queued beforehand: keys through
// script(), the pointer through pointer_at(), screenshots through frame_at(). While it runs, the
// dialog calls the mouse hooks, which look up the queued entries by machine time.
class Selectors : public ::testing::Test {
protected:
    explicit Selectors(bool long_names = true) : machine_(tree_config(tree_, long_names)) {
        // The hooks are plain function pointers, so the lambdas below can capture nothing and
        // reach the fixture through this static pointer.
        current_ = this;
        EXPECT_EQ(timer_install(), 0);
        EXPECT_EQ(keyboard_install(), 0);
        // The pointer positions and the row constants in these tests assume this 320x200 screen.
        EXPECT_EQ(gfx_set_mode(int(GFX_VGA), 320, 200, 0, 0), 0) << lib_error_text;
        palette_set(&palette_default);
        gui_hook_mouse_x = [] { return current_->pointer().x; };
        gui_hook_mouse_y = [] { return current_->pointer().y; };
        // Reading the buttons is also the moment when due screenshots are taken, so frames fill up
        // only while something polls the mouse.
        gui_hook_mouse_buttons = [] {
            current_->take_due_frames();
            return current_->pointer().buttons;
        };
        // An entry at time 0 keeps the timeline from ever being empty, which pointer() relies on,
        // and rests the pointer in the corner with no button down.
        pointer_.push_back({0, 319, 199, 0});
        // The mouse module draws its pointer in the corner, out of the way.
        mouse_set_position(319, 199);
    }
    // The player goes first because it works on machine_. The hooks must be put back, or later
    // code would call lambdas that look through a null current_.
    ~Selectors() override {
        player_.reset();
        gui_hook_mouse_x = saved_x_;
        gui_hook_mouse_y = saved_y_;
        gui_hook_mouse_buttons = saved_buttons_;
        current_ = nullptr;
    }

    // The machine clock counts PIT_HZ ticks per second, so PIT_HZ / 10 ticks come out as 100 ms.
    double now_ms() { return double(machine_->clock().now()) * 1000.0 / double(pc::PIT_HZ); }

    // Plays one part of the script for each dialog the test runs, from now
    // on, 600 ms apart. (One script per case: a machine has room for a few.)
    // Should a dialog stay open, Esc follows every second, so a failing case
    // ends.
    void script(const std::vector<std::string>& parts) {
        // The first part starts at 100 ms and each later one 600 ms after the previous part has
        // ended. With no parts at all, the first rescue Esc comes at 1100 ms, so pointer-only
        // tests must be finished by then.
        std::string text = "wait 100\n";
        for (const std::string& part : parts) text += part + "\nwait 600\n";
        for (int i = 0; i < 40; ++i) text += "wait 1000\nkey ESC\n";
        // In a headless run the end of a script asks the program to quit, so this long wait keeps
        // the player from finishing during the test.
        text += "wait 100000000\n";
        pc::Script parsed;
        std::string error;
        ASSERT_TRUE(pc::parse_script("selector.script", text, &parsed, &error)) << error;
        // ASSERT leaves this function only. The caller goes on, without a second player having
        // started.
        ASSERT_FALSE(player_) << "one script per case";
        player_ = std::make_unique<pc::ScriptPlayer>(*machine_, std::move(parsed));
        player_->start();
    }

    // The pointer moves to (x, y) with `buttons` held `after_ms` from now.
    void pointer_at(double after_ms, int x, int y, int buttons = 0) {
        // Times are turned into absolute machine time here, and pointer() takes the last entry
        // that is due in the order of adding. Add entries in rising time order, or a later-added
        // early one will hide the others.
        pointer_.push_back({now_ms() + after_ms, x, y, buttons});
    }
    // Two presses of 30 ms each, 90 ms apart from start to start. A call with 100 presses at 100
    // and 190 ms and releases at 130 and 220 ms.
    void double_click_at(double after_ms, int x, int y) {
        pointer_at(after_ms, x, y, 1);
        pointer_at(after_ms + 30, x, y, 0);
        pointer_at(after_ms + 90, x, y, 1);
        pointer_at(after_ms + 120, x, y, 0);
    }
    // The screen as it is `after_ms` from now, in frames[n].
    void frame_at(double after_ms) { frame_times_.push_back(now_ms() + after_ms); }

    std::string chosen(const char* path) { return path; }

    // Must be declared before machine_, whose configuration is built from the tree's paths.
    // Members are destroyed in reverse, so the directories also outlive the machine.
    Tree tree_;
    test::FreshMachine machine_;
    // Runs parallel to frame_times_: frames[n] is the picture asked for by the n-th frame_at() of
    // the test.
    std::vector<Image> frames;

private:
    struct PointerAt {
        double ms;
        int x, y, buttons;
    };
    // Scans the whole timeline without stopping at the first match, so the last due entry wins. An
    // entry added with a delay of 0 takes over at once from earlier ones.
    const PointerAt& pointer() {
        const double t = now_ms();
        const PointerAt* found = &pointer_.front();
        for (const PointerAt& p : pointer_)
            if (p.ms <= t) found = &p;
        return *found;
    }
    // A frame is taken at the first poll at or after its time, not exactly then. If several are
    // overdue they all get the same picture.
    void take_due_frames() {
        while (frames.size() < frame_times_.size() && frame_times_[frames.size()] <= now_ms())
            frames.push_back(test::screen_image());
    }

    // Shared by all fixtures, which works because gtest has one test's fixture alive at a time.
    static inline Selectors* current_ = nullptr;
    std::unique_ptr<pc::ScriptPlayer> player_;
    std::vector<PointerAt> pointer_;
    std::vector<double> frame_times_;
    // These initialisers run before the constructor body, so they save the hooks as they were
    // before the body replaces them.
    int (*saved_x_)() = gui_hook_mouse_x;
    int (*saved_y_)() = gui_hook_mouse_y;
    int (*saved_buttons_)() = gui_hook_mouse_buttons;
};

class ShortNames : public Selectors {
protected:
    ShortNames() : Selectors(false) {}
};

::testing::AssertionResult frame_matches(const Image& actual, const std::string& name) {
    Image expected;
    const std::string reference = std::string(VINTREL_SOURCE_DIR) + "/tests/reference/" + name + ".png";
    // A missing reference picture fails the test but leaves the actual picture in the output
    // directory, where it can be inspected.
    if (!test::read_png(reference, &expected)) {
        test::write_png(test::test_output_dir() + "/" + name + ".actual.png", actual);
        return ::testing::AssertionFailure() << "cannot read " << reference << " (the actual picture is in "
                                             << test::test_output_dir() << "/" << name << ".actual.png)";
    }
    ::testing::AssertionResult same = test::images_equal(actual, expected, name);
    if (!same) test::write_image_diff(actual, expected, name);
    return same;
}

}  // namespace

// ------------------------------------------------------------ message boxes

TEST_F(Selectors, MessageBoxResultsByKey) {
    // s1 to s3 are the shortcut keys of b1 to b3. Esc gives 3 from alert_show3 and 2 from
    // alert_show even where no such button exists, unless 27 is a button's own shortcut: with
    // "Yes" and "No" at 13 and 27 it gives 2 from both.
    const struct {
        const char* keys;
        const char *b1, *b2, *b3;
        int s1, s2, s3;
        int three, two;  // alert_show3, then alert_show with the first two buttons
    } cases[] = {
        {"key ENTER", "OK", nullptr, nullptr, 13, 0, 0, 1, 1},
        {"key ESC", "OK", nullptr, nullptr, 13, 0, 0, 3, 2},
        {"key ESC", "&Yes", "&No", nullptr, 'y', 'n', 0, 3, 2},
        {"key ESC", "Yes", "No", nullptr, 13, 27, 0, 2, 2},
        {"key N", "&Yes", "&No", "&Maybe", 'y', 'n', 'm', 2, 2},
        {"key M", "&Yes", "&No", "&Maybe", 'y', 'n', 'm', 3, 3},
        {"key TAB\nkey ENTER", "&Yes", "&No", "&Maybe", 'y', 'n', 'm', 2, 2},
        // No buttons: Enter does nothing, only Esc leaves.
        {"key ENTER\nwait 200\nkey SPACE\nwait 200\nkey ESC", nullptr, nullptr, nullptr, 0, 0, 0, 3, 2},
    };
    std::vector<std::string> parts;
    // There must be one part per dialog, in the order the loop below opens them. Five of the eight
    // rows have no third button and are run twice, so 13 parts are queued. Changing one loop
    // without the other shifts the keys to the wrong dialog.
    for (const auto& c : cases) {
        parts.push_back(c.keys);
        if (!c.b3) parts.push_back(c.keys);
    }
    script(parts);
    for (const auto& c : cases) {
        EXPECT_EQ(alert_show3("Line one", nullptr, "Line three", c.b1, c.b2, c.b3, c.s1, c.s2, c.s3), c.three)
            << c.keys;
        if (c.b3) continue;
        EXPECT_EQ(alert_show("Line one", nullptr, "Line three", c.b1, c.b2, c.s1, c.s2), c.two) << c.keys;
    }
}

TEST_F(Selectors, AMessageBoxIsCentredWithItsButtonsInOrder) {
    script({"wait 200\nkey ENTER", "wait 200\nkey ESC"});
    // Taken before the first box opens, to be compared with the screen after both have closed.
    const Image before = test::screen_image();
    // Enter comes at about 300 ms (100 before the first part, 200 within it), so at 250 ms the box
    // is still on the screen.
    frame_at(250);
    EXPECT_EQ(alert_show3("A single button", "is centred", nullptr, "Fine", nullptr, nullptr, 13, 0, 0), 1);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_TRUE(frame_matches(frames[0], "alert_one_button"));

    frame_at(250);
    // The shortcuts are 0 and the script sends Esc, so the 3 is the result of cancelling and not
    // of pressing the third button.
    EXPECT_EQ(alert_show3("Three buttons", nullptr, "left to right", "&One", "&Two", "T&hree", 0, 0, 0), 3);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_TRUE(frame_matches(frames[1], "alert_three_buttons"));
    EXPECT_TRUE(test::images_equal(test::screen_image(), before, "alert_restored"))
        << "the screen under the box is back";
}

// ------------------------------------------------------------ file selector

namespace {

// Script lines pressing `key` n times.
std::string times(int n, const std::string& key) {
    // Each line ends in a newline so that results can be joined with further commands. With n = 0
    // the string is empty, which the mode test uses for its first row.
    std::string lines;
    for (int i = 0; i < n; ++i) lines += "key " + key + "\n";
    return lines;
}

// Where the rows of the lists are once the dialog is centred on 320x200.
constexpr int FILE_ROW_X = 60, DRIVE_ROW_X = 240;
// Rows are 8 pixels apart: row 0 is at 68 + 3 = 71, row 1 at 79 and row 5 at 111. The added 3 puts
// the pointer inside the row rather than on its top edge.
constexpr int row_y(int row) { return 20 + 46 + 2 + 8 * row + 3; }

// A result of 0 means nothing was chosen. The path is filled in either way, so a test can see what
// a cancelled dialog left behind.
struct Choice {
    int result;
    std::string path;
};

}  // namespace

class FileSelection : public Selectors {
protected:
    explicit FileSelection(bool long_names = true) : Selectors(long_names) {}
    // The selector edits the path in place, so the start path is copied into a writable buffer,
    // which is then read back whatever the result.
    Choice choose(const char* start, const char* extensions) {
        char path[80];
        std::snprintf(path, sizeof path, "%s", start);
        const int result = file_selector_run("Pick a file", path, extensions);
        return {result, path};
    }
    // Typed c:/games is C:\GAMES; Enter on it goes into the directory rather
    // than choosing it; the name typed next is chosen there.
    void typed_path_is_upper_cased() {
        // README.TXT comes back as typed and upper-cased, not in the spelling Readme.TXT that the
        // file has on the disk.
        Choice c = choose("", nullptr);
        EXPECT_NE(c.result, 0);
        EXPECT_EQ(c.path, "C:\\GAMES\\README.TXT");
    }
};

class FileSelectionShortNames : public FileSelection {
protected:
    FileSelectionShortNames() : FileSelection(false) {}
};

// The backspaces clear up to three characters already in the edit line, so that the typed path
// stands alone. The first Enter goes into the directory and the second chooses the file, all
// within one dialog.
const std::string typing_c_games =
    times(3, "BACKSPACE") + "type \"c:/games\"\nkey ENTER\ntype \"readme.txt\"\nkey ENTER\n";

TEST_F(FileSelection, TypedPathsAreUpperCasedAndDirectoriesEntered) {
    script({typing_c_games});
    typed_path_is_upper_cased();
}

TEST_F(FileSelectionShortNames, TypedPathsAreUpperCasedAndDirectoriesEntered) {
    // Two parts for two dialogs: the first is used up by typed_path_is_upper_cased(), the second
    // by the choose() after it.
    script({typing_c_games, "type \"a b*+c\"\nkey ENTER\n"});
    typed_path_is_upper_cased();
    // Only what a short name may hold is taken: the space, '*' and '+' are
    // not (and the space does not choose the path as Enter would).
    Choice c = choose("C:\\", nullptr);
    EXPECT_NE(c.result, 0);
    EXPECT_EQ(c.path, "C:\\ABC");
}

TEST_F(FileSelection, TheListShowsDirectoriesFirstAndOnlyListedExtensions) {
    // C:\GAMES unfiltered lists ..\, Levels\, saves\, notes.txt, Readme.TXT, Setup.EXE as rows 0
    // to 5. Directories stay whatever the filter, so "bat, exe" leaves Setup.EXE in row 3.
    // Extensions match in either case, and 9 DOWNs under "txt" stop at the last row, 4.
    const struct {
        const char* extensions;
        int downs;
        const char* path;
    } cases[] = {
        {nullptr, 3, "C:\\GAMES\\notes.txt"},   {nullptr, 4, "C:\\GAMES\\Readme.TXT"},
        {nullptr, 5, "C:\\GAMES\\Setup.EXE"},   {"txt", 4, "C:\\GAMES\\Readme.TXT"},
        {"txt", 9, "C:\\GAMES\\Readme.TXT"},    {"exe;TXT", 5, "C:\\GAMES\\Setup.EXE"},
        {"bat, exe", 3, "C:\\GAMES\\Setup.EXE"},
    };
    std::vector<std::string> parts;
    // HOME makes the count start from row 0, whichever row the pointer has touched.
    for (const auto& c : cases) parts.push_back("key HOME\n" + times(c.downs, "DOWN") + "key ENTER");
    script(parts);
    for (const auto& c : cases) {
        pointer_at(50, FILE_ROW_X, row_y(5));  // the list takes the focus
        Choice got = choose("C:\\GAMES\\", c.extensions);
        EXPECT_NE(got.result, 0) << (c.extensions ? c.extensions : "all") << " " << c.downs;
        EXPECT_EQ(got.path, c.path) << (c.extensions ? c.extensions : "all") << " " << c.downs;
        // Back to the corner at once, so that the next dialog opens with the pointer off the list.
        pointer_at(0, 319, 199);
    }
}

TEST_F(FileSelection, ASingleListedExtensionIsAppendedToATypedName) {
    // The extension is appended as the caller wrote it, in small letters, while the typed name is
    // upper-cased. A name with its own extension keeps it even when it is not listed, and with two
    // extensions or none nothing is appended.
    const struct {
        const char* extensions;
        const char* typed;
        const char* path;
    } cases[] = {
        {"txt", "newfile", "C:\\GAMES\\NEWFILE.txt"},
        {"txt", "new.doc", "C:\\GAMES\\NEW.DOC"},
        {"txt;doc", "newfile", "C:\\GAMES\\NEWFILE"},
        {nullptr, "newfile", "C:\\GAMES\\NEWFILE"},
    };
    std::vector<std::string> parts;
    for (const auto& c : cases) parts.push_back(std::string("type \"") + c.typed + "\"\nkey ENTER");
    script(parts);
    for (const auto& c : cases) {
        Choice got = choose("C:\\GAMES\\", c.extensions);
        EXPECT_NE(got.result, 0) << c.typed;
        EXPECT_EQ(got.path, c.path) << c.typed;
    }
}

TEST_F(FileSelection, EscIsCancelAndAnEmptyNameIsNoChoice) {
    script({"type \"x\"\nkey ESC", "key HOME\nkey DOWN\nkey TAB\nkey ENTER"});
    Choice esc = choose("C:\\GAMES\\", nullptr);
    EXPECT_EQ(esc.result, 0);
    EXPECT_EQ(esc.path, "C:\\GAMES\\X") << "the path stays as edited";
    // OK on a directory chooses nothing.
    pointer_at(50, FILE_ROW_X, row_y(5));
    Choice dir = choose("C:\\GAMES\\", nullptr);
    EXPECT_EQ(dir.result, 0) << dir.path;
}

TEST_F(FileSelection, DoubleClicksEnterDirectoriesAndChooseFiles) {
    // Row 2 of C:\GAMES is saves\; in it, row 1 is Slot1.txt (..\ heads the list).
    script({});
    // The first double click is over at 220 ms, so the second, at 400 ms, falls on the list of the
    // directory just entered. Both end before the rescue Esc at 1100 ms.
    double_click_at(100, FILE_ROW_X, row_y(2));
    double_click_at(400, FILE_ROW_X, row_y(1));
    Choice c = choose("C:\\GAMES\\", nullptr);
    EXPECT_NE(c.result, 0);
    EXPECT_EQ(c.path, "C:\\GAMES\\saves\\Slot1.txt");
}

TEST_F(FileSelection, TheDriveListMovesToADrivesRoot) {
    // The drives are C:\ and D:\; choosing D: lists its root.
    script({});
    double_click_at(100, DRIVE_ROW_X, row_y(1));
    double_click_at(400, FILE_ROW_X, row_y(0));
    Choice c = choose("C:\\GAMES\\", nullptr);
    EXPECT_NE(c.result, 0);
    EXPECT_EQ(c.path, "D:\\Data.txt");
    char here[80];
    // The canonical form of "." begins with the letter of the current drive, which should still be
    // C: although the file was chosen on D:.
    ASSERT_EQ(platform_dos_canonical(".", here, sizeof here), 0);
    EXPECT_EQ(here[0], 'C') << "the drive probe puts the current drive back";
}

TEST_F(FileSelection, TypedPathsStayOnTheirDrive) {
    script({"type \"../../outside.txt\"\nkey ENTER", "type \"..\"\nkey ENTER\nwait 400\nkey END\nkey ENTER"});
    Choice c = choose("C:\\", nullptr);
    ASSERT_NE(c.result, 0);
    char host[4096];
    ASSERT_EQ(platform_dos_resolve(c.path.c_str(), host, sizeof host), 0) << c.path;
    // The two ".." at the root lead nowhere, so the path resolves to a name directly inside c.
    EXPECT_EQ(std::string(host), tree_.dir.file("c") + "/OUTSIDE.TXT") << c.path;

    // "..", typed at the root, lists the root.
    pointer_at(900, FILE_ROW_X, row_y(5));
    Choice root = choose("C:\\", nullptr);
    EXPECT_NE(root.result, 0);
    EXPECT_EQ(root.path, "C:\\AUTOEXEC.bat");
}

TEST_F(FileSelection, AnUnreadableDirectoryShowsDiskErrorAndTheDialogGoesOn) {
    // escape\ leads out of the drive: it cannot be read.
    script({"type \"escape/\"\nkey ENTER\nwait 400\nkey ENTER\n" + times(7, "BACKSPACE") +
            "type \"autoexec.bat\"\nkey ENTER"});
    // The first Enter follows 100 ms and the typing; the one that closes the box comes 400 ms
    // after that. At 500 ms the error is therefore still showing.
    frame_at(500);
    Choice c = choose("C:\\", nullptr);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_TRUE(frame_matches(frames[0], "file_selector_disk_error"));
    EXPECT_NE(c.result, 0);
    EXPECT_EQ(c.path, "C:\\AUTOEXEC.BAT");
}

// ------------------------------------------------------------ mode selector

namespace {

// The defaulted comparison covers all four fields, so a test checks the card, the size and the
// depth at once.
struct Mode {
    int card, width, height, depth;
    bool operator==(const Mode&) const = default;
};

// gtest prints failing values through this. The card is in hexadecimal, and the switch back to
// decimal keeps the size readable: {0, 640, 480, 8} prints as 0 640x480x8.
std::ostream& operator<<(std::ostream& out, const Mode& m) {
    return out << std::hex << m.card << std::dec << " " << m.width << "x" << m.height << "x" << m.depth;
}

}  // namespace

class ModeSelection : public Selectors {
protected:
    // All four fields are both the starting selection and the result, so a caller must set them
    // before each run.
    int choose(Mode* m) {
        return mode_selector_run(&m->card, &m->width, &m->height, &m->depth);
    }
};

TEST_F(ModeSelection, UnmatchedSizesKeepThePreviousRow) {
    // The order of the three dialogs matters: the third asks for a size and depth that are not
    // listed, and gets the 800x600x16 that the second left selected, even though that one was
    // cancelled.
    script({"wait 300\nkey ENTER", "key ESC", "key ENTER"});
    Mode m{0, 123, 45, 8};
    frame_at(300);
    EXPECT_NE(choose(&m), 0);
    EXPECT_EQ(m, (Mode{0, 640, 480, 8})) << "row 3 before the first choice";
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_TRUE(frame_matches(frames[0], "mode_selector"));

    m = {int(GFX_MODEX), 800, 600, 16};
    EXPECT_EQ(choose(&m), 0) << "Esc is Cancel";
    EXPECT_EQ(m, (Mode{int(GFX_MODEX), 800, 600, 16})) << "written back on cancel too";

    m = {0x12345678, 1, 1, 7};
    EXPECT_NE(choose(&m), 0);
    EXPECT_EQ(m, (Mode{0, 800, 600, 16})) << "an unknown card is autodetection; size and depth stay";
}

TEST_F(ModeSelection, DriversAreListedAfterAutodetectInTheirOrder) {
    // Row 0 is autodetection, with card 0, and the drivers follow from row 1. Rows 4 to 6 are not
    // checked here.
    const struct {
        int downs;
        uint32_t card;
    } cases[] = {{0, 0}, {1, GFX_VGA}, {2, GFX_MODEX}, {3, GFX_VESA1}, {7, GFX_VBEAF}, {8, GFX_XTENDED}};
    std::vector<std::string> parts;
    for (const auto& c : cases) parts.push_back(times(c.downs, "DOWN") + "key ENTER");
    script(parts);
    for (const auto& c : cases) {
        // Starting at card 0 puts the selection on row 0 in each round, so the DOWNs count from
        // there and not from the previous choice.
        Mode m{0, 320, 200, 8};
        EXPECT_NE(choose(&m), 0);
        EXPECT_EQ(uint32_t(m.card), c.card) << c.downs;
    }
}

// ------------------------------------------------------------ the example

namespace {

// The status stays -1 unless the program ended by a normal exit.
struct ProgramRun {
    int status = -1;
    std::string out, err;
};

// Runs examples/choose_file under `script` with the tree's drives; its
// screenshots go to the tree's directory.
ProgramRun run_choose_file(const Tree& tree, const std::string& script, const std::string& args = "") {
    const std::string program = std::string(VINTREL_BINARY_DIR) + "/examples/choose_file";
    test::write_file(tree.dir.file("run.script"), script);
    // VINTREL is removed from the environment so that the settings of whoever runs the tests
    // cannot change the result. Paths are quoted, while args is left bare for the shell to split
    // into words.
    const std::string command = "env -u VINTREL VINTREL_DISPLAY=headless VINTREL_CLOCK=manual VINTREL_SCRIPT='" +
                                tree.dir.file("run.script") + "' VINTREL_SCREENSHOT_DIR='" + tree.dir.path() +
                                "' VINTREL_DRIVE_C='" + tree.dir.file("c") + "' VINTREL_DRIVE_D='" +
                                tree.dir.file("d") + "' '" + program + "' " + args + " >'" + tree.dir.file("out.txt") +
                                "' 2>'" + tree.dir.file("err.txt") + "'";
    ProgramRun run;
    const int status = std::system(command.c_str());
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = test::read_text(tree.dir.file("out.txt"));
    run.err = test::read_text(tree.dir.file("err.txt"));
    return run;
}

// Lets a build without the examples skip these tests instead of failing them.
bool example_built() {
    return ::access((std::string(VINTREL_BINARY_DIR) + "/examples/choose_file").c_str(), X_OK) == 0;
}

}  // namespace

TEST(ChooseFileExample, AModeAFileAndAnAnswerChosenByScript) {
    if (!example_built()) GTEST_SKIP() << "examples not built";
    Tree tree;
    // Two DOWNs select row 2, the GFX_MODEX row of the driver test. "games" goes into the
    // directory although "txt" is the only extension, and "readme" then gets .txt appended. W
    // answers the last box with 2.
    ProgramRun run = run_choose_file(tree,
                                     "wait 200\nkey DOWN\nkey DOWN\nkey ENTER\nwait 300\ntype \"games\"\nkey ENTER\n"
                                     "wait 200\nshot choose_file_games.png\ntype \"readme\"\nkey ENTER\n"
                                     "wait 300\nkey W\n",
                                     "txt");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "mode 0x4D4F4458 320x200x8 ok\nfile C:\\GAMES\\README.txt\nanswer 2\n");
    Image shot;
    ASSERT_TRUE(test::read_png(tree.dir.file("choose_file_games.png"), &shot));
    EXPECT_TRUE(frame_matches(shot, "choose_file_games"));
}

TEST(ChooseFileExample, ThePointerChoosesADriveAndAFile) {
    if (!example_built()) GTEST_SKIP() << "examples not built";
    Tree tree;
    // OK of the mode selector; D:\ in the drive list; Data.txt in D:\.
    ProgramRun run = run_choose_file(tree,
                                     "wait 200\nmouse-to 250 134\nwait 50\nclick LEFT\nwait 300\n"
                                     "mouse-to 240 79\nwait 100\ndouble-click LEFT\nwait 300\n"
                                     "mouse-to 60 71\nwait 100\ndouble-click LEFT\nwait 300\nkey R\n");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "mode 0x00000000 320x200x8 ok\nfile D:\\Data.txt\nanswer 1\n");
}

TEST(ChooseFileExample, EscCancelsBothSelectors) {
    if (!example_built()) GTEST_SKIP() << "examples not built";
    Tree tree;
    // Cancelling the mode selector does not end the program: the second Esc is for the file
    // selector, and the exit status is still 0.
    ProgramRun run = run_choose_file(tree, "wait 200\nkey ESC\nwait 300\nkey ESC\n");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "mode 0x00000000 320x200x8 cancel\nno file\n");

    run = run_choose_file(tree, "", "--help");
    EXPECT_EQ(run.status, 0);
    // Searching backwards from position 0 can match only at the very start, so this tests that the
    // output begins with the usage line.
    EXPECT_EQ(run.out.rfind("usage: choose_file [EXTENSIONS]\n", 0), 0u) << run.out;
}
