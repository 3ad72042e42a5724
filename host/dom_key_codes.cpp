// Browser key positions to PC make codes.
#include "host/dom_key_codes.h"

#include <cstring>

namespace vintrel::pc {

namespace {
// Marks keys whose make code is shared with another key: Home is E | 0x47 where Numpad7 is plain
// 0x47, and NumpadEnter is E | 0x1C. Without the mark the two could not be told apart.
constexpr PcKey E = PC_KEY_EXTENDED;
}

// Names are matched exactly, and the search stops at the null name, so new entries go before that
// last one. Several names may give the same key, as MetaLeft and OSLeft do, but a name listed
// twice would only ever give its first key. Letters stand for positions on a US keyboard: KeyQ is
// 0x10 even where that key types another letter.
const DomKeyCode dom_key_codes[] = {
    {"Escape", PC_KEY_ESC},
    {"Digit1", 0x02}, {"Digit2", 0x03}, {"Digit3", 0x04}, {"Digit4", 0x05}, {"Digit5", 0x06},
    {"Digit6", 0x07}, {"Digit7", 0x08}, {"Digit8", 0x09}, {"Digit9", 0x0A}, {"Digit0", 0x0B},
    {"Minus", 0x0C}, {"Equal", 0x0D}, {"Backspace", 0x0E}, {"Tab", 0x0F},
    {"KeyQ", 0x10}, {"KeyW", 0x11}, {"KeyE", 0x12}, {"KeyR", 0x13}, {"KeyT", 0x14},
    {"KeyY", 0x15}, {"KeyU", 0x16}, {"KeyI", 0x17}, {"KeyO", 0x18}, {"KeyP", 0x19},
    {"BracketLeft", 0x1A}, {"BracketRight", 0x1B}, {"Enter", PC_KEY_ENTER}, {"ControlLeft", PC_KEY_LCTRL},
    {"KeyA", 0x1E}, {"KeyS", 0x1F}, {"KeyD", 0x20}, {"KeyF", 0x21}, {"KeyG", 0x22},
    {"KeyH", 0x23}, {"KeyJ", 0x24}, {"KeyK", 0x25}, {"KeyL", 0x26},
    {"Semicolon", 0x27}, {"Quote", 0x28}, {"Backquote", 0x29}, {"ShiftLeft", PC_KEY_LSHIFT},
    {"Backslash", 0x2B},  // the key left of Enter (ISO: # ')
    {"KeyZ", 0x2C}, {"KeyX", 0x2D}, {"KeyC", 0x2E}, {"KeyV", 0x2F}, {"KeyB", 0x30},
    {"KeyN", 0x31}, {"KeyM", 0x32}, {"Comma", 0x33}, {"Period", 0x34}, {"Slash", 0x35},
    {"ShiftRight", PC_KEY_RSHIFT}, {"NumpadMultiply", 0x37}, {"AltLeft", PC_KEY_LALT}, {"Space", PC_KEY_SPACE},
    {"CapsLock", PC_KEY_CAPSLOCK},
    {"F1", 0x3B}, {"F2", 0x3C}, {"F3", 0x3D}, {"F4", 0x3E}, {"F5", 0x3F},
    {"F6", 0x40}, {"F7", 0x41}, {"F8", 0x42}, {"F9", 0x43}, {"F10", 0x44},
    {"NumLock", PC_KEY_NUMLOCK}, {"ScrollLock", 0x46},
    {"Numpad7", 0x47}, {"Numpad8", 0x48}, {"Numpad9", 0x49}, {"NumpadSubtract", 0x4A},
    {"Numpad4", 0x4B}, {"Numpad5", 0x4C}, {"Numpad6", 0x4D}, {"NumpadAdd", 0x4E},
    {"Numpad1", 0x4F}, {"Numpad2", 0x50}, {"Numpad3", 0x51}, {"Numpad0", 0x52}, {"NumpadDecimal", 0x53},
    {"IntlBackslash", 0x56},  // the 102nd key (ISO: < >)
    {"F11", 0x57}, {"F12", 0x58},
    {"NumpadEnter", E | 0x1C}, {"ControlRight", PC_KEY_RCTRL}, {"NumpadDivide", PC_KEY_KPSLASH},
    {"PrintScreen", PC_KEY_PRINTSCREEN}, {"AltRight", PC_KEY_RALT},
    {"Home", E | 0x47}, {"ArrowUp", E | 0x48}, {"PageUp", E | 0x49}, {"ArrowLeft", E | 0x4B},
    {"ArrowRight", E | 0x4D}, {"End", E | 0x4F}, {"ArrowDown", E | 0x50}, {"PageDown", E | 0x51},
    {"Insert", E | 0x52}, {"Delete", E | 0x53},
    {"MetaLeft", E | 0x5B}, {"MetaRight", E | 0x5C}, {"ContextMenu", E | 0x5D},
    // Older browsers' names of the Windows keys.
    {"OSLeft", E | 0x5B}, {"OSRight", E | 0x5C},
    {"Pause", PC_KEY_PAUSE},
    {nullptr, PC_KEY_NONE},
};

// Walks the table from the top and compares whole names with case, so KeyA gives 0x1E but keya
// gives PC_KEY_NONE. A null, empty or unlisted name gives PC_KEY_NONE too, which callers must be
// ready for.
PcKey pc_key_for_dom_code(const char* code) {
    if (!code) return PC_KEY_NONE;
    for (const DomKeyCode* k = dom_key_codes; k->code; ++k)
        if (std::strcmp(k->code, code) == 0) return k->key;
    return PC_KEY_NONE;
}

}  // namespace vintrel::pc
