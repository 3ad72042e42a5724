// The sprite slots of the linear tables (bitmap sprites in sprite_linear.cpp,
// RLE sprites in rle_sprite.cpp), one instantiation per depth.
#pragma once

#include "gfx/linear_draw.h"
#include "vintrel/bitmap.h"

namespace vintrel::linear {

template <class D>
void draw_sprite(Bitmap* b, Bitmap* sprite, int x, int y);
// An 8-bit sprite on a D bitmap through palette_pixel_map (at depth 8 the
// table uses draw_sprite<Depth8>).
template <class D>
void draw_sprite_from8(Bitmap* b, Bitmap* sprite, int x, int y);
template <class D>
void draw_sprite_vmirror(Bitmap* b, Bitmap* sprite, int x, int y);
template <class D>
void draw_sprite_hmirror(Bitmap* b, Bitmap* sprite, int x, int y);
template <class D>
void draw_sprite_vhmirror(Bitmap* b, Bitmap* sprite, int x, int y);
template <class D>
void draw_trans_sprite(Bitmap* b, Bitmap* sprite, int x, int y);
template <class D>
void draw_lit_sprite(Bitmap* b, Bitmap* sprite, int x, int y, int level);

template <class D>
void draw_rle_sprite(Bitmap* b, const RleSprite* sprite, int x, int y);
template <class D>
void draw_trans_rle_sprite(Bitmap* b, const RleSprite* sprite, int x, int y);
template <class D>
void draw_lit_rle_sprite(Bitmap* b, const RleSprite* sprite, int x, int y, int level);

}  // namespace vintrel::linear
