// Blitting: rectangle copies between and within bitmaps, with clipping, a
// safe direction for overlapping copies on one surface, and conversion
// between colour depths.
#pragma once

#include "vintrel/bitmap.h"

namespace vintrel {

// Copies the w x h rectangle at (sx, sy) of `source` to (dx, dy) of `dest`,
// clipped to the source bitmap and the destination's clip rectangle.
void blit(Bitmap* source, Bitmap* dest, int sx, int sy, int dx, int dy, int w, int h);
// The same, skipping source pixels equal to the source table's mask pixel;
// both bitmaps of one depth, the source a memory bitmap.
void masked_blit(Bitmap* source, Bitmap* dest, int sx, int sy, int dx, int dy, int w, int h);
// The converting copy between bitmaps of different depths (already clipped).
void blit_convert(Bitmap* source, Bitmap* dest, int sx, int sy, int dx, int dy, int w, int h);

// Bit of gfx_color_conversion that asks for ordered dithering when true
// colour is converted to 15 or 16 bits.
inline constexpr int GFX_CONVERT_DITHER = 0x80;

}  // namespace vintrel
