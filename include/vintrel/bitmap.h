// Bitmaps: the image record with its row table, the operation table every
// drawing call goes through, the drawing-mode state and the linear tables.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vintrel {

struct Bitmap;
struct BitmapVtable;
struct RleSprite;

using RowFunction = uint8_t* (*)(Bitmap* bitmap, int row);

// Header and row table are one allocation: `rows` runs on past the header
// for `height` entries.
struct Bitmap {
    int32_t width;
    int32_t height;
    int32_t clip_on;      // -1: clipped to the rectangle below; 0: callers keep inside
    int32_t clip_left;    // inclusive
    int32_t clip_right;   // exclusive
    int32_t clip_top;     // inclusive
    int32_t clip_bottom;  // exclusive
    BitmapVtable* ops;
    RowFunction line_for_write;
    RowFunction line_for_read;
    void* pixels;  // owned pixel memory, or none
    int32_t identity;
    uint32_t driver_data;
    int32_t origin_x;
    int32_t origin_y;
    uint32_t selector;
    uint8_t* rows[];
};

static_assert(offsetof(Bitmap, height) > offsetof(Bitmap, width));
static_assert(offsetof(Bitmap, clip_on) > offsetof(Bitmap, height));
static_assert(offsetof(Bitmap, clip_left) > offsetof(Bitmap, clip_on));
static_assert(offsetof(Bitmap, clip_right) > offsetof(Bitmap, clip_left));
static_assert(offsetof(Bitmap, clip_top) > offsetof(Bitmap, clip_right));
static_assert(offsetof(Bitmap, clip_bottom) > offsetof(Bitmap, clip_top));
static_assert(offsetof(Bitmap, ops) > offsetof(Bitmap, clip_bottom));
static_assert(offsetof(Bitmap, line_for_write) > offsetof(Bitmap, ops));
static_assert(offsetof(Bitmap, line_for_read) > offsetof(Bitmap, line_for_write));
static_assert(offsetof(Bitmap, pixels) > offsetof(Bitmap, line_for_read));
static_assert(offsetof(Bitmap, identity) > offsetof(Bitmap, pixels));
static_assert(offsetof(Bitmap, driver_data) > offsetof(Bitmap, identity));
static_assert(offsetof(Bitmap, origin_x) > offsetof(Bitmap, driver_data));
static_assert(offsetof(Bitmap, origin_y) > offsetof(Bitmap, origin_x));
static_assert(offsetof(Bitmap, selector) > offsetof(Bitmap, origin_y));
static_assert(offsetof(Bitmap, rows) >= offsetof(Bitmap, selector) + sizeof(uint32_t));

inline constexpr int BITMAP_KIND_LINEAR = 1;
inline constexpr int BITMAP_KIND_PLANAR = 2;

using GetPixelFunc = int (*)(Bitmap* b, int x, int y);
using PutPixelFunc = void (*)(Bitmap* b, int x, int y, int color);
using VLineFunc = void (*)(Bitmap* b, int x, int y1, int y2, int color);
using HLineFunc = void (*)(Bitmap* b, int x1, int y, int x2, int color);
using LineFunc = void (*)(Bitmap* b, int x1, int y1, int x2, int y2, int color);
using RectFillFunc = void (*)(Bitmap* b, int x1, int y1, int x2, int y2, int color);
using TriangleFunc = int (*)(Bitmap* b, int x1, int y1, int x2, int y2, int x3, int y3, int color);
using SpriteFunc = void (*)(Bitmap* b, Bitmap* sprite, int x, int y);
using LitSpriteFunc = void (*)(Bitmap* b, Bitmap* sprite, int x, int y, int color);
using RleSpriteFunc = void (*)(Bitmap* b, const RleSprite* sprite, int x, int y);
using LitRleSpriteFunc = void (*)(Bitmap* b, const RleSprite* sprite, int x, int y, int color);
using CharBitmapFunc = void (*)(Bitmap* b, Bitmap* glyph, int x, int y, int color);
using TextFixedFunc = void (*)(Bitmap* b, const uint8_t* glyphs, int row_shift, const char* text, int x,
                               int y, int color);
using CopyFunc = void (*)(Bitmap* source, Bitmap* dest, int sx, int sy, int dx, int dy, int w, int h);
using FillAllFunc = void (*)(Bitmap* b, int color);
using ClipChangeFunc = void (*)(Bitmap* b);
using CodeMarkFunc = void (*)();

// Five header words and 28 slots, in this order: drivers patch slots by
// position.
struct BitmapVtable {
    int32_t kind;             // BITMAP_KIND_LINEAR or BITMAP_KIND_PLANAR
    int32_t depth;            // 8, 15, 16, 24 or 32
    int32_t mask_pixel;       // transparent pixel of sprites and masked_blit
    int32_t accel_self_copy;  // -1 when the driver copies within video memory itself
    ClipChangeFunc on_clip_change;
    GetPixelFunc getpixel;
    PutPixelFunc putpixel;
    VLineFunc vline;
    HLineFunc hline;
    LineFunc line;
    RectFillFunc rectfill;
    TriangleFunc triangle;
    SpriteFunc draw_sprite;
    SpriteFunc draw_sprite_from8;
    SpriteFunc draw_sprite_vmirror;
    SpriteFunc draw_sprite_hmirror;
    SpriteFunc draw_sprite_vhmirror;
    SpriteFunc draw_trans_sprite;
    LitSpriteFunc draw_lit_sprite;
    RleSpriteFunc draw_rle_sprite;
    RleSpriteFunc draw_trans_rle_sprite;
    LitRleSpriteFunc draw_lit_rle_sprite;
    CharBitmapFunc draw_char_bitmap;
    TextFixedFunc draw_text_fixed;
    CopyFunc copy_from_linear;
    CopyFunc copy_to_linear;
    CopyFunc copy_within;
    CopyFunc copy_within_forward;
    CopyFunc copy_within_backward;
    CopyFunc masked_blit;
    FillAllFunc fill_all;
    CodeMarkFunc sprite_code_end;
    CodeMarkFunc copy_code_end;
};

// 33 words: four data words and 29 pointers, each slot right after the last.
static_assert(sizeof(BitmapVtable) == 4 * sizeof(int32_t) + 29 * sizeof(void*));
static_assert(offsetof(BitmapVtable, depth) == 1 * sizeof(int32_t));
static_assert(offsetof(BitmapVtable, mask_pixel) == 2 * sizeof(int32_t));
static_assert(offsetof(BitmapVtable, accel_self_copy) == 3 * sizeof(int32_t));
static_assert(offsetof(BitmapVtable, on_clip_change) == 4 * sizeof(int32_t));
#define VINTREL_VTABLE_SLOT(name, index) \
    static_assert(offsetof(BitmapVtable, name) == 4 * sizeof(int32_t) + (index)*sizeof(void*))
VINTREL_VTABLE_SLOT(getpixel, 1);
VINTREL_VTABLE_SLOT(putpixel, 2);
VINTREL_VTABLE_SLOT(vline, 3);
VINTREL_VTABLE_SLOT(hline, 4);
VINTREL_VTABLE_SLOT(line, 5);
VINTREL_VTABLE_SLOT(rectfill, 6);
VINTREL_VTABLE_SLOT(triangle, 7);
VINTREL_VTABLE_SLOT(draw_sprite, 8);
VINTREL_VTABLE_SLOT(draw_sprite_from8, 9);
VINTREL_VTABLE_SLOT(draw_sprite_vmirror, 10);
VINTREL_VTABLE_SLOT(draw_sprite_hmirror, 11);
VINTREL_VTABLE_SLOT(draw_sprite_vhmirror, 12);
VINTREL_VTABLE_SLOT(draw_trans_sprite, 13);
VINTREL_VTABLE_SLOT(draw_lit_sprite, 14);
VINTREL_VTABLE_SLOT(draw_rle_sprite, 15);
VINTREL_VTABLE_SLOT(draw_trans_rle_sprite, 16);
VINTREL_VTABLE_SLOT(draw_lit_rle_sprite, 17);
VINTREL_VTABLE_SLOT(draw_char_bitmap, 18);
VINTREL_VTABLE_SLOT(draw_text_fixed, 19);
VINTREL_VTABLE_SLOT(copy_from_linear, 20);
VINTREL_VTABLE_SLOT(copy_to_linear, 21);
VINTREL_VTABLE_SLOT(copy_within, 22);
VINTREL_VTABLE_SLOT(copy_within_forward, 23);
VINTREL_VTABLE_SLOT(copy_within_backward, 24);
VINTREL_VTABLE_SLOT(masked_blit, 25);
VINTREL_VTABLE_SLOT(fill_all, 26);
VINTREL_VTABLE_SLOT(sprite_code_end, 27);
VINTREL_VTABLE_SLOT(copy_code_end, 28);
#undef VINTREL_VTABLE_SLOT

// Bytes per pixel of a colour depth: 1, 2, 2, 3, 4.
constexpr int bytes_per_pixel(int depth) { return (depth + 7) / 8; }

// ---------------------------------------------------------------- tables
extern BitmapVtable linear_vtable_8;
extern BitmapVtable linear_vtable_15;
extern BitmapVtable linear_vtable_16;
extern BitmapVtable linear_vtable_24;
extern BitmapVtable linear_vtable_32;

struct LinearVtableEntry {
    int32_t depth;
    BitmapVtable* table;
};
// (8, 15, 16, 24, 32), searched by depth.
extern LinearVtableEntry linear_vtable_by_depth[5];

// The linear table of `depth`, or none.
BitmapVtable* gfx_vtable_for_depth(int depth);

// `rows`[row]: the row function of every linear bitmap except banked screens.
uint8_t* linear_row_address(Bitmap* bitmap, int row);

// Runs of rows. A row function may come with a run function that hands out
// several rows at once: `rows` rows (at least one) from `row`, each `pitch`
// bytes after the one before, all valid together whatever the row function
// is asked meanwhile (interrupt-time drawing included), doing what the row
// function would do for the first. Drawing routines then fetch a run of rows
// per call instead of a row (rows first to last, never past `last`).
struct RowRun {
    uint8_t* row;
    int32_t rows;
    int32_t pitch;
};
using RowRunFunction = RowRun (*)(Bitmap* bitmap, int first, int last);
// Names the run function of a row function (kept for the life of the
// program; a row function named again keeps its first).
void bitmap_set_row_runs(RowFunction rows, RowRunFunction runs);
// The run function of a row function, or none.
RowRunFunction bitmap_row_runs(RowFunction rows);

// The generic rectangle fill of every linear and planar table.
void generic_rectfill(Bitmap* b, int x1, int y1, int x2, int y2, int color);

// ---------------------------------------------------------------- bitmaps
Bitmap* bitmap_create(int width, int height);
Bitmap* bitmap_create_depth(int depth, int width, int height);
Bitmap* bitmap_create_sub(Bitmap* parent, int x, int y, int width, int height);
void bitmap_destroy(Bitmap* bitmap);
void bitmap_set_clip(Bitmap* bitmap, int x1, int y1, int x2, int y2);
bool bitmap_is_same(const Bitmap* a, const Bitmap* b);
void bitmap_pin(Bitmap* bitmap);

// The next identity number handed to a bitmap that gets its first sub-bitmap.
extern int32_t bitmap_identity_counter;

// ---------------------------------------------------------------- drawing mode
inline constexpr int DRAW_MODE_SOLID = 0;
inline constexpr int DRAW_MODE_XOR = 1;
inline constexpr int DRAW_MODE_COPY_PATTERN = 2;
inline constexpr int DRAW_MODE_SOLID_PATTERN = 3;
inline constexpr int DRAW_MODE_MASKED_PATTERN = 4;
inline constexpr int DRAW_MODE_TRANS = 5;

extern int32_t draw_mode;
extern Bitmap* draw_pattern;
extern int32_t draw_pattern_x_anchor;
extern int32_t draw_pattern_y_anchor;
extern int32_t draw_pattern_x_mask;
extern int32_t draw_pattern_y_mask;

void draw_mode_set(int mode, Bitmap* pattern, int x_anchor, int y_anchor);
void draw_mode_xor(int on);
void draw_mode_solid();

// ---------------------------------------------------------------- drawing
// getpixel, putpixel, hline and vline: vintrel/draw_inline.h, included below.
inline void rectfill(Bitmap* b, int x1, int y1, int x2, int y2, int color) {
    b->ops->rectfill(b, x1, y1, x2, y2, color);
}
inline void fill_all(Bitmap* b, int color) { b->ops->fill_all(b, color); }
inline void clear(Bitmap* b) { b->ops->fill_all(b, 0); }

inline void draw_sprite(Bitmap* b, Bitmap* sprite, int x, int y) {
    if (sprite->ops->depth == 8)
        b->ops->draw_sprite_from8(b, sprite, x, y);
    else
        b->ops->draw_sprite(b, sprite, x, y);
}
inline void draw_sprite_vmirror(Bitmap* b, Bitmap* sprite, int x, int y) {
    b->ops->draw_sprite_vmirror(b, sprite, x, y);
}
inline void draw_sprite_hmirror(Bitmap* b, Bitmap* sprite, int x, int y) {
    b->ops->draw_sprite_hmirror(b, sprite, x, y);
}
inline void draw_sprite_vhmirror(Bitmap* b, Bitmap* sprite, int x, int y) {
    b->ops->draw_sprite_vhmirror(b, sprite, x, y);
}
inline void draw_trans_sprite(Bitmap* b, Bitmap* sprite, int x, int y) {
    b->ops->draw_trans_sprite(b, sprite, x, y);
}
inline void draw_lit_sprite(Bitmap* b, Bitmap* sprite, int x, int y, int color) {
    b->ops->draw_lit_sprite(b, sprite, x, y, color);
}
inline void draw_rle_sprite(Bitmap* b, const RleSprite* sprite, int x, int y) {
    b->ops->draw_rle_sprite(b, sprite, x, y);
}
inline void draw_trans_rle_sprite(Bitmap* b, const RleSprite* sprite, int x, int y) {
    b->ops->draw_trans_rle_sprite(b, sprite, x, y);
}
inline void draw_lit_rle_sprite(Bitmap* b, const RleSprite* sprite, int x, int y, int color) {
    b->ops->draw_lit_rle_sprite(b, sprite, x, y, color);
}

}  // namespace vintrel

#include "vintrel/draw_inline.h"
