// The window's mouse to the PC's mouse: a click in the window captures the
// host pointer (relative motion), motion becomes mickeys and the buttons
// the mouse buttons; the window's own key Ctrl+Alt+M (host/host_keys.h) or
// leaving the window gives the pointer back.
#pragma once

namespace vintrel::pc {

class Machine;

// Feeds the window's mouse events to `machine`'s mouse from now on.
void connect_window_mouse(Machine& machine);

}  // namespace vintrel::pc
