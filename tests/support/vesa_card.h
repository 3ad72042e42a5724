// VESA test fixtures: a fresh machine with a given card profile and the
// library started, the rendered frame compared with a memory bitmap, a scene
// of every kind of drawing, and the protection of a mapped address.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/renderer.h"
#include "platform/vesa_bios.h"
#include "platform/vga.h"
#include "support/fresh_machine.h"
#include "support/image.h"
#include "support/pixel_grid.h"
#include "vintrel/vintrel.h"

namespace vintrel::test {

inline pc::MachineConfig card(const char* profile, uint32_t video_memory = 4u << 20) {
    pc::MachineConfig config = vintrel::test::manual_config();
    std::string why;
    EXPECT_TRUE(pc::parse_card_profile(profile, &config.card, &why)) << profile << ": " << why;
    config.video_memory = video_memory;
    return config;
}

// A fresh machine with the card, the library started and the colour depth
// set.
class OnCard {
public:
    explicit OnCard(const char* profile, int depth = 8, uint32_t video_memory = 4u << 20)
        : machine_(card(profile, video_memory)) {
        lib_init();
        gfx_set_color_depth(depth);
    }
    pc::Machine& machine() { return *machine_; }

private:
    vintrel::test::FreshMachine machine_;
};

// What the frame should show for the pixel of a memory bitmap of `depth`,
// in the frame's 0xRRGGBB: 8-bit pixels through the DAC, others through the
// library's pixel layout, widened as the display widens them.
inline uint32_t expected_rgb(pc::Machine& m, int depth, uint32_t pixel) {
    if (depth == 8) {
        const pc::DacEntry e = m.vga().dac_entry(int(pixel));
        return uint32_t(pc::dac_to_8bit(e.r)) << 16 | uint32_t(pc::dac_to_8bit(e.g)) << 8 | pc::dac_to_8bit(e.b);
    }
    return 0;  // compared through the pixel layout instead (same_in_frame)
}

// Whether the rendered frame (its top left `w` x `h`) shows the memory
// bitmap, pixel for pixel, with at least `min_drawn` non-zero pixels.
inline ::testing::AssertionResult same_in_frame(pc::Machine& m, Bitmap* memory, int w, int h, int min_drawn) {
    pc::Frame frame;
    pc::render_frame(m, frame);
    if (frame.width < w || frame.height < h)
        return ::testing::AssertionFailure() << "frame " << frame.width << "x" << frame.height;
    const int depth = memory->ops->depth;
    int drawn = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t pixel = vintrel::test::raw_get(memory, x, y);
            const uint32_t got = frame.at(x, y);
            bool same;
            if (depth == 8) {
                same = got == expected_rgb(m, 8, pixel);
            } else {
                // Back into the library's layout: the display's widening
                // keeps the top bits.
                const uint32_t back = uint32_t(color_make_depth(depth, int(got >> 16), int((got >> 8) & 0xFF),
                                                                int(got & 0xFF)));
                const uint32_t mask = depth == 15 ? 0x7FFF : depth == 16 ? 0xFFFF : 0xFFFFFF;
                same = (back & mask) == (pixel & mask);
            }
            if (!same)
                return ::testing::AssertionFailure() << "first difference at (" << x << ", " << y << "): frame 0x"
                                                     << std::hex << got << " for pixel 0x" << pixel;
            drawn += pixel != 0;
        }
    if (drawn < min_drawn) return ::testing::AssertionFailure() << "only " << drawn << " pixels drawn";
    return ::testing::AssertionSuccess();
}

// Something of every kind of drawing over the whole of a 640x480 bitmap:
// a blit of a gradient, fills, lines, circles, a sprite, text, single
// pixels and a copy within the bitmap.
inline void draw_scene(Bitmap* b, int depth) {
    const int w = 640, h = 480;
    BitmapPtr gradient = vintrel::test::make(depth, w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            putpixel(gradient.get(), x, y, depth == 8 ? (x + y) & 0xFF : color_make_depth(depth, x & 0xFF, y & 0xFF, (x ^ y) & 0xFF));
    blit(gradient.get(), b, 0, 0, 0, 0, w, h);
    auto colour = [depth](int i) { return depth == 8 ? 1 + i * 37 % 250 : color_make_depth(depth, i * 53 & 0xFF, i * 91 & 0xFF, i * 29 & 0xFF); };
    rectfill(b, 20, 30, 620, 60, colour(1));
    rectfill(b, 100, 100, 139, 470, colour(2));
    for (int i = 0; i < 40; ++i) line(b, i * 16, 0, 639 - i * 15, 479, colour(3 + i));
    circlefill(b, 320, 240, 150, colour(50));
    circle(b, 500, 350, 120, colour(51));
    BitmapPtr sprite = vintrel::test::make(depth, 64, 64);
    const int mask = sprite->ops->mask_pixel;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) putpixel(sprite.get(), x, y, ((x ^ y) & 8) ? mask : colour(60 + x / 8));
    for (int i = 0; i < 6; ++i) draw_sprite(b, sprite.get(), 30 + i * 100, 380 - i * 60);
    textout(b, text_font, "Banked and linear screens at every depth", 10, 200, colour(70));
    for (int i = 0; i < 500; ++i) putpixel(b, (i * 97) % w, (i * 61) % h, colour(80 + i % 7));
    hline(b, 0, 479, 639, colour(90));
    vline(b, 639, 0, 479, colour(91));
    blit(b, b, 0, 0, 300, 10, 200, 150);   // within, overlapping rows of other banks
    blit(b, b, 300, 300, 280, 310, 300, 160);
}

// The protection ("rwx" letters, "---" when unmapped) of the mapping that
// holds `address`, from /proc/self/maps.
inline std::string protection_of(const void* address) {
    const auto at = reinterpret_cast<uintptr_t>(address);
    std::FILE* maps = std::fopen("/proc/self/maps", "r");
    if (!maps) return "?";
    char line[512];
    std::string found = "---";
    while (std::fgets(line, sizeof line, maps)) {
        unsigned long begin = 0, end = 0;
        char perms[8] = {};
        if (std::sscanf(line, "%lx-%lx %7s", &begin, &end, perms) == 3 && at >= begin && at < end) {
            found.assign(perms, 3);
            break;
        }
    }
    std::fclose(maps);
    return found;
}

}  // namespace vintrel::test
