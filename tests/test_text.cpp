// Text output: measuring, placement, backgrounds, control and Latin-1
// characters, clipping, 16-row fonts, justified text and proportional fonts,
// at every colour depth.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "vintrel/bitmap.h"
#include "vintrel/font.h"
#include "vintrel/palette.h"

namespace vintrel {
namespace {

constexpr int kDepths[] = {8, 15, 16, 24, 32};

// Foreground, background and untouched pixel values that use every byte of
// the depth, so a routine that stores too few bytes is seen.
struct Colours {
    int fg, bg, old;
};
Colours colours_for(int depth) {
    switch (depth) {
    case 8: return {0xA7, 0x3C, 0x51};
    case 15: return {0x7A5B, 0x1C63, 0x2D14};
    case 16: return {0xE3A5, 0x3C6B, 0x5A14};
    case 24: return {0xC3A5B7, 0x3C6B2D, 0x5A1479};
    default: return {0x41C3A5B7, 0x3C6B2D11, 0x5A147962};
    }
}

struct BitmapDeleter {
    void operator()(Bitmap* b) const { bitmap_destroy(b); }
};
using BitmapPtr = std::unique_ptr<Bitmap, BitmapDeleter>;

BitmapPtr filled(int depth, int w, int h, int value) {
    BitmapPtr b(bitmap_create_depth(depth, w, h));
    EXPECT_TRUE(b);
    fill_all(b.get(), value);
    return b;
}

const uint8_t* builtin_bytes() { return static_cast<const uint8_t*>(font_builtin.glyph_data); }

// The picture a fixed font's string should leave, worked out pixel by pixel:
// a pixel inside the clip rectangle and inside character k's 8 x rows cell
// takes the glyph bit; everything else keeps `old`.
struct Clip {
    int left, top, right, bottom;  // right and bottom exclusive
};
int expected_fixed(const uint8_t* glyphs, int rows, const char* s, int x0, int y0, int px, int py, Colours c,
                   int bg, Clip clip) {
    if (px < clip.left || px >= clip.right || py < clip.top || py >= clip.bottom) return c.old;
    if (px < x0 || py < y0 || py >= y0 + rows) return c.old;
    size_t k = size_t(px - x0) / 8;
    if (k >= std::strlen(s)) return c.old;
    uint8_t bits = glyphs[font_glyph_index(uint8_t(s[k])) * rows + (py - y0)];
    if (bits & (0x80 >> ((px - x0) % 8))) return c.fg;
    return bg >= 0 ? bg : c.old;
}

// Compares the whole bitmap with the model; reports the first difference.
::testing::AssertionResult matches_fixed(Bitmap* b, const uint8_t* glyphs, int rows, const char* s, int x0, int y0,
                                         Colours c, int bg, Clip clip) {
    uint32_t mask = b->ops->depth == 32 ? 0xFFFFFFFFu : (1u << b->ops->depth) - 1;
    if (b->ops->depth == 15) mask = 0xFFFF;
    for (int py = 0; py < b->height; ++py)
        for (int px = 0; px < b->width; ++px) {
            uint32_t want = uint32_t(expected_fixed(glyphs, rows, s, x0, y0, px, py, c, bg, clip)) & mask;
            uint32_t got = uint32_t(getpixel(b, px, py));
            if (got != want)
                return ::testing::AssertionFailure()
                       << "depth " << b->ops->depth << " pixel (" << px << ", " << py << "): got 0x" << std::hex
                       << got << ", want 0x" << want;
        }
    return ::testing::AssertionSuccess();
}

// ---------------------------------------------------------------- measuring

TEST(Text, WidthAndLineHeightOfTheBuiltinFont) {
    EXPECT_EQ(text_width(&font_builtin, "abc"), 24);
    EXPECT_EQ(text_width(&font_builtin, ""), 0);
    EXPECT_EQ(text_width(&font_builtin, "\x01\xC8\x7F"), 24);
    EXPECT_EQ(text_line_height(&font_builtin), 8);
}

TEST(Text, ModeSetsTheBackground) {
    struct Case {
        int mode, background;
    };
    for (Case c : {Case{7, 7}, Case{0, 0}, Case{-1, -1}, Case{-5, -1}, Case{255, 255}}) {
        text_mode(c.mode);
        EXPECT_EQ(text_background, c.background) << "mode " << c.mode;
    }
}

// ---------------------------------------------------------------- fixed font drawing

// Opaque and transparent backgrounds, control characters, Latin-1 and the
// placeholder, at every depth, checked against the pixel model.
TEST(Text, FixedFontStringsAtEveryDepth) {
    const char* strings[] = {"Ag0!", "\x01\x1f", "\xC8\xFF\xA1", "\x7F\x80\xA0"};
    for (int depth : kDepths) {
        Colours c = colours_for(depth);
        for (int bg : {-1, 0, 1}) {
            int background = bg == 1 ? c.bg : bg;
            for (const char* s : strings) {
                BitmapPtr b = filled(depth, 48, 12, c.old);
                text_mode(background);
                textout(b.get(), &font_builtin, s, 3, 2, c.fg);
                EXPECT_TRUE(matches_fixed(b.get(), builtin_bytes(), 8, s, 3, 2, c, text_background,
                                          {0, 0, 48, 12}))
                    << "string \"" << s << "\", background " << background;
            }
        }
    }
}

// The drawn picture of fixed glyphs, from the bitmap: one byte per row, bit 7
// leftmost, set where the foreground colour is.
std::vector<uint8_t> read_rows(Bitmap* b, int x, int y, int rows, int fg) {
    std::vector<uint8_t> out;
    for (int r = 0; r < rows; ++r) {
        uint8_t byte = 0;
        for (int i = 0; i < 8; ++i)
            if (getpixel(b, x + i, y + r) == fg) byte |= uint8_t(0x80 >> i);
        out.push_back(byte);
    }
    return out;
}

TEST(Text, ControlLatinAndPlaceholderGlyphsOnScreen) {
    BitmapPtr b = filled(8, 40, 8, 9);
    text_mode(0);
    textout(b.get(), &font_builtin, "\x05\x7F\xC8\xA1", 0, 0, 15);
    // A control character draws the space: background only.
    EXPECT_EQ(read_rows(b.get(), 0, 0, 8, 15), std::vector<uint8_t>(8, 0));
    EXPECT_EQ(getpixel(b.get(), 3, 3), 0);
    EXPECT_EQ(read_rows(b.get(), 8, 0, 8, 15), (std::vector<uint8_t>{0x00, 0x10, 0x38, 0x6C, 0xC6, 0xC6, 0xFE, 0x00}));
    // 200 is its own Latin-1 glyph, not the placeholder and not blank.
    std::vector<uint8_t> e_grave = read_rows(b.get(), 16, 0, 8, 15);
    EXPECT_EQ(e_grave, std::vector<uint8_t>(builtin_bytes() + 168 * 8, builtin_bytes() + 169 * 8));
    EXPECT_NE(e_grave, read_rows(b.get(), 8, 0, 8, 15));
    EXPECT_NE(e_grave, std::vector<uint8_t>(8, 0));
    EXPECT_EQ(read_rows(b.get(), 24, 0, 8, 15), (std::vector<uint8_t>{0x18, 0x18, 0x00, 0x18, 0x18, 0x18, 0x18, 0x00}));
    // The string ends at its zero byte.
    EXPECT_EQ(getpixel(b.get(), 32, 0), 9);
}

TEST(Text, MiddleCentresOnX) {
    struct Case {
        const char* text;
        int x, left;
    };
    // Half the width, truncated toward zero.
    for (Case c : {Case{"abc", 100, 88}, Case{"ab", 100, 92}, Case{"a", 3, -1}, Case{"", 50, 50}}) {
        BitmapPtr b = filled(8, 120, 8, 9);
        text_mode(0);
        textout_middle(b.get(), &font_builtin, c.text, c.x, 0, 15);
        int right = c.left + 8 * int(std::strlen(c.text));
        for (int px = 0; px < 120; ++px)
            EXPECT_EQ(getpixel(b.get(), px, 5) != 9, px >= c.left && px < right) << c.text << " column " << px;
    }
}

TEST(Text, FormatThenDraw) {
    BitmapPtr formatted = filled(8, 120, 8, 9), direct = filled(8, 120, 8, 9);
    text_mode(-1);
    textout_format(formatted.get(), &font_builtin, 2, 0, 15, "%d-%s%c", 42, "ab", 'Z');
    textout(direct.get(), &font_builtin, "42-abZ", 2, 0, 15);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 120; ++x) ASSERT_EQ(getpixel(formatted.get(), x, y), getpixel(direct.get(), x, y));

    BitmapPtr middle = filled(8, 120, 8, 9);
    text_mode(0);
    textout_format_middle(middle.get(), &font_builtin, 60, 0, 15, "%s", "abcd");
    EXPECT_EQ(getpixel(middle.get(), 43, 7), 9);
    EXPECT_EQ(getpixel(middle.get(), 44, 7), 0);
    EXPECT_EQ(getpixel(middle.get(), 75, 7), 0);
    EXPECT_EQ(getpixel(middle.get(), 76, 7), 9);
}

// A result longer than the 256-byte buffer is cut to 255 characters instead
// of overrunning it.
TEST(Text, FormatCutsLongResults) {
    std::string long_text(400, 'x');
    BitmapPtr b = filled(8, 400 * 8, 8, 9);
    bitmap_set_clip(b.get(), 0, 0, 0, 0);
    text_mode(0);
    textout_format(b.get(), &font_builtin, 0, 0, 15, "%s", long_text.c_str());
    EXPECT_EQ(getpixel(b.get(), 254 * 8 + 7, 7), 0);
    EXPECT_EQ(getpixel(b.get(), 255 * 8, 7), 9);
}

// ---------------------------------------------------------------- clipping

TEST(Text, FixedFontClippedAtEachEdgeAtEveryDepth) {
    struct Case {
        const char* name;
        int x, y;
        Clip clip;
    };
    // 64 x 24 bitmap; the string is "ABCDEFG".
    const Case cases[] = {
        {"left edge, 12 columns left of it", 8, 4, {20, 0, 64, 24}},
        {"left edge inside the first glyph", 17, 4, {20, 0, 64, 24}},
        {"left edge past the whole string", -80, 4, {4, 0, 64, 24}},
        {"right edge inside a glyph", 2, 4, {0, 0, 27, 24}},
        {"right edge before the start", 30, 4, {0, 0, 27, 24}},
        {"top edge inside the glyphs", 2, 1, {0, 5, 64, 24}},
        {"all rows above the top", 2, -4, {0, 5, 64, 24}},
        {"bottom edge inside the glyphs", 2, 14, {0, 0, 64, 18}},
        {"starting below the bottom", 2, 18, {0, 0, 64, 18}},
        {"a small window", 3, 3, {10, 6, 30, 9}},
    };
    const char* s = "ABCDEFG";
    for (int depth : kDepths) {
        Colours c = colours_for(depth);
        for (const Case& k : cases) {
            BitmapPtr b = filled(depth, 64, 24, c.old);
            bitmap_set_clip(b.get(), k.clip.left, k.clip.top, k.clip.right - 1, k.clip.bottom - 1);
            text_mode(c.bg);
            textout(b.get(), &font_builtin, s, k.x, k.y, c.fg);
            EXPECT_TRUE(matches_fixed(b.get(), builtin_bytes(), 8, s, k.x, k.y, c, c.bg, k.clip)) << k.name;
        }
    }
}

// Starting 12 columns left of the clip edge, the first drawn column is
// column 4 of the second character.
TEST(Text, TwelveColumnsLeftOfTheClipEdge) {
    BitmapPtr b = filled(8, 40, 8, 9);
    bitmap_set_clip(b.get(), 12, 0, 39, 7);
    text_mode(0);
    textout(b.get(), &font_builtin, "AA", 0, 0, 15);
    // 'A' row 4 is FC: columns 4..5 set, 6..7 clear.
    EXPECT_EQ(getpixel(b.get(), 11, 4), 9);
    EXPECT_EQ(getpixel(b.get(), 12, 4), 15);
    EXPECT_EQ(getpixel(b.get(), 13, 4), 15);
    EXPECT_EQ(getpixel(b.get(), 14, 4), 0);
    EXPECT_EQ(getpixel(b.get(), 15, 4), 0);
    EXPECT_EQ(getpixel(b.get(), 16, 4), 9);
}

// ---------------------------------------------------------------- 16-row fonts

TEST(Text, SixteenRowFontAtEveryDepth) {
    // Row r of glyph i is a pattern that differs per glyph and per row.
    std::vector<uint8_t> glyphs(FONT_GLYPH_COUNT * 16);
    for (int i = 0; i < FONT_GLYPH_COUNT; ++i)
        for (int r = 0; r < 16; ++r) glyphs[i * 16 + r] = uint8_t((i * 37 + r * 11) ^ (0x80 >> (r % 8)));
    Font tall = {16, glyphs.data()};
    EXPECT_EQ(text_width(&tall, "abc"), 24);
    EXPECT_EQ(text_line_height(&tall), 16);
    const char* s = "Hi\xE9";
    for (int depth : kDepths) {
        Colours c = colours_for(depth);
        for (Clip clip : {Clip{0, 0, 40, 24}, Clip{5, 7, 40, 20}}) {
            BitmapPtr b = filled(depth, 40, 24, c.old);
            bitmap_set_clip(b.get(), clip.left, clip.top, clip.right - 1, clip.bottom - 1);
            text_mode(c.bg);
            textout(b.get(), &tall, s, 2, 3, c.fg);
            EXPECT_TRUE(matches_fixed(b.get(), glyphs.data(), 16, s, 2, 3, c, c.bg, clip));
        }
    }
}

// ---------------------------------------------------------------- justified text

// Which columns of row 7 (below every glyph of "abc", where only the opaque
// background is written) were drawn.
std::string drawn_columns(Bitmap* b) {
    std::string out;
    for (int x = 0; x < b->width; ++x) out += getpixel(b, x, 7) == 9 ? '.' : '#';
    return out;
}

std::string cells(int width, std::initializer_list<std::pair<int, int>> spans) {
    std::string out(width, '.');
    for (auto [from, to] : spans)
        for (int x = from; x < to; ++x) out[x] = '#';
    return out;
}

TEST(Text, Spread) {
    struct Case {
        const char* name;
        const char* text;
        int x1, x2, max_gap;
        std::string expected;
    };
    const Case cases[] = {
        {"three words spread", "a b c", 0, 100, 76, cells(120, {{0, 8}, {46, 54}, {92, 100}})},
        {"any separators", "a\t\tb\r\nc", 0, 100, 1000, cells(120, {{0, 8}, {46, 54}, {92, 100}})},
        {"gap above the maximum", "a b c", 0, 100, 75, cells(120, {{0, 40}})},
        {"single word", "abc", 10, 100, 1000, cells(120, {{10, 34}})},
        {"words already fill the space", "ab cd", 4, 36, 1000, cells(120, {{4, 44}})},
        // gap 68/3 in single precision: the last word lands at 96, not 97.
        {"fractional gaps", "a b c d", 5, 105, 100, cells(120, {{5, 13}, {35, 43}, {66, 74}, {96, 104}})},
    };
    for (const Case& c : cases) {
        BitmapPtr b = filled(8, 120, 8, 9);
        text_mode(0);
        textout_spread(b.get(), &font_builtin, c.text, c.x1, c.x2, 0, c.max_gap, 15);
        EXPECT_EQ(drawn_columns(b.get()), c.expected) << c.name;
    }
}

// Text longer than the 255-character buffer that cannot be spread is drawn
// whole, not cut to the buffer.
TEST(Text, SpreadOfLongText) {
    std::string text = "a " + std::string(300, 'b');
    BitmapPtr b = filled(8, 320 * 8, 8, 9);
    bitmap_set_clip(b.get(), 0, 0, 0, 0);
    text_mode(0);
    textout_spread(b.get(), &font_builtin, text.c_str(), 0, 100, 0, 1000, 15);
    EXPECT_EQ(getpixel(b.get(), 301 * 8 + 7, 7), 0);
    EXPECT_EQ(getpixel(b.get(), 302 * 8, 7), 9);
}

// ---------------------------------------------------------------- proportional fonts

// A grid of 6 x 7 cells, 4 to a row: glyph 0 (space) empty, glyph 1 ('!') a
// bar in column 1 of value 5, glyph 2 ('"') empty, glyph 3 ('#') a block of
// columns 0..3 whose pixels count up from 1.
BitmapPtr make_grid() {
    BitmapPtr grid = filled(8, 24, 14, 0);
    for (int r = 0; r < 7; ++r) grid->rows[r][6 + 1] = 5;
    for (int r = 1; r < 6; ++r)
        for (int col = 0; col < 4; ++col) grid->rows[r][18 + col] = uint8_t(1 + r * 4 + col);
    return grid;
}

struct FontDeleter {
    void operator()(Font* f) const { font_destroy(f); }
};
using FontPtr = std::unique_ptr<Font, FontDeleter>;

TEST(ProportionalFont, LoadedFromAGrid) {
    BitmapPtr grid = make_grid();
    FontPtr font(font_load_grid(grid.get(), 6, 7, 5, 3));
    ASSERT_TRUE(font);
    EXPECT_LE(font->glyph_rows, 0);
    ProportionalGlyphs* g = font_glyphs(font.get());
    ASSERT_TRUE(g->glyphs[0] && g->glyphs[1] && g->glyphs[3]);
    EXPECT_EQ(g->glyphs[0]->width, 3);
    EXPECT_EQ(g->glyphs[1]->width, 3);
    EXPECT_EQ(g->glyphs[3]->width, 5);
    EXPECT_EQ(g->glyphs[2], nullptr);
    EXPECT_EQ(g->glyphs[4], nullptr);  // cell 4 (second row) is empty
    EXPECT_EQ(g->glyphs[5], nullptr);  // beyond the count
    EXPECT_EQ(g->draw, nullptr);
    EXPECT_EQ(g->glyphs[3]->rows[2][1], 1 + 2 * 4 + 1);
    EXPECT_EQ(g->glyphs[3]->rows[2][4], 0);
    EXPECT_EQ(g->glyphs[1]->rows[6][1], 5);

    // Missing glyphs are skipped and do not advance.
    EXPECT_EQ(text_width(font.get(), " !\"#"), 3 + 3 + 5);
    EXPECT_EQ(text_width(font.get(), "\x01"), 3);
    EXPECT_EQ(text_line_height(font.get()), 7);
}

TEST(ProportionalFont, LoaderRefusesBadGrids) {
    BitmapPtr grid = make_grid();
    BitmapPtr deep = filled(16, 24, 14, 0);
    EXPECT_EQ(font_load_grid(deep.get(), 6, 7, 5, 3), nullptr);
    EXPECT_EQ(font_load_grid(grid.get(), 25, 7, 1, 3), nullptr);  // no cell fits a row
    EXPECT_EQ(font_load_grid(grid.get(), 6, 7, 9, 3), nullptr);   // 9 cells need 3 rows
    EXPECT_EQ(font_load_grid(grid.get(), 0, 7, 5, 3), nullptr);
    EXPECT_EQ(font_load_grid(grid.get(), 6, 7, 5, 0), nullptr);
    EXPECT_EQ(font_load_grid(nullptr, 6, 7, 5, 3), nullptr);
    // Cell heights whose product with the rows needed wraps in 32 bits.
    EXPECT_EQ(font_load_grid(grid.get(), 6, 0x40000000, 5, 3), nullptr);
    EXPECT_EQ(font_load_grid(grid.get(), 6, 0x7FFFFFFF, 9, 3), nullptr);
}

// Text far off at the ends of int draws nothing, and what overlaps the clip
// rectangle from there still draws only its visible part (the clipping is
// worked out without overflow).
TEST(Text, CoordinatesAtTheEndsOfIntDrawOnlyWhatIsVisible) {
    BitmapPtr grid = make_grid();
    FontPtr proportional(font_load_grid(grid.get(), 6, 7, 5, 3));
    ASSERT_TRUE(proportional);
    for (const Font* f : {const_cast<const Font*>(&font_builtin), const_cast<const Font*>(proportional.get())}) {
        BitmapPtr b = filled(8, 40, 20, 0);
        const int far[] = {INT_MIN, INT_MIN + 5, INT_MAX - 5, INT_MAX};
        for (int at : far) {
            textout(b.get(), f, "#!#", at, 2, 9);
            textout(b.get(), f, "#!#", 2, at, 9);
            textout_middle(b.get(), f, "#!#", at, 2, 9);
            textout_spread(b.get(), f, "# ! #", at, 30, 2, INT_MAX, 9);
            textout_spread(b.get(), f, "# ! #", at, at, 2, INT_MAX, 9);
        }
        textout_spread(b.get(), f, "# ! #", INT_MIN, INT_MAX, 2, INT_MAX, 9);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 40; ++x) ASSERT_EQ(getpixel(b.get(), x, y), 0) << x << ", " << y;
        // A clip rectangle reaching to the end of int: a string just inside
        // it draws.
        bitmap_set_clip(b.get(), 0, 0, 39, 19);
        textout(b.get(), f, "##", 0, 0, 9);
        int drawn = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 40; ++x) drawn += getpixel(b.get(), x, y) != 0;
        EXPECT_GT(drawn, 0);
    }
}

TEST(ProportionalFont, SingleColourWithBackgroundAtEveryDepth) {
    BitmapPtr grid = make_grid();
    FontPtr font(font_load_grid(grid.get(), 6, 7, 4, 3));
    ASSERT_TRUE(font);
    ProportionalGlyphs* g = font_glyphs(font.get());
    for (int depth : kDepths) {
        Colours c = colours_for(depth);
        for (int bg : {-1, 1}) {
            int background = bg == 1 ? c.bg : -1;
            for (Clip clip : {Clip{0, 0, 20, 10}, Clip{2, 3, 8, 8}}) {
                BitmapPtr b = filled(depth, 20, 10, c.old);
                bitmap_set_clip(b.get(), clip.left, clip.top, clip.right - 1, clip.bottom - 1);
                text_mode(background);
                textout(b.get(), font.get(), "#\"!", 1, 2, c.fg);
                // '#' at x 1..5, '"' missing, '!' at x 6..8.
                for (int py = 0; py < 10; ++py)
                    for (int px = 0; px < 20; ++px) {
                        int want = c.old;
                        bool inside = px >= clip.left && px < clip.right && py >= clip.top && py < clip.bottom;
                        Bitmap* glyph = px < 6 ? g->glyphs[3] : g->glyphs[1];
                        int gx = px < 6 ? px - 1 : px - 6, gy = py - 2;
                        if (inside && gx >= 0 && gx < glyph->width && gy >= 0 && gy < 7) {
                            if (glyph->rows[gy][gx])
                                want = c.fg;
                            else if (background >= 0)
                                want = c.bg;
                        }
                        uint32_t mask = depth >= 32 ? 0xFFFFFFFFu : depth == 15 ? 0xFFFF : (1u << depth) - 1;
                        ASSERT_EQ(uint32_t(getpixel(b.get(), px, py)), uint32_t(want) & mask)
                            << "depth " << depth << " pixel " << px << "," << py;
                    }
            }
        }
    }
}

// A negative colour draws the glyphs in their own colours: masked (zero
// pixels stay) over a transparent background, else copied whole, zeros
// included, whatever the background colour.
TEST(ProportionalFont, OwnColours) {
    BitmapPtr grid = make_grid();
    FontPtr font(font_load_grid(grid.get(), 6, 7, 4, 3));
    ASSERT_TRUE(font);
    Bitmap* glyph = font_glyphs(font.get())->glyphs[3];
    for (int v = 0; v < 256; ++v) palette_pixel_map[v] = 0x10000 * v + 0x77;
    struct Case {
        int depth, background;
        bool masked;
    };
    for (Case c : {Case{8, -1, true}, Case{32, -1, true}, Case{8, 44, false}}) {
        BitmapPtr b = filled(c.depth, 12, 10, 9);
        text_mode(c.background);
        textout(b.get(), font.get(), "#", 2, 1, -1);
        for (int py = 0; py < 10; ++py)
            for (int px = 0; px < 12; ++px) {
                int gx = px - 2, gy = py - 1;
                int want = 9;
                if (gx >= 0 && gx < glyph->width && gy >= 0 && gy < glyph->height) {
                    int v = glyph->rows[gy][gx];
                    if (!c.masked)
                        want = v;
                    else if (v)
                        want = c.depth == 8 ? v : palette_pixel_map[v];
                }
                ASSERT_EQ(getpixel(b.get(), px, py), want) << "depth " << c.depth << " pixel " << px << "," << py;
            }
    }
}

// A font's own drawer draws every glyph; drawing stops at the right clip edge
// whether or not clipping is on.
std::vector<int> drawn_at;
void record_glyph(Bitmap*, Bitmap*, int x, int, int) { drawn_at.push_back(x); }

TEST(ProportionalFont, OwnDrawerAndTheRightEdge) {
    BitmapPtr grid = make_grid();
    FontPtr font(font_load_grid(grid.get(), 6, 7, 4, 3));
    ASSERT_TRUE(font);
    font_glyphs(font.get())->draw = record_glyph;
    struct Case {
        int width;
        bool clip;
        std::vector<int> xs;
    };
    for (const Case& c : {Case{40, false, {0, 3, 6, 9, 12}}, Case{12, false, {0, 3, 6, 9}},
                          Case{40, true, {0, 3, 6, 9}}}) {
        BitmapPtr b = filled(8, c.width, 8, 0);
        if (c.clip)
            bitmap_set_clip(b.get(), 0, 0, 11, 7);
        else
            bitmap_set_clip(b.get(), 0, 0, 0, 0);
        drawn_at.clear();
        textout(b.get(), font.get(), "!!!!!", 0, 0, -1);
        EXPECT_EQ(drawn_at, c.xs) << "width " << c.width;
    }
}

TEST(FontDestroy, FreesEveryKindOfFont) {
    font_destroy(nullptr);
    font_destroy(&font_builtin);  // static data: left alone
    EXPECT_EQ(builtin_bytes()[('A' - 32) * 8], 0x30);

    auto* fixed = static_cast<Font*>(std::malloc(sizeof(Font)));
    fixed->glyph_rows = 16;
    fixed->glyph_data = std::calloc(FONT_GLYPH_COUNT, 16);
    font_destroy(fixed);

    BitmapPtr grid = make_grid();
    font_destroy(font_load_grid(grid.get(), 6, 7, 4, 3));
    // The sanitizer run reports anything these leave behind.
}

}  // namespace
}  // namespace vintrel
