// X errors about the window after it has gone (destroyed by another client,
// as some window managers and tools close windows) must not end the program:
// Xlib's default handler prints the error and exits. This catches them.
#pragma once

#include <atomic>

struct SDL_Window;

namespace vintrel::pc {

// When `window` is on X11, sets an error handler that ignores errors and
// sets `*gone` once the window itself is reported missing. Uses the X
// library SDL already loaded; does nothing on other drivers.
void guard_x11_errors(SDL_Window* window, std::atomic<bool>* gone);

// Waits for the errors still on their way, then puts the previous handler
// back; call after destroying the window and before SDL_Quit.
void unguard_x11_errors();

}  // namespace vintrel::pc
