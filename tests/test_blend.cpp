// The pixel blenders of the 15, 16, 24 and 32-bit modes and their selection.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "vintrel/bitmap.h"
#include "vintrel/colortable.h"

using namespace vintrel;

namespace {

// One channel moved from d towards s by weight/scale, rounding down.
int mix(int s, int d, int weight, int scale) {
    // Integer division in C++ truncates towards zero, so a negative difference is rounded
    // separately to get the floor. With s 0, d 255 and weight 128 of 256, -32640 / 256 is -127.5,
    // which becomes -128 and gives 127.
    int diff = (s - d) * weight;
    int q = diff >= 0 ? diff / scale : -((-diff + scale - 1) / scale);
    return d + q;
}

// Channels are listed from the highest field to the lowest where scale is 256, because the carry
// check takes entry c + 1 as the next lower neighbour.
struct Layout {
    const char* name;
    const BlenderFunc* table;
    int shift[3];
    int bits[3];
    int scale;  // 256 for 8-bit channels, 32 for the packed 15/16-bit ones
};

// Channel by channel: each field mixed on its own. The 24-bit blenders add
// the whole destination back after scaling, so the next lower channel of the
// destination may carry one into red or green (never past the channel's top);
// blue, and a channel whose lower neighbour is 0 in the destination, is exact.
::testing::AssertionResult blend_matches(const Layout& l, int alpha, uint32_t x, uint32_t y, uint32_t got) {
    // The packed formats use only the top five bits of alpha, giving weights 0 to 31: alpha 7
    // counts as 0 and alpha 248 already as 31.
    int weight = l.scale == 256 ? alpha : alpha >> 3;
    int top = l.scale == 256 ? 255 : 31;
    uint32_t full = 0;
    for (int c = 0; c < 3; ++c) full |= uint32_t((1 << l.bits[c]) - 1) << l.shift[c];
    if (got & ~full) return ::testing::AssertionFailure() << "bits outside the pixel: " << std::hex << got;
    for (int c = 0; c < 3; ++c) {
        int mask = (1 << l.bits[c]) - 1;
        int s = int(x >> l.shift[c]) & mask, d = int(y >> l.shift[c]) & mask;
        // The two end weights are handled apart because the formula never quite reaches the
        // source: 255 over 0 at weight 255 of 256 would give 254, not 255.
        int want = weight == 0 ? d : weight == top ? s : mix(s, d, weight, l.scale);
        int v = int(got >> l.shift[c]) & mask;
        // The tolerance is limited to one step upwards, and only for the 8-bit channels above the
        // lowest at a weight between the ends. The packed formats have to match exactly.
        bool carry_possible = l.scale == 256 && weight != 0 && weight != top && c < 2 &&
                              ((y >> l.shift[c + 1]) & 0xFF) != 0;
        if (v != want && !(carry_possible && v == want + 1))
            return ::testing::AssertionFailure() << "channel " << c << " is " << v << ", expected " << want
                                                 << std::hex << " (x " << x << " y " << y << " got " << got << ")";
    }
    return ::testing::AssertionSuccess();
}

// The drawing test below picks these entries by index, so their order matters.
const Layout layouts[] = {
    {"15", translucent_blenders_15, {10, 5, 0}, {5, 5, 5}, 32},
    {"16", translucent_blenders_16, {11, 5, 0}, {5, 6, 5}, 32},
    {"24", translucent_blenders_24, {16, 8, 0}, {8, 8, 8}, 256},
};

// Black, white and each channel alone at full strength expose carries between fields; 60 random
// values fill in the rest. The fixed seed keeps a failure repeatable.
std::vector<uint32_t> sample_pixels(const Layout& l) {
    uint32_t full = 0;
    for (int c = 0; c < 3; ++c) full |= uint32_t((1 << l.bits[c]) - 1) << l.shift[c];
    std::vector<uint32_t> v = {0, full};
    for (int c = 0; c < 3; ++c) v.push_back(uint32_t((1 << l.bits[c]) - 1) << l.shift[c]);
    std::mt19937 rng(7);
    for (int k = 0; k < 60; ++k) v.push_back(uint32_t(rng()) & full);
    return v;
}

}  // namespace

TEST(Blenders, EveryDepthAgainstPerChannelReference) {
    for (const Layout& l : layouts) {
        std::vector<uint32_t> pixels = sample_pixels(l);
        // The alphas lie on both sides of the steps where the packed weight changes: 7 and 8 give
        // 0 and 1, 127 and 128 give 15 and 16, 247 and 248 give 30 and 31. Each is tried on all 65
        // x 65 pixel pairs.
        for (int alpha : {0, 1, 7, 8, 127, 128, 200, 247, 248, 254, 255}) {
            for (uint32_t x : pixels)
                for (uint32_t y : pixels)
                    ASSERT_TRUE(blend_matches(l, alpha, x, y, l.table[alpha](x, y))) << l.name << "-bit alpha " << alpha;
        }
    }
}

TEST(Blenders, EndsGiveDestinationAndSourceExactly) {
    // Bits outside the pixel are dropped at 24 bits.
    EXPECT_EQ(translucent_blenders_24[0](0xAB123456, 0xCD654321), 0x654321u);
    EXPECT_EQ(translucent_blenders_24[255](0xAB123456, 0xCD654321), 0x123456u);
    // Red rises from 0 to 127 and blue falls from 255 to 127, both rounded down, so the two halves
    // come out equal.
    EXPECT_EQ(translucent_blenders_24[128](0xFF0000, 0x0000FF), 0x7F007Fu);
    EXPECT_EQ(translucent_blenders_16[255](0x1234, 0xFEDC), 0x1234u);
    EXPECT_EQ(translucent_blenders_16[7](0x1234, 0xFEDC), 0xFEDCu);
    // Alpha 128 is weight 16 of 32. Red and blue become 31 * 16 / 32 = 15 and the six-bit green 63
    // * 16 / 32 = 31, which packs to 0x7BEF.
    EXPECT_EQ(translucent_blenders_16[128](0xFFFF, 0), 0x7BEFu);
    EXPECT_EQ(translucent_blenders_15[248](0x1234, 0x7EDC), 0x1234u);
    EXPECT_EQ(translucent_blenders_15[0](0x1234, 0x7EDC), 0x7EDCu);
}

TEST(Blenders, PackedTablesShareOneFunctionPerEightAlphas) {
    for (int n = 0; n < 256; ++n) {
        // Clearing the low three bits finds the first entry of the group: 13 leads to 8. The
        // comparison is of function addresses, not of results.
        EXPECT_EQ(translucent_blenders_15[n], translucent_blenders_15[n & ~7]) << n;
        EXPECT_EQ(translucent_blenders_16[n], translucent_blenders_16[n & ~7]) << n;
    }
    // Without this check, a table filled with a single function would pass the loop.
    EXPECT_NE(translucent_blenders_16[8], translucent_blenders_16[0]);
}

TEST(Blenders, ChannelOrderDoesNotMatter) {
    // A blue-green-red 16-bit layout still has the same field widths at the
    // same places, so the same blenders apply.
    Layout bgr16 = {"16 bgr", translucent_blenders_16, {0, 5, 11}, {5, 6, 5}, 32};
    std::vector<uint32_t> pixels = sample_pixels(bgr16);
    // Alpha 100 gives weight 12, between the ends, so each field really is mixed.
    for (uint32_t x : pixels)
        for (uint32_t y : pixels) EXPECT_TRUE(blend_matches(bgr16, 100, x, y, translucent_blenders_16[100](x, y)));
}

// The null checks hold only as long as nothing in the process has selected a blender; the tests
// above call the tables directly and leave the selection alone.
TEST(BlenderSelection, StartsEmptyAndStoresTablesColoursAndAlpha) {
    EXPECT_EQ(blender_table_15, nullptr);
    EXPECT_EQ(blender_table_16, nullptr);
    EXPECT_EQ(blender_table_24, nullptr);

    blender_set_translucent(255, 128, 8, 77);
    EXPECT_EQ(blender_table_15, translucent_blenders_15);
    EXPECT_EQ(blender_table_16, translucent_blenders_16);
    EXPECT_EQ(blender_table_24, translucent_blenders_24);
    // Each component is cut to its field width: 255 becomes 31, 128 becomes 16 in five bits but 32
    // in the six-bit green, and 8 becomes 1.
    EXPECT_EQ(blender_color_15, (31 << 10) | (16 << 5) | 1);
    EXPECT_EQ(blender_color_16, (31 << 11) | (32 << 5) | 1);
    EXPECT_EQ(blender_color_24, 0xFF8008);
    EXPECT_EQ(blender_color_32, 0xFF8008);
    EXPECT_EQ(blender_alpha, 77);

    // The colours follow the shift variables the driver set.
    pixel_shift_r32 = 0, pixel_shift_b32 = 16;
    // Only the 32-bit shifts were swapped, so red and blue trade places in the 32-bit colour while
    // the 24-bit one is unchanged. Passing the 24-bit table for every depth shows that tables are
    // stored as given.
    blender_set_mode(translucent_blenders_24, translucent_blenders_24, translucent_blenders_24, 255, 128, 8, 3);
    EXPECT_EQ(blender_table_15, translucent_blenders_24);
    EXPECT_EQ(blender_color_32, 0x0880FF);
    EXPECT_EQ(blender_color_24, 0xFF8008);
    EXPECT_EQ(blender_alpha, 3);
}

namespace {

// A pure function of the position, so the old value of a pixel can be computed again after drawing
// instead of being saved. The multiplications are unsigned and may wrap.
uint32_t pixel_at(uint32_t full, int x, int y) { return (uint32_t(x * 2654435761u) ^ uint32_t(y * 40503u + 77)) & full; }

// Fills b with known pixels, draws colour c translucently with each routine,
// and checks every pixel with `check`(c, old, got) where drawn and against
// the old pixel elsewhere.
template <typename Check>
void draw_and_check(int depth, uint32_t full, uint32_t c, Check check) {
    Bitmap* b = bitmap_create_depth(depth, 37, 6);
    ASSERT_NE(b, nullptr);
    // putpixel obeys the drawing mode, so the background must be written in solid mode or it would
    // itself be blended.
    draw_mode_solid();
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 37; ++x) putpixel(b, x, y, int(pixel_at(full, x, y)));
    draw_mode_set(DRAW_MODE_TRANS, nullptr, 0, 0);
    // The shapes don't overlap, so each drawn pixel is blended exactly once over its known
    // background. End coordinates are inclusive, and the horizontal line leaves columns 0 and 36
    // free to reveal a span that runs too far. Any change here must be repeated in `drawn`.
    hline(b, 1, 0, 35, int(c));
    putpixel(b, 3, 1, int(c));
    vline(b, 36, 1, 2, int(c));
    rectfill(b, 0, 3, 36, 5, int(c));
    draw_mode_solid();
    auto drawn = [](int x, int y) {
        return (y == 0 && x >= 1 && x <= 35) || (y == 1 && x == 3) || (x == 36 && (y == 1 || y == 2)) || y >= 3;
    };
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 37; ++x) {
            uint32_t old = pixel_at(full, x, y);
            uint32_t got = uint32_t(getpixel(b, x, y));
            if (drawn(x, y))
                ASSERT_TRUE(check(c, old, got)) << "depth " << depth << " at " << x << "," << y;
            else
                ASSERT_EQ(got, old) << "depth " << depth << " at " << x << "," << y;
        }
    bitmap_destroy(b);
}

}  // namespace

TEST(TranslucentDrawing, HighColourDepthsUseTheSelectedBlender) {
    struct Depth {
        int depth;
        const Layout* layout;
        uint32_t full;
    } depths[] = {{15, &layouts[0], 0x7FFF}, {16, &layouts[1], 0xFFFF}, {24, &layouts[2], 0xFFFFFF},
                  {32, &layouts[2], 0xFFFFFF}};
    // Depth 32 is checked against the 24-bit layout because it uses the same blenders; its top
    // byte must stay 0.
    for (const Depth& d : depths)
        for (int alpha : {0, 128, 255, 90}) {
            // The three colour components can be 0 since these routines take the source from the
            // colour passed to them; only alpha matters here.
            blender_set_translucent(0, 0, 0, alpha);
            uint32_t c = 0x5A5A5A & d.full;
            draw_and_check(d.depth, d.full, c, [&](uint32_t src, uint32_t dst, uint32_t got) {
                return blend_matches(*d.layout, alpha, src, dst, got);
            });
        }
}

TEST(TranslucentDrawing, EightBitUsesTheCurrentColorMap) {
    Palette pal;
    palette_generate_332(&pal);
    // The table is indexed by source first and destination second, the order the check below uses.
    static ColorMap map;
    colormap_create_translucent(&map, &pal, 128, 128, 128, nullptr);
    current_color_map = &map;
    for (uint32_t c : {0u, 7u, 200u})
        draw_and_check(8, 0xFF, c, [](uint32_t src, uint32_t dst, uint32_t got) {
            return got == map.data[src][dst] ? ::testing::AssertionSuccess()
                                             : ::testing::AssertionFailure() << got << " for " << src << " over " << dst;
        });
    // The global pointer is cleared so that later tests don't draw through this map.
    current_color_map = nullptr;
}
