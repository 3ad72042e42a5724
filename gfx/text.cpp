// Text output: the text state, string drawing in fixed and proportional
// fonts, measuring, justified text, and freeing fonts.
#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vintrel/font.h"

namespace vintrel {

int32_t text_background = 0;

void text_mode(int mode) { text_background = mode >= 0 ? mode : -1; }

namespace {

// A masked 8-bit sprite: zero pixels stay transparent, the others keep their
// own colours through the palette map.
void glyph_sprite(Bitmap* b, Bitmap* glyph, int x, int y, int) { b->ops->draw_sprite_from8(b, glyph, x, y); }

}  // namespace

void textout(Bitmap* b, const Font* f, const char* text, int x, int y, int color) {
    if (font_is_fixed(f)) {
        b->ops->draw_text_fixed(b, static_cast<const uint8_t*>(f->glyph_data), f->glyph_rows == 8 ? 3 : 4, text, x,
                                y, color);
        return;
    }
    const ProportionalGlyphs* font = font_glyphs(f);
    GlyphDrawFunc draw;
    if (font->draw)
        draw = font->draw;
    else if (color >= 0)
        draw = b->ops->draw_char_bitmap;
    else if (text_background < 0)
        draw = glyph_sprite;
    else
        draw = glyph_blit;
    // Checked before each glyph, so nothing is drawn from the right clip
    // edge on, clipped or not.
    // The pen in 64 bits, so it cannot wrap past the end of int.
    int64_t pen = x;
    for (auto* s = reinterpret_cast<const unsigned char*>(text); *s && pen < b->clip_right; ++s) {
        Bitmap* glyph = font->glyphs[font_glyph_index(*s)];
        if (!glyph) continue;
        draw(b, glyph, int(pen), y, color);
        pen += glyph->width;
    }
}

namespace {

int clamp_to_int(int64_t v) { return int(std::clamp<int64_t>(v, INT_MIN, INT_MAX)); }

// The width in 64 bits (text_width saturates).
int64_t wide_width(const Font* f, const char* text) {
    if (f->glyph_rows > 0) return 8 * int64_t(std::strlen(text));
    const ProportionalGlyphs* font = font_glyphs(f);
    int64_t width = 0;
    for (auto* s = reinterpret_cast<const unsigned char*>(text); *s; ++s)
        if (const Bitmap* glyph = font->glyphs[font_glyph_index(*s)]) width += glyph->width;
    return width;
}

}  // namespace

void textout_middle(Bitmap* b, const Font* f, const char* text, int x, int y, int color) {
    // A start left of INT_MIN would only draw nothing visible from INT_MIN.
    textout(b, f, text, clamp_to_int(x - wide_width(f, text) / 2), y, color);
}

namespace {

// Longer results are cut at 255 characters rather than overrunning.
void draw_formatted(void (*draw)(Bitmap*, const Font*, const char*, int, int, int), Bitmap* b, const Font* f,
                    int x, int y, int color, const char* format, va_list args) {
    char buffer[256];
    std::vsnprintf(buffer, sizeof buffer, format, args);
    draw(b, f, buffer, x, y, color);
}

}  // namespace

void textout_format(Bitmap* b, const Font* f, int x, int y, int color, const char* format, ...) {
    va_list args;
    va_start(args, format);
    draw_formatted(textout, b, f, x, y, color, format, args);
    va_end(args);
}

void textout_format_middle(Bitmap* b, const Font* f, int x, int y, int color, const char* format, ...) {
    va_list args;
    va_start(args, format);
    draw_formatted(textout_middle, b, f, x, y, color, format, args);
    va_end(args);
}

int text_width(const Font* f, const char* text) { return int(std::min<int64_t>(wide_width(f, text), INT_MAX)); }

int text_line_height(const Font* f) {
    if (f->glyph_rows > 0) return f->glyph_rows;
    // A font without a space glyph has no line height to give.
    const Bitmap* space = font_glyphs(f)->glyphs[0];
    return space ? space->height : 0;
}

void textout_spread(Bitmap* b, const Font* f, const char* text, int x1, int x2, int y, int max_gap, int color) {
    char buffer[256];
    std::size_t length = std::strlen(text);
    if (length > sizeof buffer - 1) length = sizeof buffer - 1;
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';

    // 255 characters hold at most 128 words.
    const char* words[128];
    int n = 0;
    int64_t total = 0;
    for (char* p = buffer; *p;) {
        if (std::strchr(" \t\n\r", *p)) {
            *p++ = '\0';
            continue;
        }
        words[n++] = p;
        while (*p && !std::strchr(" \t\n\r", *p)) ++p;
    }
    for (int i = 0; i < n; ++i) total += wide_width(f, words[i]);

    // In 64 bits: the ends may be anywhere in int.
    const int64_t space = int64_t(x2) - x1 - total;
    if (space <= 0 || space > max_gap || n <= 1) {
        textout(b, f, text, x1, y, color);
        return;
    }
    const float gap = float(space) / float(n - 1);
    float pos = float(x1);
    for (int i = 0; i < n; ++i) {
        // Words past the end of int are beyond any clip rectangle.
        if (pos >= 2147483648.0f) break;
        textout(b, f, words[i], int(pos), y, color);
        pos = pos + (gap + float(text_width(f, words[i])));
    }
}

void font_destroy(Font* f) {
    // The built-in font is static data, never freed.
    if (!f || f == &font_builtin) return;
    if (f->glyph_rows > 0) {
        std::free(f->glyph_data);
    } else if (ProportionalGlyphs* font = font_glyphs(f)) {
        for (Bitmap* glyph : font->glyphs) bitmap_destroy(glyph);
        std::free(font);
    }
    std::free(f);
}

}  // namespace vintrel
