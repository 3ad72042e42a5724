// The keys of a PC keyboard (102 keys, Windows and menu keys): each is its
// set-1 make code, 0x100 added for the keys sent with the 0xE0 prefix, and
// Pause, which has a sequence of its own. The names are those of the key
// caps on a US keyboard ("ESC", "ENTER", "F1", "LEFT", "KP5", "LSHIFT",
// "RCTRL", "PAUSE" ...), as the input script writes them.
#pragma once

#include <cstdint>

namespace vintrel::pc {

using PcKey = uint16_t;

inline constexpr PcKey PC_KEY_NONE = 0;
inline constexpr PcKey PC_KEY_EXTENDED = 0x100;
inline constexpr PcKey PC_KEY_PAUSE = 0x245;

inline constexpr PcKey PC_KEY_ESC = 0x01;
inline constexpr PcKey PC_KEY_ENTER = 0x1C;
inline constexpr PcKey PC_KEY_LCTRL = 0x1D;
inline constexpr PcKey PC_KEY_LSHIFT = 0x2A;
inline constexpr PcKey PC_KEY_RSHIFT = 0x36;
inline constexpr PcKey PC_KEY_LALT = 0x38;
inline constexpr PcKey PC_KEY_SPACE = 0x39;
inline constexpr PcKey PC_KEY_CAPSLOCK = 0x3A;
inline constexpr PcKey PC_KEY_NUMLOCK = 0x45;
inline constexpr PcKey PC_KEY_RCTRL = PC_KEY_EXTENDED | 0x1D;
inline constexpr PcKey PC_KEY_KPSLASH = PC_KEY_EXTENDED | 0x35;
inline constexpr PcKey PC_KEY_PRINTSCREEN = PC_KEY_EXTENDED | 0x37;
inline constexpr PcKey PC_KEY_RALT = PC_KEY_EXTENDED | 0x38;

inline constexpr uint8_t pc_key_code(PcKey key) { return uint8_t(key & 0x7F); }
inline constexpr bool pc_key_extended(PcKey key) { return (key & 0x300) == PC_KEY_EXTENDED; }

struct PcKeyName {
    const char* name;
    PcKey key;
};
// Every key by name (with a few second names such as "RETURN"), in make-code
// order; ends with {nullptr, 0}.
extern const PcKeyName pc_key_names[];

// The key called `name` (upper or lower case), or PC_KEY_NONE.
PcKey pc_key_by_name(const char* name);
// The first name of `key`, or nullptr.
const char* pc_key_name(PcKey key);

}  // namespace vintrel::pc
