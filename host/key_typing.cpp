// Characters to keys through the layout tables.
#include "host/key_typing.h"

#include <cstring>

#include "platform/key_layout_view.h"

namespace vintrel::pc {

namespace {

constexpr int SIZE = 128;
enum { ASCII, CAPSLOCK, SHIFT, CONTROL, ALTGR, ACCENT1_LOWER };
constexpr uint16_t ACCENT1 = 0x1000, ACCENT2 = 0x4000;

// The US layout for programs without the keyboard driver (what the BIOS
// gives): the printable characters of the main block.
struct UsTables {
    uint8_t plain[SIZE] = {};
    uint8_t shifted[SIZE] = {};
};
constexpr UsTables make_us() {
    UsTables t;
    const char* plain = "\0\x1b" "1234567890-=\b\tqwertyuiop[]\r\0asdfghjkl;'`\0\\zxcvbnm,./\0*\0 ";
    const char* shifted = "\0\x1b" "!@#$%^&*()_+\b\tQWERTYUIOP{}\r\0ASDFGHJKL:\"~\0|ZXCVBNM<>?\0*\0 ";
    for (int i = 0; i < 0x3A; ++i) {
        t.plain[i] = uint8_t(plain[i]);
        t.shifted[i] = uint8_t(shifted[i]);
    }
    return t;
}
constexpr UsTables us = make_us();

KeyChord chord(std::initializer_list<PcKey> keys) {
    KeyChord c;
    for (PcKey k : keys) c.keys[c.count++] = k;
    return c;
}

bool is_keypad(int sc) { return sc == 0x37 || (sc >= 0x47 && sc <= 0x53); }

// The key (of the main block, or of the keypad) whose entry in `table` is
// `character`, leaving out modifiers and live dead keys; 0 for none. A
// printable character comes from a key that prints (not Shift+Backspace).
int find_key(const uint8_t* table, const uint8_t* ascii, uint8_t character, const uint16_t* modifiers,
             bool dead_keys_live, bool keypad) {
    for (int sc = 1; sc < SIZE; ++sc) {
        if (is_keypad(sc) != keypad || table[sc] != character) continue;
        if (character >= 32 && ascii[sc] < 32) continue;
        const uint16_t m = modifiers ? modifiers[sc] : 0;
        if (m == ACCENT1 || m == ACCENT2) {
            if (dead_keys_live) continue;
        } else if (m) {
            continue;  // Shift, Ctrl, the locks ...
        }
        return sc;
    }
    return 0;
}

}  // namespace

bool chords_for_character(uint8_t character, bool caps_lock, std::vector<KeyChord>* chords) {
    chords->clear();
    if (character == '\n') character = '\r';
    if (character == 0) return false;
    const KeyLayoutView* view = shown_key_layout();
    if (!view) {
        for (int shifted = 0; shifted < 2; ++shifted) {
            for (int sc = 1; sc < 0x3A; ++sc) {
                if ((shifted ? us.shifted : us.plain)[sc] != character) continue;
                // The BIOS turns letters the other way under Caps Lock.
                const bool letter = (character | 0x20) >= 'a' && (character | 0x20) <= 'z';
                const bool shift = shifted != (caps_lock && letter);
                chords->push_back(shift ? chord({PC_KEY_LSHIFT, PcKey(sc)}) : chord({PcKey(sc)}));
                return true;
            }
        }
        return false;
    }
    const bool custom = *view->custom_active != 0;
    uint8_t* const* t = custom ? view->custom : view->standard;
    const uint16_t* mods = view->modifiers;
    // What a key gives alone and with Shift, as the driver decides it.
    uint8_t plain[SIZE], shifted[SIZE];
    for (int sc = 0; sc < SIZE; ++sc) {
        const bool letter_like = t[ASCII][sc] == t[CAPSLOCK][sc];
        plain[sc] = caps_lock ? t[CAPSLOCK][sc] : t[ASCII][sc];
        shifted[sc] = caps_lock && !letter_like ? t[ASCII][sc] : t[SHIFT][sc];
    }
    // The main block before the keypad: '+' is Shift and '=' before the
    // keypad's plus.
    for (int keypad = 0; keypad < 2; ++keypad) {
        if (int sc = find_key(plain, t[ASCII], character, mods, custom, keypad)) {
            chords->push_back(chord({PcKey(sc)}));
            return true;
        }
        if (int sc = find_key(shifted, t[ASCII], character, mods, custom, keypad)) {
            chords->push_back(chord({PC_KEY_LSHIFT, PcKey(sc)}));
            return true;
        }
        if (int sc = find_key(t[ALTGR], t[ASCII], character, mods, custom, keypad)) {
            chords->push_back(chord({PC_KEY_RALT, PcKey(sc)}));
            return true;
        }
    }
    if (custom) {
        // A dead key, then the key: slots lower, upper, shift lower, shift
        // upper of each accent ("upper" is Shift unless Caps Lock is on).
        for (int accent = 0; accent < 2; ++accent) {
            const uint16_t flag = accent == 0 ? ACCENT1 : ACCENT2;
            int dead = 0;
            for (int sc = 1; sc < SIZE && !dead; ++sc)
                if (mods[sc] == flag) dead = sc;
            if (!dead) continue;
            for (int variant = 0; variant < 4; ++variant) {
                const bool dead_shifted = variant >= 2, upper = variant % 2 == 1;
                int sc = find_key(t[ACCENT1_LOWER + 4 * accent + variant], t[ASCII], character, mods, custom, false);
                if (!sc) continue;
                chords->push_back(dead_shifted ? chord({PC_KEY_LSHIFT, PcKey(dead)}) : chord({PcKey(dead)}));
                chords->push_back(upper != caps_lock ? chord({PC_KEY_LSHIFT, PcKey(sc)}) : chord({PcKey(sc)}));
                return true;
            }
        }
    }
    if (character < 32) {
        if (int sc = find_key(t[CONTROL], t[ASCII], character, mods, custom, false)) {
            chords->push_back(chord({PC_KEY_LCTRL, PcKey(sc)}));
            return true;
        }
    }
    return false;
}

}  // namespace vintrel::pc
