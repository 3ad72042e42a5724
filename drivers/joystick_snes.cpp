// The SNES pad driver: four pads on an adapter at a parallel port (data at
// 0x378, 0x278 or 0x3BC, status at data + 1), each read as a 12-bit shift
// register, latched and clocked through the data port.
#include "drivers/joystick_internal.h"
#include "vintrel/platform.h"

namespace vintrel::joystick_detail {

namespace {

constexpr int BITS = 12;
// Shift-register bits: B, Y, Select, Start, up, down, left, right, A, X, L, R.
constexpr int UP = 4, DOWN = 5, LEFT = 6, RIGHT = 7;
// The bit of each button in name order B, Y, A, X, Select, Start, L, R.
constexpr int BUTTON_BITS[8] = {0, 1, 8, 9, 2, 3, 10, 11};

int snes_init() {
    static const char* const buttons[8] = {"B", "Y", "A", "X", "Select", "Start", "L", "R"};
    for (int pad = 0; pad < 4; ++pad) make_pad(joystick_state[pad], buttons, 8);
    joystick_count = 4;
    return 0;
}

template <uint16_t DATA>
int snes_poll() {
    for (int pad = 0; pad < 4; ++pad) {
        const uint8_t mask = uint8_t(1u << (6 - pad));
        bool pressed[BITS];
        port_out8(DATA, 0xF9);
        port_out8(DATA, 0xFB);
        port_out8(DATA, 0xF9);
        pressed[0] = !(port_in8(DATA + 1) & mask);
        for (int b = 1; b < BITS; ++b) {
            port_out8(DATA, 0xF8);
            port_out8(DATA, 0xF9);
            pressed[b] = !(port_in8(DATA + 1) & mask);
        }
        port_out8(DATA, 0);
        JoystickState& joy = joystick_state[pad];
        set_axis(joy.sticks[0].axes[0], pressed[LEFT], pressed[RIGHT]);
        set_axis(joy.sticks[0].axes[1], pressed[UP], pressed[DOWN]);
        for (int k = 0; k < 8; ++k) joy.buttons[k].pressed = pressed[BUTTON_BITS[k]];
    }
    return 0;
}

}  // namespace

JoystickDriver snes_drivers[3] = {
    {JOY_TYPE_SNESPAD_LPT1, "SNESpad-LPT1", "", snes_init, nullptr, snes_poll<0x378>, nullptr, nullptr,
     nullptr, nullptr},
    {JOY_TYPE_SNESPAD_LPT2, "SNESpad-LPT2", "", snes_init, nullptr, snes_poll<0x278>, nullptr, nullptr,
     nullptr, nullptr},
    {JOY_TYPE_SNESPAD_LPT3, "SNESpad-LPT3", "", snes_init, nullptr, snes_poll<0x3BC>, nullptr, nullptr,
     nullptr, nullptr},
};

}  // namespace vintrel::joystick_detail
