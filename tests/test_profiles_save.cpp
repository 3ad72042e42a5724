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

}  // namespace
}  // namespace vintrel
