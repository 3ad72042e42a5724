// The planar table's sprite and text routines: plain sprites in four passes
// (one plane each, every fourth source pixel to consecutive bytes), the
// translucent and lit sprites likewise, mirrored and run-length sprites and
// text pixel by pixel with the map mask set for each.
#include <algorithm>
#include <cstdint>

#include "drivers/planar_access.h"
#include "drivers/planar_slots.h"
#include "gfx/sprite_clip.h"
#include "vintrel/font.h"
#include "vintrel/sprite.h"

namespace vintrel::planar {

namespace {

// The four passes over the clipped sprite: pass(plane, first column offset
// i, pixel count, destination x of the pass's first pixel).
template <class Pass>
void four_passes(Bitmap* b, const SpriteClip& c, int x, Pass pass) {
    // First visible destination column. With x = -3 and three columns clipped, c.sx is 3 and dx is
    // 0.
    const int dx = x + c.sx;
    // The test against c.cols drops passes that would have no pixel, so a sprite two columns wide
    // takes two passes.
    for (int i = 0; i < 4 && i < c.cols; ++i) {
        // The plane follows from the absolute column, not from i: a sprite starting at column 6 is
        // drawn in planes 2, 3, 0, 1.
        const int ax = absolute_x(b, dx + i);
        // Rounds up, so that the passes together cover each column once: 10 columns give 3, 3, 2
        // and 2 pixels for i = 0 to 3.
        pass(ax & 3, i, (c.cols - i + 3) / 4, ax);
    }
}

}  // namespace

void draw_sprite(Bitmap* b, Bitmap* sprite, int x, int y) {
    SpriteClip c;
    if (!clip_sprite(b, sprite->width, sprite->height, x, y, &c)) return;
    four_passes(b, c, x, [&](int plane, int i, int count, int ax) {
        // The mask decides which plane the stores reach, so it is set before the rows; one setting
        // serves the whole pass.
        set_map_mask(1 << plane);
        for (int r = 0; r < c.rows; ++r)
            video_store_bytes_masked(write_byte(b, ax, y + c.sy + r), sprite->rows[c.sy + r] + c.sx + i,
                                     size_t(count), 4);
    });
}

namespace {

// Bit values, so that both can be combined: 3 makes draw_mirrored turn rows and columns around.
enum Mirror { MIRROR_V = 1, MIRROR_H = 2 };

// The whole sprite mirrored, then clipped, pixel by pixel.
template <int M>
void draw_mirrored(Bitmap* b, Bitmap* sprite, int x, int y) {
    SpriteClip c;
    // The clip applies to the destination rectangle, which mirroring leaves in place; only the
    // source indices below are reversed.
    if (!clip_sprite(b, sprite->width, sprite->height, x, y, &c)) return;
    for (int i = 0; i < c.rows; ++i) {
        // Counts back from the last row. With height 10 and two rows clipped at the top, i = 0
        // reads row 7, because rows 9 and 8 belong to the hidden part.
        const int row = (M & MIRROR_V) ? sprite->height - 1 - c.sy - i : c.sy + i;
        for (int j = 0; j < c.cols; ++j) {
            const int col = (M & MIRROR_H) ? sprite->width - 1 - c.sx - j : c.sx + j;
            const uint8_t s = sprite->rows[row][col];
            if (s) store_pixel(b, x + c.sx + j, y + c.sy + i, s);
        }
    }
}

}  // namespace

void draw_sprite_vmirror(Bitmap* b, Bitmap* sprite, int x, int y) { draw_mirrored<MIRROR_V>(b, sprite, x, y); }
void draw_sprite_hmirror(Bitmap* b, Bitmap* sprite, int x, int y) { draw_mirrored<MIRROR_H>(b, sprite, x, y); }
void draw_sprite_vhmirror(Bitmap* b, Bitmap* sprite, int x, int y) {
    draw_mirrored<MIRROR_V | MIRROR_H>(b, sprite, x, y);
}

void draw_trans_sprite(Bitmap* b, Bitmap* sprite, int x, int y) {
    const ColorMap* map = current_color_map;
    // Without a colour map there is nothing to blend with, and the sprite is not drawn.
    if (!map) return;
    SpriteClip c;
    if (!clip_sprite(b, sprite->width, sprite->height, x, y, &c)) return;
    // Holds one chunk of a plane's row. A pass takes every fourth pixel, so rows up to 1024 pixels
    // wide fit in a single chunk.
    uint8_t buffer[256];
    four_passes(b, c, x, [&](int plane, int i, int count, int ax) {
        set_map_mask(1 << plane);
        // Blending reads the screen as well, and the VGA selects the plane for reads separately
        // from the mask for writes; both must name the same plane.
        set_read_map(plane);
        for (int r = 0; r < c.rows; ++r) {
            const uint8_t* src = sprite->rows[c.sy + r] + c.sx + i;
            uint8_t* at = write_byte(b, ax, y + c.sy + r);
            for (int done = 0; done < count;) {
                const int n = std::min(count - done, int(sizeof buffer));
                video_load_bytes(buffer, 1, at + done, size_t(n));
                for (int k = 0; k < n; ++k) {
                    const uint8_t s = src[4 * (done + k)];
                    // The sprite colour picks the table row and the screen colour the entry in it.
                    // For source 0 the buffer keeps the screen's own value.
                    if (s) buffer[k] = map->data[s][buffer[k]];
                }
                // Writes the whole chunk back, including the pixels that were left as they were
                // read.
                video_store_bytes(at + done, buffer, size_t(n), 1);
                done += n;
            }
        }
    });
}

void draw_lit_sprite(Bitmap* b, Bitmap* sprite, int x, int y, int level) {
    const ColorMap* map = current_color_map;
    if (!map) return;
    // The level selects one table row, which then maps each source colour directly. The screen is
    // never read, so no read map is set.
    const uint8_t* light = map->data[level & 0xFF];
    SpriteClip c;
    if (!clip_sprite(b, sprite->width, sprite->height, x, y, &c)) return;
    four_passes(b, c, x, [&](int plane, int i, int count, int ax) {
        set_map_mask(1 << plane);
        for (int r = 0; r < c.rows; ++r) {
            const uint8_t* src = sprite->rows[c.sy + r] + c.sx + i;
            uint8_t* at = write_byte(b, ax, y + c.sy + r);
            for (int k = 0; k < count; ++k)
                if (src[4 * k]) video_store8(at + k, light[src[4 * k]]);
        }
    });
}

namespace {

// Walks the runs, calling pixel(x, y, source value) for every visible pixel
// inside the clip rectangle.
template <class Pixel>
void walk_rle(Bitmap* b, const RleSprite* sprite, int x, int y, Pixel pixel) {
    // Read as signed bytes: a positive value announces that many pixels, a negative one skips
    // columns, and zero ends the row.
    const auto* p = reinterpret_cast<const int8_t*>(sprite->data);
    // The rows have no index, so clipped rows are walked too; leaving one out would lose the start
    // of the next.
    for (int row = 0; row < sprite->height; ++row) {
        int col = 0;
        for (int8_t n; (n = *p++) != 0;) {
            if (n < 0) {
                // Subtracting the negative count moves right: n = -5 adds 5 columns.
                col -= n;
                continue;
            }
            for (int k = 0; k < n; ++k, ++col) {
                // The byte is consumed before the clip test, which keeps p in step when the pixel
                // is hidden.
                const uint8_t s = uint8_t(*p++);
                if (inside_clip(b, x + col, y + row)) pixel(x + col, y + row, s);
            }
        }
    }
}

}  // namespace

void draw_rle_sprite(Bitmap* b, const RleSprite* sprite, int x, int y) {
    walk_rle(b, sprite, x, y, [b](int px, int py, uint8_t s) { store_pixel(b, px, py, s); });
}

void draw_trans_rle_sprite(Bitmap* b, const RleSprite* sprite, int x, int y) {
    const ColorMap* map = current_color_map;
    if (!map) return;
    walk_rle(b, sprite, x, y, [b, map](int px, int py, uint8_t s) {
        // walk_rle has already tested the clip rectangle, so the pixel can be read back and stored
        // without another check.
        store_pixel(b, px, py, map->data[s][load_pixel(b, px, py)]);
    });
}

void draw_lit_rle_sprite(Bitmap* b, const RleSprite* sprite, int x, int y, int level) {
    const ColorMap* map = current_color_map;
    if (!map) return;
    const uint8_t* light = map->data[level & 0xFF];
    walk_rle(b, sprite, x, y, [b, light](int px, int py, uint8_t s) { store_pixel(b, px, py, light[s]); });
}

void draw_char_bitmap(Bitmap* b, Bitmap* glyph, int x, int y, int color) {
    int sx = 0, sy = 0, cols = glyph->width, rows = glyph->height;
    if (b->clip_on) {
        sy = std::max(b->clip_top - y, 0);
        // Visible rows after both cuts: height 8 at y = 195 with a bottom of 200 gives min(8, 5) -
        // 0 = 5.
        rows = std::min(glyph->height, b->clip_bottom - y) - sy;
        sx = std::max(b->clip_left - x, 0);
        cols = std::min(glyph->width, b->clip_right - x) - sx;
        if (rows <= 0 || cols <= 0) return;
    }
    const int32_t bg = text_background;
    for (int r = 0; r < rows; ++r) {
        const uint8_t* src = glyph->rows[sy + r] + sx;
        for (int i = 0; i < cols; ++i) {
            if (src[i]) store_pixel(b, x + sx + i, y + sy + r, uint8_t(color));
            else if (bg >= 0) store_pixel(b, x + sx + i, y + sy + r, uint8_t(bg));
        }
    }
}

void draw_text_fixed(Bitmap* b, const uint8_t* glyphs, int shift, const char* text, int x, int y, int color) {
    const int rows = 1 << shift;
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    // Without clipping, the room is simply a number of columns larger than the text is expected to
    // need.
    int skip = 0, visible = rows, lx = 0, room = 0x7FFF;
    if (b->clip_on) {
        skip = b->clip_top - y;
        if (skip >= rows) return;
        if (skip < 0) skip = 0;
        y += skip;
        if (b->clip_bottom - y <= 0) return;
        visible = std::min(rows - skip, b->clip_bottom - y);
        lx = std::max(b->clip_left - x, 0);
        // Drops whole characters left of the clip edge. With x = -20 and the edge at 0, two go,
        // leaving x = -4 and lx = 4 hidden columns in the next one.
        for (; lx >= 8; lx -= 8, x += 8, ++s)
            if (!*s) return;
        // Measured from the moved x, so it still includes the lx hidden columns.
        room = b->clip_right - x;
        if (room < 0) return;
    }
    const int32_t bg = text_background;
    // One pass per plane over the whole string: each 8-pixel glyph row gives
    // two pixels to every plane.
    for (int plane_pass = 0; plane_pass < 4; ++plane_pass) {
        set_map_mask(1 << plane_pass);
        const unsigned char* c = s;
        int cx = x, first = lx, left = room;
        // Only the first character can be cut on the left, so first returns to 0 after it.
        for (; *c && left > 0; ++c, first = 0, left -= 8, cx += 8) {
            // A glyph takes one byte per row, so its index is scaled by the height; skip then
            // passes over the rows above the clip.
            const uint8_t* glyph = glyphs + (font_glyph_index(*c) << shift) + skip;
            const int n = std::min(left, 8);
            for (int i = first; i < n; ++i) {
                const int px = cx + i;
                if ((absolute_x(b, px) & 3) != plane_pass) continue;
                for (int r = 0; r < visible; ++r) {
                    uint8_t* at = write_byte(b, absolute_x(b, px), y + r);
                    // The leftmost pixel is the top bit: i = 2 tests 0x20.
                    if (glyph[r] & (0x80 >> i)) video_store8(at, uint8_t(color));
                    else if (bg >= 0) video_store8(at, uint8_t(bg));
                }
            }
        }
    }
}

void sprite_code_end() {}

}  // namespace vintrel::planar
