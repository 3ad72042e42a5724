// State shared by the mouse tracking (mouse.cpp) and the pointer
// (mouse_pointer.cpp); touched at interrupt time, so pinned at installation.
#pragma once

#include <cstdint>

#include "vintrel/bitmap.h"

namespace vintrel::mouse_detail {

extern volatile int32_t pending_x, pending_y, pending_buttons;
extern volatile int32_t installed;  // -1 while installed
extern volatile int32_t mickey_mode, polling;
extern volatile int32_t speed_x, speed_y;
extern volatile int32_t range_x1, range_y1, range_x2, range_y2;

// Publishes the pending position and buttons, calling the event hook.
void update();
// The pointer: erase at the last drawn position, draw at the current one.
void draw_pointer(bool erase, bool draw);
// Whether a position differs from the one last drawn.
bool moved_since_drawn();
void record_drawn_at_current();
// Pins the pointer's state and images.
void pin_pointer();
// Frees the default pointer and the save and work bitmaps.
void free_pointer_bitmaps();

}  // namespace vintrel::mouse_detail
