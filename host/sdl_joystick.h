// The host's game controllers and joysticks to the joystick plugged into the
// PC (VINTREL_JOYSTICK): each one connected, up to four, takes the next free
// joystick number, also when it is plugged in while the program runs, and
// gives its number back when it goes. A game controller's left stick is the
// stick, its right trigger the throttle, its D-pad the hat, and A, B, X, Y,
// the shoulders, Back, Start and the stick clicks buttons 1-10; a plain
// joystick's axes 0-2 are the stick and the throttle, its first hat the hat
// and its buttons buttons 1-12.
#pragma once

union SDL_Event;

namespace vintrel::pc {

class Machine;

// Feeds the window's controller events to `machine`'s joysticks from now on.
void connect_window_joysticks(Machine& machine);

// What the window does with one event (on SDL's event thread); the first
// call starts SDL's game controller support.
void window_joystick_event(Machine& machine, const SDL_Event& event);

}  // namespace vintrel::pc
