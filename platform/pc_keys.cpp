// The PC keys by name.
#include "platform/pc_keys.h"

#include <strings.h>

namespace vintrel::pc {

// clang-format off
const PcKeyName pc_key_names[] = {
    {"ESC", 0x001}, {"ESCAPE", 0x001}, {"1", 0x002}, {"2", 0x003}, {"3", 0x004}, {"4", 0x005}, {"5", 0x006},
    {"6", 0x007}, {"7", 0x008}, {"8", 0x009}, {"9", 0x00A}, {"0", 0x00B}, {"MINUS", 0x00C}, {"EQUALS", 0x00D},
    {"BACKSPACE", 0x00E}, {"TAB", 0x00F}, {"Q", 0x010}, {"W", 0x011}, {"E", 0x012}, {"R", 0x013}, {"T", 0x014},
    {"Y", 0x015}, {"U", 0x016}, {"I", 0x017}, {"O", 0x018}, {"P", 0x019}, {"LBRACKET", 0x01A},
    {"RBRACKET", 0x01B}, {"ENTER", 0x01C}, {"RETURN", 0x01C}, {"LCTRL", 0x01D}, {"CTRL", 0x01D}, {"A", 0x01E},
    {"S", 0x01F}, {"D", 0x020}, {"F", 0x021}, {"G", 0x022}, {"H", 0x023}, {"J", 0x024}, {"K", 0x025},
    {"L", 0x026}, {"SEMICOLON", 0x027}, {"QUOTE", 0x028}, {"BACKQUOTE", 0x029}, {"GRAVE", 0x029},
    {"LSHIFT", 0x02A}, {"SHIFT", 0x02A}, {"BACKSLASH", 0x02B}, {"Z", 0x02C}, {"X", 0x02D}, {"C", 0x02E},
    {"V", 0x02F}, {"B", 0x030}, {"N", 0x031}, {"M", 0x032}, {"COMMA", 0x033}, {"PERIOD", 0x034},
    {"SLASH", 0x035}, {"RSHIFT", 0x036}, {"KPASTERISK", 0x037}, {"KPMULTIPLY", 0x037}, {"LALT", 0x038},
    {"ALT", 0x038}, {"SPACE", 0x039}, {"CAPSLOCK", 0x03A}, {"F1", 0x03B}, {"F2", 0x03C}, {"F3", 0x03D},
    {"F4", 0x03E}, {"F5", 0x03F}, {"F6", 0x040}, {"F7", 0x041}, {"F8", 0x042}, {"F9", 0x043}, {"F10", 0x044},
    {"NUMLOCK", 0x045}, {"SCROLLLOCK", 0x046}, {"KP7", 0x047}, {"KP8", 0x048}, {"KP9", 0x049},
    {"KPMINUS", 0x04A}, {"KP4", 0x04B}, {"KP5", 0x04C}, {"KP6", 0x04D}, {"KPPLUS", 0x04E}, {"KP1", 0x04F},
    {"KP2", 0x050}, {"KP3", 0x051}, {"KP0", 0x052}, {"KPPERIOD", 0x053}, {"KPDEL", 0x053}, {"LESS", 0x056},
    {"BACKSLASH2", 0x056}, {"F11", 0x057}, {"F12", 0x058}, {"KPENTER", 0x11C}, {"RCTRL", 0x11D},
    {"KPSLASH", 0x135}, {"KPDIVIDE", 0x135}, {"PRINTSCREEN", 0x137}, {"PRTSCR", 0x137}, {"SYSRQ", 0x137},
    {"RALT", 0x138}, {"ALTGR", 0x138}, {"HOME", 0x147}, {"UP", 0x148}, {"PGUP", 0x149}, {"PAGEUP", 0x149},
    {"LEFT", 0x14B}, {"RIGHT", 0x14D}, {"END", 0x14F}, {"DOWN", 0x150}, {"PGDN", 0x151}, {"PAGEDOWN", 0x151},
    {"INSERT", 0x152}, {"INS", 0x152}, {"DELETE", 0x153}, {"DEL", 0x153}, {"LWIN", 0x15B}, {"RWIN", 0x15C},
    {"MENU", 0x15D}, {"PAUSE", PC_KEY_PAUSE}, {"BREAK", PC_KEY_PAUSE},
    {nullptr, PC_KEY_NONE},
};
// clang-format on

PcKey pc_key_by_name(const char* name) {
    // A null name gives the same answer as an unknown one, and must be caught here because
    // strcasecmp needs a real string.
    if (!name) return PC_KEY_NONE;
    // The null name is what stops the walk, so that entry has to stay last in the table: a key
    // added after it would never be found.
    for (const PcKeyName* k = pc_key_names; k->name; ++k)
        if (::strcasecmp(k->name, name) == 0) return k->key;
    // No named entry has the value 0, so this result cannot be confused with a key.
    return PC_KEY_NONE;
}

// Table order decides which of several names a key gets: 0x01C gives "ENTER", which stands before
// "RETURN", and "ctrl" looked up and turned back comes out as "LCTRL". The text returned belongs
// to the table and is not to be freed.
const char* pc_key_name(PcKey key) {
    // The name is tested before the key, so PC_KEY_NONE does not match the closing entry.
    for (const PcKeyName* k = pc_key_names; k->name; ++k)
        if (k->key == key) return k->name;
    // Codes without an entry, such as 0x054, end here, so callers must be ready for nullptr.
    return nullptr;
}

}  // namespace vintrel::pc
