// The Sidewinder driver: up to four digital pads sending 16-bit words over
// the game port's button lines, clocked on bit 4, after a sync; three bits
// a sample (bits 5-7) or one (bit 5); a word is taken only with odd parity.
#include <bit>

#include "drivers/joystick_internal.h"
#include "vintrel/platform.h"

namespace vintrel::joystick_detail {

namespace {

constexpr uint16_t PORT = 0x200;
constexpr int SAMPLES = 200;
constexpr int SYNC = 15;
constexpr int END = 15;
constexpr uint8_t CLOCK = 0x10;

uint16_t pad_words[4] = {};

// Reads a packet and stores the word of each pad it carries with odd
// parity. False when no packet could be made out.
bool read_packet() {
    uint8_t samples[SAMPLES];
    const int was = disable();
    for (uint8_t& s : samples) {
        port_out8(PORT, 0);
        s = port_in8(PORT);
    }
    interrupts_restore(was);

    int i = 0, run = 0;
    for (; i < SAMPLES && run < SYNC; ++i) run = (samples[i] & CLOCK) ? run + 1 : 0;
    if (run < SYNC) return false;
    uint8_t data[60];
    int n = 0, clear = 0;
    bool was_clear = false;
    for (;; ++i) {
        if (i >= SAMPLES) return false;
        if (samples[i] & CLOCK) {
            if (was_clear) {
                if (n == 60) return false;
                data[n++] = samples[i];
            }
            was_clear = false;
            clear = 0;
        } else {
            was_clear = true;
            if (++clear == END) break;
        }
    }
    int per_pad, bits;
    if (n == 5 || n == 10 || n == 20) {
        per_pad = 5;
        bits = 3;
    } else if (n == 15 || n == 30 || n == 45 || n == 60) {
        per_pad = 15;
        bits = 1;
    } else {
        return false;
    }
    for (int pad = n / per_pad - 1; pad >= 0; --pad) {
        uint16_t word = 0;
        for (int k = 0; k < per_pad; ++k) {
            const uint8_t s = data[pad * per_pad + k];
            for (int b = 0; b < bits; ++b)
                if (s & (0x20 << b)) word |= uint16_t(1u << (1 + bits * k + b));
        }
        if (std::popcount(unsigned(word)) & 1) pad_words[pad] = word;
    }
    return true;
}

int sidewinder_init() {
    if (!read_packet()) return -1;
    static const char* const buttons[10] = {"A", "B", "C", "X", "Y", "Z", "L", "R", "Start", "M"};
    for (int pad = 0; pad < 4; ++pad) make_pad(joystick_state[pad], buttons, 10);
    joystick_count = 4;
    return 0;
}

int sidewinder_poll() {
    if (!read_packet()) return -1;
    for (int pad = 0; pad < 4; ++pad) apply_pad_word(joystick_state[pad], pad_words[pad], 4, 3, 1, 2);
    return 0;
}

}  // namespace

JoystickDriver sidewinder_driver = {JOY_TYPE_SIDEWINDER, "Sidewinder", "", sidewinder_init, nullptr, sidewinder_poll,
                                    nullptr, nullptr, nullptr, nullptr};

}  // namespace vintrel::joystick_detail
