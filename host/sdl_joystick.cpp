// SDL game controllers and joysticks into the PC's joystick controls.
#include "host/sdl_joystick.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>

#include "host/sdl_window.h"
#include "platform/joystick_controls.h"
#include "platform/machine.h"

namespace vintrel::pc {

namespace {

// The window thread's view of what is connected.
struct Connected {
    // -1 marks a free slot, and slot_of(-1) finds the first one.
    SDL_JoystickID id = -1;
    // At most one of the two pointers is set; the event code tells a controller from a plain
    // joystick by this one.
    SDL_GameController* controller = nullptr;
    SDL_Joystick* joystick = nullptr;  // a joystick SDL has no controller mapping for
};

// A slot's index is the joystick number in the PC. There is no lock, so everything that uses this
// must stay on the thread that handles SDL's events.
struct HostJoysticks {
    Machine* machine = nullptr;
    bool started = false;
    Connected slots[JoystickControls::JOYSTICKS];
};

HostJoysticks host_joysticks;

// Scales SDL's 16-bit axis range: 16384 gives 50, and both 32767 and -32768 reach the full 100.
// Values under 328 from the centre round to 0.
int percent(int value) { return std::clamp(value * 100 / 32767, -100, 100); }

int slot_of(SDL_JoystickID id) {
    for (int i = 0; i < JoystickControls::JOYSTICKS; ++i)
        if (host_joysticks.slots[i].id == id) return i;
    return -1;
}

// Takes SDL's device index, which is good only for opening; later events carry the instance id
// that is stored in the slot.
void open_device(int index) {
    const bool controller = SDL_IsGameController(index) == SDL_TRUE;
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(index);
    // SDL announces a controller both as a joystick and as a controller, so the second event finds
    // the id already there and is dropped.
    if (id < 0 || slot_of(id) >= 0) return;
    const int slot = slot_of(-1);
    // With every slot taken the device is ignored, and it isn't tried again when a slot becomes
    // free.
    if (slot < 0) return;
    Connected& c = host_joysticks.slots[slot];
    if (controller) c.controller = SDL_GameControllerOpen(index);
    else c.joystick = SDL_JoystickOpen(index);
    // The id is stored only if the device opened, so a failure leaves the slot free.
    if (c.controller || c.joystick) c.id = id;
}

// Takes the instance id. A controller's removal is also announced twice; the second time no slot
// has the id and nothing happens.
void close_device(SDL_JoystickID id) {
    const int slot = slot_of(id);
    if (slot < 0) return;
    Connected& c = host_joysticks.slots[slot];
    if (c.controller) SDL_GameControllerClose(c.controller);
    if (c.joystick) SDL_JoystickClose(c.joystick);
    // Back to id -1, which frees the slot for the next device.
    c = Connected{};
    host_joysticks.machine->joysticks().release(slot);
}

// Right and down are positive, from -100 to 100, with 0 for centred.
void set_hat(JoystickControls& controls, int slot, int x, int y) {
    controls.set_axis(slot, JoystickAxis::HatX, x);
    controls.set_axis(slot, JoystickAxis::HatY, y);
}

// Passes on a numbered button, then sets the hat from the D-pad. The D-pad's own buttons aren't in
// the table, so they reach the PC only as the hat.
void controller_button(JoystickControls& controls, int slot, Uint8 button, bool down) {
    static const struct {
        Uint8 button;
        int number;
    } buttons[] = {{SDL_CONTROLLER_BUTTON_A, 1},           {SDL_CONTROLLER_BUTTON_B, 2},
                   {SDL_CONTROLLER_BUTTON_X, 3},           {SDL_CONTROLLER_BUTTON_Y, 4},
                   {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 5}, {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 6},
                   {SDL_CONTROLLER_BUTTON_BACK, 7},        {SDL_CONTROLLER_BUTTON_START, 8},
                   {SDL_CONTROLLER_BUTTON_LEFTSTICK, 9},   {SDL_CONTROLLER_BUTTON_RIGHTSTICK, 10}};
    for (const auto& b : buttons)
        if (b.button == button) controls.set_button(slot, b.number, down);
    SDL_GameController* c = host_joysticks.slots[slot].controller;
    if (!c) return;
    // Asks for the state of all four directions, not just the one in the event, so up pressed
    // while right is held gives a diagonal. Opposite directions cancel out: 100 - 100 is 0.
    auto held = [c](SDL_GameControllerButton b) { return SDL_GameControllerGetButton(c, b) ? 100 : 0; };
    set_hat(controls, slot, held(SDL_CONTROLLER_BUTTON_DPAD_RIGHT) - held(SDL_CONTROLLER_BUTTON_DPAD_LEFT),
            held(SDL_CONTROLLER_BUTTON_DPAD_DOWN) - held(SDL_CONTROLLER_BUTTON_DPAD_UP));
}

void on_event(void* context, const SDL_Event& event) { window_joystick_event(*static_cast<Machine*>(context), event); }

}  // namespace

void window_joystick_event(Machine& machine, const SDL_Event& event) {
    // Set before any event is handled, because close_device reaches the machine through it.
    host_joysticks.machine = &machine;
    if (!host_joysticks.started) {
        // On the window's thread, where SDL's events are pumped; already
        // connected devices then arrive as device-added events.
        host_joysticks.started = true;
        // Tried once: after a failure the flag stays set, and the message isn't repeated with each
        // event.
        if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
            std::fprintf(stderr, "vintrel: no game controllers (%s)\n", SDL_GetError());
    }
    JoystickControls& controls = machine.joysticks();
    switch (event.type) {
    // The joystick and controller forms of the device event have the same layout, so jdevice.which
    // serves for both. It is a device index when added and an instance id when removed.
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_JOYDEVICEADDED: open_device(event.jdevice.which); return;
    case SDL_CONTROLLERDEVICEREMOVED:
    case SDL_JOYDEVICEREMOVED: close_device(event.jdevice.which); return;
    case SDL_CONTROLLERAXISMOTION: {
        const int slot = slot_of(event.caxis.which);
        if (slot < 0) return;
        const int v = percent(event.caxis.value);
        // The sticks already span -100 to 100, but a trigger gives 0 to 100, so it is stretched:
        // released is -100, halfway 0, fully pressed 100.
        if (event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) controls.set_axis(slot, JoystickAxis::X, v);
        else if (event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY) controls.set_axis(slot, JoystickAxis::Y, v);
        else if (event.caxis.axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT)
            controls.set_axis(slot, JoystickAxis::Throttle, 2 * v - 100);
        return;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
        const int slot = slot_of(event.cbutton.which);
        if (slot >= 0) controller_button(controls, slot, event.cbutton.button, event.type == SDL_CONTROLLERBUTTONDOWN);
        return;
    }
    // Plain joysticks only: a game controller's come as controller events.
    case SDL_JOYAXISMOTION: {
        const int slot = slot_of(event.jaxis.which);
        if (slot < 0 || host_joysticks.slots[slot].controller) return;
        static const JoystickAxis axes[3] = {JoystickAxis::X, JoystickAxis::Y, JoystickAxis::Throttle};
        // The axis number indexes the table, and axes from 3 up are ignored.
        if (event.jaxis.axis < 3) controls.set_axis(slot, axes[event.jaxis.axis], percent(event.jaxis.value));
        return;
    }
    case SDL_JOYHATMOTION: {
        const int slot = slot_of(event.jhat.which);
        if (slot < 0 || host_joysticks.slots[slot].controller || event.jhat.hat != 0) return;
        // A bit for each direction, so right and up together give x 100 and y -100.
        const Uint8 h = event.jhat.value;
        set_hat(controls, slot, (h & SDL_HAT_RIGHT ? 100 : 0) - (h & SDL_HAT_LEFT ? 100 : 0),
                (h & SDL_HAT_DOWN ? 100 : 0) - (h & SDL_HAT_UP ? 100 : 0));
        return;
    }
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP: {
        const int slot = slot_of(event.jbutton.which);
        if (slot < 0 || host_joysticks.slots[slot].controller) return;
        // SDL counts buttons from 0, the PC's controls from 1.
        controls.set_button(slot, event.jbutton.button + 1, event.type == SDL_JOYBUTTONDOWN);
        return;
    }
    default: return;
    }
}

// Without a joystick in the PC no sink is added, and so SDL's controller support isn't started
// from here. The machine's address is kept for the events, so it must outlive them.
void connect_window_joysticks(Machine& machine) {
    if (machine.joysticks().model() == JoystickModel::None) return;
    add_sdl_event_sink(on_event, &machine);
}

}  // namespace vintrel::pc
