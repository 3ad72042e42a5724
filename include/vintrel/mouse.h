// The mouse: the public pointer state and the pointer shown on a bitmap.
// The mouse driver itself is not talked to yet: everything acts as it does
// when no mouse driver is installed.
#pragma once

#include <cstdint>

#include "vintrel/bitmap.h"

namespace vintrel {

struct MouseState {
    int32_t x, y;
    int32_t buttons;  // bit 0 left, bit 1 right, bit 2 middle
    int32_t packed;   // (x << 16) | (y & 0xFFFF)
};

extern volatile MouseState mouse_state;
// The bitmap the pointer is shown on; none while hidden.
extern Bitmap* mouse_target;

// Rebuilds the default pointer for the current screen's depth and centres
// the pointer; run after every graphics mode change.
void mouse_reset();
// Shows the pointer on `bitmap`, or hides it when `bitmap` is none.
void mouse_show(Bitmap* bitmap);
// Makes `bitmap` (or the default arrow when none) the pointer image.
void mouse_set_pointer(Bitmap* bitmap);
void mouse_set_position(int x, int y);

}  // namespace vintrel
