// The page's input events into the simulated PC, as the window's front-ends
// do it: keys by position to the keyboard (make and break, E0 codes), mouse
// motion in mickeys and buttons to the mouse driver, gamepads to the
// joysticks. Each connected gamepad takes the next free joystick number and
// gives it back when it goes. A pad in the browser's standard layout maps
// like a game controller in the window: left stick the stick, right trigger
// the throttle, D-pad the hat, A, B, X, Y, the shoulders, Back, Start and the
// stick clicks buttons 1-10; any other pad gives axes 0-2 as stick and
// throttle and its buttons as buttons 1-12.
#pragma once

#include <cstdint>

#include "host/input_events.h"
#include "platform/joystick_controls.h"

namespace vintrel::pc {

class Machine;
struct InputRing;

class PageInput {
public:
    explicit PageInput(Machine& machine) : machine_(machine) {}

    // Applies every event waiting in `ring`; returns how many there were.
    int drain(InputRing& ring);
    // Applies one event (the keyboard controller is told by drain, or by
    // calling this with `notify`).
    void apply(const InputEvent& event, bool notify = true);

    // The joystick number pad `pad` drives, or -1.
    int joystick_of(int pad) const { return pads_[pad & 3].joystick; }

private:
    struct Pad {
        int joystick = -1;
        bool standard = false;
        unsigned dpad = 0;  // standard layout: up, down, left, right held (bits 0-3)
    };
    void connect(int pad, bool standard);
    void disconnect(int pad);
    void pad_axis(const InputEvent& e);
    void pad_button(const InputEvent& e);
    bool joysticks_plugged() const;

    Machine& machine_;
    Pad pads_[INPUT_PADS];
};

}  // namespace vintrel::pc
