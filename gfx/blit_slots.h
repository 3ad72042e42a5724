// The copy slots of the linear tables, one instantiation per depth (defined
// and instantiated in blit_linear.cpp).
#pragma once

#include "gfx/linear_draw.h"
#include "vintrel/bitmap.h"

namespace vintrel::linear {

// Rows first to last, each row from its first pixel to its last.
template <class D>
void copy_forward(Bitmap* s, Bitmap* d, int sx, int sy, int dx, int dy, int w, int h);
// Rows last to first, each row from its last pixel to its first.
template <class D>
void copy_backward(Bitmap* s, Bitmap* d, int sx, int sy, int dx, int dy, int w, int h);
// Forward, skipping pixels equal to the source table's mask pixel.
template <class D>
void copy_masked(Bitmap* s, Bitmap* d, int sx, int sy, int dx, int dy, int w, int h);

}  // namespace vintrel::linear
