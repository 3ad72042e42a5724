// The vpack tool: what it makes, the library reads, and the other way round.
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

#include <gtest/gtest.h>

#include "platform/runtime.h"
#include "support/temp_dir.h"
#include "vintrel/config.h"
#include "vintrel/datafile.h"

using namespace vintrel;
using vintrel::test::read_file;
using vintrel::test::read_text;
using vintrel::test::TempDir;
using vintrel::test::write_file;

namespace {

const std::string tool = std::string(VINTREL_BINARY_DIR) + "/tools/vpack";

int run(const std::string& arguments, const std::string& output = "/dev/null") {
    std::string command = "'" + tool + "' " + arguments + " >'" + output + "' 2>&1";
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string read_all(PackFile* f) {
    std::string out;
    int c;
    while ((c = packfile_getc(f)) >= 0) out += char(c);
    return out;
}

}  // namespace

TEST(VpackTool, PackedFilesReadBackThroughTheLibrary) {
    TempDir dir;
    std::string text;
    for (int i = 0; i < 2000; ++i) text += "line " + std::to_string(i % 37) + "\n";
    write_file(dir.file("in.txt"), text);
    ASSERT_EQ(run("pack -p secret '" + dir.file("in.txt") + "' '" + dir.file("out.vpk") + "'"), 0);
    EXPECT_LT(read_file(dir.file("out.vpk")).size(), text.size() / 2);
    packfile_set_password("secret");
    PackFile* f = packfile_open(dir.file("out.vpk").c_str(), "rp");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(read_all(f), text);
    packfile_close(f);
    packfile_set_password(nullptr);

    // And the tool expands what the library packed.
    f = packfile_open(dir.file("lib.vpk").c_str(), "wp");
    packfile_write(text.data(), int(text.size()), f);
    packfile_close(f);
    ASSERT_EQ(run("unpack '" + dir.file("lib.vpk") + "' '" + dir.file("back.txt") + "'"), 0);
    EXPECT_EQ(read_text(dir.file("back.txt")), text);
    EXPECT_NE(run("unpack -p wrong '" + dir.file("lib.vpk") + "' '" + dir.file("x") + "'"), 0);
}

TEST(VpackTool, DatafilesFromDirectories) {
    TempDir dir;
    mkdir(dir.file("src").c_str(), 0755);
    mkdir(dir.file("src/keys").c_str(), 0755);
    write_file(dir.file("src/frtext.cfg"), std::string("[language]\nOK = D'accord\n"));
    write_file(dir.file("src/keys/us.cfg"), std::string("[key_ascii]\nkey1 = 27\n"));
    for (const char* flags : {"", "-c"}) {
        std::string data = dir.file("language.dat");
        ASSERT_EQ(run(std::string("make ") + flags + " '" + data + "' '" + dir.file("src/frtext.cfg") + "' '" +
                      dir.file("src/keys") + "'"),
                  0);
        PackFile* f = packfile_open((data + "#keys/us_cfg").c_str(), "r");
        ASSERT_NE(f, nullptr) << flags;
        EXPECT_EQ(read_all(f), "[key_ascii]\nkey1 = 27\n");
        packfile_close(f);

        // The language lookup finds the object by the language's name.
        pc::set_executable_path(dir.file("program").c_str());
        config_set_data("language = fr", 13);
        config_reload_texts();
        EXPECT_STREQ(config_get_text("OK"), "D'accord") << flags;
        config_cleanup();
        pc::set_executable_path(nullptr);

        ASSERT_EQ(run("list '" + data + "'", dir.file("listing")), 0);
        std::string listing = read_text(dir.file("listing"));
        EXPECT_NE(listing.find("frtext_cfg"), std::string::npos) << listing;
        EXPECT_NE(listing.find("us_cfg"), std::string::npos) << listing;
    }
}

TEST(VpackTool, AppendedDatafileIsFoundByTheProgram) {
    TempDir dir;
    write_file(dir.file("hello.txt"), std::string("appended hello"));
    ASSERT_EQ(run("make '" + dir.file("d.dat") + "' '" + dir.file("hello.txt") + "'"), 0);
    write_file(dir.file("program"), std::string(1000, 'P'));
    ASSERT_EQ(run("append '" + dir.file("program") + "' '" + dir.file("d.dat") + "'"), 0);
    pc::set_executable_path(dir.file("program").c_str());
    PackFile* f = packfile_open("#hello_txt", "r");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(read_all(f), "appended hello");
    packfile_close(f);
    pc::set_executable_path(nullptr);
    EXPECT_EQ(read_text(dir.file("program")).substr(0, 1000), std::string(1000, 'P'));
}
