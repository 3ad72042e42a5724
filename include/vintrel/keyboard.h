// The keyboard driver: it replaces the BIOS handler of interrupt line 1,
// keeps a state per scancode and a word of modifier, lock and accent flags,
// turns presses into key codes through 13 layout tables, queues them in a
// 256-entry ring, drives the LEDs, and handles dead keys, Alt+keypad codes,
// Pause and the abort combination. The readers also work without the driver
// through replaceable input hooks.
//
// Key codes: (scancode << 8) | character for ordinary keys; gray keys with a
// keypad twin give (scancode << 8) | (key_shift_flags & 0x3F); keypad keys
// with Num Lock give 0x6400 | character; an Alt+keypad number gives the
// number modulo 256; Pause and Ctrl+Break give 0x7B00.
#pragma once

#include <cstdint>

namespace vintrel {

// ---------------------------------------------------------------- flags
inline constexpr int32_t KEYMOD_SHIFT = 0x0001;
inline constexpr int32_t KEYMOD_CTRL = 0x0002;
inline constexpr int32_t KEYMOD_ALT = 0x0004;
inline constexpr int32_t KEYMOD_LWIN = 0x0008;
inline constexpr int32_t KEYMOD_RWIN = 0x0010;
inline constexpr int32_t KEYMOD_MENU = 0x0020;
inline constexpr int32_t KEYMOD_SCROLL_LOCK = 0x0100;
inline constexpr int32_t KEYMOD_NUM_LOCK = 0x0200;
inline constexpr int32_t KEYMOD_CAPS_LOCK = 0x0400;
inline constexpr int32_t KEYMOD_ALT_CODE = 0x0800;
inline constexpr int32_t KEYMOD_ACCENT1 = 0x1000;
inline constexpr int32_t KEYMOD_ACCENT1_SHIFTED = 0x2000;
inline constexpr int32_t KEYMOD_ACCENT2 = 0x4000;
inline constexpr int32_t KEYMOD_ACCENT2_SHIFTED = 0x8000;

// Scancodes the driver gives extended keys.
inline constexpr int KEY_SCAN_PRINT_SCREEN = 0x54;
inline constexpr int KEY_SCAN_RIGHT_CTRL = 0x78;
inline constexpr int KEY_SCAN_ALTGR = 0x79;
inline constexpr int KEY_SCAN_KEYPAD_SLASH = 0x7A;
inline constexpr int KEY_SCAN_PAUSE = 0x7B;
inline constexpr int32_t KEY_CODE_PAUSE = 0x7B00;

// ------------------------------------------------------------- layouts
inline constexpr int KEY_LAYOUT_TABLES = 13;
inline constexpr int KEY_TABLE_SIZE = 128;

// Slot order of KeyLayout, each named after its configuration section.
enum KeyLayoutSlot {
    KEY_ASCII,
    KEY_CAPSLOCK,
    KEY_SHIFT,
    KEY_CONTROL,
    KEY_ALTGR,
    KEY_ACCENT1_LOWER,
    KEY_ACCENT1_UPPER,
    KEY_ACCENT1_SHIFT_LOWER,
    KEY_ACCENT1_SHIFT_UPPER,
    KEY_ACCENT2_LOWER,
    KEY_ACCENT2_UPPER,
    KEY_ACCENT2_SHIFT_LOWER,
    KEY_ACCENT2_SHIFT_UPPER,
};
extern const char* const key_layout_sections[KEY_LAYOUT_TABLES];

struct KeyLayout {
    uint8_t* tables[KEY_LAYOUT_TABLES];
};

// The standard set (the built-in US tables) and the custom set (filled at
// installation, replaced by a loaded layout), and the one in use.
extern KeyLayout key_standard_layout;
extern KeyLayout key_custom_layout;
extern volatile int32_t key_custom_active;

extern const uint8_t key_builtin_ascii[KEY_TABLE_SIZE];
extern const uint8_t key_builtin_capslock[KEY_TABLE_SIZE];
extern const uint8_t key_builtin_shift[KEY_TABLE_SIZE];
extern const uint8_t key_builtin_control[KEY_TABLE_SIZE];

// Extended table (indexed by the code after 0xE0): 0 ordinary, 1 ignore,
// 2 gray key, 0x7B Pause, other values the scancode it becomes.
extern uint8_t key_extended_table[KEY_TABLE_SIZE];
// The flag each scancode holds while pressed (0x1000 / 0x4000: dead keys).
extern uint16_t key_modifier_table[KEY_TABLE_SIZE];
// The character of each keypad key with Num Lock on.
extern uint8_t key_keypad_table[KEY_TABLE_SIZE];

// A key combination that switches the layout: the scancode, and a mask
// compared with the low three bits of key_shift_flags.
struct KeyLayoutSwitch {
    int32_t scancode;
    int32_t mask;
};
extern KeyLayoutSwitch key_standard_switch;  // Ctrl+Alt+F1
extern KeyLayoutSwitch key_custom_switch;    // Ctrl+Alt+F2

// A layout parsed from its text, before it is made the custom set.
struct KeyLayoutData {
    uint8_t tables[KEY_LAYOUT_TABLES][KEY_TABLE_SIZE];
    int32_t accent1;  // scancode of the first dead key, 0 for none
    int32_t accent2;
};
// Layout texts larger than this are refused.
inline constexpr int KEY_LAYOUT_MAX_BYTES = 256 * 1024;

// --------------------------------------------------------------- state
inline constexpr int KEY_BUFFER_SIZE = 256;
struct KeyBuffer {
    int32_t codes[KEY_BUFFER_SIZE];
    volatile int32_t read;
    volatile int32_t write;
};

extern volatile uint8_t key_state[KEY_TABLE_SIZE];
extern volatile int32_t key_shift_flags;
extern KeyBuffer key_buffer;

extern volatile int32_t key_abort_enabled;      // -1: Ctrl+Alt+gray End/Del raises SIGINT
extern volatile int32_t key_leds_follow_locks;  // -1: lock keys toggle flags and LEDs
extern volatile int32_t key_leds_usable;        // -1 untried, 1 acknowledged, 0 never again
extern volatile int32_t keyboard_installed;

using KeyFilterHook = int (*)(int code);
using KeyRawHook = void (*)(int scancode);
using KeyInputHook = int (*)();
extern KeyFilterHook volatile key_filter_hook;  // sees each code about to be buffered; 0 drops it
extern KeyRawHook volatile key_raw_hook;        // sees the raw bytes
extern KeyInputHook volatile key_pressed_hook;  // alternative source when the buffer is empty
extern KeyInputHook volatile key_read_hook;

// ---------------------------------------------------------- operations
// 0; -1 when already installed or the interrupt cannot be hooked.
int keyboard_install();
void keyboard_remove();

// -1 when the buffer holds a code, else key_pressed_hook's answer, or 0.
int key_pressed();
// The next key code, waiting for one (0 at once when neither the driver nor
// key_read_hook is there).
int key_read();
void key_simulate(int code);
void key_clear_buffer();
void keyboard_set_input_hooks(KeyInputHook pressed, KeyInputHook read);

// LED flags in the key_shift_flags layout (Scroll 0x100, Num 0x200, Caps
// 0x400); -1 makes the LEDs follow the lock keys again.
void keyboard_set_leds(int leds);

void keyboard_use_standard_layout();
void keyboard_use_custom_layout();
// Finds the layout named by the "keyboard" setting and reads it (silent when
// nothing is found).
void keyboard_load_layout();
// Reads a layout file (or datafile#object) into the custom set and makes it
// active. A file that is missing, unreadable, too large or malformed changes
// nothing: -1 with the file and the reason in lib_error_text.
int keyboard_read_layout(const char* path);
// Parses layout text (configuration format, sections "key_ascii" ...
// "key_escape") into `out`: 0, or -1 with the line and the reason in
// lib_error_text (prefixed with `name` when given).
int keyboard_parse_layout(const char* text, int length, KeyLayoutData* out, const char* name = nullptr);

// The interrupt handler (wrapper protocol: 0, acknowledged itself).
int keyboard_interrupt();

}  // namespace vintrel
