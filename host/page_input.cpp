// Applying the page's input events to the machine's devices.
#include "host/page_input.h"

#include <algorithm>

#include "host/input_ring.h"
#include "platform/keyboard_controller.h"
#include "platform/machine.h"
#include "platform/mouse_driver.h"

namespace vintrel::pc {

namespace {

// The standard layout's button numbers.
enum StandardButton {
    PAD_A = 0, PAD_B, PAD_X, PAD_Y, PAD_LB, PAD_RB, PAD_LT, PAD_RT, PAD_BACK, PAD_START, PAD_LS, PAD_RS,
    PAD_UP, PAD_DOWN, PAD_LEFT, PAD_RIGHT,
};

// Scales a 16-bit axis to -100..100. The division drops the fraction, so 16384 gives 50 and -32768
// already gives -100; the clamp holds anything beyond that.
int percent(int value) { return std::clamp(value * 100 / 32767, -100, 100); }

}  // namespace

// Events are applied in the order they were written until the ring is empty. FocusLost counts as a
// key event here because it releases keys too.
int PageInput::drain(InputRing& ring) {
    int count = 0;
    bool keys = false;
    uint32_t word;
    while (ring.pop(&word)) {
        const InputEvent e = decode_input(word);
        keys |= e.kind == InputKind::Key || e.kind == InputKind::FocusLost;
        apply(e, false);
        ++count;
    }
    // One notify covers the whole batch, since apply was told not to send its own for each key.
    if (keys) machine_.keyboard().notify();
    return count;
}

void PageInput::apply(const InputEvent& e, bool notify) {
    MouseDriver& mouse = machine_.mouse();
    const bool has_mouse = mouse.kind() != MouseKind::None;
    switch (e.kind) {
    case InputKind::Key:
        if (e.key == PC_KEY_NONE) return;
        if (e.down) machine_.keyboard().keyboard().press(e.key);
        else machine_.keyboard().keyboard().release(e.key);
        if (notify) machine_.keyboard().notify();
        return;
    case InputKind::MouseMove:
        // A report without motion is dropped, as is all mouse input when the machine has no mouse.
        if (has_mouse && (e.dx || e.dy)) mouse.move(e.dx, e.dy);
        return;
    case InputKind::MouseButtons:
        // Compared with what the driver has queued, so a repeated button state is not sent twice.
        if (has_mouse && mouse.queued_buttons() != e.buttons) mouse.set_buttons(e.buttons);
        return;
    // A page without focus gets no key-up events, so everything held is let go here; otherwise
    // those keys and buttons would stay down in the program.
    case InputKind::FocusLost:
        machine_.keyboard().keyboard().release_all();
        if (has_mouse && mouse.queued_buttons()) mouse.set_buttons(0);
        if (notify) machine_.keyboard().notify();
        return;
    case InputKind::Quit: machine_.request_quit(); return;
    case InputKind::PadConnect: connect(e.pad, e.standard); return;
    case InputKind::PadDisconnect: disconnect(e.pad); return;
    case InputKind::PadAxis: pad_axis(e); return;
    case InputKind::PadButton: pad_button(e); return;
    case InputKind::None: return;
    }
}

bool PageInput::joysticks_plugged() const { return machine_.joysticks().model() != JoystickModel::None; }

void PageInput::connect(int pad, bool standard) {
    Pad& p = pads_[pad & 3];
    if (!joysticks_plugged()) return;
    // A pad that connects again keeps its joystick number and only its layout is updated.
    if (p.joystick >= 0) {
        p.standard = standard;
        return;
    }
    // Takes the lowest number that no pad holds. When none is left the pad stays at -1 and its
    // events are ignored, until it connects again after another has gone.
    for (int j = 0; j < JoystickControls::JOYSTICKS; ++j) {
        const bool taken = std::any_of(std::begin(pads_), std::end(pads_), [j](const Pad& q) { return q.joystick == j; });
        if (!taken) {
            p = Pad{j, standard, 0};
            return;
        }
    }
}

void PageInput::disconnect(int pad) {
    Pad& p = pads_[pad & 3];
    // The joystick is released before the slot is cleared, because the number is lost with it.
    if (p.joystick >= 0) machine_.joysticks().release(p.joystick);
    p = Pad{};
}

void PageInput::pad_axis(const InputEvent& e) {
    const Pad& p = pads_[e.pad];
    if (p.joystick < 0) return;
    JoystickControls& controls = machine_.joysticks();
    if (p.standard) {
        // Axes from 2 up, such as the right stick, do nothing on a standard pad.
        if (e.index == 0) controls.set_axis(p.joystick, JoystickAxis::X, percent(e.value));
        else if (e.index == 1) controls.set_axis(p.joystick, JoystickAxis::Y, percent(e.value));
        return;
    }
    static const JoystickAxis axes[3] = {JoystickAxis::X, JoystickAxis::Y, JoystickAxis::Throttle};
    if (e.index < 3) controls.set_axis(p.joystick, axes[e.index], percent(e.value));
}

void PageInput::pad_button(const InputEvent& e) {
    Pad& p = pads_[e.pad];
    if (p.joystick < 0) return;
    JoystickControls& controls = machine_.joysticks();
    if (!p.standard) {
        // The page counts buttons from 0, the joystick from 1: index 0 is button 1.
        if (e.index < JoystickControls::BUTTONS) controls.set_button(p.joystick, e.index + 1, e.down);
        return;
    }
    // A 0 marks the two triggers, which are no buttons.
    static const int numbers[12] = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10};  // PAD_A .. PAD_RS
    if (e.index == PAD_RT) {
        // The trigger's 0..100 is spread over the whole throttle: 0 gives -100, 50 gives 0, 100
        // gives 100.
        controls.set_axis(p.joystick, JoystickAxis::Throttle, 2 * e.value - 100);
    } else if (e.index >= PAD_UP && e.index <= PAD_RIGHT) {
        const unsigned bit = 1u << (e.index - PAD_UP);
        // An event tells of one direction only, so the others are remembered in dpad. PAD_LEFT,
        // for example, is bit 2.
        p.dpad = e.down ? p.dpad | bit : p.dpad & ~bit;
        auto held = [&p](int button) { return (p.dpad >> (button - PAD_UP)) & 1 ? 100 : 0; };
        // Opposite directions held together cancel out: 100 - 100 leaves the hat centred.
        controls.set_axis(p.joystick, JoystickAxis::HatX, held(PAD_RIGHT) - held(PAD_LEFT));
        controls.set_axis(p.joystick, JoystickAxis::HatY, held(PAD_DOWN) - held(PAD_UP));
    } else if (e.index < 12 && numbers[e.index]) {
        controls.set_button(p.joystick, numbers[e.index], e.down);
    }
}

}  // namespace vintrel::pc
