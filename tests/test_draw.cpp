// The linear drawing routines at every depth and in every drawing mode,
// checked against a plain per-pixel model of what each mode writes.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "vintrel/bitmap.h"
#include "vintrel/colortable.h"
#include "vintrel/gfx.h"

using namespace vintrel;

namespace {

const int depths[] = {8, 15, 16, 24, 32};

// The bits a stored pixel of this depth can hold. At 15 bits a pixel still fills two bytes, so all
// 16 bits are kept and compared.
uint32_t depth_bits(int depth) {
    switch (depth) {
    case 8: return 0xFFu;
    case 15:
    case 16: return 0xFFFFu;
    case 24: return 0xFFFFFFu;
    default: return 0xFFFFFFFFu;
    }
}

// The pixel value that the pattern modes treat as transparent: 0 at 8 bits, otherwise full red and
// blue without green, packed 5-5-5, 5-6-5 or 8-8-8. At 32 bits the top byte is zero and counts in
// the comparison.
uint32_t transparent_of(int depth) {
    switch (depth) {
    case 8: return 0;
    case 15: return 0x7C1F;
    case 16: return 0xF81F;
    default: return 0xFF00FF;
    }
}

// Raw pixel access, low byte first, without the routines under test.
uint32_t raw_get(const Bitmap* b, int depth, int x, int y) {
    int n = bytes_per_pixel(depth);
    const uint8_t* p = b->rows[y] + x * n;
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v |= uint32_t(p[i]) << (8 * i);
    return v;
}

// The inverse of raw_get. Bits above the size of the pixel are dropped, and neither clip nor
// drawing mode applies.
void raw_put(Bitmap* b, int depth, int x, int y, uint32_t v) {
    int n = bytes_per_pixel(depth);
    uint8_t* p = b->rows[y] + x * n;
    for (int i = 0; i < n; ++i) p[i] = uint8_t(v >> (8 * i));
}

// The model: a grid of pixel values and the same clip and mode state.
struct Model {
    int depth, w, h;
    std::vector<uint32_t> px;
    std::vector<uint32_t> pattern;
    int pw = 0, ph = 0;
    bool clip_on = true;
    // cr and cb are exclusive: the first column and row no longer drawn.
    int cl = 0, ct = 0, cr = 0, cb = 0;

    uint32_t& at(int x, int y) { return px[size_t(y) * w + x]; }

    bool inside_clip(int x, int y) const {
        if (!clip_on) return true;
        return x >= cl && x < cr && y >= ct && y < cb;
    }

    // Only the largest power-of-two part of the pattern repeats, counted from the anchor. The
    // second % makes negative offsets wrap upward: with a width of 6, mx is 4, and x = 2 with
    // anchor 3 gives -1, then (-1 + 4) % 4 = 3.
    uint32_t pattern_at(int x, int y) const {
        int mx = 1, my = 1;
        while (mx * 2 <= pw) mx *= 2;
        while (my * 2 <= ph) my *= 2;
        int px_ = ((x - draw_pattern_x_anchor) % mx + mx) % mx;
        int py_ = ((y - draw_pattern_y_anchor) % my + my) % my;
        return pattern[size_t(py_) * pw + px_];
    }

    // What one pixel becomes in the current mode (coordinates inside).
    void plot(int x, int y, uint32_t c) {
        if (!inside_clip(x, y)) return;
        uint32_t bits = depth_bits(depth);
        uint32_t& d = at(x, y);
        // The mode, pattern anchor, colour map and blender level are read from the library's own
        // global state, so the model follows whatever the test selected for the bitmap.
        switch (draw_mode) {
        case DRAW_MODE_SOLID: d = c & bits; return;
        case DRAW_MODE_XOR: d = (d ^ c) & bits; return;
        case DRAW_MODE_TRANS:
            if (depth == 8) {
                // The drawing colour picks the row and the pixel already there the column.
                d = current_color_map->data[c & 0xFF][d];
            } else {
                // Depth 32 shares the table of depth 24.
                const BlenderFunc* t = depth == 15 ? translucent_blenders_15
                                       : depth == 16 ? translucent_blenders_16
                                                     : translucent_blenders_24;
                d = t[blender_alpha](c, d) & bits;
            }
            return;
        default: {
            uint32_t p = pattern_at(x, y);
            // A copied pattern ignores the colour and writes its transparent pixels too. In the
            // other two modes a solid pixel takes the colour; a transparent one becomes 0 in the
            // solid pattern and leaves the old pixel in the masked one, which has no branch here.
            if (draw_mode == DRAW_MODE_COPY_PATTERN)
                d = p;
            else if (p != transparent_of(depth))
                d = c & bits;
            else if (draw_mode == DRAW_MODE_SOLID_PATTERN)
                d = 0;
            return;
        }
        }
    }
};

// A bitmap and its model, started with the same random pixels, so that drawing where nothing
// should change is noticed as well as drawing that is missing.
struct Fixture {
    int depth;
    Bitmap* b;
    Bitmap* pattern = nullptr;
    Model m;

    Fixture(int d, int w, int h, std::mt19937& rng) : depth(d), b(bitmap_create_depth(d, w, h)), m{d, w, h, {}, {}} {
        m.px.resize(size_t(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint32_t v = rng() & depth_bits(d);
                raw_put(b, d, x, y, v);
                m.at(x, y) = v;
            }
        m.cl = 0, m.ct = 0, m.cr = w, m.cb = h;
    }
    ~Fixture() {
        bitmap_destroy(pattern);
        bitmap_destroy(b);
    }

    // Gives the pattern bitmap and the model's copy the same values. Call it once per fixture: the
    // pointer is overwritten without destroying an earlier pattern.
    void make_pattern(int pw, int ph, std::mt19937& rng) {
        pattern = bitmap_create_depth(depth, pw, ph);
        m.pw = pw, m.ph = ph;
        m.pattern.resize(size_t(pw) * ph);
        for (int y = 0; y < ph; ++y)
            for (int x = 0; x < pw; ++x) {
                // Every third pixel transparent, so all three pattern rules show.
                uint32_t v = (rng() % 3 == 0) ? transparent_of(depth) : (rng() & depth_bits(depth));
                raw_put(pattern, depth, x, y, v);
                m.pattern[size_t(y) * pw + x] = v;
            }
    }

    void set_clip(int x1, int y1, int x2, int y2) {
        bitmap_set_clip(b, x1, y1, x2, y2);
        // The limits are copied back from the bitmap after the call, so the model has the
        // inclusive corners turned into exclusive ends just as the library stores them, and a call
        // with four zeros, which turns clipping off, carries over too.
        m.clip_on = b->clip_on != 0;
        m.cl = b->clip_left, m.ct = b->clip_top, m.cr = b->clip_right, m.cb = b->clip_bottom;
    }

    // First difference between the bitmap and the model, or "".
    std::string difference() {
        for (int y = 0; y < m.h; ++y)
            for (int x = 0; x < m.w; ++x)
                if (raw_get(b, depth, x, y) != m.at(x, y))
                    return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is " +
                           std::to_string(raw_get(b, depth, x, y)) + ", model " + std::to_string(m.at(x, y));
        return "";
    }
};

// Indexed by the drawing mode's number, so the order here must follow the modes 0 to 5.
const char* mode_name(int mode) {
    static const char* names[] = {"solid", "xor", "copy pattern", "solid pattern", "masked pattern", "trans"};
    return names[mode];
}

// The map is static, so current_color_map can keep pointing at it after the return; each call
// overwrites the values of the one before.
ColorMap* random_color_map(std::mt19937& rng) {
    static ColorMap map;
    for (auto& row : map.data)
        for (auto& cell : row) cell = uint8_t(rng());
    return &map;
}

// Draws the same random sequence on a bitmap and the model, in every depth
// and mode, clipped and unclipped, and compares after every call.
TEST(LinearDrawing, EveryDepthAndModeMatchesTheModel) {
    // A fixed seed, so a failing step comes back on the next run.
    std::mt19937 rng(20240611);
    for (int depth : depths) {
        for (int mode = 0; mode <= 5; ++mode) {
            for (int clipped = 0; clipped < 2; ++clipped) {
                SCOPED_TRACE(std::string("depth ") + std::to_string(depth) + ", " + mode_name(mode) +
                             (clipped ? ", clipped" : ", unclipped"));
                // Odd sizes and offsets reach every alignment case of the wide stores.
                Fixture f(depth, 37, 23, rng);
                f.make_pattern(5 + int(rng() % 6), 3 + int(rng() % 6), rng);
                current_color_map = random_color_map(rng);
                blender_set_translucent(0, 0, 0, int(rng() % 256));
                // Modes 2 to 4 are those that read a pattern. The anchor runs from -10 to 9, which
                // brings in negative offsets.
                draw_mode_set(mode, mode >= 2 && mode <= 4 ? f.pattern : nullptr, int(rng() % 20) - 10,
                              int(rng() % 20) - 10);
                if (clipped)
                    f.set_clip(3, 2, 30, 17);
                else
                    f.set_clip(0, 0, 0, 0);
                // Unclipped calls must stay inside the bitmap.
                int lo = clipped ? -12 : 0;
                int hix = clipped ? 48 : 36, hiy = clipped ? 34 : 22;
                auto coord = [&](int hi) { return lo + int(rng() % uint32_t(hi - lo + 1)); };
                for (int step = 0; step < 120; ++step) {
                    uint32_t c = rng();
                    int op = int(rng() % 5);
                    int x1 = coord(hix), y1 = coord(hiy), x2 = coord(hix), y2 = coord(hiy);
                    switch (op) {
                    case 0:
                        putpixel(f.b, x1, y1, int(c));
                        if (x1 >= 0 && x1 < 37 && y1 >= 0 && y1 < 23) f.m.plot(x1, y1, c);
                        break;
                    case 1:
                        // The model plots each pixel once, with the ends put in order. This
                        // matters in XOR mode, where a pixel drawn twice would be back at its old
                        // value.
                        hline(f.b, x1, y1, x2, int(c));
                        for (int x = std::min(x1, x2); x <= std::max(x1, x2); ++x)
                            if (x >= 0 && x < 37 && y1 >= 0 && y1 < 23) f.m.plot(x, y1, c);
                        break;
                    case 2:
                        vline(f.b, x1, y1, y2, int(c));
                        for (int y = std::min(y1, y2); y <= std::max(y1, y2); ++y)
                            if (x1 >= 0 && x1 < 37 && y >= 0 && y < 23) f.m.plot(x1, y, c);
                        break;
                    case 3:
                        rectfill(f.b, x1, y1, x2, y2, int(c));
                        for (int y = std::min(y1, y2); y <= std::max(y1, y2); ++y)
                            for (int x = std::min(x1, x2); x <= std::max(x1, x2); ++x)
                                if (x >= 0 && x < 37 && y >= 0 && y < 23) f.m.plot(x, y, c);
                        break;
                    default:
                        if (step % 17 != 0) break;  // rare: it wipes everything
                        // fill_all keeps to the clip but ignores the drawing mode, so the model
                        // stores the colour directly instead of through plot.
                        fill_all(f.b, int(c));
                        for (int y = f.m.ct; y < f.m.cb; ++y)
                            for (int x = f.m.cl; x < f.m.cr; ++x) f.m.at(x, y) = c & depth_bits(depth);
                        break;
                    }
                    std::string diff = f.difference();
                    ASSERT_EQ(diff, "") << "after op " << op << " (" << x1 << ", " << y1 << ", " << x2 << ", "
                                        << y2 << ") colour " << c << " at step " << step;
                    ASSERT_EQ(f.b->clip_on, clipped ? -1 : 0) << "clip flag restored";
                }
                // The pattern is destroyed with f at the end of this round, so the global mode is
                // put back while it still exists.
                draw_mode_solid();
            }
        }
    }
}

TEST(LinearDrawing, GetpixelIgnoresTheClipButNotTheBitmapEdge) {
    for (int depth : depths) {
        SCOPED_TRACE(depth);
        Bitmap* b = bitmap_create_depth(depth, 10, 6);
        raw_put(b, depth, 9, 0, 0x123456 & depth_bits(depth));
        raw_put(b, depth, 0, 5, 0xABCDEF & depth_bits(depth));
        bitmap_set_clip(b, 2, 2, 4, 4);
        EXPECT_EQ(getpixel(b, 9, 0), int(0x123456 & depth_bits(depth)));
        EXPECT_EQ(getpixel(b, 0, 5), int(0xABCDEF & depth_bits(depth)));
        // Four zeros turn clipping off; -1 is then still the answer one step beyond each edge.
        bitmap_set_clip(b, 0, 0, 0, 0);
        for (auto [x, y] : {std::pair{-1, 0}, {10, 0}, {0, -1}, {0, 6}}) EXPECT_EQ(getpixel(b, x, y), -1);
        bitmap_destroy(b);
    }
}

// The ends may come in either order and are then cut to the clip: 10..3 with the clip from 5 draws
// 5..10, 19..30 draws only column 19, and 20..30, all beyond the edge, draws nothing.
TEST(LinearDrawing, HlineOrdersAndClipsItsEnds) {
    struct Case {
        int clip_left;  // -1: no clip rectangle
        int x1, x2;
        int first, last;  // drawn columns, first > last: none
    } cases[] = {
        {-1, 10, 3, 3, 10}, {5, 10, 3, 5, 10}, {5, 0, 4, 1, 0}, {5, 4, 0, 1, 0}, {5, 19, 30, 19, 19}, {5, 20, 30, 1, 0},
    };
    for (int depth : depths) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(depth) + ": " + std::to_string(c.x1) + ".." + std::to_string(c.x2));
            Bitmap* b = bitmap_create_depth(depth, 20, 3);
            clear(b);
            if (c.clip_left >= 0) bitmap_set_clip(b, c.clip_left, 0, 19, 2);
            hline(b, c.x1, 1, c.x2, 0x77);
            for (int x = 0; x < 20; ++x) {
                // 0x77 fits in 8 bits, so the same value is read back at every depth.
                EXPECT_EQ(raw_get(b, depth, x, 1), (x >= c.first && x <= c.last) ? 0x77u : 0u) << "column " << x;
                EXPECT_EQ(raw_get(b, depth, x, 0), 0u);
                EXPECT_EQ(raw_get(b, depth, x, 2), 0u);
            }
            bitmap_destroy(b);
        }
    }
}

// A 24-bit run of n pixels touches exactly 3n bytes, whatever its start.
TEST(LinearDrawing, TwentyFourBitRunsWriteExactlyTheirBytes) {
    // Starts 0 to 3 put the first byte at offsets 0, 3, 6 and 9, which gives each remainder of 4
    // once.
    for (int start = 0; start < 4; ++start) {
        for (int n : {1, 2, 3, 4, 5, 7, 8, 9}) {
            for (int mode : {DRAW_MODE_SOLID, DRAW_MODE_XOR}) {
                Bitmap* b = bitmap_create_depth(24, 20, 1);
                std::memset(b->rows[0], 0xAA, 60);
                draw_mode_set(mode, nullptr, 0, 0);
                // None of the colour's bytes can hide a write: 33, 22 and 11 differ from the
                // background AA, and so do 99, 88 and BB, which XOR makes of them.
                hline(b, start, 0, start + n - 1, 0x112233);
                int changed = 0, outside = 0;
                for (int i = 0; i < 60; ++i) {
                    if (b->rows[0][i] == 0xAA) continue;
                    ++changed;
                    if (i < 3 * start || i >= 3 * (start + n)) ++outside;
                }
                EXPECT_EQ(changed, 3 * n) << "start " << start << " n " << n << " mode " << mode;
                EXPECT_EQ(outside, 0) << "start " << start << " n " << n << " mode " << mode;
                draw_mode_solid();
                bitmap_destroy(b);
            }
        }
    }
}

TEST(LinearDrawing, TranslucentEightBitLooksUpTheColourMap) {
    static ColorMap map;
    // The formula is not symmetric, so swapped indexes show: row 7, column 200 is 650 mod 256 =
    // 138, while row 200, column 7 is 1422 mod 256 = 142.
    for (int r = 0; r < 256; ++r)
        for (int c = 0; c < 256; ++c) map.data[r][c] = uint8_t(r * 7 + c * 3 + 1);
    current_color_map = &map;
    Bitmap* b = bitmap_create_depth(8, 12, 2);
    std::memset(b->rows[0], 200, 12);
    draw_mode_set(DRAW_MODE_TRANS, nullptr, 0, 0);
    putpixel(b, 0, 0, 7);
    EXPECT_EQ(b->rows[0][0], map.data[7][200]);
    // A run long enough for the four-pixel groups, starting off alignment.
    hline(b, 1, 0, 11, 9);
    for (int x = 1; x < 12; ++x) EXPECT_EQ(b->rows[0][x], map.data[9][200]) << x;
    draw_mode_solid();
    bitmap_destroy(b);
}

// With no colour map or blender selected the translucent mode leaves the
// pixels alone rather than following a null table.
TEST(LinearDrawing, TranslucentWithNothingSelectedDrawsNothing) {
    // At 8 bits the mode needs the colour map, at the other depths a blender table, so all four
    // are cleared.
    current_color_map = nullptr;
    blender_table_15 = blender_table_16 = blender_table_24 = nullptr;
    draw_mode_set(DRAW_MODE_TRANS, nullptr, 0, 0);
    for (int depth : depths) {
        Bitmap* b = bitmap_create_depth(depth, 8, 8);
        clear(b);
        putpixel(b, 1, 1, 5);
        hline(b, 0, 2, 7, 5);
        vline(b, 3, 0, 7, 5);
        rectfill(b, 0, 0, 7, 7, 5);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) ASSERT_EQ(raw_get(b, depth, x, y), 0u) << depth;
        bitmap_destroy(b);
    }
    draw_mode_solid();
}

// A pattern mode with no pattern, or an empty one, draws nothing instead of
// reading pattern rows that do not exist.
TEST(LinearDrawing, PatternModesWithoutPatternPixelsDrawNothing) {
    Bitmap* empty = bitmap_create_depth(8, 0, 0);
    for (Bitmap* pattern : {static_cast<Bitmap*>(nullptr), empty}) {
        for (int mode : {DRAW_MODE_COPY_PATTERN, DRAW_MODE_SOLID_PATTERN, DRAW_MODE_MASKED_PATTERN}) {
            Bitmap* b = bitmap_create_depth(8, 6, 6);
            // Every pixel starts as 4, so a write of 9, or of the 0 that a solid pattern gives for
            // transparent pixels, would show.
            fill_all(b, 4);
            draw_mode_set(mode, pattern, 0, 0);
            EXPECT_EQ(draw_pattern_x_mask, 0);
            putpixel(b, 1, 1, 9);
            hline(b, 0, 2, 5, 9);
            vline(b, 3, 0, 5, 9);
            rectfill(b, 0, 4, 5, 5, 9);
            for (int y = 0; y < 6; ++y)
                for (int x = 0; x < 6; ++x) ASSERT_EQ(b->rows[y][x], 4) << mode_name(mode);
            bitmap_destroy(b);
        }
    }
    draw_mode_solid();
    bitmap_destroy(empty);
}

TEST(LinearDrawing, FifteenBitPatternTransparentPixel) {
    // A single transparent pixel repeats everywhere, so the colour 0x0421 must never appear: solid
    // pattern writes 0, masked pattern keeps the fill 0x1234 and copy pattern writes 0x7C1F
    // itself.
    Bitmap* pattern = bitmap_create_depth(15, 1, 1);
    raw_put(pattern, 15, 0, 0, 0x7C1F);
    struct Case {
        int mode;
        uint32_t expected;
    } cases[] = {{DRAW_MODE_SOLID_PATTERN, 0}, {DRAW_MODE_MASKED_PATTERN, 0x1234}, {DRAW_MODE_COPY_PATTERN, 0x7C1F}};
    for (const Case& c : cases) {
        Bitmap* b = bitmap_create_depth(15, 4, 4);
        fill_all(b, 0x1234);
        draw_mode_set(c.mode, pattern, 0, 0);
        putpixel(b, 1, 1, 0x0421);
        hline(b, 0, 2, 3, 0x0421);
        EXPECT_EQ(raw_get(b, 15, 1, 1), c.expected) << mode_name(c.mode);
        for (int x = 0; x < 4; ++x) EXPECT_EQ(raw_get(b, 15, x, 2), c.expected) << mode_name(c.mode);
        bitmap_destroy(b);
    }
    draw_mode_solid();
    bitmap_destroy(pattern);
}

TEST(LinearDrawing, PatternAnchorSetsColumnZero) {
    // 6 wide: only the 4-pixel power-of-two part is used.
    Bitmap* pattern = bitmap_create_depth(8, 6, 1);
    // Columns hold 10 to 15. With anchor 3, x = 3 is column 0 and gives 10; x = 2 is -1, which
    // wraps to column 3 of 4 and gives 13. Wrapping at the full width of 6 would give 15.
    for (int x = 0; x < 6; ++x) pattern->rows[0][x] = uint8_t(10 + x);
    Bitmap* b = bitmap_create_depth(8, 8, 1);
    draw_mode_set(DRAW_MODE_COPY_PATTERN, pattern, 3, 0);
    putpixel(b, 3, 0, 0);
    putpixel(b, 2, 0, 0);
    EXPECT_EQ(b->rows[0][3], 10);
    EXPECT_EQ(b->rows[0][2], 13);
    draw_mode_solid();
    bitmap_destroy(b);
    bitmap_destroy(pattern);
}

TEST(LinearDrawing, VlineFarBeyondTheBitmapIsLimitedByTheClip) {
    for (int mode : {DRAW_MODE_SOLID, DRAW_MODE_XOR}) {
        Bitmap* b = bitmap_create_depth(16, 4, 10);
        clear(b);
        draw_mode_set(mode, nullptr, 0, 0);
        vline(b, 2, 3, 70000, 0x5555);
        // The ends are 4000000000 apart, more than a 32-bit int holds, so the length must not be
        // taken as an int before the ends are cut to the clip.
        vline(b, 1, 2000000000, -2000000000, 0x5555);
        for (int y = 0; y < 10; ++y) {
            // In XOR mode 0x5555 over zero also gives 0x5555, provided each row is drawn once.
            EXPECT_EQ(raw_get(b, 16, 2, y), y >= 3 ? 0x5555u : 0u) << y;
            EXPECT_EQ(raw_get(b, 16, 1, y), 0x5555u) << y;
        }
        draw_mode_solid();
        bitmap_destroy(b);
    }
}

TEST(LinearDrawing, FillAllOnAnEmptyClipWritesNothing) {
    for (int depth : depths) {
        Bitmap* b = bitmap_create_depth(depth, 10, 10);
        clear(b);
        // The rectangle lies wholly above the bitmap, so no row is left to fill.
        bitmap_set_clip(b, 0, -5, 9, -1);
        fill_all(b, 0x3F);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x) ASSERT_EQ(raw_get(b, depth, x, y), 0u) << depth;
        bitmap_destroy(b);
    }
}

TEST(LinearDrawing, RectfillCornersInAnyOrder) {
    for (int depth : depths) {
        for (bool clipped : {false, true}) {
            Bitmap* a = bitmap_create_depth(depth, 16, 12);
            Bitmap* b = bitmap_create_depth(depth, 16, 12);
            clear(a);
            clear(b);
            if (clipped) {
                // The clip of 4..10 by 3..8 lies inside the rectangle of 2..12 by 1..9, so when it
                // is on, the clip itself is the area filled.
                bitmap_set_clip(a, 4, 3, 10, 8);
                bitmap_set_clip(b, 4, 3, 10, 8);
            }
            rectfill(a, 2, 1, 12, 9, 0x21);
            rectfill(b, 12, 9, 2, 1, 0x21);
            for (int y = 0; y < 12; ++y)
                for (int x = 0; x < 16; ++x) {
                    ASSERT_EQ(raw_get(a, depth, x, y), raw_get(b, depth, x, y));
                    bool inside = clipped ? (x >= 4 && x <= 10 && y >= 3 && y <= 8) : (x >= 2 && x <= 12 && y >= 1 && y <= 9);
                    ASSERT_EQ(raw_get(a, depth, x, y), inside ? 0x21u : 0u) << x << "," << y;
                }
            bitmap_destroy(a);
            bitmap_destroy(b);
        }
    }
}

}  // namespace
