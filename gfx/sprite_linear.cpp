// The bitmap sprite slots of the linear tables: plain, from an 8-bit source,
// the three mirrors, translucent and lit. One clipped row walker serves them
// all; each slot gives the value stored for a visible pixel.
#include <algorithm>

#include "gfx/lit_pixel.h"
#include "gfx/sprite_clip.h"
#include "gfx/sprite_slots.h"
#include "vintrel/colortable.h"
#include "vintrel/palette.h"

namespace vintrel::linear {

namespace {

enum Mirror { MIRROR_NONE = 0, MIRROR_V = 1, MIRROR_H = 2, MIRROR_VH = 3 };

// Walks the visible part: for screen pixel (x + sx + j, y + sy + i) the
// source pixel is picked by the mirror (the whole sprite is mirrored, then
// clipped); `value(s, dest)` gives what to store for a visible pixel s.
template <class D, class S, int M, bool ReadsDest, class Value>
void walk(Bitmap* b, Bitmap* sprite, int x, int y, uint32_t mask, Value value) {
    SpriteClip c;
    if (!clip_sprite(b, sprite->width, sprite->height, x, y, &c)) return;
    const int w = sprite->width, h = sprite->height;
    for (int i = 0; i < c.rows; ++i) {
        const int row = (M & MIRROR_V) ? h - 1 - c.sy - i : c.sy + i;
        const uint8_t* src = sprite->rows[row];
        const int screen_y = y + c.sy + i;
        uint8_t* out = b->line_for_write(b, screen_y) + (x + c.sx) * D::bytes;
        const uint8_t* back = ReadsDest ? b->line_for_read(b, screen_y) + (x + c.sx) * D::bytes : nullptr;
        for (int j = 0; j < c.cols; ++j) {
            const int col = (M & MIRROR_H) ? w - 1 - c.sx - j : c.sx + j;
            uint32_t s = S::get(src + col * S::bytes);
            if (s == mask) continue;
            if constexpr (ReadsDest)
                D::put(out + j * D::bytes, value(s, D::get(back + j * D::bytes)));
            else
                D::put(out + j * D::bytes, value(s, 0u));
        }
    }
}

template <class D>
uint32_t sprite_mask(const Bitmap* sprite) {
    return D::depth == 8 ? 0 : uint32_t(sprite->ops->mask_pixel);
}

constexpr auto PLAIN = [](uint32_t s, uint32_t) { return s; };

// 8-bit plain sprites, four pixels at a time: one 32-bit store when none of
// the four is transparent.
void draw_sprite_8_wide(Bitmap* b, Bitmap* sprite, int x, int y, const SpriteClip& c) {
    const int top = y + c.sy;
    for_rows_to_write(b, top, top + c.rows - 1, [&](uint8_t* row, int screen_y) {
        const uint8_t* src = sprite->rows[c.sy + screen_y - top] + c.sx;
        uint8_t* out = row + x + c.sx;
        int j = 0;
        for (; j + 4 <= c.cols; j += 4) {
            uint32_t four = load32(src + j);
            // No zero byte among the four.
            if (((four - 0x01010101u) & ~four & 0x80808080u) == 0) {
                store32(out + j, four);
            } else {
                for (int k = 0; k < 4; ++k)
                    if (src[j + k]) out[j + k] = src[j + k];
            }
        }
        for (; j < c.cols; ++j)
            if (src[j]) out[j] = src[j];
    });
}

}  // namespace

template <class D>
void draw_sprite(Bitmap* b, Bitmap* sprite, int x, int y) {
    if (writes_rows_in_place(b)) {
        // Rows read and written in place: whole runs merged and stored 16
        // bytes at a time.
        SpriteClip c;
        if (!clip_sprite(b, sprite->width, sprite->height, x, y, &c)) return;
        const uint32_t mask = sprite_mask<D>(sprite);
        const int top = y + c.sy;
        const auto merge = [&](uint8_t* row, int i) {
            masked_run<D>(row + (x + c.sx) * D::bytes, sprite->rows[c.sy + i] + c.sx * D::bytes, c.cols, mask);
        };
        if (writes_plain_rows(b)) {
            // Memory bitmaps: the row table itself, in a loop of its own
            // (measurably faster for small sprites than the general walk).
            for (int i = 0; i < c.rows; ++i) merge(b->rows[top + i], i);
        } else {
            for_rows_to_write(b, top, top + c.rows - 1, [&](uint8_t* row, int screen_y) { merge(row, screen_y - top); });
        }
        return;
    }
    if constexpr (D::depth == 8) {
        SpriteClip c;
        if (!clip_sprite(b, sprite->width, sprite->height, x, y, &c)) return;
        if (c.cols >= 8) {
            draw_sprite_8_wide(b, sprite, x, y, c);
            return;
        }
    }
    walk<D, D, MIRROR_NONE, false>(b, sprite, x, y, sprite_mask<D>(sprite), PLAIN);
}

template <class D>
void draw_sprite_from8(Bitmap* b, Bitmap* sprite, int x, int y) {
    walk<D, Depth8, MIRROR_NONE, false>(b, sprite, x, y, 0,
                                        [](uint32_t s, uint32_t) { return uint32_t(palette_pixel_map[s]); });
}

template <class D>
void draw_sprite_vmirror(Bitmap* b, Bitmap* sprite, int x, int y) {
    walk<D, D, MIRROR_V, false>(b, sprite, x, y, sprite_mask<D>(sprite), PLAIN);
}

template <class D>
void draw_sprite_hmirror(Bitmap* b, Bitmap* sprite, int x, int y) {
    walk<D, D, MIRROR_H, false>(b, sprite, x, y, sprite_mask<D>(sprite), PLAIN);
}

template <class D>
void draw_sprite_vhmirror(Bitmap* b, Bitmap* sprite, int x, int y) {
    walk<D, D, MIRROR_VH, false>(b, sprite, x, y, sprite_mask<D>(sprite), PLAIN);
}

template <class D>
void draw_trans_sprite(Bitmap* b, Bitmap* sprite, int x, int y) {
    // Nothing selected to blend with: nothing is drawn.
    if (!D::trans_ready()) return;
    walk<D, D, MIRROR_NONE, true>(b, sprite, x, y, sprite_mask<D>(sprite),
                                  [](uint32_t s, uint32_t d) { return D::trans(s, d); });
}

template <class D>
void draw_lit_sprite(Bitmap* b, Bitmap* sprite, int x, int y, int level) {
    const LitPixel<D> lit(level);
    if (!lit.ready()) return;
    walk<D, D, MIRROR_NONE, false>(b, sprite, x, y, sprite_mask<D>(sprite),
                                   [lit](uint32_t s, uint32_t) { return lit(s); });
}

#define VINTREL_SPRITE_SLOTS(D)                                           \
    template void draw_sprite<D>(Bitmap*, Bitmap*, int, int);             \
    template void draw_sprite_from8<D>(Bitmap*, Bitmap*, int, int);       \
    template void draw_sprite_vmirror<D>(Bitmap*, Bitmap*, int, int);     \
    template void draw_sprite_hmirror<D>(Bitmap*, Bitmap*, int, int);     \
    template void draw_sprite_vhmirror<D>(Bitmap*, Bitmap*, int, int);    \
    template void draw_trans_sprite<D>(Bitmap*, Bitmap*, int, int);       \
    template void draw_lit_sprite<D>(Bitmap*, Bitmap*, int, int, int);
VINTREL_SPRITE_SLOTS(Depth8)
VINTREL_SPRITE_SLOTS(Depth15)
VINTREL_SPRITE_SLOTS(Depth16)
VINTREL_SPRITE_SLOTS(Depth24)
VINTREL_SPRITE_SLOTS(Depth32)
#undef VINTREL_SPRITE_SLOTS

}  // namespace vintrel::linear
