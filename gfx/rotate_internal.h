// What the rotation's geometry hands to the row walkers: the clipped
// destination box and the 16.16 source position of its top-left pixel with
// the steps per destination column (b, c) and per row (e, d), all in the
// wrapping 32-bit arithmetic of the routine.
#pragma once

#include <cstdint>

#include "vintrel/bitmap.h"
#include "vintrel/fixmath.h"

namespace vintrel {

struct RotateBox {
    int left, top, width, height;
    int32_t u, v;  // source x and y at (left, top)
    int32_t b;     // source x step per column
    int32_t c;     // source y step per column
    int32_t d;     // source y step per row
    int32_t e;     // source x step per row
};

// The box of `sprite` turned by `angle` and scaled by `scale` about its
// centre placed as for draw_sprite at (x, y), clipped to the destination;
// false when nothing of it is left.
bool rotate_sprite_box(Bitmap* dest, Bitmap* sprite, int x, int y, Fixed angle, Fixed scale, RotateBox* box);
// Draws the box onto a linear bitmap of the sprite's depth.
void rotate_rows_linear(Bitmap* dest, Bitmap* sprite, const RotateBox& box);
// Draws the box onto the planar screen, plane by plane.
void rotate_rows_planar(Bitmap* dest, Bitmap* sprite, const RotateBox& box);

}  // namespace vintrel
