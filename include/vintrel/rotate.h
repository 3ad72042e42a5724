// Rotated (and scaled) sprites: the destination box of the turned sprite is
// walked row by row, sampling the sprite through an incremental inverse
// rotation, and the sprite's mask colour is skipped.
#pragma once

#include "vintrel/bitmap.h"
#include "vintrel/fixmath.h"

namespace vintrel {

// `sprite` turned by `angle` (256.0 per full turn, clockwise on screen)
// about its centre, drawn so that the centre lands where it would for
// draw_sprite at (x, y). The sprite is a memory bitmap of the destination's
// depth.
void rotate_sprite(Bitmap* dest, Bitmap* sprite, int x, int y, Fixed angle);
// The same, also scaled by `scale` (1.0 = unscaled).
void rotate_sprite_scaled(Bitmap* dest, Bitmap* sprite, int x, int y, Fixed angle, Fixed scale);

}  // namespace vintrel
