// The system BIOS: data area, timer and keyboard interrupt handlers, the
// keyboard buffer.
#include "platform/bios.h"

#include <cstring>

#include "platform/dpmi_host.h"
#include "platform/interrupts.h"
#include "platform/machine.h"
#include "platform/pic.h"

namespace vintrel::pc {

namespace {

constexpr int KEY_BUFFER_START = 0x1E;
constexpr int KEY_BUFFER_END = 0x3E;

void bios_end_of_interrupt() { machine().pic().end_of_interrupt(); }

// Set-1 make codes 0x00-0x39 to characters, plain and shifted.
constexpr char KEYS_PLAIN[] = "\0\x1b" "1234567890-=\b\tqwertyuiop[]\r\0asdfghjkl;'`\0\\zxcvbnm,./\0*\0 ";
constexpr char KEYS_SHIFT[] = "\0\x1b" "!@#$%^&*()_+\b\tQWERTYUIOP{}\r\0ASDFGHJKL:\"~\0|ZXCVBNM<>?\0*\0 ";
static_assert(sizeof KEYS_PLAIN == 0x3B && sizeof KEYS_SHIFT == 0x3B);

}  // namespace

Bios::Bios(Machine& machine) : machine_(machine) {
    uint8_t* bda = machine_.memory().conventional(0x400);
    std::memset(bda, 0, 0x100);
    bda[0x4A] = 80;  // text columns
    bda[0x84] = 24;  // text rows - 1
    bda[0x85] = 16;  // character height
    // Empty keyboard buffer: head and tail at its start.
    set_bda_word(0x1A, KEY_BUFFER_START);
    set_bda_word(0x1C, KEY_BUFFER_START);
    set_bda_word(0x80, KEY_BUFFER_START);
    set_bda_word(0x82, KEY_BUFFER_END);

    // The BIOS owns the hardware vectors at power-on.
    auto entry = [](InterruptEntry function) { return FarPtr{SELECTOR_CODE, reinterpret_cast<uintptr_t>(function)}; };
    Interrupts& interrupts = machine_.interrupts();
    interrupts.set_power_on_vector(8, entry(&bios_timer_interrupt));
    interrupts.set_power_on_vector(9, entry(&bios_keyboard_interrupt));
    for (int v = 10; v < 16; ++v) interrupts.set_power_on_vector(v, entry(&bios_end_of_interrupt));
}

uint16_t Bios::bda_word(int offset) const {
    uint16_t value;
    std::memcpy(&value, machine_.memory().conventional(0x400 + offset), 2);
    return value;
}

void Bios::set_bda_word(int offset, uint16_t value) {
    std::memcpy(machine_.memory().conventional(0x400 + offset), &value, 2);
}

bool Bios::put_key(uint16_t key) {
    uint16_t tail = bda_word(0x1C);
    uint16_t next = uint16_t(tail + 2);
    if (next >= bda_word(0x82)) next = bda_word(0x80);
    if (next == bda_word(0x1A)) return false;
    set_bda_word(tail, key);
    set_bda_word(0x1C, next);
    return true;
}

bool Bios::key_waiting() const { return bda_word(0x1A) != bda_word(0x1C); }

int Bios::read_key() {
    uint16_t head = bda_word(0x1A);
    if (head == bda_word(0x1C)) return -1;
    uint16_t key = bda_word(head);
    head = uint16_t(head + 2);
    if (head >= bda_word(0x82)) head = bda_word(0x80);
    set_bda_word(0x1A, head);
    return key;
}

void bios_timer_interrupt() {
    Machine& m = machine();
    uint8_t* count = m.memory().conventional(0x46C);
    uint32_t ticks;
    std::memcpy(&ticks, count, 4);
    // 0x1800B0 ticks make a day: wrap and set the midnight flag at 0x470.
    if (++ticks >= 0x1800B0) {
        ticks = 0;
        count[4] = 1;
    }
    std::memcpy(count, &ticks, 4);
    m.pic().end_of_interrupt();
}

void bios_keyboard_interrupt() {
    Machine& m = machine();
    uint8_t code = port_in8(0x60);
    uint8_t* flags = m.memory().conventional(0x417);
    uint8_t make = code & 0x7F;
    bool release = (code & 0x80) != 0;
    uint8_t bit = make == 0x36 ? 0x01 : make == 0x2A ? 0x02 : make == 0x1D ? 0x04 : make == 0x38 ? 0x08 : 0;
    if (code == 0xE0 || code == 0xE1) {
        // extended prefixes: the next byte carries the key
    } else if (bit) {
        if (release) *flags &= uint8_t(~bit);
        else *flags |= bit;
    } else if (!release && make < 0x3A) {
        char c = (*flags & 0x03) ? KEYS_SHIFT[make] : KEYS_PLAIN[make];
        if ((*flags & 0x04) && c >= 'a' && c <= 'z') c = char(c - 'a' + 1);
        m.bios().put_key(uint16_t((make << 8) | uint8_t(c)));
    }
    m.pic().end_of_interrupt();
}

}  // namespace vintrel::pc
