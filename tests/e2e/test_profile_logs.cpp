// The test program's profiles run unattended (vintrel-test --profile NAME
// --log FILE) on the manual clock: each log has the layout of its reference
// in tests/reference/e2e/profile_NAME.txt, line for line, with every rate
// written as '#' (the rates follow the machine's clock; the layout must not).
// A log that differs is kept under the test output directory.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/image.h"
#include "support/temp_dir.h"

using namespace vintrel::test;

namespace {

// "    putpixel()      - 988" -> "    putpixel()      - #"; "N/A" stays.
std::string layout_of(const std::string& log) {
    std::istringstream in(log);
    std::string layout;
    for (std::string line; std::getline(in, line);) {
        const auto dash = line.rfind(" - ");
        if (dash != std::string::npos && dash + 3 < line.size()) {
            const std::string rate = line.substr(dash + 3);
            bool number = true;
            for (char c : rate) number = number && (std::isdigit(static_cast<unsigned char>(c)) || c == '.');
            if (number) line = line.substr(0, dash + 3) + "#";
        }
        layout += line + "\n";
    }
    return layout;
}

class ProfileLogs : public ::testing::TestWithParam<std::string> {};

TEST_P(ProfileLogs, HaveTheLayoutOfTheirReference) {
    const std::string program = std::string(VINTREL_BINARY_DIR) + "/vintrel-test";
    const std::string name = GetParam();
    TempDir dir;
    const std::string command = "env -u VINTREL VINTREL_DISPLAY=headless VINTREL_CLOCK=manual VINTREL_CPU=pentium-mmx "
                                "timeout 200 '" + program + "' --profile " + name + " --log '" +
                                dir.file("profile.log") + "' >/dev/null 2>'" + dir.file("err.txt") + "'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << read_text(dir.file("err.txt"));

    const std::string actual = layout_of(read_text(dir.file("profile.log")));
    const std::string reference = std::string(VINTREL_SOURCE_DIR) + "/tests/reference/e2e/profile_" + name + ".txt";
    const std::string expected = read_text(reference);
    if (actual == expected) return;
    const std::string kept = test_output_dir() + "/e2e_profile_" + name + ".txt";
    std::ofstream(kept) << actual;
    std::istringstream a(actual), e(expected);
    std::string line_a, line_e;
    int number = 1;
    while (std::getline(a, line_a) && std::getline(e, line_e) && line_a == line_e) ++number;
    ADD_FAILURE() << "the " << name << " log's layout differs from " << reference << " at line " << number
                  << ":\n  got      '" << line_a << "'\n  expected '" << line_e << "'\n(the layout is in " << kept
                  << ")";
}

INSTANTIATE_TEST_SUITE_P(Profiles, ProfileLogs, ::testing::Values("full", "memory", "3d"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             return info.param == "3d" ? std::string("three_d") : info.param;
                         });

}  // namespace
