// Fonts and text output: the font record, the built-in 8x8 font, the text
// state and the string drawing calls.
#pragma once

#include <cstdint>

#include "vintrel/bitmap.h"

namespace vintrel {

// Glyph indices run over the codes 32..255; codes 1..31 use the space glyph.
inline constexpr int FONT_GLYPH_COUNT = 224;

// Draws one glyph bitmap of a proportional font (its own drawer or a slot).
using GlyphDrawFunc = void (*)(Bitmap* b, Bitmap* glyph, int x, int y, int color);

// What `glyph_data` points to for a proportional font: one depth-8 bitmap per
// glyph (none: the character is skipped) and an optional drawer that, when
// set, draws every glyph of the font.
struct ProportionalGlyphs {
    Bitmap* glyphs[FONT_GLYPH_COUNT];
    GlyphDrawFunc draw;
};

struct Font {
    // 8 or 16: a fixed-size font of that many rows per glyph, 8 pixels wide;
    // 0 or negative: a proportional font.
    int32_t glyph_rows;
    // Fixed-size: glyph_rows bytes per glyph, top row first, bit 7 leftmost.
    // Proportional: a ProportionalGlyphs record.
    void* glyph_data;
};

inline bool font_is_fixed(const Font* f) { return f->glyph_rows == 8 || f->glyph_rows == 16; }
inline ProportionalGlyphs* font_glyphs(const Font* f) { return static_cast<ProportionalGlyphs*>(f->glyph_data); }

// Glyph index of a character code.
constexpr int font_glyph_index(unsigned char code) { return code < 32 ? 0 : code - 32; }

// ---------------------------------------------------------------- state
extern Font font_builtin;        // 8 rows, 224 glyphs x 8 bytes
extern Font* text_font;           // the current font; font_builtin from start-up
extern int32_t text_background;  // background colour of text; -1: transparent

// ---------------------------------------------------------------- drawing
void text_mode(int mode);
void textout(Bitmap* b, const Font* f, const char* text, int x, int y, int color);
void textout_middle(Bitmap* b, const Font* f, const char* text, int x, int y, int color);
void textout_spread(Bitmap* b, const Font* f, const char* text, int x1, int x2, int y, int max_gap, int color);
void textout_format(Bitmap* b, const Font* f, int x, int y, int color, const char* format, ...)
    __attribute__((format(printf, 6, 7)));
void textout_format_middle(Bitmap* b, const Font* f, int x, int y, int color, const char* format, ...)
    __attribute__((format(printf, 6, 7)));
int text_width(const Font* f, const char* text);
int text_line_height(const Font* f);
void font_destroy(Font* f);

// Copies the whole glyph opaquely to (x, y); color is ignored.
void glyph_blit(Bitmap* b, Bitmap* glyph, int x, int y, int color);

// A proportional font cut from a depth-8 grid bitmap: glyph i (code 32 + i)
// is the cell_width x cell_height cell at column i % (grid width /
// cell_width), row i / that, for the first `count` glyphs (at most 224). A
// glyph's width is its cell trimmed of empty columns on the right, plus one
// column of spacing; an empty cell gives no glyph, except the space, which
// is `space_width` pixels wide. Pixel values are kept, so the font can be
// drawn in its own colours. None when the grid is not depth 8, a size or
// the count is not positive, the cells do not fit, or memory runs out.
Font* font_load_grid(Bitmap* grid, int cell_width, int cell_height, int count, int space_width);

}  // namespace vintrel
