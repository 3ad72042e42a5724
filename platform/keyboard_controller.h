// The 8042 keyboard controller, ports 0x60 (data) and 0x64 (status and
// commands), with the keyboard plugged into it. The output buffer takes the
// keyboard's next byte when it is empty and sets status bit 0; IRQ 1 is
// requested while the buffer is full and the command byte enables it, and
// withdrawn when port 0x60 is read (a level), so a reply that a driver reads
// by polling with interrupts off never reaches the interrupt handler. A
// byte written to port 0x60 keeps status bit 1 (input buffer full) for a few
// bus cycles and goes to the keyboard. Controller commands on port 0x64:
// 0x20 / 0x60 read and write the command byte, 0xAA self-test, 0xAD / 0xAE
// disable and enable the keyboard interface; others are ignored.
#pragma once

#include <cstdint>

#include "platform/keyboard.h"

namespace vintrel::pc {

class Machine;

class KeyboardController {
public:
    // Bus cycles a written byte keeps the input buffer full.
    static constexpr uint64_t INPUT_BUSY_CYCLES = 3;

    explicit KeyboardController(Machine& machine);
    KeyboardController(const KeyboardController&) = delete;
    KeyboardController& operator=(const KeyboardController&) = delete;

    PcKeyboard& keyboard() { return keyboard_; }

    // Any thread: the keyboard has new key events; the main thread takes
    // them at its next chance.
    void notify();

    // Main thread: takes key events and loads the output buffer when it can.
    void poll(uint64_t now);

    bool output_full() const { return output_full_; }
    uint8_t command_byte() const { return command_byte_; }

private:
    static uint8_t read_port(void* self, uint16_t port);
    static void write_port(void* self, uint16_t port, uint8_t value);
    static void poll_device(void* self, uint64_t now) { static_cast<KeyboardController*>(self)->poll(now); }
    uint8_t read_status();
    uint8_t read_data();
    void write_data(uint8_t value);
    void write_command(uint8_t value);
    void load_output(uint64_t now);
    void put_output(uint8_t value);
    void publish();

    Machine& machine_;
    PcKeyboard keyboard_;
    int source_ = -1;
    bool output_full_ = false;
    uint8_t output_ = 0;
    uint64_t input_busy_until_ = 0;  // bus cycle
    uint8_t command_byte_ = 0x45;    // IRQ 1 on, system flag, translation
    bool writing_command_byte_ = false;
};

}  // namespace vintrel::pc
