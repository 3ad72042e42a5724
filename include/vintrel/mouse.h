// The mouse: the resident mouse driver behind interrupt 0x33 tracked in one
// of three ways (the library counting mickeys itself, the driver's position
// from its event callback, or the driver polled every 20 ms), the public
// pointer state, an event hook, and the pointer shown on a bitmap (drawn in
// software, or the graphics driver's hardware cursor).
#pragma once

#include <cstdint>

#include "vintrel/bitmap.h"
#include "vintrel/platform.h"

namespace vintrel {

struct MouseState {
    int32_t x, y;
    int32_t buttons;  // bit 0 left, bit 1 right, bit 2 middle
    int32_t packed;   // (x << 16) | (y & 0xFFFF)
};

// Event flags handed to mouse_event_hook.
inline constexpr int MOUSE_EVT_MOVE = 0x01;
inline constexpr int MOUSE_EVT_LEFT_DOWN = 0x02;
inline constexpr int MOUSE_EVT_LEFT_UP = 0x04;
inline constexpr int MOUSE_EVT_RIGHT_DOWN = 0x08;
inline constexpr int MOUSE_EVT_RIGHT_UP = 0x10;
inline constexpr int MOUSE_EVT_MIDDLE_DOWN = 0x20;
inline constexpr int MOUSE_EVT_MIDDLE_UP = 0x40;

using MouseEventHook = void (*)(int flags);

// Changed at interrupt time.
extern volatile MouseState mouse_state;
// The bitmap the pointer is shown on; none while hidden.
extern Bitmap* mouse_target;
// While non-zero the 20 ms poll neither publishes nor redraws.
extern volatile int32_t mouse_freeze;
// Called at interrupt time with the event flags of each change.
extern MouseEventHook volatile mouse_event_hook;

// Number of buttons; -1 when already installed or no mouse driver answers.
int mouse_install();
void mouse_remove();
// Rebuilds the default pointer for the current screen's depth, sets the
// range to the screen and centres the pointer; run after every graphics
// mode change.
void mouse_reset();
// Shows the pointer on `bitmap`, or hides it when `bitmap` is none.
void mouse_show(Bitmap* bitmap);
// Hides the pointer around the program's own drawing on the screen, and
// shows it again; they nest (16 deep are remembered).
void mouse_scare();
void mouse_unscare();
// Makes `bitmap` (or the default arrow when none) the pointer image.
void mouse_set_pointer(Bitmap* bitmap);
// The hot spot inside the pointer image (1, 1 by default).
void mouse_set_pointer_focus(int x, int y);
void mouse_set_range(int x1, int y1, int x2, int y2);
// Mickeys per pixel (when the library counts mickeys; at least 1), else the
// driver's own ratio.
void mouse_set_speed(int xspeed, int yspeed);
void mouse_set_position(int x, int y);
// The motion since the last call, in mickeys.
void mouse_get_mickeys(int* x, int* y);

// The driver's event callback and the 20 ms poll (interrupt time).
void mouse_driver_callback(RealModeRegs* regs);
void mouse_poll_callback();

}  // namespace vintrel
