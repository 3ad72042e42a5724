// The inverse palette and the 8-bit translucency and lighting tables.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "vintrel/colortable.h"

using namespace vintrel;

namespace {

// Squared distance between two 6-bit colours, with green weighing most and blue least. Only
// comparisons between such values matter, so no root is taken.
long distance(int r, int g, int b, const RgbColor& e) {
    long dr = e.r - r, dg = e.g - g, db = e.b - b;
    return 900 * dr * dr + 3481 * dg * dg + 121 * db * db;
}

// Exhaustive nearest entry, first on ties, index 0 only for (63, 0, 63).
int reference_best_fit(const Palette& pal, int r, int g, int b) {
    int first = (r == 63 && g == 0 && b == 63) ? 0 : 1;
    long best = LONG_MAX;
    int result = 0;
    for (int i = first; i < 256; ++i) {
        long d = distance(r, g, b, pal[i]);
        // Keeps the first of equally near entries. small_palette repeats its colours sixteen
        // times, so this rule decides nearly each lookup made with it.
        if (d < best) best = d, result = i;
    }
    return result;
}

// Unlike reference_best_fit this counts entry 0 as well, and it returns the distance instead of an
// index. A map may then hold whichever of several equally near entries it found.
long best_distance(const Palette& pal, int r, int g, int b) {
    long best = LONG_MAX;
    for (const RgbColor& e : pal) best = std::min(best, distance(r, g, b, e));
    return best;
}

void corner(int cell, int* r, int* g, int* b) {
    *r = (cell >> 10) * 2, *g = ((cell >> 5) & 31) * 2, *b = (cell & 31) * 2;
}

// A global, because the progress callback is a plain function and has nowhere else to keep what it
// saw.
std::vector<int> progress_seen;
void record_progress(int p) { progress_seen.push_back(p); }

void expect_progress_complete() {
    // The size is checked first and fatally, so the loop below cannot index past the end. The
    // callback must have been called with 0 to 255, once each and in order.
    ASSERT_EQ(progress_seen.size(), 256u);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(progress_seen[i], i);
}

// Sixteen distinct colours repeated over the palette, with a magenta entry 0.
void small_palette(Palette& pal) {
    static const RgbColor base[16] = {
        {63, 0, 63, 0},  {63, 0, 0, 0},   {0, 63, 0, 0},   {63, 63, 0, 0},  {0, 0, 63, 0},   {40, 10, 50, 0},
        {0, 63, 63, 0},  {16, 16, 16, 0}, {31, 31, 31, 0}, {63, 31, 31, 0}, {31, 63, 31, 0}, {63, 63, 31, 0},
        {31, 31, 63, 0}, {5, 40, 20, 0},  {63, 63, 63, 0}, {0, 0, 0, 0},
    };
    // Colour k sits at k, k + 16, k + 32 and so on. Black is therefore first found at 15, and
    // magenta can still be reached at 16 when entry 0 is left out of a search.
    for (int i = 0; i < 256; ++i) pal[i] = base[i & 15];
}

// Each case starts with no inverse palette installed and no progress seen.
class ColorTables : public ::testing::Test {
protected:
    void SetUp() override {
        current_rgb_map = nullptr;
        progress_seen.clear();
    }
    // Runs after a fatal failure too, so a map installed by one test cannot reach the next.
    void TearDown() override { current_rgb_map = nullptr; }
};

// Palette components have 6 bits and the map 5 per axis, so each is halved. (20, 30, 40) reads
// cell 10 * 1024 + 15 * 32 + 20 = 10740, and corner turns that cell back into the same colour.
int map_lookup(const RgbMap& map, int r, int g, int b) { return map.data[(r >> 1) * 1024 + (g >> 1) * 32 + (b >> 1)]; }

}  // namespace

TEST_F(ColorTables, RgbMapCubePaletteGivesTheNearestColourEverywhere) {
    Palette pal;
    palette_generate_332(&pal);
    auto map = std::make_unique<RgbMap>();
    rgbmap_create(map.get(), &pal, record_progress);
    for (int cell = 0; cell < 32768; ++cell) {
        int r, g, b;
        corner(cell, &r, &g, &b);
        // Distances are compared, not indexes, since a cell may lie equally far from two entries.
        ASSERT_EQ(distance(r, g, b, pal[map->data[cell]]), best_distance(pal, r, g, b)) << "cell " << cell;
    }
    expect_progress_complete();
}

TEST_F(ColorTables, RgbMapRandomPalettesAreNearlyAlwaysExact) {
    // The flood stops where no neighbour improves, so a few cells of an
    // irregular palette may keep a slightly farther entry.
    std::mt19937 rng(42);
    auto map = std::make_unique<RgbMap>();
    for (int round = 0; round < 3; ++round) {
        Palette pal;
        for (auto& e : pal) e = RgbColor{uint8_t(rng() % 64), uint8_t(rng() % 64), uint8_t(rng() % 64), 0};
        rgbmap_create(map.get(), &pal, nullptr);
        int exact = 0;
        for (int cell = 0; cell < 32768; ++cell) {
            int r, g, b;
            corner(cell, &r, &g, &b);
            if (distance(r, g, b, pal[map->data[cell]]) == best_distance(pal, r, g, b)) ++exact;
        }
        // The bound works out at 32440 cells, which leaves room for 328 that are not exact.
        EXPECT_GE(exact, 32768 * 99 / 100) << "round " << round;
        // Every entry's own cell holds that colour (an entry whose components
        // are even sits exactly on its cell's corner), at its lowest index.
        for (int i = 1; i < 256; ++i) {
            const RgbColor& e = pal[i];
            // Cells stand for even components only. An entry with an odd one is never exactly on a
            // corner, so its distance there could not be zero.
            if ((e.r | e.g | e.b) & 1) continue;
            int held = map_lookup(*map, e.r, e.g, e.b);
            EXPECT_EQ(distance(e.r, e.g, e.b, pal[held]), 0) << "entry " << i;
            // If two entries share a colour, the cell must hold the lower of them, so the index
            // found may be below i but not above it.
            EXPECT_LE(held, i);
        }
    }
}

TEST_F(ColorTables, RgbMapSingleColourPaletteOnlyFillsItsOwnCell) {
    Palette pal;
    for (auto& e : pal) e = RgbColor{20, 30, 40, 0};
    auto map = std::make_unique<RgbMap>();
    // Filled with a value that is neither 0 nor 1, so a cell the function fails to write is
    // noticed.
    std::memset(map.get(), 0x55, sizeof(RgbMap));
    rgbmap_create(map.get(), &pal, record_progress);
    int own = 10 * 1024 + 15 * 32 + 20;
    // With one colour throughout, no entry can improve on another, so the flood has nothing to
    // spread. Entry 1 takes the cell as the lowest index after 0, the rest read 0, and progress
    // must still run to its end.
    for (int cell = 0; cell < 32768; ++cell) ASSERT_EQ(map->data[cell], cell == own ? 1 : 0) << "cell " << cell;
    expect_progress_complete();
}

TEST_F(ColorTables, RgbMapDuplicatedEntryKeepsTheLowerIndex) {
    Palette pal;
    palette_generate_332(&pal);
    // The even components put this colour right on a cell corner, so both copies compete for one
    // cell at distance zero.
    pal[200] = RgbColor{12, 34, 56, 0};
    pal[90] = RgbColor{12, 34, 56, 0};
    auto map = std::make_unique<RgbMap>();
    rgbmap_create(map.get(), &pal, nullptr);
    EXPECT_EQ(map_lookup(*map, 12, 34, 56), 90);
}

TEST_F(ColorTables, ColorMapTranslucencyMatchesTheFormula) {
    Palette pal;
    small_palette(pal);
    struct Weights {
        int r, g, b;
    } weights[] = {{96, 96, 96}, {255, 0, 128}, {0, 0, 0}};
    // At weight 255 a channel comes wholly from the upper colour i, at 0 wholly from the lower
    // colour x. The middle row mixes both extremes, so weights applied to the wrong channel would
    // show.
    auto out = std::make_unique<ColorMap>();
    for (const Weights& w : weights) {
        // SetUp clears the list only once per test, while each set of weights reports its own 256
        // steps.
        progress_seen.clear();
        colormap_create_translucent(out.get(), &pal, w.r, w.g, w.b, record_progress);
        expect_progress_complete();
        // Row 0 is the identity: drawing with colour 0 leaves what lies below it unchanged,
        // whatever the weights.
        for (int x = 0; x < 256; ++x) ASSERT_EQ(out->data[0][x], x);
        for (int i = 1; i < 256; ++i)
            for (int x = 0; x < 256; ++x) {
                // The two products are divided separately, and the order matters: 63 over 63 at
                // weight 96 gives 23 + 39 = 62, not 63.
                int r = pal[i].r * w.r / 255 + (255 - w.r) * pal[x].r / 255;
                int g = pal[i].g * w.g / 255 + (255 - w.g) * pal[x].g / 255;
                int b = pal[i].b * w.b / 255 + (255 - w.b) * pal[x].b / 255;
                ASSERT_EQ(out->data[i][x], reference_best_fit(pal, r, g, b)) << i << " over " << x;
            }
    }
}

TEST_F(ColorTables, ColorMapTranslucencyUsesTheInstalledRgbMap) {
    Palette pal;
    small_palette(pal);
    // A map that is no inverse palette at all shows that it is the one read.
    static RgbMap map;
    for (int i = 0; i < 32768; ++i) map.data[i] = uint8_t((i * 7) >> 3);
    current_rgb_map = &map;
    auto out = std::make_unique<ColorMap>();
    colormap_create_translucent(out.get(), &pal, 96, 96, 96, nullptr);
    for (int i = 1; i < 256; ++i)
        for (int x = 0; x < 256; ++x) {
            // 159 is 255 - 96, the share left for the lower colour.
            int r = pal[i].r * 96 / 255 + 159 * pal[x].r / 255;
            int g = pal[i].g * 96 / 255 + 159 * pal[x].g / 255;
            int b = pal[i].b * 96 / 255 + 159 * pal[x].b / 255;
            ASSERT_EQ(out->data[i][x], map_lookup(map, r, g, b)) << i << " over " << x;
        }
    for (int x = 0; x < 256; ++x) EXPECT_EQ(out->data[0][x], x);
}

TEST_F(ColorTables, ColorMapLightMatchesTheFormula) {
    Palette pal;
    small_palette(pal);
    struct Target {
        int r, g, b;
    } targets[] = {{0, 0, 0}, {63, 40, 10}};
    auto out = std::make_unique<ColorMap>();
    for (const Target& t : targets) {
        progress_seen.clear();
        colormap_create_light(out.get(), &pal, t.r, t.g, t.b, record_progress);
        expect_progress_complete();
        // The level is the weight of the palette colour, and 255 - level that of the target. A 63
        // at full weight comes out as 62, because 63 * 255 * 0x10101 falls just short of 63 *
        // 2^24.
        for (int level = 0; level < 256; ++level)
            for (int x = 0; x < 256; ++x) {
                // 0x10101 / 2^24 is a little less than 1/255.
                auto part = [](unsigned c, unsigned w) { return int((uint64_t(c) * w * 0x10101u) >> 24); };
                int r = part(t.r, 255 - level) + part(pal[x].r, level);
                int g = part(t.g, 255 - level) + part(pal[x].g, level);
                int b = part(t.b, 255 - level) + part(pal[x].b, level);
                ASSERT_EQ(out->data[level][x], reference_best_fit(pal, r, g, b)) << level << " " << x;
            }
        // Towards black, level 0 is black everywhere (a non-zero target
        // component comes out one lower at level 0, as at level 255).
        if (t.r == 0 && t.g == 0 && t.b == 0) {
            // Black sits at 15, 31 and so on, and the lowest index wins.
            for (int x = 0; x < 256; ++x) EXPECT_EQ(out->data[0][x], 15);
        }
    }
}

TEST_F(ColorTables, ColorMapLightUsesTheInstalledRgbMap) {
    Palette pal;
    small_palette(pal);
    static RgbMap map;
    rgbmap_create(&map, &pal, nullptr);
    // Scramble it so only lookups can reproduce it.
    for (int i = 0; i < 32768; ++i) map.data[i] = uint8_t(map.data[i] ^ (i & 0xF0));
    current_rgb_map = &map;
    auto out = std::make_unique<ColorMap>();
    colormap_create_light(out.get(), &pal, 0, 0, 0, nullptr);
    for (int level = 0; level < 256; ++level)
        for (int x = 0; x < 256; ++x) {
            auto part = [](unsigned c, unsigned w) { return int((uint64_t(c) * w * 0x10101u) >> 24); };
            // The target is black, so its share is zero and the palette colour's part alone picks
            // the cell.
            ASSERT_EQ(out->data[level][x],
                      map_lookup(map, part(pal[x].r, level), part(pal[x].g, level), part(pal[x].b, level)));
        }
}
