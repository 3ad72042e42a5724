// The window's keys to the PC keyboard: keys are taken by their position
// (SDL scancodes), so a host keyboard of any layout sends the PC's make
// codes and the program's own layout gives the characters. SDL's repeated
// key events are ignored: the PC keyboard repeats a held key by itself.
#pragma once

#include "platform/pc_keys.h"

union SDL_Event;

namespace vintrel::pc {

class Machine;

// The PC key at the position of SDL scancode `scancode`, or PC_KEY_NONE.
PcKey pc_key_for_sdl_scancode(int scancode);

// Feeds the window's key events to `machine`'s keyboard from now on.
void connect_window_keyboard(Machine& machine);

}  // namespace vintrel::pc
