// blit and masked_blit: clipping, overlapping copies within one surface, the
// single-window path, and conversion between depths.
#include <gtest/gtest.h>

#include <vector>

#include "support/pixel_grid.h"
#include "vintrel/bitmap.h"
#include "vintrel/blit.h"
#include "vintrel/gfx.h"
#include "vintrel/palette.h"

using namespace vintrel;
using namespace vintrel::test;

namespace {

}  // namespace

// A pixel is copied exactly when its source lies inside the source bitmap and
// its destination inside the destination's clip rectangle (even with
// clipping switched off).
TEST(Blit, CopiesExactlyThePixelsInsideSourceAndClip) {
    // One copy request against a 16 by 12 source and a 24 by 16 destination. clip_off clears the
    // clip flag after the rectangle has been set, so such a case shows whether the rectangle still
    // limits the copy.
    struct Case {
        const char* name;
        int sx, sy, dx, dy, w, h;
        int clip[4];  // x1, y1, x2, y2 inclusive; all 0: whole bitmap
        bool clip_off;
    };
    // Tracing SourceLeftOfZero: sx -5 with width 20 covers source columns -5 to 14. The first five
    // have no source pixel, so columns 0 to 14 land at destination 9 to 23, and 23 is the last
    // column of the bitmap.
    const Case cases[] = {
        {"Inside", 2, 3, 5, 6, 7, 4, {0, 0, 0, 0}, false},
        {"SourceLeftOfZero", -5, 0, 4, 2, 20, 3, {0, 0, 0, 0}, false},
        {"SourceAboveZero", 1, -3, 0, 2, 4, 8, {0, 0, 0, 0}, false},
        {"SourcePastRightAndBottom", 14, 10, 0, 0, 10, 10, {0, 0, 0, 0}, false},
        {"DestinationPastRightAndBottom", 0, 0, 20, 12, 10, 10, {0, 0, 0, 0}, false},
        {"DestinationNegative", 0, 0, -3, -4, 8, 8, {0, 0, 0, 0}, false},
        {"ClipRectangleCuts", 0, 0, 2, 2, 15, 12, {5, 4, 12, 9}, false},
        {"ClipAppliesWithClippingOff", 0, 0, 2, 2, 15, 12, {5, 4, 12, 9}, true},
        {"EntirelyLeftOfClip", 0, 0, 0, 0, 4, 4, {6, 0, 20, 15}, false},
        {"EntirelyBelowClip", 0, 0, 0, 10, 4, 4, {0, 0, 23, 8}, false},
        {"SourceStartsPastWidth", 16, 0, 0, 0, 4, 4, {0, 0, 0, 0}, false},
        {"NothingWide", 0, 0, 0, 0, 0, 5, {0, 0, 0, 0}, false},
    };
    for (int depth : {8, 24}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " at depth " + std::to_string(depth));
            BitmapPtr src = make(depth, 16, 12);
            BitmapPtr dst = make(depth, 24, 16);
            fill_distinct(src.get(), 1);
            fill_distinct(dst.get(), 2);
            // The right edge doubles as the sign that a rectangle was given, so a case cannot ask
            // for a clip that ends at column 0.
            if (c.clip[2]) bitmap_set_clip(dst.get(), c.clip[0], c.clip[1], c.clip[2], c.clip[3]);
            if (c.clip_off) dst->clip_on = 0;
            // Taken after the clip setup and before the blit. It starts with dst's own pixels, so
            // the comparison also catches a write to a pixel the blit should have left alone.
            BitmapPtr expected = clone(dst.get());
            for (int i = 0; i < c.h; ++i)
                for (int j = 0; j < c.w; ++j) {
                    int sx = c.sx + j, sy = c.sy + i, dx = c.dx + j, dy = c.dy + i;
                    // SourcePastRightAndBottom starts at (14, 10), so only columns 14 and 15 of
                    // rows 10 and 11 pass here, a block of 2 by 2 out of the 10 by 10 asked for.
                    if (sx < 0 || sy < 0 || sx >= src->width || sy >= src->height) continue;
                    // clip_right and clip_bottom are exclusive here, while the rectangles in the
                    // table are inclusive. ClipRectangleCuts therefore keeps columns 5 to 12 and
                    // rows 4 to 9, 48 pixels in all. clip_on is left out of the test on purpose of
                    // the rule above: the bounds count either way.
                    if (dx < dst->clip_left || dx >= dst->clip_right || dy < dst->clip_top || dy >= dst->clip_bottom)
                        continue;
                    raw_put(expected.get(), dx, dy, raw_get(src.get(), sx, sy));
                }
            blit(src.get(), dst.get(), c.sx, c.sy, c.dx, c.dy, c.w, c.h);
            EXPECT_TRUE(bitmaps_equal(dst.get(), expected.get()));
        }
    }
}

TEST(Blit, NegativeSourceColumnShiftsTheDestination) {
    BitmapPtr src = make(8, 20, 1);
    BitmapPtr dst = make(8, 40, 1);
    for (int x = 0; x < 40; ++x) raw_put(dst.get(), x, 0, 0);
    // Values run from 1 to 20, so a zero in the destination can only mean a column that was not
    // written. Column 15 must hold 1 and column 29 must hold 15.
    for (int x = 0; x < 20; ++x) raw_put(src.get(), x, 0, uint32_t(x + 1));
    blit(src.get(), dst.get(), -5, 0, 10, 0, 20, 1);
    // 15 columns from source column 0 land at 15..29.
    for (int x = 0; x < 40; ++x) EXPECT_EQ(raw_get(dst.get(), x, 0), x >= 15 && x < 30 ? uint32_t(x - 14) : 0u) << x;
}

namespace {

// Which within-surface slot blit chose.
std::vector<const char*> g_calls;
// Stands in for one slot of a vtable: it notes the slot's name, then does the real copy so that
// the pixels can be checked too. Each value of Which gives a separate function that fits the
// slot's plain signature.
template <int Which>
void record_copy(Bitmap* s, Bitmap* d, int sx, int sy, int dx, int dy, int w, int h) {
    // The order must match both the chain of choices below and the numbers used in
    // recording_table, or a call would be logged under another slot's name.
    static const char* names[] = {"within", "forward", "backward", "to_linear", "from_linear"};
    g_calls.push_back(names[Which]);
    // Looked up by depth instead of being taken from d->ops, which may be the recording table
    // itself. Calling through that would come straight back here without end.
    BitmapVtable* real = gfx_vtable_for_depth(d->ops->depth);
    CopyFunc f = Which == 0   ? real->copy_within
                 : Which == 1 ? real->copy_within_forward
                 : Which == 2 ? real->copy_within_backward
                 : Which == 3 ? real->copy_to_linear
                              : real->copy_from_linear;
    f(s, d, sx, sy, dx, dy, w, h);
}

// Works on a copy of the depth's table, so other bitmaps of that depth keep the unrecorded
// functions. The depth field is copied along, which is what record_copy uses to find the real
// table again.
BitmapVtable recording_table(int depth) {
    BitmapVtable t = *gfx_vtable_for_depth(depth);
    t.copy_within = record_copy<0>;
    t.copy_within_forward = record_copy<1>;
    t.copy_within_backward = record_copy<2>;
    t.copy_to_linear = record_copy<3>;
    t.copy_from_linear = record_copy<4>;
    return t;
}

}  // namespace

// Copies within one bitmap in every direction leave the image a copy through
// a separate bitmap leaves, and take the direction that reads each pixel
// before it is overwritten.
TEST(Blit, OverlappingCopiesMatchACopyThroughASeparateBitmap) {
    // A shift of the block and the slot that blit must pick for it. The slot is compared as text
    // with the name that record_copy logged.
    struct Move {
        const char* name;
        int dx, dy;
        const char* slot;
    };
    // The block is 9 by 6 at (4, 4). The vertical part decides first: DownLeft goes backward
    // although it moves left, and UpRight goes forward although it moves right. Only a purely
    // horizontal move is settled by its column shift. Apart reads rows 4 to 9 and writes rows 12
    // to 17, so nothing overlaps and the plain slot will do.
    const Move moves[] = {
        {"Right", 1, 0, "backward"}, {"Left", -1, 0, "forward"},   {"Down", 0, 1, "backward"},
        {"Up", 0, -1, "forward"},    {"DownLeft", -2, 3, "backward"}, {"UpRight", 3, -2, "forward"},
        {"Apart", 0, 8, "within"},
    };
    for (int depth : {8, 24}) {
        BitmapVtable table = recording_table(depth);
        for (const Move& m : moves) {
            SCOPED_TRACE(std::string(m.name) + " at depth " + std::to_string(depth));
            BitmapPtr b = make(depth, 24, 20);
            fill_distinct(b.get(), 3);
            BitmapPtr original = clone(b.get());
            BitmapPtr expected = clone(b.get());
            // The same move from a separate bitmap.
            blit(original.get(), expected.get(), 4, 4, 4 + m.dx, 4 + m.dy, 9, 6);
            // Swapped in only after the expected image has been made, so that the reference copy
            // runs on the ordinary table.
            b->ops = &table;
            g_calls.clear();
            blit(b.get(), b.get(), 4, 4, 4 + m.dx, 4 + m.dy, 9, 6);
            // Fatal on purpose: with no recorded call, reading g_calls[0] below would run past the
            // end of an empty vector.
            ASSERT_EQ(g_calls.size(), 1u);
            EXPECT_STREQ(g_calls[0], m.slot);
            EXPECT_TRUE(bitmaps_equal(b.get(), expected.get()));
        }
    }
}

// left and right are separate Bitmap objects over the same pixels, so comparing the two pointers
// is not enough to notice the overlap. A forward copy would overwrite parent column 2 with column
// 0 and then read it again for column 4, repeating the first two columns across the row.
TEST(Blit, SubBitmapsOfOneParentAreOneSurface) {
    BitmapPtr parent = make(8, 32, 8);
    fill_distinct(parent.get(), 4);
    BitmapPtr expected = clone(parent.get());
    BitmapPtr original = clone(parent.get());
    Bitmap* left = bitmap_create_sub(parent.get(), 0, 0, 20, 8);
    Bitmap* right = bitmap_create_sub(parent.get(), 2, 0, 20, 8);
    // left's columns 0..15 copied onto right's 0..15 = parent 2..17: an
    // overlap to the right that needs the backward copy.
    blit(original.get(), expected.get(), 0, 0, 2, 0, 16, 8);
    blit(left, right, 0, 0, 0, 0, 16, 8);
    EXPECT_TRUE(bitmaps_equal(parent.get(), expected.get()));
    // The sub-bitmaps are raw pointers and have to be destroyed by hand, while parent still
    // exists. The check above is an EXPECT, so these lines are reached even when it fails.
    bitmap_destroy(right);
    bitmap_destroy(left);
}

namespace {
// Hands back the row's ordinary address, so the pixels stay in plain memory and can be compared
// afterwards.
uint8_t* single_window_row(Bitmap* b, int row) { return b->rows[row]; }
}  // namespace

// A banked screen with one window for reading and writing copies onto itself
// through a temporary bitmap.
TEST(Blit, SingleWindowSurfaceCopiesThroughATemporary) {
    BitmapPtr b = make(16, 20, 10);
    fill_distinct(b.get(), 5);
    BitmapPtr expected = clone(b.get());
    BitmapPtr original = clone(b.get());
    // The shift by (1, 1) overlaps its source, so the reference is built from a separate bitmap
    // that the move cannot disturb.
    blit(original.get(), expected.get(), 0, 0, 1, 1, 12, 6);
    BitmapVtable table = recording_table(16);
    b->ops = &table;
    // Reading and writing get the same function, which is how this bitmap plays a surface with a
    // single window.
    b->line_for_write = single_window_row;
    b->line_for_read = single_window_row;
    g_calls.clear();
    blit(b.get(), b.get(), 0, 0, 1, 1, 12, 6);
    // Two steps in this order: out of the surface into the temporary, then back. The same
    // overlapping move on an ordinary bitmap would have been one backward copy.
    ASSERT_EQ(g_calls.size(), 2u);
    EXPECT_STREQ(g_calls[0], "to_linear");
    EXPECT_STREQ(g_calls[1], "from_linear");
    EXPECT_TRUE(bitmaps_equal(b.get(), expected.get()));
}

TEST(BlitConvert, EightBitSourceGoesThroughThePalette) {
    pixel_shifts_reset();
    // The palette is global, so it is cleared first and nothing left by another test can colour
    // the result.
    for (int i = 0; i < 256; ++i) palette_current[i] = RgbColor{0, 0, 0, 0};
    palette_current[1] = RgbColor{63, 0, 0, 0};
    palette_current[2] = RgbColor{0, 63, 0, 0};
    palette_current[3] = RgbColor{0, 0, 63, 0};
    palette_current[4] = RgbColor{63, 63, 63, 0};
    BitmapPtr src = make(8, 5, 1);
    BitmapPtr dst = make(16, 5, 1);
    for (int x = 0; x < 5; ++x) raw_put(src.get(), x, 0, uint32_t(x));
    blit(src.get(), dst.get(), 0, 0, 0, 0, 5, 1);
    // A palette component of 63 widens to 255 and fills its field: red gives 31 << 11 = 0xF800 and
    // green 63 << 5 = 0x07E0. Pixel 0 is converted like the others, since a plain blit skips no
    // colour.
    const uint32_t expected[] = {0x0000, 0xF800, 0x07E0, 0x001F, 0xFFFF};
    for (int x = 0; x < 5; ++x) EXPECT_EQ(raw_get(dst.get(), x, 0), expected[x]) << x;
}

TEST(BlitConvert, ComponentsWidenAndPackBetweenTrueColourDepths) {
    pixel_shifts_reset();
    struct Case {
        int from, to;
        uint32_t in, out;
    };
    // Worked through for 0x123456 to 16 bits: 0x12 >> 3 is 2, 0x34 >> 2 is 13 and 0x56 >> 3 is 10,
    // which pack to 0x11AA. The last case shows that the top byte of a 32-bit pixel, 0xAB, is
    // dropped.
    const Case cases[] = {
        {24, 15, 0xFFFFFF, 0x7FFF}, {24, 16, 0x123456, (0x12 >> 3) << 11 | (0x34 >> 2) << 5 | (0x56 >> 3)},
        {16, 24, 0xF800, 0xFF0000}, {15, 32, 0x001F, 0x0000FF},
        {16, 15, 0x07E0, 0x03E0},   {32, 24, 0xAB123456, 0x123456},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
        BitmapPtr src = make(c.from, 1, 1);
        BitmapPtr dst = make(c.to, 1, 1);
        raw_put(src.get(), 0, 0, c.in);
        blit(src.get(), dst.get(), 0, 0, 0, 0, 1, 1);
        EXPECT_EQ(raw_get(dst.get(), 0, 0), c.out);
    }
}

namespace {

// 8-bit components of a true-colour pixel at the default field positions:
// 5- and 6-bit fields widen as i * 255 / max.
void reference_components(int depth, uint32_t p, int* r, int* g, int* b) {
    // Division truncates, so a 5-bit 2 becomes 510 / 31 = 16 and a 6-bit 13 becomes 3315 / 63 =
    // 52. The default branch serves 24 and 32 bits alike and ignores the top byte.
    switch (depth) {
    case 15: *r = int((p >> 10) & 31) * 255 / 31, *g = int((p >> 5) & 31) * 255 / 31, *b = int(p & 31) * 255 / 31; break;
    case 16: *r = int((p >> 11) & 31) * 255 / 31, *g = int((p >> 5) & 63) * 255 / 63, *b = int(p & 31) * 255 / 31; break;
    default: *r = int((p >> 16) & 255), *g = int((p >> 8) & 255), *b = int(p & 255); break;
    }
}

// Keeps the high bits of each component without rounding. At 32 bits the top byte stays zero, so a
// converted pixel is expected to have it zero as well.
uint32_t reference_pack(int depth, int r, int g, int b) {
    switch (depth) {
    case 15: return uint32_t((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
    case 16: return uint32_t((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
    default: return uint32_t(r << 16 | g << 8 | b);
    }
}

}  // namespace

TEST(BlitConvert, EveryPairOfTrueColourDepthsAgainstTheComponentRule) {
    pixel_shifts_reset();
    const int depths[] = {15, 16, 24, 32};
    for (int from : depths)
        for (int to : depths) {
            if (from == to) continue;
            SCOPED_TRACE(std::to_string(from) + " to " + std::to_string(to));
            BitmapPtr src = make(from, 4, 1);
            BitmapPtr dst = make(to, 4, 1);
            const uint32_t samples[4] = {0x000000, 0xFFFFFF, 0x123456, 0xA5C3E1};
            for (int x = 0; x < 4; ++x) {
                int r = int(samples[x] >> 16), g = int((samples[x] >> 8) & 255), b = int(samples[x] & 255);
                raw_put(src.get(), x, 0, reference_pack(from, r, g, b));
            }
            blit(src.get(), dst.get(), 0, 0, 0, 0, 4, 1);
            for (int x = 0; x < 4; ++x) {
                int r, g, b;
                // The expectation starts from the stored pixel, not from the sample, because
                // packing to 15 or 16 bits has already lost low bits. At 16 bits 0x123456 is
                // stored as 0x11AA, widens to 16, 52, 82 and must arrive at 24 bits as 0x103452.
                reference_components(from, raw_get(src.get(), x, 0), &r, &g, &b);
                EXPECT_EQ(raw_get(dst.get(), x, 0), reference_pack(to, r, g, b)) << "pixel " << x;
            }
        }
}

// Red 4 is half of one 15-bit step, which is 8. Truncation alone makes it 0, while dithering must
// light half of the pixels, so that the average is 4 again.
TEST(BlitConvert, DitheringTo15BitsFollowsTheThresholdPattern) {
    pixel_shifts_reset();
    BitmapPtr src = make(24, 8, 3);
    BitmapPtr dst = make(15, 8, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 8; ++x) raw_put(src.get(), x, y, 0x040000);  // red 4
    int saved = gfx_color_conversion;
    gfx_color_conversion = saved & ~GFX_CONVERT_DITHER;
    blit(src.get(), dst.get(), 0, 0, 0, 0, 8, 3);
    for (int x = 0; x < 8; ++x) EXPECT_EQ(raw_get(dst.get(), x, 0), 0u) << x;

    gfx_color_conversion = saved | GFX_CONVERT_DITHER;
    blit(src.get(), dst.get(), 0, 0, 0, 0, 8, 3);
    // Restored before the checks, since the setting is global and other conversions depend on it.
    gfx_color_conversion = saved;
    // Threshold 170 sets every second bit; rows 0 and 1 (offsets 1 and 5)
    // light the even columns, row 2 (offset 2) the odd ones.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 8; ++x) {
            bool lit = y < 2 ? x % 2 == 0 : x % 2 == 1;
            EXPECT_EQ(raw_get(dst.get(), x, y), lit ? 1u << 10 : 0u) << x << "," << y;
        }
}

TEST(MaskedBlit, SkipsTheMaskColourAt15Bits) {
    BitmapPtr src = make(15, 6, 2);
    BitmapPtr dst = make(15, 10, 4);
    fill_distinct(src.get(), 6);
    fill_distinct(dst.get(), 7);
    // With the destination at (5, 1), these two mask pixels fall on (6, 1) and (9, 2). Both are
    // inside the bitmap, so a missing skip would show. Source column 5 falls on column 10 and is
    // clipped.
    raw_put(src.get(), 1, 0, 0x7C1F);
    raw_put(src.get(), 4, 1, 0x7C1F);
    BitmapPtr expected = clone(dst.get());
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 6; ++x)
            if (raw_get(src.get(), x, y) != 0x7C1F && x + 5 < 10)
                raw_put(expected.get(), x + 5, y + 1, raw_get(src.get(), x, y));
    // Clipped at the right edge too.
    masked_blit(src.get(), dst.get(), 0, 0, 5, 1, 6, 2);
    EXPECT_TRUE(bitmaps_equal(dst.get(), expected.get()));
}

TEST(Blit, ExtremeArgumentsClipWithoutWrapping) {
    // The smallest int is written as a subtraction because 2147483648 does not fit an int, so it
    // cannot be had by negating a literal.
    const int big = 0x7FFFFFFF, small = -0x7FFFFFFF - 1;
    struct Case {
        int sx, sy, dx, dy, w, h;
        bool copies;
    };
    // The copies flag says whether pixel (0, 0) must be written. In the second case the source
    // would end before -2147483648 + 2147483647 = -1, so it never reaches column 0. In the fourth,
    // 5 plus the width exceeds int, yet source columns 5 to 7 must still arrive at 0 to 2.
    const Case cases[] = {
        {0, 0, 0, 0, big, big, true},       {small, small, 0, 0, big, big, false},
        {0, 0, small, small, big, big, false}, {5, 5, 0, 0, big, 3, true},
        {0, 0, big, 0, 4, 4, false},        {0, 0, 0, 0, small, 4, false},
    };
    for (const Case& c : cases) {
        BitmapPtr src = make(8, 8, 8);
        BitmapPtr dst = make(8, 8, 8);
        fill_distinct(src.get(), 8);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) raw_put(dst.get(), x, y, 0);
        blit(src.get(), dst.get(), c.sx, c.sy, c.dx, c.dy, c.w, c.h);
        masked_blit(src.get(), dst.get(), c.sx, c.sy, c.dx, c.dy, c.w, c.h);
        // Zero marks an untouched pixel, so the check relies on the source holding non-zero values
        // at (0, 0) and (5, 5). Where nothing may be copied, neither of the two calls may have
        // written here.
        EXPECT_EQ(raw_get(dst.get(), 0, 0) != 0, c.copies) << c.sx << " " << c.dx << " " << c.w;
    }
}
