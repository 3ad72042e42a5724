// The visible part of a sprite, as the bitmap tables' sprite routines clip
// it. Included only by those routines.
#pragma once

#include <algorithm>
#include <cstdint>

#include "vintrel/bitmap.h"

namespace vintrel {

// From the sprite's pixel (sx, sy), cols by rows.
struct SpriteClip {
    int sx, sy, cols, rows;
};

// In 64 bits, so that positions far off the bitmap cannot wrap. Each user
// has its own copy, left to the compiler to call: inlined into the sprite
// walkers it costs them more than the call does.
static bool clip_sprite(const Bitmap* b, int w, int h, int x, int y, SpriteClip* c) {
    if (!b->clip_on) {
        *c = SpriteClip{0, 0, w, h};
        return w > 0 && h > 0;
    }
    const int64_t sy = std::max<int64_t>(int64_t(b->clip_top) - y, 0);
    const int64_t rows = std::min<int64_t>(h, int64_t(b->clip_bottom) - y) - sy;
    const int64_t sx = std::max<int64_t>(int64_t(b->clip_left) - x, 0);
    const int64_t cols = std::min<int64_t>(w, int64_t(b->clip_right) - x) - sx;
    if (rows <= 0 || cols <= 0) return false;
    *c = SpriteClip{int(sx), int(sy), int(cols), int(rows)};
    return true;
}

}  // namespace vintrel
