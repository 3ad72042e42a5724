// Internals shared by the shape files and their tests.
#pragma once

#include <algorithm>
#include <cstdint>

#include "vintrel/bitmap.h"

namespace vintrel {

// How polygon and floodfill grow scratch_buffer: scratch_reserve, or a
// test's own to make growth fail.
extern void* (*shapes_scratch_reserve)(int32_t bytes, int32_t granule);

// Switches clipping off for one call when a shape's bounding box lies wholly
// inside the clip rectangle, and tells when it lies wholly outside. The
// destructor puts clip_on back.
class ClipShortcut {
public:
    ClipShortcut(Bitmap* b, int64_t left, int64_t top, int64_t right, int64_t bottom);
    ~ClipShortcut() { b_->clip_on = saved_; }
    ClipShortcut(const ClipShortcut&) = delete;
    ClipShortcut& operator=(const ClipShortcut&) = delete;
    bool outside() const { return outside_; }

private:
    Bitmap* b_;
    int32_t saved_;
    bool outside_ = false;
};

// True when a shape of `size` pixels across is far beyond ordinary size, so
// many times larger than the clip rectangle that drawing all of it would
// cost out of proportion to what can be seen: only then do the shapes leave
// out calls that lie wholly outside the clip rectangle (programs that replace
// the table slots see every call of a shape of ordinary size).
inline bool far_larger_than_clip(const Bitmap* b, int64_t size) {
    constexpr int64_t ordinary = 64;
    if (!b->clip_on) return false;
    const int64_t extent =
        std::max<int64_t>(int64_t(b->clip_right) - b->clip_left, int64_t(b->clip_bottom) - b->clip_top);
    return size > ordinary * std::max<int64_t>(extent, 1);
}

}  // namespace vintrel
