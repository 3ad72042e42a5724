// Keyboard layouts: the built-in US tables, the standard and custom sets,
// the scancode tables of the interrupt, and reading a layout from a
// configuration file or an object of "keyboard.dat". A layout file is
// outside input: it is read with a size limit and checked whole before any
// table changes, so a bad file leaves the layout in use as it was.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

#include "core/packfile_internal.h"
#include "drivers/keyboard_internal.h"
#include "vintrel/config.h"
#include "vintrel/core.h"
#include "vintrel/filename.h"
#include "vintrel/keyboard.h"
#include "vintrel/packfile.h"
#include "vintrel/platform.h"

namespace vintrel {

// clang-format off
constexpr uint8_t key_builtin_ascii[KEY_TABLE_SIZE] = {
      0,  27,  49,  50,  51,  52,  53,  54,  55,  56,  57,  48,  45,  61,   8,   9,
    113, 119, 101, 114, 116, 121, 117, 105, 111, 112,  91,  93,  13,   0,  97, 115,
    100, 102, 103, 104, 106, 107, 108,  59,  39,  96,   0,  92, 122, 120,  99, 118,
     98, 110, 109,  44,  46,  47,   0,  42,   0,  32,   0,   3,   3,   3,   3,   8,
      3,   3,   3,   3,   3,   0,   0,   0,   0,   0,  45,   0,   0,   0,  43,   0,
      0,   0,   0, 127,   0,   0,  92,   3,   3,   0,   0,   0,   0,   0,   0,   0,
     13,   0,  47,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0, 127,
      0,   0,   0,   0,   0,   0,   0,   0,   0,   0,  47,   0,   0,   0,   0,   0,
};

constexpr uint8_t key_builtin_capslock[KEY_TABLE_SIZE] = {
      0,  27,  49,  50,  51,  52,  53,  54,  55,  56,  57,  48,  45,  61,   8,   9,
     81,  87,  69,  82,  84,  89,  85,  73,  79,  80,  91,  93,  13,   0,  65,  83,
     68,  70,  71,  72,  74,  75,  76,  59,  39,  96,   0,  92,  90,  88,  67,  86,
     66,  78,  77,  44,  46,  47,   0,  42,   0,  32,   0,   3,   3,   3,   3,   8,
      3,   3,   3,   3,   3,   0,   0,   0,   0,   0,  45,   0,   0,   0,  43,   0,
      0,   0,   0, 127,   0,   0,  92,   3,   3,   0,   0,   0,   0,   0,   0,   0,
     13,   0,  47,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0, 127,
      0,   0,   0,   0,   0,   0,   0,   0,   0,   0,  47,   0,   0,   0,   0,   0,
};

constexpr uint8_t key_builtin_shift[KEY_TABLE_SIZE] = {
      0,  27,  33,  64,  35,  36,  37,  94,  38,  42,  40,  41,  95,  43, 126, 126,
     81,  87,  69,  82,  84,  89,  85,  73,  79,  80, 123, 125, 126,   0,  65,  83,
     68,  70,  71,  72,  74,  75,  76,  58,  34, 126,   0, 124,  90,  88,  67,  86,
     66,  78,  77,  60,  62,  63,   0,  42,   0,   1,   0,   1,   1,   1,   1,   1,
      1,   1,   1,   1,   1,   0,   0,   0,   0,   0,  45,   0,   0,   0,  43,   0,
      0,   0,   1, 127,   0,   0,   0,   1,   1,   0,   0,   0,   0,   0,   0,   0,
     13,   0,  47,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0, 127,
      0,   0,   0,   0,   0,   0,   0,   0,   0,   0,  47,   0,   0,   0,   0,   0,
};

// Six rows of sixteen are written out. The entries from 96 up have no initializer and so are zero.
constexpr uint8_t key_builtin_control[KEY_TABLE_SIZE] = {
      0,   0,   2,   2,   2,   2,   2,   2,   2,   2,   2,   2,   0,   0, 127, 127,
     17,  23,   5,  18,  20,  25,  21,   9,  15,  16,   2,   2,  10,   0,   1,  19,
      4,   6,   7,   8,  10,  11,  12,   0,   0,   0,   0,   0,  26,  24,   3,  22,
      2,  14,  13,   0,   0,   0,   0,   0,   0,   0,   0,   2,   2,   2,   2,   2,
      2,   2,   2,   2,   2,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,
      0,   0,   2,   0,   0,   0,   0,   2,   2,   0,   0,   0,   0,   0,   0,   0,
};
// clang-format on

namespace {

// "key_capslock" is "key_ascii" with the 26 letters in upper case.
constexpr bool is_caps_of(const uint8_t (&caps)[KEY_TABLE_SIZE], const uint8_t (&ascii)[KEY_TABLE_SIZE]) {
    for (int i = 0; i < KEY_TABLE_SIZE; ++i) {
        // The letter 'q' (113) must have become 'Q' (81), while a digit or a control code must be
        // equal in both tables.
        uint8_t want = ascii[i] >= 'a' && ascii[i] <= 'z' ? uint8_t(ascii[i] - 'a' + 'A') : ascii[i];
        if (caps[i] != want) return false;
    }
    return true;
}
// An edit to one of the two tables that is not matched in the other stops the build here.
static_assert(is_caps_of(key_builtin_capslock, key_builtin_ascii));

// Two scancodes may share a flag, as 0x2A and 0x36 do for shift; 0 marks a key that is no
// modifier. keyboard_read_layout also takes the values from here when a key stops being a dead
// key.
constexpr uint16_t default_modifier(int sc) {
    switch (sc) {
    case 0x1D: case 0x78: return uint16_t(KEYMOD_CTRL);
    case 0x2A: case 0x36: return uint16_t(KEYMOD_SHIFT);
    case 0x38: case 0x79: return uint16_t(KEYMOD_ALT);
    case 0x3A: return uint16_t(KEYMOD_CAPS_LOCK);
    case 0x45: return uint16_t(KEYMOD_NUM_LOCK);
    case 0x46: return uint16_t(KEYMOD_SCROLL_LOCK);
    case 0x5B: return uint16_t(KEYMOD_LWIN);
    case 0x5C: return uint16_t(KEYMOD_RWIN);
    case 0x5D: return uint16_t(KEYMOD_MENU);
    default: return 0;
    }
}

// An entry is either the scancode constant to use instead, or one of the markers 1 and 2; 0 is
// left for scancodes without an extended meaning.
constexpr uint8_t extended_entry(int sc) {
    switch (sc) {
    case 0x1D: return KEY_SCAN_RIGHT_CTRL;
    case 0x35: return KEY_SCAN_KEYPAD_SLASH;
    case 0x37: return KEY_SCAN_PRINT_SCREEN;
    case 0x38: return KEY_SCAN_ALTGR;
    case 0x46: return KEY_SCAN_PAUSE;
    case 0x2A: case 0x36: return 1;  // fake shifts
    case 0x47: case 0x48: case 0x49: case 0x4B: case 0x4C: case 0x4D:
    case 0x4F: case 0x50: case 0x51: case 0x52: case 0x53: return 2;  // gray keys
    default: return 0;
    }
}

constexpr uint8_t keypad_entry(int sc) {
    constexpr const char* digits = "789-456+1230.";  // scancodes 0x47..0x53
    // The string has a character for each scancode of the range, so that the index is a plain
    // subtraction: 0x4C - 0x47 = 5 gives '5'. The '-' and '+' at 0x4A and 0x4E just hold their
    // places and are turned away here.
    if (sc < 0x47 || sc > 0x53 || sc == 0x4A || sc == 0x4E) return 0;
    return uint8_t(digits[sc - 0x47]);
}

// A function cannot return a bare array, so build_table returns one wrapped in this struct.
template <typename T, size_t N>
struct Array {
    T values[N];
};
// Entry is a template argument, so one loop serves the three tables and can run at compile time. T
// must be the exact return type of Entry.
template <typename T, T (*Entry)(int)>
constexpr Array<T, KEY_TABLE_SIZE> build_table() {
    Array<T, KEY_TABLE_SIZE> t{};
    for (int i = 0; i < KEY_TABLE_SIZE; ++i) t.values[i] = Entry(i);
    return t;
}
// These three are constants to copy from. The tables in use are the writable key_*_table arrays,
// which keyboard_reset_tables fills from them.
constexpr auto default_modifiers = build_table<uint16_t, default_modifier>();
constexpr auto default_extended = build_table<uint8_t, extended_entry>();
constexpr auto default_keypad = build_table<uint8_t, keypad_entry>();
// Checks the middle and the end of the digit string and one of the gaps, so a character lost or
// added before them is caught at build time.
static_assert(default_keypad.values[0x4C] == '5' && default_keypad.values[0x53] == '.' && !default_keypad.values[0x4E]);

// Nine slots of the standard layout share this one table, so a write through any of them would
// show in all nine.
uint8_t zero_table[KEY_TABLE_SIZE] = {};
// The storage behind key_custom_layout. The pointers there stay fixed, so a new layout is copied
// into these tables, not swapped in.
uint8_t custom_tables[KEY_LAYOUT_TABLES][KEY_TABLE_SIZE] = {};

// Gives a complete layout to start from: a layout file then changes just the keys it names. The
// argument must have room for KEY_LAYOUT_TABLES tables.
void fill_builtin(uint8_t (*tables)[KEY_TABLE_SIZE]) {
    std::memcpy(tables[KEY_ASCII], key_builtin_ascii, KEY_TABLE_SIZE);
    std::memcpy(tables[KEY_CAPSLOCK], key_builtin_capslock, KEY_TABLE_SIZE);
    std::memcpy(tables[KEY_SHIFT], key_builtin_shift, KEY_TABLE_SIZE);
    std::memcpy(tables[KEY_CONTROL], key_builtin_control, KEY_TABLE_SIZE);
    // Relies on KEY_ALTGR being the first slot after the four built-in ones; a slot between them
    // would be left unfilled.
    for (int slot = KEY_ALTGR; slot < KEY_LAYOUT_TABLES; ++slot) std::memset(tables[slot], 0, KEY_TABLE_SIZE);
}

// ---------------------------------------------------------- parsing

constexpr int SECTION_ESCAPE = KEY_LAYOUT_TABLES;  // "key_escape"
// Also the state before the first header, so entries there and in unknown sections are skipped
// without being checked.
constexpr int SECTION_OTHER = -1;                   // anything a layout does not read

// The result doubles as the index into the tables and into the parser's "seen" array, so
// SECTION_OTHER must be filtered out before either is used.
int section_of(const char* header) {
    size_t length = std::strlen(header);  // "[name]"
    // With fewer than two characters the unsigned length - 2 below would wrap to a huge count.
    if (length < 2) return SECTION_OTHER;
    std::string name(header + 1, length - 2);
    for (int slot = 0; slot < KEY_LAYOUT_TABLES; ++slot)
        if (::strcasecmp(name.c_str(), key_layout_sections[slot]) == 0) return slot;
    if (::strcasecmp(name.c_str(), "key_escape") == 0) return SECTION_ESCAPE;
    return SECTION_OTHER;
}

// A whole number as settings are written (decimal, 0x hexadecimal or 0
// octal); false for anything else, a trailing word included.
bool parse_number(const char* text, long* value) {
    if (!text || !*text) return false;
    // strtol sets errno on overflow but does not clear it on success, so an ERANGE left from
    // earlier would make a good number fail.
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(text, &end, 0);
    // No digits at all leaves end at the start of the text. The INT limits matter where long is
    // wider than int: there strtol itself accepts larger values.
    if (end == text || errno == ERANGE || v > INT_MAX || v < INT_MIN) return false;
    while (*end == ' ' || *end == '\t') ++end;
    // Blanks after the number are allowed, so "30 " is read as 30 and "30 x" is refused.
    if (*end) return false;
    *value = v;
    return true;
}

// "key0" .. "key127", as the "key%d" names are formatted.
bool parse_key_name(const char* name, int* scancode) {
    if (::strncasecmp(name, "key", 3) != 0) return false;
    const char* digits = name + 3;
    size_t n = std::strlen(digits);
    // Three digits at most keep the value below 1000, so it cannot overflow. Numbers from 128 to
    // 999 pass here, and the caller refuses them with a message of their own.
    if (n == 0 || n > 3) return false;
    int v = 0;
    for (size_t i = 0; i < n; ++i) {
        if (digits[i] < '0' || digits[i] > '9') return false;
        // Decimal whatever the leading zeros, unlike parse_number: "key012" goes 0, 1, 12 and
        // gives scancode 12, not octal 10.
        v = v * 10 + (digits[i] - '0');
    }
    *scancode = v;
    return true;
}

// Returns -1 so that a caller can report and fail in one statement. A null name or a line of 0
// leaves that part out of the message, for errors that concern no file or no single line.
int layout_error(const char* name, int line, const std::string& reason) {
    std::string text = config_get_text("Bad keyboard layout");
    if (name) text += std::string(" ") + name;
    if (line > 0) text += ", line " + std::to_string(line);
    text += ": " + reason;
    // The text can hold names and values from the layout file. Passing it through "%s" keeps a
    // percent sign in it from being taken as a format, and a long text is cut to the buffer.
    std::snprintf(lib_error_text, LIB_ERROR_TEXT_SIZE, "%s", text.c_str());
    return -1;
}

// Reads a file or datafile object whole, refusing more than the limit.
// 0, or -1 with the reason in lib_error_text.
int read_layout_text(const char* path, std::string* text) {
    // The caller's errno is put back on both ways out, so a failure shows in the return value and
    // in lib_error_text alone.
    int saved = errno;
    PackFile* f = packfile_open(path, "r");
    if (!f) {
        // Taken before errno is restored, or the reason for the failed open would be lost.
        int why = errno;
        errno = saved;
        return layout_error(path, 0, std::strerror(why ? why : ENOENT));
    }
    char chunk[PACKFILE_BUFFER_SIZE];
    int n;
    bool too_large = false;
    while ((n = packfile_read(chunk, sizeof chunk, f)) > 0) {
        // Tested before the chunk is appended, so the text does not grow past the limit; a file of
        // exactly KEY_LAYOUT_MAX_BYTES is accepted.
        if (text->size() + size_t(n) > size_t(KEY_LAYOUT_MAX_BYTES)) {
            too_large = true;
            break;
        }
        text->append(chunk, size_t(n));
    }
    // The error flag and errno have to be read before the close, which ends the life of f and may
    // change errno.
    bool failed = packfile_has_error(f);
    int why = errno;
    packfile_close(f);
    errno = saved;
    if (too_large) return layout_error(path, 0, "larger than " + std::to_string(KEY_LAYOUT_MAX_BYTES) + " bytes");
    if (failed) return layout_error(path, 0, std::string("cannot be read whole (") + std::strerror(why ? why : EIO) + ")");
    return 0;
}

// Tests by opening, so that it answers for a "file#object" name as well as for a plain file. A
// failed attempt is a normal answer here, hence the restored errno.
bool exists(const std::string& path) {
    int saved = errno;
    PackFile* f = packfile_open(path.c_str(), "r");
    if (f) packfile_close(f);
    errno = saved;
    return f != nullptr;
}

// The datafile object name of a layout file: its last '.' made '_'.
std::string object_name(const std::string& name) {
    // "de.cfg" becomes "de_cfg" and "a.b.cfg" becomes "a.b_cfg"; a name without a dot stays as it
    // is.
    std::string object = name;
    size_t dot = object.rfind('.');
    if (dot != std::string::npos) object[dot] = '_';
    return object;
}

}  // namespace

// The order is the slot order: section_of returns the position of the name, and the parser writes
// to the table with that number. Moving a name would send its entries to another table.
const char* const key_layout_sections[KEY_LAYOUT_TABLES] = {
    "key_ascii",         "key_capslock",            "key_shift",
    "key_control",       "key_altgr",               "key_accent1_lower",
    "key_accent1_upper", "key_accent1_shift_lower", "key_accent1_shift_upper",
    "key_accent2_lower", "key_accent2_upper",       "key_accent2_shift_lower",
    "key_accent2_shift_upper",
};

// KeyLayout holds pointers to writable tables, hence the casts. The built-in tables are constants
// all the same, and writing through these pointers is undefined behaviour.
KeyLayout key_standard_layout = {{
    const_cast<uint8_t*>(key_builtin_ascii), const_cast<uint8_t*>(key_builtin_capslock),
    const_cast<uint8_t*>(key_builtin_shift), const_cast<uint8_t*>(key_builtin_control),
    zero_table, zero_table, zero_table, zero_table, zero_table, zero_table, zero_table, zero_table, zero_table,
}};
KeyLayout key_custom_layout = {{
    custom_tables[0], custom_tables[1], custom_tables[2],  custom_tables[3],  custom_tables[4],
    custom_tables[5], custom_tables[6], custom_tables[7],  custom_tables[8],  custom_tables[9],
    custom_tables[10], custom_tables[11], custom_tables[12],
}};
// 0 selects the standard layout and -1 the custom one.
volatile int32_t key_custom_active = 0;

// Zero until the initializer of tables_ready below copies the defaults in during static
// initialization.
uint8_t key_extended_table[KEY_TABLE_SIZE] = {};
uint16_t key_modifier_table[KEY_TABLE_SIZE] = {};
uint8_t key_keypad_table[KEY_TABLE_SIZE] = {};

KeyLayoutSwitch key_standard_switch = {0x3B, KEYMOD_CTRL | KEYMOD_ALT};
KeyLayoutSwitch key_custom_switch = {0x3C, KEYMOD_CTRL | KEYMOD_ALT};

namespace {

// Holds pointers, not copies, so a switch of layout or a newly read file needs no second call to
// the host.
const KeyLayoutView layout_view = {key_standard_layout.tables, key_custom_layout.tables, &key_custom_active,
                                   key_modifier_table};

// The scancode tables start as their defaults (before any installation), and
// the host sees the layout from the start.
[[maybe_unused]] const bool tables_ready = [] {
    // The variable exists to have this run during static initialization. The tables are filled
    // first, so the host is not handed empty ones.
    keyboard_reset_tables();
    platform_show_key_layout(&layout_view);
    return true;
}();

}  // namespace

// Overwrites the three tables whole, so dead keys set by a layout file are gone as well. The
// custom tables and the choice of layout are left alone.
void keyboard_reset_tables() {
    std::memcpy(key_extended_table, default_extended.values, sizeof key_extended_table);
    std::memcpy(key_modifier_table, default_modifiers.values, sizeof key_modifier_table);
    std::memcpy(key_keypad_table, default_keypad.values, sizeof key_keypad_table);
}

void keyboard_fill_custom_layout() { fill_builtin(custom_tables); }

// Keeps in memory the layout data that is in use while keys are handled. A table or variable added
// for the interrupt belongs in this list too; the default tables are absent because they are just
// copied from.
void keyboard_pin_layouts() {
    platform_pin(zero_table, sizeof zero_table);
    platform_pin(custom_tables, sizeof custom_tables);
    platform_pin(key_builtin_ascii, sizeof key_builtin_ascii);
    platform_pin(key_builtin_capslock, sizeof key_builtin_capslock);
    platform_pin(key_builtin_shift, sizeof key_builtin_shift);
    platform_pin(key_builtin_control, sizeof key_builtin_control);
    platform_pin(&key_standard_layout, sizeof key_standard_layout);
    platform_pin(&key_custom_layout, sizeof key_custom_layout);
    platform_pin(const_cast<int32_t*>(&key_custom_active), sizeof key_custom_active);
    platform_pin(key_extended_table, sizeof key_extended_table);
    platform_pin(key_modifier_table, sizeof key_modifier_table);
    platform_pin(key_keypad_table, sizeof key_keypad_table);
    platform_pin(&key_standard_switch, sizeof key_standard_switch);
    platform_pin(&key_custom_switch, sizeof key_custom_switch);
}

// Switching changes the flag and no table, so the custom layout is still there when it is chosen
// again.
void keyboard_use_standard_layout() { key_custom_active = 0; }
void keyboard_use_custom_layout() { key_custom_active = -1; }

// Writes to the caller's structure and leaves the layout in use alone. After a -1 the structure
// can hold part of the file's settings on top of the built-in ones, so it must be used only when
// the result is 0.
int keyboard_parse_layout(const char* text, int length, KeyLayoutData* out, const char* name) {
    fill_builtin(out->tables);
    out->accent1 = 0;
    out->accent2 = 0;
    // Returns before the configuration state is pushed, so there is nothing to pop on this path.
    if (length < 0 || length > KEY_LAYOUT_MAX_BYTES)
        return layout_error(name, 0, "larger than " + std::to_string(KEY_LAYOUT_MAX_BYTES) + " bytes");

    // The configuration parser splits the lines; the entries are then
    // checked one by one, in the order of the file.
    config_push_state();
    config_set_data(text, length);
    // The extra row is for "key_escape", where columns 1 and 2 stand for accent1 and accent2.
    bool seen[KEY_LAYOUT_TABLES + 1][KEY_TABLE_SIZE] = {};
    int section = SECTION_OTHER;
    int line = 0;
    int result = 0;
    // An error sets the result and ends the loop, so the message kept is that of the first bad
    // entry.
    for (ConfigEntry* e = config_stack[0] ? config_stack[0]->head : nullptr; e && result == 0; e = e->next) {
        // Counted before entries are skipped, so those without a name still count towards the line
        // given in a message.
        ++line;
        if (!e->name) continue;
        if (e->name[0] == '[') {
            section = section_of(e->name);
            continue;
        }
        if (section == SECTION_OTHER) continue;
        long value = 0;
        const std::string where = std::string("[") + (section == SECTION_ESCAPE ? "key_escape" : key_layout_sections[section]) +
                                  "] " + e->name;
        if (section == SECTION_ESCAPE) {
            int which = ::strcasecmp(e->name, "accent1") == 0 ? 1 : ::strcasecmp(e->name, "accent2") == 0 ? 2 : 0;
            if (!which) {
                result = layout_error(name, line, where + ": expected accent1 or accent2");
            } else if (!parse_number(e->data, &value)) {
                result = layout_error(name, line, where + ": expected a scancode, found \"" + e->data + "\"");
            } else if (value < 0 || value >= KEY_TABLE_SIZE) {
                // Scancode 0 passes and means no dead key, as keyboard_read_layout installs only
                // values other than zero.
                result = layout_error(name, line, where + ": scancode " + std::to_string(value) + " outside 0..127");
            } else if (!seen[SECTION_ESCAPE][which]) {
                seen[SECTION_ESCAPE][which] = true;
                (which == 1 ? out->accent1 : out->accent2) = int32_t(value);
            }
            continue;
        }
        int scancode = 0;
        if (!parse_key_name(e->name, &scancode)) {
            result = layout_error(name, line, where + ": expected a name key0 .. key127");
        } else if (scancode >= KEY_TABLE_SIZE) {
            // Keeps "key128" and above out of the table index below.
            result = layout_error(name, line, where + ": scancode outside 0..127");
        } else if (!parse_number(e->data, &value)) {
            result = layout_error(name, line, where + ": expected a character code, found \"" + e->data + "\"");
        } else if (value < 0 || value > 255) {
            result = layout_error(name, line, where + ": character code " + std::to_string(value) + " outside 0..255");
        } else if (!seen[section][scancode]) {
            // The first setting of a name counts, as for every setting.
            seen[section][scancode] = true;
            // The range check above makes the cast lossless. A repeated name gets this far only
            // once, but its later values are checked too, so a bad duplicate still fails the file.
            out->tables[section][scancode] = uint8_t(value);
        }
    }
    // Reached after errors as well, because the loop does not return from inside; the push above
    // is thus matched on both outcomes.
    config_pop_state();
    return result;
}

// Reads, then parses into a buffer, then installs. A failure in the first two steps returns -1
// with the tables and the active layout as they were.
int keyboard_read_layout(const char* path) {
    if (!path || !*path) return layout_error(nullptr, 0, "no file named");
    std::string text;
    if (read_layout_text(path, &text) != 0) return -1;
    // One buffer for all calls, filled anew by the parser each time, so two calls must not
    // overlap.
    static KeyLayoutData parsed;
    if (keyboard_parse_layout(text.data(), int(text.size()), &parsed, path) != 0) return -1;

    // From here to the restore the tables are half old and half new, and a key interrupt must not
    // see them so.
    int was_enabled = disable();
    for (int slot = 0; slot < KEY_LAYOUT_TABLES; ++slot) std::memcpy(custom_tables[slot], parsed.tables[slot], KEY_TABLE_SIZE);
    // Dead keys of an earlier layout are ordinary keys again.
    for (int sc = 0; sc < KEY_TABLE_SIZE; ++sc)
        if (key_modifier_table[sc] == KEYMOD_ACCENT1 || key_modifier_table[sc] == KEYMOD_ACCENT2)
            key_modifier_table[sc] = default_modifiers.values[sc];
    // The parser has already limited the scancode to 0..127. A dead key replaces the modifier the
    // key had, and if both accents name the same key the second one stays.
    if (parsed.accent1) key_modifier_table[parsed.accent1 & 0x7F] = uint16_t(KEYMOD_ACCENT1);
    if (parsed.accent2) key_modifier_table[parsed.accent2 & 0x7F] = uint16_t(KEYMOD_ACCENT2);
    key_custom_active = -1;
    // Puts back the earlier state instead of enabling, so a caller that had interrupts off keeps
    // them off.
    interrupts_restore(was_enabled);
    return 0;
}

// Without a "keyboard" setting nothing changes. Failure is not returned: a bad file leaves its
// reason in lib_error_text and the layout as it was.
void keyboard_load_layout() {
    const char* setting = config_get_string(nullptr, "keyboard", nullptr);
    if (!setting || !*setting) return;
    std::string name = setting;
    // A name with a path or an object mark is taken as written: no extension is added and no other
    // directory is tried.
    if (name.find_first_of("\\/#") != std::string::npos) {
        if (exists(name)) keyboard_read_layout(name.c_str());
        return;
    }
    if (!*filename_extension_part(name.c_str())) name += ".cfg";
    // The setting "de" becomes "de.cfg" and is looked for as that file and as
    // "keyboard.dat#de_cfg".
    const std::string object = "keyboard.dat#" + object_name(name);

    char dir[PATH_MAX];
    filename_replace_name(dir, file_program_path(), "", PATH_MAX);
    // The order is the priority: the loose file before the datafile object, and the program's
    // directory before that of VINTREL.
    std::string candidates[4] = {std::string(dir) + name, std::string(dir) + object};
    int count = 2;
    if (const char* env = std::getenv("VINTREL")) {
        char vdir[PATH_MAX];
        std::snprintf(vdir, sizeof vdir, "%s", env);
        // The 2 leaves room for the separator and the terminating zero.
        if (*vdir && std::strlen(vdir) + 2 < sizeof vdir) filename_add_separator(vdir);
        candidates[count++] = std::string(vdir) + name;
        candidates[count++] = std::string(vdir) + object;
    }
    for (int i = 0; i < count; ++i) {
        // The first candidate that exists decides. If it turns out to be bad, the later ones are
        // not tried.
        if (!exists(candidates[i])) continue;
        keyboard_read_layout(candidates[i].c_str());
        return;
    }
}

}  // namespace vintrel
