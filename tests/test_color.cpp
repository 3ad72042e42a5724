// Colour composition and decomposition, the nearest-colour search, the 3-3-2
// palette and the HSV conversion.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <random>

#include "vintrel/gfx.h"
#include "vintrel/palette.h"

using namespace vintrel;

namespace {

// The nearest entry by the weighted squared distance, first one on ties;
// index 0 only for the 8-bit mask colour.
int reference_best_fit(const Palette& pal, int r, int g, int b) {
    // Entry 0 joins the search only for full red and blue without green. For other colours it is
    // passed over even when it matches exactly.
    int first = (r == 63 && g == 0 && b == 63) ? 0 : 1;
    long best = LONG_MAX;
    int result = 0;
    for (int i = first; i < 256; ++i) {
        long dr = pal[i].r - r, dg = pal[i].g - g, db = pal[i].b - b;
        // The largest possible sum is 4502 * 63 * 63 = 17868438, which fits even a 32-bit long.
        long d = 900 * dr * dr + 3481 * dg * dg + 121 * db * db;
        // The strict comparison is what gives a tie to the lower index.
        if (d < best) best = d, result = i;
    }
    return result;
}

// The distribution draws int because the standard does not allow it for 8-bit types. The braces
// fix the order of the three draws, so a given seed yields the same palette on each run of one
// build.
void random_palette(Palette& pal, std::mt19937& rng) {
    std::uniform_int_distribution<int> c(0, 63);
    for (auto& e : pal) e = RgbColor{uint8_t(c(rng)), uint8_t(c(rng)), uint8_t(c(rng)), 0};
}

}  // namespace

TEST(BestFit, MatchesExhaustiveSearchOnRandomPalettes) {
    std::mt19937 rng(1234);
    std::uniform_int_distribution<int> c(0, 63);
    for (int round = 0; round < 20; ++round) {
        Palette pal;
        random_palette(pal, rng);
        for (int k = 0; k < 500; ++k) {
            int r = c(rng), g = c(rng), b = c(rng);
            // An ASSERT, so the first mismatch ends the test instead of up to 10000 being
            // reported.
            ASSERT_EQ(palette_find_best_fit(&pal, r, g, b), reference_best_fit(pal, r, g, b))
                << "round " << round << " colour " << r << "," << g << "," << b;
        }
    }
}

// Entry 0 is first made the exact match for a colour that is not the mask, then the exact match
// for the mask itself, with the same colour repeated at 200.
TEST(BestFit, IndexZeroOnlyForTheMaskColour) {
    Palette pal;
    for (int i = 0; i < 256; ++i) pal[i] = RgbColor{uint8_t(i & 63), uint8_t(i >> 2), 0, 0};
    pal[0] = RgbColor{10, 20, 30, 0};
    pal[9] = RgbColor{40, 40, 40, 0};
    // Entry 0 matches exactly but is skipped.
    EXPECT_EQ(palette_find_best_fit(&pal, 10, 20, 30), reference_best_fit(pal, 10, 20, 30));
    EXPECT_NE(palette_find_best_fit(&pal, 10, 20, 30), 0);

    pal[0] = RgbColor{63, 0, 63, 0};
    pal[200] = RgbColor{63, 0, 63, 0};
    // Entries 0 and 200 are both exact here, so the answer 0 also shows that the search begins at
    // 0 for this colour.
    EXPECT_EQ(palette_find_best_fit(&pal, 63, 0, 63), 0);
    // One step away from the mask colour: entry 0 is out of the search.
    EXPECT_EQ(palette_find_best_fit(&pal, 63, 0, 62), 200);
}

TEST(BestFit, TiesGoToTheLowerIndex) {
    Palette pal;
    for (auto& e : pal) e = RgbColor{0, 0, 0, 0};
    // The pairs cover a plain gap, both ends of the range that is searched for ordinary colours,
    // and two neighbours.
    struct Case {
        int low, high;
    } cases[] = {{3, 7}, {1, 255}, {100, 101}};
    for (const Case& c : cases) {
        for (auto& e : pal) e = RgbColor{0, 63, 0, 0};
        // Equally far on either side in blue.
        pal[c.low] = RgbColor{32, 32, 30, 0};
        // Both candidates are 2 away in blue, 121 * 4 = 484, while the green filler is much
        // farther. Swapping them below shows that the index decides the tie, not the sign of the
        // difference.
        pal[c.high] = RgbColor{32, 32, 34, 0};
        EXPECT_EQ(palette_find_best_fit(&pal, 32, 32, 32), c.low);
        std::swap(pal[c.low], pal[c.high]);
        EXPECT_EQ(palette_find_best_fit(&pal, 32, 32, 32), c.low);
        // Two exact matches: the first one ends the search.
        pal[c.high] = pal[c.low] = RgbColor{5, 6, 7, 0};
        EXPECT_EQ(palette_find_best_fit(&pal, 5, 6, 7), c.low);
    }
}

// The tables are indexed by a difference modulo 128, so a negative one needs no separate sign
// step: -3 lands at 125. Both index 3 and index 125 of the green table hold 3481 * 9 = 31329.
TEST(BestFit, WeightTablesHoldWeightedSquaresForBothSigns) {
    color_weights_prepare();
    for (int d = 1; d < 64; ++d) {
        EXPECT_EQ(color_weight_green[d], 3481 * d * d);
        EXPECT_EQ(color_weight_green[128 - d], 3481 * d * d);
        EXPECT_EQ(color_weight_red[(0 - d) & 127], 900 * d * d);
        EXPECT_EQ(color_weight_blue[d], 121 * d * d);
    }
    EXPECT_EQ(color_weight_red[0], 0);
    // Components run from 0 to 63, so a difference of 64 cannot occur and its slot stays zero.
    EXPECT_EQ(color_weight_green[64], 0);
}

// Low bits are cut off, not rounded: at 16 bits (7, 3, 7) gives 0, and (8, 4, 8) is the first step
// in each field, 0x0821. A depth that is not supported, such as 12 or 0, gives 0.
TEST(Composition, KnownValuesAtEveryDepth) {
    struct Case {
        int depth, r, g, b, pixel;
    } cases[] = {
        {15, 255, 255, 255, 0x7FFF}, {16, 255, 255, 255, 0xFFFF}, {15, 255, 0, 0, 0x7C00},
        {16, 0, 255, 0, 0x07E0},     {16, 7, 3, 7, 0},            {16, 8, 4, 8, 0x0821},
        {24, 0x12, 0x34, 0x56, 0x123456}, {32, 0xAB, 0xCD, 0xEF, 0xABCDEF},
        {12, 255, 255, 255, 0},      {0, 1, 2, 3, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(color_make_depth(c.depth, c.r, c.g, c.b), c.pixel) << "depth " << c.depth;
}

// The smallest field values show the scaling: a 5-bit 1 becomes 255 / 31 = 8 and a 6-bit 1 becomes
// 255 / 63 = 4. The 0x7F on top of the 32-bit pixel must not leak into red.
TEST(Composition, DecompositionAtEveryDepth) {
    struct Case {
        int depth, pixel, r, g, b;
    } cases[] = {
        {16, 0x07E0, 0, 255, 0}, {15, 0x0400, 8, 0, 0}, {15, 0x7FFF, 255, 255, 255},
        {16, 0xF800, 255, 0, 0}, {16, 0x0020, 0, 4, 0},  {16, 0x0001, 0, 0, 8},
        {24, 0x123456, 0x12, 0x34, 0x56}, {32, 0x7F123456, 0x12, 0x34, 0x56},
        {12, 0x7FFF, 0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(color_get_red_depth(c.depth, c.pixel), c.r) << "depth " << c.depth;
        EXPECT_EQ(color_get_green_depth(c.depth, c.pixel), c.g) << "depth " << c.depth;
        EXPECT_EQ(color_get_blue_depth(c.depth, c.pixel), c.b) << "depth " << c.depth;
    }
}

TEST(Composition, RoundTripKeepsTheTopBitsOfEachComponent) {
    struct Depth {
        int depth, rbits, gbits, bbits;
    } depths[] = {{15, 5, 5, 5}, {16, 5, 6, 5}, {24, 8, 8, 8}, {32, 8, 8, 8}};
    // What is left of a component after packing and unpacking: 100 in 5 bits is 12 and comes back
    // as 3060 / 31 = 98, in 6 bits it is 25 and comes back as 101. With 8 bits the value is
    // unchanged.
    auto expand = [](int v, int bits) { return (v >> (8 - bits)) * 255 / ((1 << bits) - 1); };
    for (const Depth& d : depths) {
        for (int v = 0; v < 256; v += 3) {
            // The three components run differently, so swapped channels would show up for most
            // values of v. The step of 3 includes both 0 and 255.
            int r = v, g = 255 - v, b = (v * 7) & 255;
            int c = color_make_depth(d.depth, r, g, b);
            EXPECT_EQ(color_get_red_depth(d.depth, c), expand(r, d.rbits)) << d.depth << " " << v;
            EXPECT_EQ(color_get_green_depth(d.depth, c), expand(g, d.gbits)) << d.depth << " " << v;
            EXPECT_EQ(color_get_blue_depth(d.depth, c), expand(b, d.bbits)) << d.depth << " " << v;
        }
    }
}

TEST(Composition, FollowsTheShiftVariables) {
    // A driver describing blue-green-red layouts.
    pixel_shift_r15 = 0, pixel_shift_b15 = 10;
    // Green keeps its position at 15, 16 and 24 bits because it sits in the middle of either
    // order. Only the 32-bit layout moves it, as the colour there starts above an unused low byte.
    pixel_shift_r16 = 0, pixel_shift_b16 = 11;
    pixel_shift_r24 = 0, pixel_shift_b24 = 16;
    pixel_shift_r32 = 8, pixel_shift_g32 = 16, pixel_shift_b32 = 24;
    EXPECT_EQ(color_make_depth(15, 255, 0, 0), 0x001F);
    EXPECT_EQ(color_make_depth(16, 0, 0, 255), 0xF800);
    EXPECT_EQ(color_make_depth(24, 0x12, 0x34, 0x56), 0x563412);
    EXPECT_EQ(unsigned(color_make_depth(32, 0x12, 0x34, 0x56)), 0x56341200u);
    EXPECT_EQ(color_get_red_depth(15, 0x001F), 255);
    EXPECT_EQ(color_get_blue_depth(16, 0xF800), 255);
    EXPECT_EQ(color_get_red_depth(24, 0x563412), 0x12);
    EXPECT_EQ(color_get_blue_depth(32, 0x56341200), 0x56);

    // The shifts are global. Without this reset, later tests that expect red in the high bits
    // would fail.
    pixel_shifts_reset();
    EXPECT_EQ(color_make_depth(15, 255, 0, 0), 0x7C00);
    EXPECT_EQ(color_make_depth(32, 0x12, 0x34, 0x56), 0x123456);
}

TEST(Composition, CurrentDepthVariantsFollowGfxColorDepth) {
    gfx_color_depth = 16;
    EXPECT_EQ(color_make(255, 0, 0), 0xF800);
    EXPECT_EQ(color_get_green(0x07E0), 255);
    gfx_color_depth = 24;
    EXPECT_EQ(color_make(1, 2, 3), 0x010203);
    EXPECT_EQ(color_get_blue(0x010203), 3);
}

// Covers both ways color_make_8 can answer: a search of palette_current while no map is installed,
// and a plain table read once current_rgb_map is set.
TEST(Composition, EightBitSearchesTheCurrentPaletteOrUsesTheRgbMap) {
    std::mt19937 rng(99);
    random_palette(palette_current, rng);
    palette_current[77] = RgbColor{20, 40, 60, 0};
    // 8-bit components are reduced to 6 bits.
    EXPECT_EQ(color_make_8(80, 160, 240), 77);
    // 83, 163 and 243 lose their low two bits and become 20, 40 and 60, just as 80, 160 and 240
    // do, so both calls find entry 77.
    EXPECT_EQ(color_make_8(83, 163, 243), 77);
    for (int k = 0; k < 200; ++k) {
        int r = int(rng() & 255), g = int(rng() & 255), b = int(rng() & 255);
        EXPECT_EQ(color_make_8(r, g, b), reference_best_fit(palette_current, r >> 2, g >> 2, b >> 2));
    }

    // The decomposition scales the palette entry's 6-bit components.
    EXPECT_EQ(color_get_red_depth(8, 77), 20 * 255 / 63);
    EXPECT_EQ(color_get_green_depth(8, 77), 40 * 255 / 63);
    EXPECT_EQ(color_get_blue_depth(8, 77), 60 * 255 / 63);

    static RgbMap map;
    // The contents have nothing to do with the palette, so matching them proves that the map was
    // read and no search was made.
    for (int i = 0; i < 32768; ++i) map.data[i] = uint8_t(i * 31 + 5);
    current_rgb_map = &map;
    for (int k = 0; k < 200; ++k) {
        int r = int(rng() & 255), g = int(rng() & 255), b = int(rng() & 255);
        // The map has 5 bits per component, red highest, so 8-bit values are shifted by 3. Full
        // red alone reads index 31 * 1024.
        EXPECT_EQ(color_make_8(r, g, b), map.data[(r >> 3) * 1024 + (g >> 3) * 32 + (b >> 3)]);
    }
    EXPECT_EQ(color_make_depth(8, 255, 0, 0), map.data[31 * 1024]);
    // Later tests must not find this map still installed, or they would read it instead of
    // searching.
    current_rgb_map = nullptr;
}

TEST(Scales, ExpandComponentsToEightBits) {
    for (int i = 0; i < 32; ++i) EXPECT_EQ(color_scale_5[i], i * 255 / 31);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(color_scale_6[i], i * 255 / 63);
    EXPECT_EQ(color_scale_5[5], 41);
    EXPECT_EQ(color_scale_6[21], 85);
}

TEST(Palette332, ColourCubeWithMaskAndBlack) {
    Palette p;
    // Start values that the generator has to replace, apart from the filler byte, which it must
    // leave as it was.
    for (auto& e : p) e = RgbColor{1, 2, 3, 0xAA};
    palette_generate_332(&p);
    struct Case {
        int index, r, g, b;
    } cases[] = {{255, 63, 63, 63}, {254, 0, 0, 0}, {0, 63, 0, 63}, {1, 0, 0, 21},
                 {0x6D, 27, 27, 21}, {0xE0, 63, 0, 0}, {0x1C, 0, 63, 0}, {253, 63, 63, 21}};
    // An index holds three bits of red, three of green and two of blue. 0x6D is 3, 3, 1, giving 3
    // * 63 / 7 = 27 twice and 63 / 3 = 21. Entries 0 and 254 leave the pattern: by their bits they
    // would be black and a pale yellow, but they hold the mask colour and black.
    for (const Case& c : cases) {
        EXPECT_EQ(p[c.index].r, c.r) << c.index;
        EXPECT_EQ(p[c.index].g, c.g) << c.index;
        EXPECT_EQ(p[c.index].b, c.b) << c.index;
    }
    for (const auto& e : p) EXPECT_EQ(e.filler, 0xAA);
}

// Hues wrap in both directions, so -120 equals 240 and 720 equals 0. Results are truncated: hue 30
// puts green at 127.5, which becomes 127. With saturation 0 the hue has no effect.
TEST(Hsv, SectorsGreysAndNegativeHues) {
    struct Case {
        float h, s, v;
        int r, g, b;
    } cases[] = {
        {-120, 1, 1, 0, 0, 255}, {240, 1, 1, 0, 0, 255}, {0, 1, 1, 255, 0, 0},
        {120, 1, 1, 0, 255, 0},  {60, 1, 1, 255, 255, 0}, {30, 1, 1, 255, 127, 0},
        {300, 0.5f, 0.8f, 204, 102, 203}, {180, 1, 0.5f, 0, 127, 127},
        {720, 1, 1, 255, 0, 0},  {-540, 1, 1, 0, 254, 255},
        {90, 0.25f, 1, 223, 255, 191}, {45, 1, 1, 255, 191, 0},
        {77, 0, 0.5f, 127, 127, 127}, {200, 0, 1, 255, 255, 255},
    };
    for (const Case& c : cases) {
        // -1 is no valid component, so an output that was not written fails the comparison.
        int r = -1, g = -1, b = -1;
        color_hsv_to_rgb(c.h, c.s, c.v, &r, &g, &b);
        EXPECT_EQ(r, c.r) << "h " << c.h;
        EXPECT_EQ(g, c.g) << "h " << c.h;
        EXPECT_EQ(b, c.b) << "h " << c.h;
    }
}

// A NaN fails each ordered comparison, so it belongs to no sector of the colour wheel. The outputs
// must keep the values the caller put in.
TEST(Hsv, HueThatIsNoNumberLeavesOutputsAlone) {
    int r = 1, g = 2, b = 3;
    color_hsv_to_rgb(std::nanf(""), 1, 1, &r, &g, &b);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(g, 2);
    EXPECT_EQ(b, 3);
}

TEST(Hsv, HugeNegativeHueStillFinishes) {
    // Adding 360 at a time would never get this hue above zero.
    int r = -1, g = -1, b = -1;
    // Near 1e30 neighbouring floats lie far more than 360 apart, so adding 360 gives the same
    // number back. The hue means nothing at that precision, so only the range of the outputs is
    // checked.
    color_hsv_to_rgb(-1e30f, 1, 1, &r, &g, &b);
    for (int c : {r, g, b}) {
        EXPECT_GE(c, 0);
        EXPECT_LE(c, 255);
    }
}
