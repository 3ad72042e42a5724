// Internals shared by the shape files and their tests.
#pragma once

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

}  // namespace vintrel
