// The GamePad Pro driver: one or two digital pads sending their words on
// the game port, pad 0 with clock 0x10 and data 0x20, pad 1 with 0x40 and
// 0x80; a bit is taken at each falling clock edge.
#include "drivers/joystick_internal.h"
#include "vintrel/platform.h"

namespace vintrel::joystick_detail {

namespace {

constexpr uint16_t PORT = 0x201;
constexpr int CHANGE_LIMIT = 200;
constexpr int BIT_LIMIT = 50;
constexpr int WAIT_LIMIT = 255;

uint16_t pad_words[2] = {};
int pads = 1;

// The port's next value different from `value`; false after WAIT_LIMIT
// reads of the same.
bool next_change(uint8_t& value) {
    for (int i = 0; i < WAIT_LIMIT; ++i) {
        const uint8_t v = port_in8(PORT);
        if (v != value) {
            value = v;
            return true;
        }
    }
    return false;
}

bool read_pad(int pad) {
    const uint8_t clock = pad ? 0x40 : 0x10, data = pad ? 0x80 : 0x20;
    uint8_t bits[BIT_LIMIT];
    int n = 0;
    const int was = disable();
    uint8_t value = port_in8(PORT);
    bool ok = true;
    for (int changes = 0; changes < CHANGE_LIMIT && n < BIT_LIMIT; ++changes) {
        const uint8_t before = value;
        if (!next_change(value)) {
            ok = false;
            break;
        }
        if ((before & clock) && !(value & clock)) bits[n++] = (value & data) ? 1 : 0;
    }
    interrupts_restore(was);
    if (!ok) return false;
    // Five 1 bits, two to skip, then 14 data bits with a separator after
    // every four.
    int i = 0;
    for (int run = 0; i < n && run < 5; ++i) run = bits[i] ? run + 1 : 0;
    i += 2;
    uint16_t word = 0;
    for (int got = 0, j = 0; got < 14; ++j, ++i) {
        if (i >= n) return false;
        if (j % 5 == 4) continue;
        if (bits[i]) word |= uint16_t(1u << (14 - got));
        ++got;
    }
    pad_words[pad] = word;
    return true;
}

int gamepad_pro_init() {
    if (!read_pad(0)) return -1;
    pads = read_pad(1) ? 2 : 1;
    static const char* const buttons[10] = {"R1", "L1", "Red", "Yellow", "Green", "L2", "Blue", "R2", "Start",
                                            "Select"};
    for (int pad = 0; pad < pads; ++pad) make_pad(joystick_state[pad], buttons, 10);
    joystick_count = pads;
    return 0;
}

int gamepad_pro_poll() {
    for (int pad = 0; pad < pads; ++pad) {
        if (!read_pad(pad)) return -1;
        apply_pad_word(joystick_state[pad], pad_words[pad], 1, 2, 4, 3);
    }
    return 0;
}

}  // namespace

JoystickDriver gamepad_pro_driver = {JOY_TYPE_GAMEPAD_PRO, "GamePad Pro", "", gamepad_pro_init, nullptr,
                                     gamepad_pro_poll, nullptr, nullptr, nullptr, nullptr};

}  // namespace vintrel::joystick_detail
