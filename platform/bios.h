// The system BIOS of the simulated PC: the BIOS data area at power-on, the
// handlers vectors 8 and 9 hold until the program hooks them (IRQ 0: the
// time-of-day tick at 0x46C and the midnight flag at 0x470; IRQ 1: port 0x60
// into the shift flags at 0x417 and the keyboard buffer at 0x41E, head and
// tail at 0x41A / 0x41C, bounds at 0x480 / 0x482), and the console's reads
// of that buffer. Vectors 10-15 acknowledge the PIC and return.
#pragma once

#include <cstdint>

namespace vintrel::pc {

class Machine;

class Bios {
public:
    explicit Bios(Machine& machine);

    // The keyboard buffer: scan code in the high byte, character in the low.
    // A key that finds the buffer full is dropped, as the BIOS drops it.
    bool put_key(uint16_t key);
    bool key_waiting() const;
    // The oldest key, or -1 when none is waiting.
    int read_key();
    // What the keyboard handler does with one byte from port 0x60: the shift
    // and lock flags at 0x417, 0x418 and 0x496, and the key's word (scan
    // code high; character low, 0 for function keys, 0xE0 for gray keys)
    // into the buffer.
    void keyboard_byte(uint8_t code);

private:
    uint16_t bda_word(int offset) const;
    void set_bda_word(int offset, uint16_t value);

    Machine& machine_;
    int pause_skip_ = 0;
};

// The power-on handlers of vectors 8 and 9 (interrupt entries of no
// arguments, acting on the current machine).
void bios_timer_interrupt();
void bios_keyboard_interrupt();

}  // namespace vintrel::pc
