// A picture that uses every sprite, text and copy slot: plain, mirrored,
// translucent and lit sprites, run-length sprites, fixed-size text with and
// without background, a proportional glyph, copies from, to and within the
// bitmap (aligned and not, overlapping both ways) and a masked copy. Drawn
// the same way on a memory bitmap and on a screen, it must give the same
// pixels. Needs a bitmap of at least 256x150, 8 bits.
#pragma once

#include "vintrel/bitmap.h"
#include "vintrel/blit.h"
#include "vintrel/colortable.h"
#include "vintrel/font.h"
#include "vintrel/sprite.h"

namespace vintrel::test {

// A 13x11 sprite with transparent holes and a border, values from `base`.
inline Bitmap* make_scene_sprite(int base) {
    Bitmap* s = bitmap_create_depth(8, 13, 11);
    for (int y = 0; y < s->height; ++y)
        for (int x = 0; x < s->width; ++x)
            s->rows[y][x] = ((x * 3 + y * 5) % 7 == 0) ? 0 : uint8_t(base + (x + 2 * y) % 40);
    return s;
}

inline void draw_planar_scene(Bitmap* b, ColorMap* map) {
    ColorMap* previous_map = current_color_map;
    const int32_t previous_background = text_background;
    current_color_map = map;
    bitmap_set_clip(b, 0, 0, b->width - 1, b->height - 1);
    Bitmap* sprite = make_scene_sprite(20);
    RleSprite* rle = rle_sprite_create(sprite);

    // Sprites at every plane offset, some half off the left and top edges.
    for (int i = 0; i < 8; ++i) draw_sprite(b, sprite, -6 + i * 17, i & 1 ? -4 : 2);
    draw_sprite_vmirror(b, sprite, 3, 20);
    draw_sprite_hmirror(b, sprite, 22, 21);
    draw_sprite_vhmirror(b, sprite, 41, 22);
    draw_trans_sprite(b, sprite, 59, 20);
    draw_lit_sprite(b, sprite, 78, 21, 100);
    draw_rle_sprite(b, rle, 97, 20);
    draw_trans_rle_sprite(b, rle, 115, 22);
    draw_lit_rle_sprite(b, rle, 134, 21, 60);

    // Clipped to a rectangle with unaligned edges.
    bitmap_set_clip(b, 5, 36, 150, 52);
    for (int i = 0; i < 9; ++i) draw_sprite(b, sprite, i * 17 - 3, 33 + (i % 3) * 4);
    draw_rle_sprite(b, rle, 1, 44);
    draw_sprite_hmirror(b, sprite, 141, 45);
    bitmap_set_clip(b, 0, 0, b->width - 1, b->height - 1);

    text_background = -1;
    textout(b, &font_builtin, "Mode-X 0123", 3, 56, 7);
    text_background = 4;
    textout(b, &font_builtin, "planes", 97, 57, 14);
    bitmap_set_clip(b, 10, 60, 57, 62);
    textout(b, &font_builtin, "clipped text", 1, 58, 9);
    bitmap_set_clip(b, 0, 0, b->width - 1, b->height - 1);
    Bitmap* glyph = bitmap_create_depth(8, 5, 7);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 5; ++x) glyph->rows[y][x] = uint8_t((x + y) & 1);
    text_background = -1;
    glyph_blit(b, glyph, 150, 56, 12);
    text_background = 3;
    glyph_blit(b, glyph, 157, 57, 13);
    text_background = -1;

    // Copies from memory at every alignment, masked and not.
    Bitmap* block = bitmap_create_depth(8, 23, 9);
    for (int y = 0; y < block->height; ++y)
        for (int x = 0; x < block->width; ++x) block->rows[y][x] = ((x ^ y) & 3) ? uint8_t(60 + x + y) : 0;
    for (int i = 0; i < 4; ++i) blit(block, b, 1 + i, 0, 2 + i * 27, 68, 21, 9);
    for (int i = 0; i < 4; ++i) masked_blit(block, b, 0, 0, 113 + i * 25, 68 + i, 23, 9);

    // Copies within: aligned (through the latches) and not, apart and
    // overlapping forward and backward; then out to memory and back.
    blit(b, b, 0, 0, 4, 80, 60, 30);
    blit(b, b, 1, 0, 66, 80, 60, 30);
    blit(b, b, 4, 80, 6, 83, 50, 20);   // overlapping, destination after
    blit(b, b, 66, 80, 63, 78, 50, 20); // overlapping, destination before
    blit(b, b, 66, 80, 62, 77, 50, 20); // overlapping, aligned, before
    Bitmap* out = bitmap_create_depth(8, 40, 20);
    blit(b, out, 3, 18, 0, 0, 40, 20);
    blit(out, b, 0, 0, 130, 112, 40, 20);
    blit(b, b, 130, 112, 133, 115, 40, 20);  // overlapping unaligned, backward

    bitmap_destroy(out);
    bitmap_destroy(block);
    bitmap_destroy(glyph);
    rle_sprite_destroy(rle);
    bitmap_destroy(sprite);
    bitmap_set_clip(b, 0, 0, 0, 0);
    text_background = previous_background;
    current_color_map = previous_map;
}

}  // namespace vintrel::test
