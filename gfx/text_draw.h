// The text slots of the linear tables: a whole string of a fixed 8- or
// 16-row font, and one glyph of a proportional font. Written once over the
// pixel traits of linear_draw.h and instantiated per depth in
// linear_tables.cpp; colour and text background are full pixel values of the
// depth, glyph bitmaps are always depth 8.
#pragma once

#include <algorithm>
#include <cstdint>

#include "gfx/linear_draw.h"
#include "vintrel/font.h"

namespace vintrel::linear {

template <class D>
void draw_text_fixed(Bitmap* b, const uint8_t* glyphs, int shift, const char* text, int x, int y, int color) {
    const int rows = 1 << shift;
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    int skip = 0;        // glyph rows above the clip rectangle
    int visible = rows;  // glyph rows drawn
    int lx = 0;          // columns of the first glyph left of the clip rectangle
    int room = 0x7FFF;   // columns left before the right clip edge
    if (b->clip_on) {
        // In 64 bits: coordinates anywhere in int must not wrap.
        const int64_t above = int64_t(b->clip_top) - y;
        if (above >= rows) return;
        skip = int(std::max<int64_t>(above, 0));
        y += skip;
        if (int64_t(b->clip_bottom) - y <= 0) return;
        visible = std::min(rows - skip, b->clip_bottom - y);
        // Whole characters left of the rectangle cost nothing (a string has
        // at most a few hundred).
        int64_t left = std::max<int64_t>(int64_t(b->clip_left) - x, 0);
        int64_t at = x;
        for (; left >= 8; left -= 8, at += 8, ++s)
            if (!*s) return;
        lx = int(left);
        const int64_t right = int64_t(b->clip_right) - at;
        if (right < 0) return;
        x = int(at);
        room = int(std::min<int64_t>(right, 0x7FFF));
    }
    const uint32_t fg = uint32_t(color);
    const int32_t bg = text_background;
    for (; *s && room > 0; ++s, lx = 0, room -= 8, x += 8) {
        const uint8_t* glyph = glyphs + (font_glyph_index(*s) << shift) + skip;
        const int n = std::min(room, 8) - lx;
        if (n <= 0) continue;
        for (int r = 0; r < visible; ++r) {
            uint32_t bits = uint32_t(glyph[r]) << lx;
            uint8_t* p = b->line_for_write(b, y + r) + (x + lx) * D::bytes;
            for (int i = 0; i < n; ++i, bits <<= 1, p += D::bytes) {
                if (bits & 0x80)
                    D::put(p, fg);
                else if (bg >= 0)
                    D::put(p, uint32_t(bg));
            }
        }
    }
}

template <class D>
void draw_char_bitmap(Bitmap* b, Bitmap* glyph, int x, int y, int color) {
    int sx = 0, sy = 0, cols = glyph->width, rows = glyph->height;
    if (b->clip_on) {
        // In 64 bits: coordinates anywhere in int must not wrap.
        const int64_t top = std::max<int64_t>(int64_t(b->clip_top) - y, 0);
        const int64_t bottom = std::min<int64_t>(glyph->height, int64_t(b->clip_bottom) - y);
        const int64_t left = std::max<int64_t>(int64_t(b->clip_left) - x, 0);
        const int64_t right = std::min<int64_t>(glyph->width, int64_t(b->clip_right) - x);
        if (bottom - top <= 0 || right - left <= 0) return;
        sy = int(top);
        rows = int(bottom - top);
        sx = int(left);
        cols = int(right - left);
    }
    const uint32_t fg = uint32_t(color);
    const int32_t bg = text_background;
    for (int r = 0; r < rows; ++r) {
        const uint8_t* src = glyph->rows[sy + r] + sx;
        uint8_t* p = b->line_for_write(b, y + sy + r) + (x + sx) * D::bytes;
        for (int i = 0; i < cols; ++i, p += D::bytes) {
            if (src[i])
                D::put(p, fg);
            else if (bg >= 0)
                D::put(p, uint32_t(bg));
        }
    }
}

}  // namespace vintrel::linear
