// A fresh machine with the given joystick or pads plugged in, the joystick
// module as a program finds it, and the hands on the controls.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/joystick_controls.h"
#include "platform/machine.h"
#include "platform/runtime.h"
#include "support/fresh_machine.h"
#include "support/temp_dir.h"
#include "vintrel/config.h"
#include "vintrel/joystick.h"

namespace vintrel::test {

inline pc::MachineConfig joystick_config(pc::JoystickModel model, int pads = 1, int snes_port = 0) {
    pc::MachineConfig config = manual_config();
    config.joystick = model;
    config.pads = pads;
    config.snes_port = snes_port;
    return config;
}

class JoystickFixture {
public:
    // The program lives in a directory of its own, so a configuration
    // written back lands there.
    explicit JoystickFixture(pc::MachineConfig config) : m(config) {
        unsetenv("VINTREL");
        program_ = dir_.file("program");
        pc::set_executable_path(program_.c_str());
        config_cleanup();
    }
    ~JoystickFixture() {
        joystick_remove();
        config_cleanup();
        pc::set_executable_path(nullptr);
    }

    pc::JoystickControls& hands() { return m->joysticks(); }
    void stick(int joystick, int x, int y) {
        hands().set_axis(joystick, pc::JoystickAxis::X, x);
        hands().set_axis(joystick, pc::JoystickAxis::Y, y);
    }
    void hat(int joystick, int x, int y) {
        hands().set_axis(joystick, pc::JoystickAxis::HatX, x);
        hands().set_axis(joystick, pc::JoystickAxis::HatY, y);
    }
    // Polls twice, so a reading that jumped is taken (the driver ignores a
    // stick that moved by a quarter or more since its last poll).
    void poll_settled() {
        EXPECT_EQ(joystick_poll(), 0);
        EXPECT_EQ(joystick_poll(), 0);
    }
    const JoystickAxis& axis(int joystick, int stick, int a) const { return joystick_state[joystick].sticks[stick].axes[a]; }
    int32_t button(int joystick, int b) const { return joystick_state[joystick].buttons[b].pressed; }

    FreshMachine m;
    TempDir dir_;
    std::string program_;
};

}  // namespace vintrel::test
