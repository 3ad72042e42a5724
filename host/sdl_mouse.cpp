// SDL mouse events into the simulated PC's mouse.
#include "host/sdl_mouse.h"

#include <SDL.h>

#include "host/sdl_window.h"
#include "platform/machine.h"
#include "platform/mouse_driver.h"

namespace vintrel::pc {

namespace {

// Passes motion and buttons to the MouseDriver while the pointer is captured. SDL's relative mouse
// mode is itself the capture state, read afresh for each event, so no flag here can disagree with
// it. Buttons become a bit mask, with 0 for buttons the PC mouse lacks.
int button_bit(Uint8 button) {
    switch (button) {
    case SDL_BUTTON_LEFT: return 1;
    case SDL_BUTTON_RIGHT: return 2;
    case SDL_BUTTON_MIDDLE: return 4;
    default: return 0;
    }
}

// Once the pointer is free, on_event ignores button releases, so a button held at that moment
// would stay down in the driver unless it were cleared here.
void release(MouseDriver& mouse) {
    SDL_SetRelativeMouseMode(SDL_FALSE);
    if (mouse.queued_buttons()) mouse.set_buttons(0);
}

void on_event(void* context, const SDL_Event& event) {
    MouseDriver& mouse = static_cast<Machine*>(context)->mouse();
    if (mouse.kind() == MouseKind::None) return;
    const bool captured = SDL_GetRelativeMouseMode() == SDL_TRUE;
    switch (event.type) {
    case SDL_MOUSEMOTION:
        if (captured && (event.motion.xrel || event.motion.yrel)) mouse.move(event.motion.xrel, event.motion.yrel);
        return;
    case SDL_MOUSEBUTTONDOWN:
        // The click that captures the pointer is the window's, not the PC's.
        if (!captured) {
            SDL_SetRelativeMouseMode(SDL_TRUE);
            return;
        }
        if (int bit = button_bit(event.button.button)) mouse.press(bit);
        return;
    case SDL_MOUSEBUTTONUP:
        if (int bit = button_bit(event.button.button); bit && captured) mouse.release(bit);
        return;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) release(mouse);
        return;
    default: return;
    }
}

}  // namespace

void connect_window_mouse(Machine& machine) { add_sdl_event_sink(on_event, &machine); }

}  // namespace vintrel::pc
