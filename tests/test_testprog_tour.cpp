// The tour `make run` plays without a window: the installed program under
// test/tour.vscript ends by itself, leaves a screenshot of every step, and
// its main dialog is the one of the in-process run.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/gui_fixture.h"
#include "support/image.h"
#include "support/temp_dir.h"

using vintrel::test::Image;
using vintrel::test::read_text;
using vintrel::test::TempDir;

TEST(TestProgramTour, EndsByItselfWithAScreenshotOfEachStep) {
    const std::string program = std::string(VINTREL_BINARY_DIR) + "/vintrel-test";
    ASSERT_TRUE(std::filesystem::exists(program)) << program;
    TempDir dir;
    // The inherited VINTREL variable is removed so the caller's environment cannot leak in, and
    // the single quotes keep paths with spaces whole. A hung program is ended by timeout after 120
    // seconds with status 124, which fails the exit check below.
    const std::string command = "env -u VINTREL VINTREL_DISPLAY=headless VINTREL_CLOCK=manual VINTREL_CPU=pentium-mmx "
                                "VINTREL_SCRIPT='" + std::string(VINTREL_SOURCE_DIR) + "/test/tour.vscript' "
                                "VINTREL_SCREENSHOT_DIR='" + dir.path() + "' timeout 120 '" + program + "' 2>'" +
                                dir.file("err.txt") + "'";
    const int status = std::system(command.c_str());
    // std::system returns a wait status, so WEXITSTATUS means something only once WIFEXITED holds.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << read_text(dir.file("err.txt"));

    int shots = 0;
    // rfind with position 0 matches only at the start of the name, so err.txt in the same
    // directory is not counted.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        if (entry.path().filename().string().rfind("tour-", 0) == 0) ++shots;
    EXPECT_EQ(shots, 13);

    Image actual, expected;
    // The in-process test compares its own frame with this same reference, also on the pentium-mmx
    // profile, so replacing the picture affects both tests.
    ASSERT_TRUE(vintrel::test::read_png(dir.file("tour-02-main-dialog.png"), &actual));
    ASSERT_TRUE(vintrel::test::read_png(std::string(VINTREL_SOURCE_DIR) + "/tests/reference/testprog_main_dialog.png",
                                        &expected));
    const ::testing::AssertionResult same = vintrel::test::images_equal(actual, expected, "tour_main_dialog");
    if (!same) vintrel::test::write_image_diff(actual, expected, "tour_main_dialog");
    EXPECT_TRUE(same);
}
