// The first joystick as the dialog manager reads it: polled, then its
// first stick's directions and its first two buttons.
#include "gui/gui_internal.h"
#include "vintrel/joystick.h"

namespace vintrel::gui {

int read_stick() {
    joystick_poll();
    const JoystickState& j = joystick_state[0];
    int active = 0;
    if (j.stick_count > 0) {
        const JoystickStick& s = j.sticks[0];
        if (s.axis_count > 0 && s.axes[0].low) active |= STICK_LEFT;
        if (s.axis_count > 0 && s.axes[0].high) active |= STICK_RIGHT;
        if (s.axis_count > 1 && s.axes[1].low) active |= STICK_UP;
        if (s.axis_count > 1 && s.axes[1].high) active |= STICK_DOWN;
    }
    for (int b = 0; b < 2 && b < j.button_count; ++b)
        if (j.buttons[b].pressed) active |= STICK_BUTTON;
    return active;
}

}  // namespace vintrel::gui
