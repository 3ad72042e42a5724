// Drawing seen on the screen: the primitives example's frame, as the
// simulated VGA renders it, against the same picture drawn on a memory bitmap
// and coloured through the palette.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "examples/primitives_scene.h"
#include "host/png_file.h"
#include "platform/renderer.h"
#include "support/fresh_machine.h"
#include "vintrel/display.h"
#include "vintrel/gfx.h"
#include "vintrel/vintrel.h"

using namespace vintrel;

namespace {

struct Image {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;  // 0x00RRGGBB
};

bool read_png(const std::string& path, Image* image) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
    png.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr)) return false;
    image->width = int(png.width);
    image->height = int(png.height);
    image->pixels.resize(size_t(png.width) * png.height);
    for (size_t i = 0; i < image->pixels.size(); ++i)
        image->pixels[i] = uint32_t(rgb[3 * i]) << 16 | uint32_t(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2];
    return true;
}

// A 6-bit DAC component on an 8-bit display: the top bits repeated below.
uint32_t widen(uint8_t v) { return uint32_t((v << 2) | (v >> 4)); }

// The example's picture drawn on a memory bitmap, coloured by the palette.
Image expected_picture() {
    static Palette palette;
    static RgbMap rgb_map;
    static ColorMap color_map;
    primitives_scene::make_palette(&palette);
    primitives_scene::make_color_map(&palette, &rgb_map, &color_map);
    Bitmap* pattern = primitives_scene::make_pattern();
    Bitmap* memory = bitmap_create_depth(8, 320, 200);
    clear(memory);
    primitives_scene::draw(memory, pattern, &color_map);
    Image out;
    out.width = 320;
    out.height = 200;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            const RgbColor& c = palette[memory->rows[y][x]];
            out.pixels.push_back(widen(c.r) << 16 | widen(c.g) << 8 | widen(c.b));
        }
    bitmap_destroy(memory);
    bitmap_destroy(pattern);
    return out;
}

// "" when equal; otherwise the first difference, with both images written
// beside the test's output for a look.
std::string compare(const Image& actual, const Image& expected, const std::string& name) {
    if (actual.width != expected.width || actual.height != expected.height)
        return "size " + std::to_string(actual.width) + "x" + std::to_string(actual.height);
    for (int y = 0; y < actual.height; ++y)
        for (int x = 0; x < actual.width; ++x) {
            size_t i = size_t(y) * actual.width + x;
            if (actual.pixels[i] == expected.pixels[i]) continue;
            pc::write_png_rgb((name + "-actual.png").c_str(), actual.width, actual.height, actual.pixels.data());
            pc::write_png_rgb((name + "-expected.png").c_str(), expected.width, expected.height,
                              expected.pixels.data());
            char text[96];
            std::snprintf(text, sizeof text, "first difference at (%d, %d): 0x%06X, expected 0x%06X", x, y,
                          actual.pixels[i], expected.pixels[i]);
            return text;
        }
    return "";
}

}  // namespace

TEST(ScreenDrawing, PrimitivesExampleFrameMatchesMemoryDrawing) {
    const std::string program = std::string(VINTREL_BINARY_DIR) + "/examples/primitives";
    if (!std::filesystem::exists(program)) GTEST_SKIP() << "examples not built";
    auto dir = std::filesystem::temp_directory_path() / ("vintrel-primitives-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::string command =
        "VINTREL_DISPLAY=headless VINTREL_SCREENSHOT_DIR='" + dir.string() + "' '" + program + "' >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    Image frame;
    ASSERT_TRUE(read_png((dir / "primitives.png").string(), &frame));
    EXPECT_EQ(compare(frame, expected_picture(), "primitives"), "");
    std::filesystem::remove_all(dir);
}

// The same in this process: the screen bitmap of mode 13h is what the VGA
// shows, pixel for pixel.
TEST(ScreenDrawing, ModeThirteenScreenIsWhatTheVgaShows) {
    test::FreshMachine machine;
    ASSERT_EQ(gfx_set_mode(int(GFX_VGA), 320, 200, 0, 0), 0);
    static Palette palette;
    static RgbMap rgb_map;
    static ColorMap color_map;
    primitives_scene::make_palette(&palette);
    vga_palette_load(&palette, 0, 255, 0);
    primitives_scene::make_color_map(&palette, &rgb_map, &color_map);
    Bitmap* pattern = primitives_scene::make_pattern();
    primitives_scene::draw(screen_bitmap, pattern, &color_map);
    bitmap_destroy(pattern);

    pc::Frame rendered;
    pc::render_frame(*machine, rendered);
    Image frame{rendered.width, rendered.height, rendered.pixels};
    EXPECT_EQ(compare(frame, expected_picture(), "mode13"), "");
}
