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
// The keypad 0x47-0x53 with Num Lock.
constexpr char KEYPAD[] = "789-456+1230.";

// Shift flags at 0x417, the second byte at 0x418 and the extended-keyboard
// byte at 0x496.
constexpr uint8_t F_RSHIFT = 0x01, F_LSHIFT = 0x02, F_CTRL = 0x04, F_ALT = 0x08;
constexpr uint8_t F_SCROLL = 0x10, F_NUM = 0x20, F_CAPS = 0x40, F_INSERT = 0x80;
constexpr uint8_t F2_LCTRL = 0x01, F2_LALT = 0x02;
constexpr uint8_t F3_E1 = 0x01, F3_E0 = 0x02, F3_RCTRL = 0x04, F3_RALT = 0x08, F3_101_KEYS = 0x10;

// The BIOS word for a key press: scan code high, character low (0 for keys
// without one, 0xE0 for the gray keys).
uint16_t bios_key_word(uint8_t make, bool extended, uint8_t flags) {
    const bool shift = (flags & (F_RSHIFT | F_LSHIFT)) != 0;
    auto word = [make](int c) { return uint16_t((make << 8) | (c & 0xFF)); };
    if (extended) {
        if (make == 0x1C) return uint16_t(0xE000 | '\r');  // keypad Enter
        if (make == 0x35) return uint16_t(0xE000 | '/');    // keypad slash
        return word(0xE0);
    }
    if (flags & F_ALT) return word(0);
    if (make >= 0x47 && make <= 0x53) {
        bool digits = ((flags & F_NUM) != 0) != shift;
        char c = KEYPAD[make - 0x47];
        return word(digits || c == '-' || c == '+' ? c : 0);
    }
    if (make >= 0x3B) return word(0);  // function keys and the rest
    char c = shift ? KEYS_SHIFT[make] : KEYS_PLAIN[make];
    if (flags & F_CTRL) return word(c >= 'a' && c <= 'z' ? c - 'a' + 1 : c >= 'A' && c <= 'Z' ? c - 'A' + 1 : 0);
    if ((flags & F_CAPS) && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) c = char(c ^ 0x20);
    return word(c);
}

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
    m.bios().keyboard_byte(port_in8(0x60));
    m.pic().end_of_interrupt();
}

void Bios::keyboard_byte(uint8_t code) {
    uint8_t* f1 = machine_.memory().conventional(0x417);
    uint8_t* f2 = machine_.memory().conventional(0x418);
    uint8_t* f3 = machine_.memory().conventional(0x496);
    *f3 |= F3_101_KEYS;
    if (pause_skip_) {
        --pause_skip_;  // the rest of the Pause sequence
    } else if (code == 0xE1) {
        pause_skip_ = 5;
        *f3 = uint8_t(*f3 & ~F3_E0);
    } else if (code == 0xE0) {
        *f3 |= F3_E0;
    } else {
        const bool extended = (*f3 & F3_E0) != 0;
        *f3 = uint8_t(*f3 & ~(F3_E0 | F3_E1));
        const uint8_t make = code & 0x7F;
        const bool release = (code & 0x80) != 0;
        auto set = [release](uint8_t* byte, uint8_t bit) { *byte = release ? uint8_t(*byte & ~bit) : uint8_t(*byte | bit); };
        if (extended && (make == 0x2A || make == 0x36)) {
            // fake shifts around the gray keys
        } else if (make == 0x2A) {
            set(f1, F_LSHIFT);
        } else if (make == 0x36) {
            set(f1, F_RSHIFT);
        } else if (make == 0x1D) {
            if (extended) set(f3, F3_RCTRL);
            else set(f2, F2_LCTRL);
            *f1 = (*f2 & F2_LCTRL) || (*f3 & F3_RCTRL) ? uint8_t(*f1 | F_CTRL) : uint8_t(*f1 & ~F_CTRL);
        } else if (make == 0x38) {
            if (extended) set(f3, F3_RALT);
            else set(f2, F2_LALT);
            *f1 = (*f2 & F2_LALT) || (*f3 & F3_RALT) ? uint8_t(*f1 | F_ALT) : uint8_t(*f1 & ~F_ALT);
        } else if (release) {
            // other keys do nothing when they go up
        } else if (make == 0x3A) {
            *f1 ^= F_CAPS;
        } else if (make == 0x45) {
            *f1 ^= F_NUM;
        } else if (make == 0x46 && !extended) {
            *f1 ^= F_SCROLL;
        } else if (make == 0x46) {
            put_key(0);  // Ctrl+Break
        } else {
            if (make == 0x52 && (extended || !(*f1 & F_NUM))) *f1 ^= F_INSERT;
            put_key(bios_key_word(make, extended, *f1));
        }
    }
}

}  // namespace vintrel::pc
