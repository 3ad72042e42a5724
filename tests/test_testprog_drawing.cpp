// The test program itself, headless on the manual clock, driven by an input
// script through its menus into "&putpixel()": the arrow keys slide the
// figure while its clipped copy stays inside its rectangle, and both
// timings end with their "per second" line.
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

// Whether any pixel of the rectangle differs from `background`.
bool drawn_in(const Image& image, int x1, int y1, int x2, int y2, uint32_t background) {
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x)
            if (image.at(x, y) != background) return true;
    return false;
}

}  // namespace

TEST(DrawingTestsInTheProgram, PutpixelSlidesClipsAndTimesFromTheMenu) {
    const std::string program = std::string(VINTREL_BINARY_DIR) + "/vintrel-test";
    ASSERT_TRUE(std::filesystem::exists(program)) << program;
    TempDir dir;
    std::string script =
        "wait 300\nkey ENTER\nwait 300\n"       // 640x480 at 8 bits
        "key LALT+G\nwait 100\nkey P\nwait 100\nkey ENTER\nwait 200\n"  // &Graphics, &Primitives, &putpixel()
        "shot slide-start.png\n";
    for (int i = 0; i < 40; ++i) script += "key RIGHT\n";
    script += "wait 200\nshot slide-right.png\nkey SPACE\nwait 2500\nshot timing.png\n"
              "key SPACE\nwait 2500\nshot clipped.png\nkey SPACE\nwait 300\n"
              "key LALT+T\nkey Q\nwait 1000\n";
    write_file(dir.file("putpixel.vscript"), script);
    const std::string command = "env -u VINTREL VINTREL_DISPLAY=headless VINTREL_CLOCK=manual VINTREL_SCRIPT='" +
                                dir.file("putpixel.vscript") + "' VINTREL_SCREENSHOT_DIR='" + dir.path() +
                                "' timeout 120 '" + program + "' 2>'" + dir.file("err.txt") + "'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << read_text(dir.file("err.txt"));

    Image start, right, timing, clipped;
    ASSERT_TRUE(vintrel::test::read_png(dir.file("slide-start.png"), &start));
    ASSERT_TRUE(vintrel::test::read_png(dir.file("slide-right.png"), &right));
    ASSERT_TRUE(vintrel::test::read_png(dir.file("timing.png"), &timing));
    ASSERT_TRUE(vintrel::test::read_png(dir.file("clipped.png"), &clipped));
    ASSERT_EQ(start.width, 640);
    ASSERT_EQ(start.height, 480);
    const int ox = 160, oy = 140;
    const uint32_t white = start.at(2, 240);
    // Inside the clip rectangle the figure moved.
    bool moved = false;
    for (int y = oy + 84; y <= oy + 113; ++y)
        for (int x = ox + 192; x <= ox + 239; ++x) moved |= start.at(x, y) != right.at(x, y);
    EXPECT_TRUE(moved);
    // Slid 32 pixels right, the copy would reach past the rectangle's right
    // edge; nothing is drawn there.
    EXPECT_FALSE(drawn_in(right, ox + 241, oy + 72, ox + 319, oy + 185, white));
    // The title and the rate line of both timings.
    for (const Image* shot : {&timing, &clipped}) {
        EXPECT_TRUE(drawn_in(*shot, 240, 6, 400, 13, white));
        EXPECT_TRUE(drawn_in(*shot, 240, 16, 400, 23, white));
    }
}
