// Which keys type a character at the layout the program's keyboard driver
// uses (its tables read backwards): a plain key, Shift, AltGr or Ctrl with a
// key, or a dead key and then a key, with Caps Lock as the keyboard's LED
// shows it.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/pc_keys.h"

namespace vintrel::pc {

// Keys pressed in order and released in reverse.
struct KeyChord {
    PcKey keys[3] = {};
    int count = 0;
};

// The chords for `character` (Latin-1; '\n' is Enter), or false when no key
// of the layout gives it. With no driver in the program the US layout is
// assumed.
bool chords_for_character(uint8_t character, bool caps_lock, std::vector<KeyChord>* chords);

}  // namespace vintrel::pc
