// What the joystick drivers share: their records, the state helpers and the
// digital pads' common layout.
#pragma once

#include "vintrel/joystick.h"

namespace vintrel::joystick_detail {

extern JoystickDriver standard_driver;
extern JoystickDriver sidewinder_driver;
extern JoystickDriver gamepad_pro_driver;
extern JoystickDriver snes_drivers[3];
extern JoystickDriver none_driver;

// Every count and flag 0, every name "unused".
void reset_state();
// Sticks with a calibration need get JOY_F_NEED_CAL, and so does their
// joystick.
void update_calibration_flags();
// A digital pad: flags digital, one signed stick "Pad" with axes "X", "Y",
// and the buttons named.
void make_pad(JoystickState& joy, const char* const* buttons, int button_count);
// Sets a stick axis from its direction flags: -128 low, 128 high, else 0.
void set_axis(JoystickAxis& axis, bool low, bool high);
// A digital pad's word: directions at the bits given, buttons 1-10 at bits
// 5-14.
void apply_pad_word(JoystickState& joy, uint16_t word, int left, int right, int up, int down);

}  // namespace vintrel::joystick_detail
