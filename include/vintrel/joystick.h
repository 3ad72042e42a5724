// Joysticks: the state of up to four joysticks or pads in one public array,
// filled by the driver of the type installed (analogue game-port sticks in
// seven variants, the Sidewinder and GamePad Pro pads on the game port, SNES
// pads on a parallel port, or none), polled by the program. Analogue sticks
// are calibrated step by step; the type and calibration are saved in the
// "joystick" section of the configuration.
#pragma once

#include <cstdint>

#include "vintrel/core.h"

namespace vintrel {

inline constexpr int JOYSTICKS = 4;
inline constexpr int JOYSTICK_STICKS = 4;
inline constexpr int JOYSTICK_AXES = 3;
inline constexpr int JOYSTICK_BUTTONS = 12;

// Flags of joysticks and sticks.
inline constexpr int32_t JOY_F_DIGITAL = 0x01;
inline constexpr int32_t JOY_F_ANALOGUE = 0x02;
inline constexpr int32_t JOY_F_NEED_DIGITAL_CAL = 0x04;
inline constexpr int32_t JOY_F_NEED_ANALOGUE_CAL = 0x08;
inline constexpr int32_t JOY_F_NEED_CAL = 0x10;
inline constexpr int32_t JOY_F_SIGNED = 0x20;
inline constexpr int32_t JOY_F_UNSIGNED = 0x40;

// Types.
inline constexpr int32_t JOY_TYPE_AUTODETECT = -1;
inline constexpr int32_t JOY_TYPE_NONE = 0;
inline constexpr int32_t JOY_TYPE_SIDEWINDER = int32_t(make_tag("SW  "));
inline constexpr int32_t JOY_TYPE_GAMEPAD_PRO = int32_t(make_tag("GPRO"));
inline constexpr int32_t JOY_TYPE_STANDARD = int32_t(make_tag("STD "));
inline constexpr int32_t JOY_TYPE_2PADS = int32_t(make_tag("2PAD"));
inline constexpr int32_t JOY_TYPE_4BUTTON = int32_t(make_tag("4BUT"));
inline constexpr int32_t JOY_TYPE_6BUTTON = int32_t(make_tag("6BUT"));
inline constexpr int32_t JOY_TYPE_8BUTTON = int32_t(make_tag("8BUT"));
inline constexpr int32_t JOY_TYPE_FSPRO = int32_t(make_tag("FPRO"));
inline constexpr int32_t JOY_TYPE_WINGEX = int32_t(make_tag("WING"));
inline constexpr int32_t JOY_TYPE_SNESPAD_LPT1 = int32_t(make_tag("SNE1"));
inline constexpr int32_t JOY_TYPE_SNESPAD_LPT2 = int32_t(make_tag("SNE2"));
inline constexpr int32_t JOY_TYPE_SNESPAD_LPT3 = int32_t(make_tag("SNE3"));

struct JoystickAxis {
    int32_t position;  // -128..128 signed, 0..255 unsigned
    int32_t low;       // -1 while pushed left or up
    int32_t high;      // -1 while pushed right or down
    const char* name;
};

struct JoystickStick {
    int32_t flags;
    int32_t axis_count;
    JoystickAxis axes[JOYSTICK_AXES];
    const char* name;
};

struct JoystickButton {
    int32_t pressed;
    const char* name;
};

struct JoystickState {
    int32_t flags;
    int32_t stick_count;
    int32_t button_count;
    JoystickStick sticks[JOYSTICK_STICKS];
    JoystickButton buttons[JOYSTICK_BUTTONS];
};

struct JoystickDriver {
    int32_t tag;
    const char* name;
    const char* description;
    int (*init)();
    void (*exit)();
    int (*poll)();
    int (*save_data)();
    int (*load_data)();
    const char* (*calibrate_name)(int joystick);
    int (*calibrate)(int joystick);
};

extern JoystickState joystick_state[JOYSTICKS];
extern int32_t joystick_count;
// The type installed (or being installed) and its driver; none when not
// installed.
extern int32_t joystick_type;
extern JoystickDriver* joystick_driver;
// The standard driver's variant bits and calibration progress.
extern int32_t std_joy_flags;

// 0; -1 when the chosen driver fails (the reason in lib_error_text).
int joystick_install(int32_t type);
void joystick_remove();
// The driver's result; -1 when none is installed.
int joystick_poll();
// Saves the type and calibration in the "joystick" section of `file` (none:
// the current configuration). 0.
int joystick_save_data(const char* file);
// Installs the type saved there and loads its calibration. 0, or -1 with no
// saved type or on failure.
int joystick_load_data(const char* file);
// The text of joystick `n`'s next calibration step, or none.
const char* joystick_calibrate_name(int n);
// Takes the next calibration step of joystick `n`. 0 or -1.
int joystick_calibrate(int n);
// Removes the driver and installs the current type again.
int joystick_reinit();

}  // namespace vintrel
