// The cube example run headless: both frames it saves are the cube scene
// drawn on a memory bitmap, coloured by its palette.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "examples/cube_scene.h"
#include "support/image.h"
#include "vintrel/polygon.h"

using namespace vintrel;
using namespace vintrel::test;

namespace {

// Scales a 6-bit palette level to 8 bits by repeating its top two bits at the bottom, so both ends
// are exact: 0 stays 0, 63 gives 252 | 3 = 255, and 32 gives 130. `v` must not exceed 63.
uint32_t widen(uint8_t v) { return uint32_t((v << 2) | (v >> 4)); }

// Builds the reference picture from nothing on each call, so one angle's frame cannot depend on
// the other's. Each palette index becomes a 0xRRGGBB pixel.
Image expected_frame(float angle) {
    auto tables = std::make_unique<cube_scene::Tables>();
    cube_scene::make_tables(tables.get());
    Bitmap* bricks = cube_scene::make_brick_texture(*tables);
    Bitmap* glass = cube_scene::make_glass_texture(*tables);
    Bitmap* memory = bitmap_create_depth(8, 320, 200);
    cube_scene::draw(memory, tables.get(), bricks, glass, angle);
    Image out(320, 200);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            const RgbColor& c = tables->palette[memory->rows[y][x]];
            out.at(x, y) = widen(c.r) << 16 | widen(c.g) << 8 | widen(c.b);
        }
    bitmap_destroy(memory);
    bitmap_destroy(glass);
    bitmap_destroy(bricks);
    // These globals outlive the call while `tables` is freed on return, so they are cleared to
    // keep them from pointing at freed memory.
    current_rgb_map = nullptr;
    current_color_map = nullptr;
    return out;
}

}  // namespace

TEST(CubeExample, SavedFramesAreTheCubeSceneDrawnInMemory) {
    const std::string program = std::string(VINTREL_BINARY_DIR) + "/examples/cube";
    if (!std::filesystem::exists(program)) GTEST_SKIP() << "examples not built";
    // The process id keeps test runs going on at the same time out of each other's folder.
    auto dir = std::filesystem::temp_directory_path() / ("vintrel-cube-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // The variables are set for the child process only. Its standard output is dropped, but its
    // error output still shows.
    const std::string command =
        "VINTREL_DISPLAY=headless VINTREL_SCREENSHOT_DIR='" + dir.string() + "' '" + program + "' >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    for (auto [angle, name] : {std::pair{20.0f, "cube"}, {52.0f, "cube_turned"}}) {
        Image frame;
        ASSERT_TRUE(read_png((dir / (std::string(name) + ".png")).string(), &frame)) << name;
        const Image expected = expected_frame(angle);
        EXPECT_TRUE(images_equal(frame, expected, name));
        // Something of both halves is drawn: not all of the frame is black.
        int lit_left = 0, lit_right = 0;
        // Counting on `expected` guards the comparison itself, since two black frames would also
        // be equal.
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x)
                if (expected.at(x, y) != 0) ++(x < 160 ? lit_left : lit_right);
        EXPECT_GT(lit_left, 2000) << name;
        EXPECT_GT(lit_right, 5000) << name;
    }
    std::filesystem::remove_all(dir);
}
