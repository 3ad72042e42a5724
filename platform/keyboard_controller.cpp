// The 8042 keyboard controller.
#include "platform/keyboard_controller.h"

#include "platform/interrupts.h"
#include "platform/machine.h"
#include "platform/pic.h"

namespace vintrel::pc {

namespace {

// A single output byte stands between the keyboard and the CPU. Polls and port reads call
// load_output, which pulls the keyboard's next byte into the buffer when it is empty, and
// put_output raises IRQ 1 if the command byte allows it. Reading port 0x60 empties the buffer and
// lowers the line again. publish gives the clock the tick of the keyboard's next work.
constexpr uint8_t STATUS_OUTPUT_FULL = 0x01;
constexpr uint8_t STATUS_INPUT_FULL = 0x02;
constexpr uint8_t STATUS_SYSTEM = 0x04;
constexpr uint8_t STATUS_UNLOCKED = 0x10;
constexpr uint8_t COMMAND_IRQ1 = 0x01;
constexpr uint8_t COMMAND_KEYBOARD_OFF = 0x10;

}  // namespace

KeyboardController::KeyboardController(Machine& machine) : machine_(machine) {
    PortHandlers h;
    // Both ports share these handlers, which tell them apart by the port number.
    h.device = this;
    h.read8 = &KeyboardController::read_port;
    h.write8 = &KeyboardController::write_port;
    machine_.bus().map(0x60, 0x60, h);
    machine_.bus().map(0x64, 0x64, h);
    source_ = machine_.clock().add_event_source();
    machine_.interrupts().add_poller(this, &KeyboardController::poll_device);
}

// May run off the main thread, so it touches no controller state; the events already wait in the
// keyboard's own queue.
void KeyboardController::notify() {
    machine_.interrupts().note_pending();
    machine_.interrupts().kick();
}

void KeyboardController::poll(uint64_t now) {
    keyboard_.poll(now);
    load_output(now);
    publish();
}

void KeyboardController::load_output(uint64_t now) {
    // An unread byte is never replaced; later ones wait in the keyboard.
    if (output_full_ || (command_byte_ & COMMAND_KEYBOARD_OFF)) return;
    uint8_t byte;
    if (keyboard_.take_byte(now, machine_.clock().bus_cycles(), &byte)) put_output(byte);
}

void KeyboardController::put_output(uint8_t value) {
    output_ = value;
    output_full_ = true;
    if (command_byte_ & COMMAND_IRQ1) {
        machine_.pic().raise(1);
        machine_.interrupts().note_pending();
    }
}

void KeyboardController::publish() {
    // While the buffer is full nothing moves until the CPU reads it.
    machine_.clock().set_due(source_, output_full_ ? CLOCK_NEVER : keyboard_.next_due());
}

uint8_t KeyboardController::read_port(void* self, uint16_t port) {
    auto* kbc = static_cast<KeyboardController*>(self);
    return port == 0x64 ? kbc->read_status() : kbc->read_data();
}

void KeyboardController::write_port(void* self, uint16_t port, uint8_t value) {
    auto* kbc = static_cast<KeyboardController*>(self);
    if (port == 0x64) kbc->write_command(value);
    else kbc->write_data(value);
}

uint8_t KeyboardController::read_status() {
    // Lets a driver that spins on port 0x64 see a reply as soon as its bus cycles have passed,
    // without a poll in between.
    load_output(machine_.clock().now());
    uint8_t status = STATUS_SYSTEM | STATUS_UNLOCKED;
    if (output_full_) status |= STATUS_OUTPUT_FULL;
    if (machine_.clock().bus_cycles() < input_busy_until_) status |= STATUS_INPUT_FULL;
    return status;
}

uint8_t KeyboardController::read_data() {
    load_output(machine_.clock().now());
    // With the buffer empty, the CPU gets the last byte once more.
    uint8_t value = output_;
    if (output_full_) {
        output_full_ = false;
        machine_.pic().lower(1);
    }
    publish();
    return value;
}

void KeyboardController::write_data(uint8_t value) {
    const uint64_t cycles = machine_.clock().bus_cycles();
    input_busy_until_ = cycles + INPUT_BUSY_CYCLES;
    // Command 0x60 claims just the next data byte, which the keyboard does not see.
    if (writing_command_byte_) {
        writing_command_byte_ = false;
        command_byte_ = value;
        return;
    }
    keyboard_.receive(value, machine_.clock().now(), cycles);
    publish();
}

void KeyboardController::write_command(uint8_t value) {
    input_busy_until_ = machine_.clock().bus_cycles() + INPUT_BUSY_CYCLES;
    switch (value) {
    case 0x20:
        if (!output_full_) put_output(command_byte_);
        break;
    case 0x60: writing_command_byte_ = true; break;
    case 0xAA:
        if (!output_full_) put_output(0x55);
        break;
    // load_output tests this bit, so scancodes stay queued in the keyboard until 0xAE clears it.
    case 0xAD: command_byte_ |= COMMAND_KEYBOARD_OFF; break;
    case 0xAE: command_byte_ &= uint8_t(~COMMAND_KEYBOARD_OFF); break;
    default: break;
    }
    publish();
}

}  // namespace vintrel::pc
