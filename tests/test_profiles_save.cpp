// Saving a profile log from the menus: the file selector names the file, an
// existing one is replaced only after "OK" in the overwrite question, cancel
// in either writes nothing, and an unwritable place gives the "Error
// writing" message with the old files untouched.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/script.h"
#include "support/fresh_machine.h"
#include "support/temp_dir.h"
#include "test/profiles/profiles.h"
#include "test/test_program.h"

namespace vintrel {
namespace {

class ProfileSave : public ::testing::Test {
protected:
    ProfileSave() {
        EXPECT_EQ(timer_install(), 0);
        EXPECT_EQ(keyboard_install(), 0);
        EXPECT_GT(mouse_install(), 0);
        EXPECT_EQ(gfx_set_mode(int(GFX_VGA), 320, 200, 0, 0), 0) << lib_error_text;
        palette_set(&palette_default);
        mouse_reset();
    }

    // Saves "new log" with the path offered in the selector and `keys`
    // answering; a dialog left open gets Esc every second.
    void save(const std::string& offered, const std::string& keys) {
        std::string text = "wait 200\n" + keys + "\n";
        for (int i = 0; i < 10; ++i) text += "wait 1000\nkey ESC\n";
        pc::Script parsed;
        std::string error;
        ASSERT_TRUE(pc::parse_script("save.vscript", text + "wait 100000000\n", &parsed, &error)) << error;
        player_ = std::make_unique<pc::ScriptPlayer>(*machine, std::move(parsed));
        player_->start();
        char path[256];
        std::snprintf(path, sizeof path, "%s", offered.c_str());
        test_save_profile_log(path, "new log\n");
        EXPECT_LT(double(machine->clock().now()) / double(pc::PIT_HZ), 5.0) << "a dialog waited for the fallback Esc";
    }

    test::FreshMachine machine;
    test::TempDir dir;
    std::unique_ptr<pc::ScriptPlayer> player_;
};

TEST_F(ProfileSave, ANewFileIsWritten) {
    save(dir.file("new.log"), "key ENTER");
    EXPECT_EQ(test::read_text(dir.file("new.log")), "new log\n");
}

TEST_F(ProfileSave, AnExistingFileIsReplacedOnlyAfterOk) {
    struct Case {
        const char* answer;
        const char* kept;
    };
    const Case cases[] = {{"key ESC", "old log\n"}, {"key ENTER", "new log\n"}};
    for (const Case& c : cases) {
        test::write_file(dir.file("old.log"), std::string("old log\n"));
        player_.reset();
        save(dir.file("old.log"), std::string("key ENTER\nwait 300\n") + c.answer);
        EXPECT_EQ(test::read_text(dir.file("old.log")), c.kept) << c.answer;
    }
}

TEST_F(ProfileSave, CancelInTheFileSelectorWritesNothing) {
    save(dir.file("never.log"), "key ESC");
    EXPECT_TRUE(test::list_dir(dir.path()).empty());
}

TEST_F(ProfileSave, UnwritablePlaceShowsTheErrorAndWritesNothing) {
    // A file where the log's folder should be.
    test::write_file(dir.file("file"), std::string("x"));
    save(dir.file("file/x.log"), "key ENTER\nwait 300\nkey ENTER");
    EXPECT_EQ(test::list_dir(dir.path()), std::vector<std::string>{"file"});
    EXPECT_EQ(test::read_text(dir.file("file")), "x");
}

// The program started as the command line starts it, at 320x200.
class ProfileInterrupt : public ::testing::Test {
protected:
    ProfileInterrupt() {
        EXPECT_EQ(test_start_up(), 0);
        test_mode_card = GFX_VGA;
        test_mode_width = 320;
        test_mode_height = 200;
        test_mode_depth = 8;
        EXPECT_EQ(test_open_mode(0), 0) << lib_error_text;
    }
    ~ProfileInterrupt() override { test_shut_down(); }

    test::FreshMachine machine;
    std::unique_ptr<pc::ScriptPlayer> player_;
};

TEST_F(ProfileInterrupt, AKeyAbandonsEachProfileWithoutAskingForTheFile) {
    using Entry = int (*)();
    const Entry entries[] = {test_menu_profile_screen, test_menu_profile_memory, test_menu_profile_3d};
    // A key 0.3 s into the runs; a file selector, had it opened, would wait
    // for the Esc a second later.
    std::string text;
    for (int i = 0; i < 3; ++i) text += "wait 300\nkey X\nwait 1000\nkey ESC\n";
    pc::Script parsed;
    std::string error;
    ASSERT_TRUE(pc::parse_script("interrupt.vscript", text + "wait 100000000\n", &parsed, &error)) << error;
    player_ = std::make_unique<pc::ScriptPlayer>(*machine, std::move(parsed));
    player_->start();
    double start = 0;
    for (Entry entry : entries) {
        EXPECT_EQ(entry(), GUI_RESULT_REDRAW);
        const double now = double(machine->clock().now()) / double(pc::PIT_HZ);
        EXPECT_LT(now - start, 0.6) << "left at the key, without the file selector";
        EXPECT_EQ(test_profiling, 0);
        EXPECT_EQ(test_draw_mode, 0);
        // On to the next part of the script.
        while (double(machine->clock().now()) / double(pc::PIT_HZ) < start + 1.35) platform_idle();
        start += 1.3;
        key_clear_buffer();
    }
    EXPECT_STREQ(test_profile_log_path, "");
    EXPECT_STREQ(test_profile_3d_log_path, "");
}

}  // namespace
}  // namespace vintrel
