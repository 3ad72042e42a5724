// The keyboard driver: the interrupt handler of line 1, the key buffer and
// its readers, the LED handshake with the keyboard, installation and
// removal with the BIOS flags taken over and written back.
#include <csignal>
#include <cstring>

#include "drivers/irq_section.h"
#include "drivers/keyboard_internal.h"
#include "vintrel/core.h"
#include "vintrel/keyboard.h"
#include "vintrel/platform.h"
#include "vintrel/timer.h"

namespace vintrel {

// Turns the bytes the keyboard sends into key states, modifier flags and key codes. The interrupt
// handler passes each byte to decode_byte, which updates key_state and key_shift_flags and puts
// codes through the filter into a ring buffer; key_pressed and key_read take them out at the other
// end. Since both sides share that state, code outside the handler switches interrupts off while
// it changes the buffer. keyboard_install has to pin the memory and adopt the BIOS state before
// the handler goes in, and keyboard_remove hands the state back.
volatile uint8_t key_state[KEY_TABLE_SIZE] = {};
volatile int32_t key_shift_flags = 0;
// Empty when read equals write, so one slot stays unused. The indices wrap by masking, which
// requires KEY_BUFFER_SIZE to be a power of two.
KeyBuffer key_buffer = {};

volatile int32_t key_abort_enabled = -1;
volatile int32_t key_leds_follow_locks = -1;
// Starts as "try it"; installation replaces it with the outcome of the first LED transfer, and
// after a failure no more are attempted.
volatile int32_t key_leds_usable = -1;
volatile int32_t keyboard_installed = 0;

// The hooks can change at any time, so most callers copy one to a local before testing and calling
// it.
KeyFilterHook volatile key_filter_hook = nullptr;
KeyRawHook volatile key_raw_hook = nullptr;
KeyInputHook volatile key_pressed_hook = nullptr;
KeyInputHook volatile key_read_hook = nullptr;

namespace {

constexpr uint16_t KBC_DATA = 0x60;
constexpr uint16_t KBC_STATUS = 0x64;
constexpr uint8_t STATUS_OUTPUT_FULL = 0x01;
constexpr uint8_t STATUS_INPUT_FULL = 0x02;
constexpr uint8_t KB_SET_LEDS = 0xED;
constexpr uint8_t KB_ENABLE = 0xF4;
constexpr uint8_t KB_ACK = 0xFA;
constexpr uint8_t KB_RESEND = 0xFE;
constexpr int POLL_LIMIT = 4096;
constexpr int REPLY_LIMIT = 4095;
constexpr int TRANSMISSIONS = 5;
constexpr uint16_t PIC_COMMAND = 0x20;
constexpr uint8_t PIC_EOI = 0x20;

constexpr int32_t ACCENT_BITS = KEYMOD_ACCENT1 | KEYMOD_ACCENT1_SHIFTED | KEYMOD_ACCENT2 | KEYMOD_ACCENT2_SHIFTED;

// Interrupt-time state of the byte decoder.
volatile int32_t extended_prefix = 0;
// Bytes of a Pause sequence still to be ignored. Like the prefix flag it must outlive the
// interrupt, as each interrupt brings a single byte.
volatile int32_t pause_skip = 0;
volatile int32_t alt_number = 0;

VINTREL_IRQ_CODE inline const KeyLayout& active_layout() {
    return key_custom_active ? key_custom_layout : key_standard_layout;
}

VINTREL_IRQ_CODE void store_code(int32_t code) {
    // The code is in its slot before the write index moves, so a reader that sees the index change
    // finds a complete entry.
    int32_t w = key_buffer.write;
    key_buffer.codes[w] = code;
    w = (w + 1) & (KEY_BUFFER_SIZE - 1);
    key_buffer.write = w;
    // Full: the oldest code goes.
    if (w == key_buffer.read) key_buffer.read = (key_buffer.read + 1) & (KEY_BUFFER_SIZE - 1);
}

VINTREL_IRQ_CODE void buffer_code(int32_t code) {
    if (KeyFilterHook filter = key_filter_hook) {
        // A filter may replace the code, or return 0 to swallow the key.
        code = filter(code);
        if (code == 0) return;
    }
    store_code(code);
}

// Polls the status port until `bit` is `set`; false after POLL_LIMIT reads.
VINTREL_IRQ_CODE bool wait_status(uint8_t bit, bool set) {
    for (int i = 0; i < POLL_LIMIT; ++i)
        if (((port_in8(KBC_STATUS) & bit) != 0) == set) return true;
    return false;
}

// One byte to the keyboard, repeated when it asks for a resend.
VINTREL_IRQ_CODE bool send_to_keyboard(uint8_t value) {
    for (int transmission = 0; transmission < TRANSMISSIONS; ++transmission) {
        if (!wait_status(STATUS_INPUT_FULL, false)) return false;
        port_out8(KBC_DATA, value);
        bool resend = false;
        for (int reply = 0; reply < REPLY_LIMIT && !resend; ++reply) {
            if (!wait_status(STATUS_OUTPUT_FULL, true)) return false;
            uint8_t answer = port_in8(KBC_DATA);
            if (answer == KB_ACK) return true;
            resend = answer == KB_RESEND;
        }
        if (!resend) return false;
    }
    return false;
}

// Sends the LED byte for `flags`; on failure re-enables the keyboard.
VINTREL_IRQ_CODE bool send_leds(int32_t flags) {
    // The data byte goes out only after the command is acknowledged. The lock flags lie from bit 8
    // up, in the order of the keyboard's LEDs: 0x200 becomes 2, Num Lock.
    if (send_to_keyboard(KB_SET_LEDS) && send_to_keyboard(uint8_t((flags >> 8) & 7))) return true;
    send_to_keyboard(KB_ENABLE);
    return false;
}

VINTREL_IRQ_CODE bool shift_held() { return (key_shift_flags & KEYMOD_SHIFT) != 0; }

// A dead key waiting meets the next key: the accented character, or the
// dead key's own character before the key is handled. True when done.
VINTREL_IRQ_CODE bool combine_accent(int sc, const KeyLayout& layout) {
    int32_t flags = key_shift_flags;
    // Shift and Caps Lock cancel each other out.
    bool upper = shift_held() != ((flags & KEYMOD_CAPS_LOCK) != 0);
    int slot;
    if (flags & KEYMOD_ACCENT1) slot = upper ? KEY_ACCENT1_UPPER : KEY_ACCENT1_LOWER;
    else if (flags & KEYMOD_ACCENT1_SHIFTED) slot = upper ? KEY_ACCENT1_SHIFT_UPPER : KEY_ACCENT1_SHIFT_LOWER;
    else if (flags & KEYMOD_ACCENT2) slot = upper ? KEY_ACCENT2_UPPER : KEY_ACCENT2_LOWER;
    else slot = upper ? KEY_ACCENT2_SHIFT_UPPER : KEY_ACCENT2_SHIFT_LOWER;
    // An entry of 0 means that the accent and this key do not combine.
    if (uint8_t accented = layout.tables[slot][sc]) {
        key_shift_flags = key_shift_flags & ~ACCENT_BITS;
        buffer_code((sc << 8) | accented);
        return true;
    }
    // No such character, so the dead key's own is sent first: an accent followed by x gives two
    // codes. The search takes the first key whose modifier entry has the accent's bit, and the
    // shifted form comes from the shift table.
    int32_t target = (flags & (KEYMOD_ACCENT1 | KEYMOD_ACCENT1_SHIFTED)) ? KEYMOD_ACCENT1 : KEYMOD_ACCENT2;
    for (int s = 0; s < KEY_TABLE_SIZE; ++s) {
        if (!(key_modifier_table[s] & target)) continue;
        uint8_t own = (flags & target) ? layout.tables[KEY_ASCII][s] : layout.tables[KEY_SHIFT][s];
        buffer_code((s << 8) | own);
        break;
    }
    key_shift_flags = key_shift_flags & ~ACCENT_BITS;
    return false;
}

VINTREL_IRQ_CODE void character_key(int sc) {
    const KeyLayout& layout = active_layout();
    // When this returns false the accent flags are already cleared and the key goes on as usual;
    // that is why the flags are read afterwards.
    if ((key_shift_flags & ACCENT_BITS) && combine_accent(sc, layout)) return;
    int32_t flags = key_shift_flags;
    int32_t code;
    if (flags & KEYMOD_ALT) {
        // Keypad digits with Alt held build a decimal number and give no code themselves: 6 then 5
        // makes 65, which key_released sends when Alt goes up.
        if (sc > 0x46 && key_extended_table[sc] == 2) {
            int digit = key_keypad_table[sc] - '0';
            if (flags & KEYMOD_ALT_CODE) {
                alt_number = alt_number * 10 + digit;
            } else {
                key_shift_flags = flags | KEYMOD_ALT_CODE;
                alt_number = digit;
            }
            return;
        }
        // With AltGr the layout supplies a character; with plain Alt the low byte is 0 and the
        // scancode alone tells the key.
        code = key_state[KEY_SCAN_ALTGR] ? (sc << 8) | layout.tables[KEY_ALTGR][sc] : sc << 8;
    } else if (flags & KEYMOD_CTRL) {
        code = (sc << 8) | layout.tables[KEY_CONTROL][sc];
    } else if (flags & KEYMOD_SHIFT) {
        if (flags & KEYMOD_CAPS_LOCK) {
            // True for keys that Caps Lock leaves alone. The digit 1 has the same entry in both
            // tables and gets its shift character; for a letter they differ, so Shift undoes Caps
            // Lock and the plain character results.
            bool letter_like = layout.tables[KEY_ASCII][sc] == layout.tables[KEY_CAPSLOCK][sc];
            code = (sc << 8) | (letter_like ? layout.tables[KEY_SHIFT][sc] : layout.tables[KEY_ASCII][sc]);
        } else {
            code = (sc << 8) | layout.tables[KEY_SHIFT][sc];
        }
    } else if ((flags & KEYMOD_NUM_LOCK) && key_keypad_table[sc]) {
        // Keypad characters share the high byte 0x64 in place of their own scancode.
        code = 0x6400 | key_keypad_table[sc];
    } else if (flags & KEYMOD_CAPS_LOCK) {
        code = (sc << 8) | layout.tables[KEY_CAPSLOCK][sc];
    } else {
        code = (sc << 8) | layout.tables[KEY_ASCII][sc];
    }
    // Another key breaks off a number begun with Alt, so releasing Alt then sends nothing.
    key_shift_flags = key_shift_flags & ~KEYMOD_ALT_CODE;
    buffer_code(code);
}

VINTREL_IRQ_CODE void key_released(int sc, uint8_t state_bit) {
    // 0xFF marks a modifier that was held when the driver took over: it is
    // up now, whichever way it was sent.
    key_state[sc] = key_state[sc] == 0xFF ? 0 : uint8_t(key_state[sc] & ~state_bit);
    // Flags from 0x100 up belong to locks and dead keys, which outlast the key press, so a release
    // leaves them alone.
    int32_t m = key_modifier_table[sc];
    if (m == KEYMOD_ALT) {
        int32_t flags = key_shift_flags;
        key_shift_flags = flags & ~(KEYMOD_ALT | KEYMOD_ALT_CODE);
        // Only the low byte counts: typing 300 sends 44.
        if (flags & KEYMOD_ALT_CODE) buffer_code(alt_number & 0xFF);
    } else if (m > 0 && m < 0x100) {
        key_shift_flags = key_shift_flags & ~m;
    }
}

VINTREL_IRQ_CODE void key_pressed_down(int sc, uint8_t state_bit) {
    // Recorded before anything can return, so the layout switch keys show up in key_state too.
    key_state[sc] = uint8_t(key_state[sc] | state_bit);
    int32_t low = key_shift_flags & 7;
    // The key that switches layouts gives no code. The modifiers must match exactly in the low
    // three bits, so an extra one held prevents the switch.
    if (sc == key_standard_switch.scancode && low == (key_standard_switch.mask & 7)) {
        key_custom_active = 0;
        return;
    }
    if (sc == key_custom_switch.scancode && low == (key_custom_switch.mask & 7)) {
        key_custom_active = -1;
        return;
    }
    int32_t m = key_modifier_table[sc];
    // Dead keys exist only in the custom layout; under the standard one they are ordinary
    // characters.
    if (m == 0 || (m >= 0x1000 && !key_custom_active)) {
        character_key(sc);
    } else if (m >= 0x100 && m <= 0x7FF) {
        // While the program sets the LEDs itself, the lock keys do nothing.
        if (!key_leds_follow_locks) return;
        key_shift_flags = key_shift_flags ^ m;
        if (key_leds_usable) send_leds(key_shift_flags);
    } else if (m >= 0x1000) {
        // AltGr takes the character from its table at once. Otherwise the accent is armed, and the
        // shift by one relies on each shifted accent flag lying just above its plain one.
        if (key_state[KEY_SCAN_ALTGR]) buffer_code((sc << 8) | active_layout().tables[KEY_ALTGR][sc]);
        else key_shift_flags = key_shift_flags | (shift_held() ? m << 1 : m);
    } else {
        key_shift_flags = key_shift_flags | m;
    }
}

VINTREL_IRQ_CODE void pause_pressed() {
    // Pause sends no separate release, so its state bit flips with each press instead of following
    // the key.
    key_state[KEY_SCAN_PAUSE] = uint8_t(key_state[KEY_SCAN_PAUSE] ^ 2);
    buffer_code(KEY_CODE_PAUSE);
}

VINTREL_IRQ_CODE void decode_byte(uint8_t b) {
    if (pause_skip) {
        pause_skip = pause_skip - 1;
        return;
    }
    if (b == 0xE1) {
        pause_pressed();
        pause_skip = 5;  // the rest of the Pause sequence
        if (KeyRawHook raw = key_raw_hook) raw(KEY_SCAN_PAUSE);
        return;
    }
    if (b == 0xE0) {
        extended_prefix = -1;
        return;
    }
    bool released = (b & 0x80) != 0;
    int sc = b & 0x7F;
    // Plain and prefixed keys with the same scancode use separate bits of key_state, so releasing
    // one does not release the other.
    uint8_t state_bit = extended_prefix ? 2 : 1;
    if (extended_prefix) {
        extended_prefix = 0;
        // Ctrl+Alt+End or Ctrl+Alt+Del. The signal is put off because its handler could not run
        // properly inside an interrupt, and the key reaches neither hook nor buffer.
        if ((sc == 0x4F || sc == 0x53) && !released && (key_shift_flags & KEYMOD_CTRL) &&
            (key_shift_flags & KEYMOD_ALT) && key_abort_enabled) {
            platform_raise_later(SIGINT);
            return;
        }
        // Says what a prefixed scancode means: 1 is ignored, 2 is a key with a code of its own,
        // the Pause scancode acts as Pause, another nonzero value replaces the scancode, and 0
        // keeps it.
        uint8_t kind = key_extended_table[sc];
        if (kind == 1) return;
        if (kind == 2) {
            if (KeyRawHook raw = key_raw_hook) raw(b);
            if (released) {
                key_state[sc] = uint8_t(key_state[sc] & ~2);
            } else {
                key_state[sc] = uint8_t(key_state[sc] | 2);
                // These keys have no character, so the low byte carries the modifier flags.
                buffer_code((sc << 8) | (key_shift_flags & 0x3F));
            }
            return;
        }
        if (kind == KEY_SCAN_PAUSE) {
            if (!released) pause_pressed();
            return;
        }
        if (kind) sc = kind;
    }
    if (KeyRawHook raw = key_raw_hook) raw(b);
    if (released) key_released(sc, state_bit);
    else key_pressed_down(sc, state_bit);
}

// Empties the buffer and the key states, then drains the input hooks.
void clear_buffer_and_state() {
    // The handler must not store a code between the two index writes. The hooks are drained after
    // interrupts are back on, and only as a pair: without a reader the loop would never end.
    disable();
    key_buffer.read = 0;
    key_buffer.write = 0;
    for (auto& s : key_state) s = 0;
    enable();
    if (key_pressed_hook && key_read_hook)
        while (key_pressed_hook()) key_read_hook();
}

// DOS console input, one character per call: an extended key comes as its
// prefix character (0 or 0xE0) and then its scancode.
int console_pending_scancode = -1;
int console_read_character() {
    if (console_pending_scancode >= 0) {
        int sc = console_pending_scancode;
        console_pending_scancode = -1;
        return sc;
    }
    int key = platform_console_read_key();
    if (key < 0) return -1;
    int character = key & 0xFF;
    if (character == 0 || character == 0xE0) console_pending_scancode = (key >> 8) & 0xFF;
    return character;
}
bool console_character_waiting() { return console_pending_scancode >= 0 || platform_console_key_waiting(); }

void lock_driver() {
    // Memory used at interrupt time has to be present, as a page fault there could not be served.
    // A new variable that the handler touches belongs in this list.
    platform_pin(const_cast<uint8_t*>(key_state), sizeof key_state);
    platform_pin(const_cast<int32_t*>(&key_shift_flags), sizeof key_shift_flags);
    platform_pin(&key_buffer, sizeof key_buffer);
    platform_pin(const_cast<int32_t*>(&key_abort_enabled), sizeof key_abort_enabled);
    platform_pin(const_cast<int32_t*>(&key_leds_follow_locks), sizeof key_leds_follow_locks);
    platform_pin(const_cast<int32_t*>(&key_leds_usable), sizeof key_leds_usable);
    platform_pin(const_cast<int32_t*>(&keyboard_installed), sizeof keyboard_installed);
    platform_pin(const_cast<KeyFilterHook*>(&key_filter_hook), sizeof key_filter_hook);
    platform_pin(const_cast<KeyRawHook*>(&key_raw_hook), sizeof key_raw_hook);
    platform_pin(const_cast<KeyInputHook*>(&key_pressed_hook), sizeof key_pressed_hook);
    platform_pin(const_cast<KeyInputHook*>(&key_read_hook), sizeof key_read_hook);
    platform_pin(const_cast<int32_t*>(&extended_prefix), sizeof extended_prefix);
    platform_pin(const_cast<int32_t*>(&pause_skip), sizeof pause_skip);
    platform_pin(const_cast<int32_t*>(&alt_number), sizeof alt_number);
    keyboard_pin_layouts();
    pin_interrupt_code();
}

// BIOS data area keyboard flags.
constexpr uint32_t BIOS_FLAGS = 0x417;
constexpr uint32_t BIOS_FLAGS2 = 0x418;
constexpr uint32_t BIOS_FLAGS3 = 0x496;

void take_over_bios_flags() {
    uint8_t f1 = *platform_conventional(BIOS_FLAGS);
    uint8_t f2 = *platform_conventional(BIOS_FLAGS2);
    uint8_t f3 = *platform_conventional(BIOS_FLAGS3);
    int32_t flags = 0;
    // Marks a key as held with 0xFF because the driver never saw how it was pressed; key_released
    // clears that value with either kind of release.
    auto held = [&](bool on, int sc, int32_t flag) {
        if (!on) return;
        flags |= flag;
        key_state[sc] = 0xFF;
    };
    held(f1 & 0x01, 0x36, KEYMOD_SHIFT);
    held(f1 & 0x02, 0x2A, KEYMOD_SHIFT);
    held(f2 & 0x01, 0x1D, KEYMOD_CTRL);
    held(f2 & 0x02, 0x38, KEYMOD_ALT);
    held(f3 & 0x04, KEY_SCAN_RIGHT_CTRL, KEYMOD_CTRL);
    held(f3 & 0x08, KEY_SCAN_ALTGR, KEYMOD_ALT);
    if (f1 & 0x10) flags |= KEYMOD_SCROLL_LOCK;
    if (f1 & 0x20) flags |= KEYMOD_NUM_LOCK;
    if (f1 & 0x40) flags |= KEYMOD_CAPS_LOCK;
    key_shift_flags = flags;
}

void write_back_bios_flags() {
    uint8_t* f1 = platform_conventional(BIOS_FLAGS);
    uint8_t* f2 = platform_conventional(BIOS_FLAGS2);
    uint8_t* f3 = platform_conventional(BIOS_FLAGS3);
    int32_t flags = key_shift_flags;
    // Bits that this driver does not track are kept, here the Insert state in bit 7. The Ctrl and
    // Alt bits in this byte cover the left and right keys together; the two other bytes tell them
    // apart.
    uint8_t v = uint8_t(*f1 & 0x80);
    if (key_state[0x36]) v |= 0x01;
    if (key_state[0x2A]) v |= 0x02;
    if (key_state[0x1D] || key_state[KEY_SCAN_RIGHT_CTRL]) v |= 0x04;
    if (key_state[0x38] || key_state[KEY_SCAN_ALTGR]) v |= 0x08;
    if (flags & KEYMOD_SCROLL_LOCK) v |= 0x10;
    if (flags & KEYMOD_NUM_LOCK) v |= 0x20;
    if (flags & KEYMOD_CAPS_LOCK) v |= 0x40;
    *f1 = v;
    v = uint8_t(*f2 & 0xFC);
    if (key_state[0x1D]) v |= 0x01;
    if (key_state[0x38]) v |= 0x02;
    *f2 = v;
    v = uint8_t(*f3 & 0xF3);
    if (key_state[KEY_SCAN_RIGHT_CTRL]) v |= 0x04;
    if (key_state[KEY_SCAN_ALTGR]) v |= 0x08;
    *f3 = v;
}

}  // namespace

VINTREL_IRQ_CODE int keyboard_interrupt() {
    // The byte is decoded before the end-of-interrupt command, so the controller holds back the
    // next keyboard interrupt until this one is finished.
    decode_byte(port_in8(KBC_DATA));
    port_out8(PIC_COMMAND, PIC_EOI);
    return 0;
}

int keyboard_install() {
    if (keyboard_installed) return -1;
    keyboard_reset_tables();
    keyboard_fill_custom_layout();
    keyboard_load_layout();
    // Has to precede the installation of the handler, which may run as soon as it is in place.
    lock_driver();

    disable();
    key_buffer.read = 0;
    key_buffer.write = 0;
    for (auto& s : key_state) s = 0;
    extended_prefix = 0;
    pause_skip = 0;
    alt_number = 0;
    if (key_pressed_hook && key_read_hook)
        while (key_pressed_hook()) key_read_hook();
    console_pending_scancode = -1;
    // Keys typed ahead move from DOS into the buffer, past the filter. The limit stops before the
    // write index wraps, so none of them is overwritten. Extended keys take two entries here.
    while (console_character_waiting() && key_buffer.write <= 254) {
        int c = console_read_character();
        if (c < 0) break;
        store_code(c & 0xFF);
    }
    take_over_bios_flags();

    // On failure neither the exit function nor the installed flag is set, so the call can be made
    // again.
    if (irq_install_handler(9, keyboard_interrupt) != 0) {
        enable();
        return -1;
    }
    // Sent with interrupts still off, so the new handler does not catch the keyboard's
    // acknowledge.
    if (key_leds_usable) key_leds_usable = send_leds(key_shift_flags) ? 1 : 0;
    enable();
    lib_add_exit_function(keyboard_remove);
    keyboard_installed = -1;
    return 0;
}

void keyboard_remove() {
    // Makes a second call harmless, for instance at exit after the program removed the driver
    // itself.
    if (!keyboard_installed) return;
    disable();
    if (key_leds_usable) send_leds(key_shift_flags);
    enable();
    irq_remove_handler(9);
    // The order matters: with the handler gone the states no longer change, and they must reach
    // the BIOS before the next line clears them.
    write_back_bios_flags();
    clear_buffer_and_state();
    lib_remove_exit_function(keyboard_remove);
    keyboard_installed = 0;
}

int key_pressed() {
    // Buffered codes come before those of the hook, as in key_read.
    if (key_buffer.read != key_buffer.write) return -1;
    if (KeyInputHook hook = key_pressed_hook) return hook();
    return 0;
}

int key_read() {
    // With neither driver nor hook no key could ever arrive, and the wait below would not end.
    if (!keyboard_installed && !key_read_hook) return 0;
    if (KeyInputHook hook = key_read_hook; hook && key_buffer.read == key_buffer.write) return hook();
    while (key_buffer.read == key_buffer.write) platform_idle();
    // A full buffer makes the handler advance the read index too, so taking the code and moving
    // the index must not be interrupted.
    disable();
    int32_t r = key_buffer.read;
    int32_t code = key_buffer.codes[r];
    key_buffer.read = (r + 1) & (KEY_BUFFER_SIZE - 1);
    enable();
    return code;
}

void key_simulate(int code) {
    disable();
    // Goes through the filter like a real key, and drops the oldest code when the buffer is full.
    // Key states and modifiers stay as they are.
    buffer_code(code);
    enable();
}

void key_clear_buffer() { clear_buffer_and_state(); }

// Set both or neither: clearing and installation drain the hooks only when both are there.
void keyboard_set_input_hooks(KeyInputHook pressed, KeyInputHook read) {
    key_pressed_hook = pressed;
    key_read_hook = read;
}

void keyboard_set_leds(int leds) {
    if (!key_leds_usable) return;
    disable();
    // A negative value gives the LEDs back to the lock keys. Otherwise `leds` uses the lock flags'
    // own bits from 0x100 up, as send_leds shifts them down, and the lock keys stay without effect
    // until the LEDs are given back.
    if (leds < 0) {
        key_leds_follow_locks = -1;
        send_leds(key_shift_flags);
    } else {
        key_leds_follow_locks = 0;
        send_leds(leds);
    }
    enable();
}

}  // namespace vintrel
