// The test program vintrel-test driven headless through every menu entry:
// one input script per menu (scripts/*.vscript), each run on the manual clock
// from a fresh start. Every `shot NAME.png` of a script is compared with
// tests/reference/e2e/NAME.png; a mismatch (or a missing reference) writes
// the frame, the reference and a diff image under the test output
// directory, from where a changed frame is copied into the tree once checked.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/gui_fixture.h"
#include "support/image.h"
#include "support/temp_dir.h"

using namespace vintrel::test;

namespace {

const std::string SCRIPTS = std::string(VINTREL_SOURCE_DIR) + "/tests/e2e/scripts";
const std::string REFERENCES = std::string(VINTREL_SOURCE_DIR) + "/tests/reference/e2e";

std::vector<std::string> script_names() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(SCRIPTS))
        if (entry.path().extension() == ".vscript") names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The files a script's `shot` commands write, in order.
std::vector<std::string> shots_of(const std::string& script) {
    std::vector<std::string> shots;
    std::istringstream in(read_text(script));
    for (std::string line; std::getline(in, line);)
        if (line.rfind("shot ", 0) == 0) shots.push_back(line.substr(5));
    return shots;
}

class TestProgramMenus : public ::testing::TestWithParam<std::string> {};

TEST_P(TestProgramMenus, EveryEntryShowsItsReferenceFrameAndTheProgramQuitsCleanly) {
    const std::string program = std::string(VINTREL_BINARY_DIR) + "/vintrel-test";
    ASSERT_TRUE(std::filesystem::exists(program)) << program;
    const std::string script = SCRIPTS + "/" + GetParam() + ".vscript";
    const std::vector<std::string> shots = shots_of(script);
    ASSERT_FALSE(shots.empty()) << script << " takes no screenshot";

    TempDir dir;
    // A fixed processor, so the MMX menu and the information lines are the
    // same on every host.
    const std::string command = "env -u VINTREL VINTREL_DISPLAY=headless VINTREL_CLOCK=manual VINTREL_CPU=pentium-mmx "
                                "VINTREL_SCRIPT='" + script + "' VINTREL_SCREENSHOT_DIR='" + dir.path() +
                                "' timeout 120 '" + program + "' >'" + dir.file("out.txt") + "' 2>'" +
                                dir.file("err.txt") + "'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    // Quit is the last entry of every script: a run that ends any other way
    // (a crash, the script's end, the timeout) fails here.
    EXPECT_EQ(WEXITSTATUS(status), 0) << read_text(dir.file("err.txt"));

    for (const std::string& shot : shots) {
        SCOPED_TRACE(shot);
        const std::string name = "e2e_" + std::filesystem::path(shot).stem().string();
        Image actual, expected;
        ASSERT_TRUE(read_png(dir.file(shot), &actual)) << "the program did not write " << shot;
        if (!read_png(REFERENCES + "/" + shot, &expected)) {
            write_png(test_output_dir() + "/" + name + ".actual.png", actual);
            ADD_FAILURE() << "no reference frame " << REFERENCES << "/" << shot << "; the frame is in "
                          << test_output_dir() << "/" << name << ".actual.png";
            continue;
        }
        const ::testing::AssertionResult same = images_equal(actual, expected, name);
        if (!same) write_image_diff(actual, expected, name);
        EXPECT_TRUE(same);
    }
}

INSTANTIATE_TEST_SUITE_P(Scripts, TestProgramMenus, ::testing::ValuesIn(script_names()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
