// The input script on host time: its own thread presses the keys while the
// program runs, and the end of a script ends a headless program.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/temp_dir.h"

using vintrel::test::read_text;
using vintrel::test::TempDir;
using vintrel::test::write_file;

TEST(RealtimeScript, TypesIntoTheEchoExampleAndItsEndEndsTheProgram) {
    const std::string program = std::string(VINTREL_BINARY_DIR) + "/examples/echo_keys";
    if (!std::filesystem::exists(program)) GTEST_SKIP() << "examples not built";
    TempDir dir;
    write_file(dir.file("run.script"), std::string("wait 50\ntype \"Hi\"\nkey ESC\n"));
    const std::string command = "env -u VINTREL -u VINTREL_CLOCK VINTREL_DISPLAY=headless VINTREL_SCRIPT='" +
                                dir.file("run.script") + "' '" + program + "' >'" + dir.file("out.txt") + "'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(read_text(dir.file("out.txt")), "key 0x2348\nkey 0x1769\nkey 0x011B\n");

    // No ESC and no quit: headless, the end of the script ends the program.
    write_file(dir.file("run.script"), std::string("wait 50\n"));
    const int ended = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(ended));
    EXPECT_EQ(WEXITSTATUS(ended), 0);
}
