// Input events from the page, one 32-bit word each (the page's script writes
// the same encoding): the kind in the top byte, its fields below.
//
//   Key            bit 23 down, bits 0-15 the PC key (platform/pc_keys.h)
//   MouseMove      bits 12-23 dx, bits 0-11 dy: mickeys, signed 12-bit
//   MouseButtons   bits 0-2 the buttons held (1 left, 2 right, 4 middle)
//   PadConnect     bits 22-23 the pad, bit 0 set for the standard layout
//   PadDisconnect  bits 22-23 the pad
//   PadAxis        bits 22-23 the pad, 16-21 the axis, 0-15 its value
//                  (signed, -32767 to 32767)
//   PadButton      bits 22-23 the pad, 16-21 the button, 0-7 how far it is
//                  pressed (0 to 100), bit 8 pressed
//   FocusLost      the page lost the keyboard: every key and button let go
//   Quit           the user asked the program to end
#pragma once

#include <cstdint>

#include "platform/pc_keys.h"

namespace vintrel::pc {

enum class InputKind : uint8_t {
    None = 0,
    Key = 1,
    MouseMove = 2,
    MouseButtons = 3,
    PadConnect = 4,
    PadDisconnect = 5,
    PadAxis = 6,
    PadButton = 7,
    FocusLost = 8,
    Quit = 9,
};

// One event, decoded. Which fields mean what depends on the kind.
struct InputEvent {
    InputKind kind = InputKind::None;
    PcKey key = PC_KEY_NONE;
    bool down = false;  // Key, PadButton
    int dx = 0, dy = 0;  // MouseMove
    int buttons = 0;     // MouseButtons
    int pad = 0;         // Pad*
    int index = 0;       // PadAxis: the axis; PadButton: the button
    int value = 0;       // PadAxis: -32767..32767; PadButton: 0..100
    bool standard = false;  // PadConnect
};

inline constexpr int INPUT_PADS = 4;
inline constexpr int INPUT_MOVE_LIMIT = 2047;  // the largest mickey step one event holds

uint32_t encode_key(PcKey key, bool down);
// dx and dy beyond INPUT_MOVE_LIMIT are clamped: split larger moves.
uint32_t encode_mouse_move(int dx, int dy);
uint32_t encode_mouse_buttons(int buttons);
uint32_t encode_pad_connect(int pad, bool standard);
uint32_t encode_pad_disconnect(int pad);
uint32_t encode_pad_axis(int pad, int axis, int value);
uint32_t encode_pad_button(int pad, int button, int value, bool pressed);
uint32_t encode_focus_lost();
uint32_t encode_quit();

// An unknown kind decodes as InputKind::None.
InputEvent decode_input(uint32_t word);

}  // namespace vintrel::pc
