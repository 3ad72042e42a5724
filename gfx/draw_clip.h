// Clipping of the one-pixel-wide runs every bitmap table draws: a run is cut
// to the clip rectangle of its bitmap before any memory is touched.
#pragma once

#include "vintrel/bitmap.h"

namespace vintrel {

// Cuts the run x1..x2 (x1 <= x2) on row y to the clip rectangle; false when
// nothing of it is left.
inline bool clip_hline(const Bitmap* b, int& x1, int y, int& x2) {
    if (b->clip_on) {
        if (y < b->clip_top || y >= b->clip_bottom) return false;
        if (x1 < b->clip_left) {
            if (x2 < b->clip_left) return false;
            x1 = b->clip_left;
        }
        if (x2 >= b->clip_right) {
            if (x1 >= b->clip_right) return false;
            x2 = b->clip_right - 1;
        }
    }
    return true;
}

// Cuts the column y1..y2 (y1 <= y2) at x likewise.
inline bool clip_vline(const Bitmap* b, int x, int& y1, int& y2) {
    if (b->clip_on) {
        if (x < b->clip_left || x >= b->clip_right) return false;
        if (y1 < b->clip_top) {
            if (y2 < b->clip_top) return false;
            y1 = b->clip_top;
        }
        if (y2 >= b->clip_bottom) {
            if (y1 >= b->clip_bottom) return false;
            y2 = b->clip_bottom - 1;
        }
    }
    return true;
}

}  // namespace vintrel
