// Joystick and pad controls mapped onto the game port and the parallel port.
#include "platform/joystick_controls.h"

#include <algorithm>

#include "platform/game_port.h"
#include "platform/parallel_ports.h"

namespace vintrel::pc {

namespace {

// -100..100 to a one-shot position 0..255.
int position(int value) { return (std::clamp(value, -100, 100) + 100) * 255 / 200; }

// The analogue hat's readings on axis 3, highest first: centre, left, down,
// right, up.
constexpr int HAT_POSITIONS[5] = {255, 192, 128, 64, 16};
// Hat directions (none, up, right, down, left) to those readings.
constexpr int HAT_READING_OF_DIRECTION[5] = {0, 4, 3, 2, 1};

// Sidewinder and GamePad Pro words: direction bits by up, right, down, left.
constexpr int SIDEWINDER_DIRECTION_BITS[5] = {0, 1, 3, 2, 4};
constexpr int GAMEPAD_PRO_DIRECTION_BITS[5] = {0, 4, 2, 3, 1};
// SNES shift-register bits of buttons 1-8 and of up, right, down, left.
constexpr int SNES_BUTTON_BITS[8] = {0, 1, 8, 9, 2, 3, 10, 11};
constexpr int SNES_DIRECTION_BITS[5] = {0, 4, 7, 5, 6};

}  // namespace

JoystickControls::JoystickControls(JoystickModel model, GamePort* port, ParallelPorts* parallel)
    : model_(model), port_(port), parallel_(parallel) {
    apply();
}

void JoystickControls::set_axis(int joystick, JoystickAxis axis, int value) {
    std::lock_guard<std::mutex> lock(lock_);
    hands_[joystick & 3].axes[int(axis)] = std::clamp(value, -100, 100);
    apply();
}

void JoystickControls::set_button(int joystick, int button, bool down) {
    if (button < 1 || button > BUTTONS) return;
    std::lock_guard<std::mutex> lock(lock_);
    unsigned& b = hands_[joystick & 3].buttons;
    b = down ? b | (1u << (button - 1)) : b & ~(1u << (button - 1));
    apply();
}

void JoystickControls::release(int joystick) {
    std::lock_guard<std::mutex> lock(lock_);
    hands_[joystick & 3] = Hand{};
    apply();
}

int JoystickControls::hat_direction(const Hand& h) const {
    const int hx = h.axes[int(JoystickAxis::HatX)], hy = h.axes[int(JoystickAxis::HatY)];
    if (hy < -50) return 1;
    if (hx > 50) return 2;
    if (hy > 50) return 3;
    if (hx < -50) return 4;
    return 0;
}

void JoystickControls::apply() {
    const Hand& h0 = hands_[0];
    auto pressed = [](const Hand& h, int button) { return (h.buttons >> (button - 1)) & 1u; };
    switch (model_) {
    case JoystickModel::None: return;
    case JoystickModel::Sidewinder:
    case JoystickModel::GamepadPro:
    case JoystickModel::Snes: {
        for (int j = 0; j < JOYSTICKS; ++j) {
            const Hand& h = hands_[j];
            // The stick beyond half way, or the hat, gives the directions.
            bool dir[5] = {false, h.axes[1] < -50, h.axes[0] > 50, h.axes[1] > 50, h.axes[0] < -50};
            dir[hat_direction(h)] = true;
            if (model_ == JoystickModel::Snes) {
                uint16_t bits = 0;
                for (int b = 0; b < 8; ++b)
                    if (pressed(h, b + 1)) bits |= uint16_t(1u << SNES_BUTTON_BITS[b]);
                for (int d = 1; d <= 4; ++d)
                    if (dir[d]) bits |= uint16_t(1u << SNES_DIRECTION_BITS[d]);
                if (parallel_) parallel_->set_pad(j, bits);
            } else {
                const int* dbits =
                    model_ == JoystickModel::Sidewinder ? SIDEWINDER_DIRECTION_BITS : GAMEPAD_PRO_DIRECTION_BITS;
                uint16_t word = 0;
                for (int d = 1; d <= 4; ++d)
                    if (dir[d]) word |= uint16_t(1u << dbits[d]);
                for (int b = 1; b <= 10; ++b)
                    if (pressed(h, b)) word |= uint16_t(1u << (4 + b));
                if (port_) port_->set_pad_word(j, word);
            }
        }
        return;
    }
    default: break;
    }
    if (!port_) return;
    int axes[4] = {position(h0.axes[0]), position(h0.axes[1]), 128, 128};
    unsigned lines = h0.buttons & 0xF;
    switch (model_) {
    case JoystickModel::Standard: lines &= 0x3; break;
    case JoystickModel::Dual: {
        const Hand& h1 = hands_[1];
        axes[2] = position(h1.axes[0]);
        axes[3] = position(h1.axes[1]);
        lines = (h0.buttons & 0x3) | ((h1.buttons & 0x3) << 2);
        break;
    }
    case JoystickModel::SixButton:
        if (pressed(h0, 5)) axes[2] = 0;
        if (pressed(h0, 6)) axes[3] = 0;
        break;
    case JoystickModel::EightButton:
        if (pressed(h0, 5)) axes[2] = 0;
        if (pressed(h0, 6)) axes[3] = 0;
        if (pressed(h0, 7)) axes[2] = 255;
        if (pressed(h0, 8)) axes[3] = 255;
        break;
    case JoystickModel::Flightstick: {
        axes[3] = position(h0.axes[int(JoystickAxis::Throttle)]);
        // A hat direction holds lines 1 and 2 down together (no hand does
        // that) and codes the direction on lines 3 and 4.
        static constexpr unsigned HAT_LINES[5] = {0, 0xF, 0xB, 0x7, 0x3};
        if (int d = hat_direction(h0)) lines = HAT_LINES[d];
        break;
    }
    case JoystickModel::Wingman: axes[3] = HAT_POSITIONS[HAT_READING_OF_DIRECTION[hat_direction(h0)]]; break;
    default: break;
    }
    for (int a = 0; a < 4; ++a) port_->set_axis(a, axes[a]);
    port_->set_buttons(lines);
}

}  // namespace vintrel::pc
