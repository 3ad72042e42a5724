// The long-run paths of the drawing, copying and sprite routines: solid runs
// long enough for the widest stores at every start alignment, masked copies
// and sprites merged 16 bytes at a time, RLE sprites decoded straight through
// or clipped, and the cached palette table of the 8-bit conversion. Expected
// pixels come from a per-pixel model over the raw bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "support/pixel_grid.h"
#include "vintrel/bitmap.h"
#include "vintrel/blit.h"
#include "vintrel/palette.h"
#include "vintrel/sprite.h"

using namespace vintrel;
using namespace vintrel::test;

namespace {

// A fixed pseudo-random sequence, so the pictures are the same every run.
struct Lcg {
    uint32_t s;
    uint32_t next() {
        s = s * 1664525u + 1013904223u;
        return s >> 8;
    }
};

// Every pixel a distinct, non-mask background value.
void fill_background(Bitmap* b, uint32_t seed) {
    Lcg r{seed};
    const uint32_t m = depth_value_mask(b->ops->depth);
    for (int y = 0; y < b->height; ++y)
        for (int x = 0; x < b->width; ++x) {
            uint32_t v = r.next() & m;
            if (v == mask_color(b->ops->depth) || v == 0) v = 1;
            raw_put(b, x, y, v);
        }
}

std::vector<uint32_t> snapshot(const Bitmap* b) {
    std::vector<uint32_t> v;
    for (int y = 0; y < b->height; ++y)
        for (int x = 0; x < b->width; ++x) v.push_back(raw_get(b, x, y));
    return v;
}

// First differing pixel, for the failure message.
std::string first_difference(const Bitmap* b, const std::vector<uint32_t>& want) {
    for (int y = 0; y < b->height; ++y)
        for (int x = 0; x < b->width; ++x)
            if (raw_get(b, x, y) != want[size_t(y) * b->width + x])
                return "(" + std::to_string(x) + ", " + std::to_string(y) + "): " + std::to_string(raw_get(b, x, y)) +
                       " instead of " + std::to_string(want[size_t(y) * b->width + x]);
    return "";
}

}  // namespace

// hline and rectfill of every length around the wide-store thresholds, from
// every start column modulo 8, with colours of unequal and of equal bytes:
// exactly the run changes.
TEST(WideRuns, SolidRunsAtEveryAlignmentAndLength) {
    const int lengths[] = {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65, 127, 128, 129, 200, 301};
    for (int depth : DEPTHS) {
        const uint32_t colors[] = {0x3C5A7E91u & depth_value_mask(depth), 0, depth_value_mask(depth)};
        BitmapPtr b = make(depth, 330, 3);
        for (uint32_t c : colors)
            for (int n : lengths)
                for (int x = 0; x < 8; ++x) {
                    fill_background(b.get(), uint32_t(n * 8 + x));
                    std::vector<uint32_t> want = snapshot(b.get());
                    for (int i = x; i < x + n; ++i) want[330 + i] = c;
                    hline(b.get(), x, 1, x + n - 1, int(c));
                    ASSERT_EQ(first_difference(b.get(), want), "")
                        << "hline depth " << depth << " colour " << c << " x " << x << " n " << n;

                    fill_background(b.get(), uint32_t(n * 8 + x + 1));
                    want = snapshot(b.get());
                    for (int y = 0; y < 3; ++y)
                        for (int i = x; i < x + n; ++i) want[size_t(y) * 330 + i] = c;
                    rectfill(b.get(), x + n - 1, 2, x, 0, int(c));
                    ASSERT_EQ(first_difference(b.get(), want), "")
                        << "rectfill depth " << depth << " colour " << c << " x " << x << " n " << n;
                }
    }
}

// vline of lengths around its groups of eight rows, clipped at the top and
// the bottom or not: exactly the column's pixels in range change.
TEST(WideRuns, VerticalRunsOfEveryLength) {
    for (int depth : DEPTHS)
        for (int n : {1, 2, 7, 8, 9, 15, 16, 17, 25, 40})
            for (int top : {-3, 0, 2}) {
                BitmapPtr b = make(depth, 4, 30);
                fill_background(b.get(), uint32_t(n + top));
                std::vector<uint32_t> want = snapshot(b.get());
                const uint32_t c = 0x2B4D6F8u & depth_value_mask(depth);
                for (int y = std::max(top, 0); y < std::min(top + n, 30); ++y) want[size_t(y) * 4 + 2] = c;
                vline(b.get(), 2, top + n - 1, top, int(c));
                ASSERT_EQ(first_difference(b.get(), want), "") << "depth " << depth << " n " << n << " top " << top;
            }
}

// clear/fill_all inside an odd clip rectangle leaves everything outside it.
TEST(WideRuns, FillAllKeepsToTheClipRectangle) {
    for (int depth : DEPTHS) {
        BitmapPtr b = make(depth, 300, 4);
        fill_background(b.get(), 7);
        bitmap_set_clip(b.get(), 3, 1, 290, 2);
        std::vector<uint32_t> want = snapshot(b.get());
        const uint32_t c = 0x1234567u & depth_value_mask(depth);
        for (int y = 1; y <= 2; ++y)
            for (int x = 3; x <= 290; ++x) want[size_t(y) * 300 + x] = c;
        fill_all(b.get(), int(c));
        EXPECT_EQ(first_difference(b.get(), want), "") << "depth " << depth;
    }
}

// masked_blit, draw_sprite and draw_rle_sprite of a wide sprite with a random
// mix of visible and transparent pixels: each destination pixel is the sprite
// pixel where that is visible, else what was there. Positions cover every
// byte alignment, clipping on the left, the right and the top, and sprites
// drawn whole.
TEST(WideRuns, MaskedCopiesAndSpritesMatchThePixelModel) {
    constexpr int SW = 45, SH = 6, W = 100, H = 12;
    struct Place {
        int x, y;
    };
    const Place places[] = {{0, 0}, {1, 2}, {3, 1}, {7, 5}, {-5, 0}, {-17, 3}, {70, 2}, {20, -3}};
    for (int depth : DEPTHS) {
        const uint32_t mask = mask_color(depth);
        BitmapPtr sprite = make(depth, SW, SH);
        Lcg r{uint32_t(depth)};
        for (int y = 0; y < SH; ++y)
            for (int x = 0; x < SW; ++x) {
                uint32_t v = r.next();
                // Runs of both kinds, of varied lengths.
                bool visible = ((x / (1 + (v >> 20) % 5)) + y) % 3 != 0;
                uint32_t p = v & depth_value_mask(depth);
                if (p == mask || p == 0) p = 2;
                raw_put(sprite.get(), x, y, visible ? p : mask);
            }
        RleSprite* rle = rle_sprite_create(sprite.get());
        ASSERT_NE(rle, nullptr);
        for (const Place& at : places)
            for (int way = 0; way < 3; ++way) {
                BitmapPtr target = make(depth, W, H);
                fill_background(target.get(), uint32_t(at.x * 31 + at.y));
                std::vector<uint32_t> want = snapshot(target.get());
                for (int y = 0; y < SH; ++y)
                    for (int x = 0; x < SW; ++x) {
                        int tx = at.x + x, ty = at.y + y;
                        uint32_t s = raw_get(sprite.get(), x, y);
                        if (tx >= 0 && tx < W && ty >= 0 && ty < H && s != mask) want[size_t(ty) * W + tx] = s;
                    }
                const char* name = way == 0 ? "masked_blit" : way == 1 ? "draw_sprite" : "draw_rle_sprite";
                if (way == 0)
                    masked_blit(sprite.get(), target.get(), 0, 0, at.x, at.y, SW, SH);
                else if (way == 1)
                    draw_sprite(target.get(), sprite.get(), at.x, at.y);
                else
                    draw_rle_sprite(target.get(), rle, at.x, at.y);
                EXPECT_EQ(first_difference(target.get(), want), "")
                    << name << " depth " << depth << " at " << at.x << ", " << at.y;
            }
        rle_sprite_destroy(rle);
    }
}

// The 8-bit to high-colour table follows the palette and the pixel shifts
// from one blit to the next: changing either changes the next result.
TEST(WideRuns, EightBitConversionFollowsPaletteAndShiftChanges) {
    auto expected = [](int depth, int index) {
        const RgbColor& e = palette_current[index];
        int r = color_scale_6[e.r & 63], g = color_scale_6[e.g & 63], b = color_scale_6[e.b & 63];
        switch (depth) {
        case 15: return uint32_t((r >> 3) << pixel_shift_r15 | (g >> 3) << pixel_shift_g15 | (b >> 3) << pixel_shift_b15);
        case 16: return uint32_t((r >> 3) << pixel_shift_r16 | (g >> 2) << pixel_shift_g16 | (b >> 3) << pixel_shift_b16);
        case 24: return uint32_t(r << pixel_shift_r24 | g << pixel_shift_g24 | b << pixel_shift_b24);
        default: return uint32_t(r << pixel_shift_r32 | g << pixel_shift_g32 | b << pixel_shift_b32);
        }
    };
    BitmapPtr src = make(8, 37, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 37; ++x) raw_put(src.get(), x, y, uint32_t((x * 7 + y * 50) & 255));
    for (int depth : {15, 16, 24, 32}) {
        for (int round = 0; round < 3; ++round) {
            if (round == 1)
                for (int i = 0; i < 256; ++i) palette_current[i] = RgbColor{uint8_t(i & 63), uint8_t((i >> 2) & 63), uint8_t((63 - i) & 63), 0};
            if (round == 2) {
                // Components swapped round, as some cards lay them out.
                std::swap(pixel_shift_r15, pixel_shift_b15);
                std::swap(pixel_shift_r16, pixel_shift_b16);
                std::swap(pixel_shift_r24, pixel_shift_b24);
                std::swap(pixel_shift_r32, pixel_shift_b32);
            }
            BitmapPtr dst = make(depth, 37, 3);
            blit(src.get(), dst.get(), 0, 0, 0, 0, 37, 3);
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 37; ++x)
                    ASSERT_EQ(raw_get(dst.get(), x, y), expected(depth, int(raw_get(src.get(), x, y))))
                        << "depth " << depth << " round " << round << " at " << x << ", " << y;
        }
        pixel_shifts_reset();
        for (int i = 0; i < 256; ++i) palette_current[i] = RgbColor{0, 0, 0, 0};
    }
}

// blit of rows from one pixel to over a kilobyte, between bitmaps and within
// one bitmap moving left, right, up and down by a few pixels: the same pixels
// as a copy through a separate picture of the source.
TEST(WideRuns, RowCopiesOfEveryLengthMatchThePixelModel) {
    struct Move {
        int sx, sy, dx, dy;
    };
    const Move moves[] = {{0, 0, 0, 0}, {5, 0, 2, 0}, {2, 0, 7, 0}, {3, 1, 3, 0}, {1, 0, 4, 2}, {9, 2, 0, 1}};
    for (int depth : DEPTHS)
        for (int cw : {1, 2, 3, 5, 8, 11, 16, 17, 22, 32, 33, 60, 1100 / bytes_per_pixel(depth) + 3}) {
            const int w = cw + 10, h = 5;
            for (bool within : {false, true})
                for (const Move& m : moves) {
                    BitmapPtr src = make(depth, w, h), dst = make(depth, w, h);
                    fill_background(src.get(), 3);
                    fill_background(dst.get(), 4);
                    Bitmap* to = within ? src.get() : dst.get();
                    const std::vector<uint32_t> before = snapshot(src.get());
                    std::vector<uint32_t> want = snapshot(to);
                    const int ch = h - 2;
                    for (int y = 0; y < ch; ++y)
                        for (int x = 0; x < cw; ++x)
                            want[size_t(m.dy + y) * w + m.dx + x] = before[size_t(m.sy + y) * w + m.sx + x];
                    blit(src.get(), to, m.sx, m.sy, m.dx, m.dy, cw, ch);
                    EXPECT_EQ(first_difference(to, want), "")
                        << "depth " << depth << " width " << cw << (within ? " within" : " between") << " from " << m.sx
                        << "," << m.sy << " to " << m.dx << "," << m.dy;
                }
        }
}
