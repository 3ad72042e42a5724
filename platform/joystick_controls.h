// What the hands on the attached joystick do, turned into what its port
// shows: sticks, throttle, hat and buttons of up to four joysticks or pads
// (from the window's game controllers or the input script), mapped as the
// attached model wires them to the game port or the parallel port.
//
// Analogue models: stick 0 on axes 0 and 1 and buttons 1-4 on the button
// lines; the dual model puts joystick 1's stick on axes 2 and 3 and its
// buttons 1-2 on lines 3-4; six- and eight-button sticks pull axes 2 and 3
// to an end for buttons 5-8; the Flightstick Pro has its throttle on axis 3
// and its hat coded on the button lines; the Wingman Extreme has its hat on
// axis 3. Digital pads take directions from the stick (beyond half way) or
// the hat, and buttons 1-10 (SNES: B, Y, A, X, Select, Start, L, R).
#pragma once

#include <cstdint>
#include <mutex>

namespace vintrel::pc {

class GamePort;
class ParallelPorts;

enum class JoystickModel {
    None,
    Standard,
    Dual,
    FourButton,
    SixButton,
    EightButton,
    Flightstick,
    Wingman,
    Sidewinder,
    GamepadPro,
    Snes,
};

enum class JoystickAxis { X, Y, Throttle, HatX, HatY };

class JoystickControls {
public:
    static constexpr int JOYSTICKS = 4;
    static constexpr int BUTTONS = 12;

    JoystickControls(JoystickModel model, GamePort* port, ParallelPorts* parallel);
    JoystickControls(const JoystickControls&) = delete;
    JoystickControls& operator=(const JoystickControls&) = delete;

    JoystickModel model() const { return model_; }

    // Any thread. Axis values run from -100 (left, up, throttle minimum) to
    // 100; buttons are numbered from 1.
    void set_axis(int joystick, JoystickAxis axis, int value);
    void set_button(int joystick, int button, bool down);
    // Everything centred and released (a controller went away).
    void release(int joystick);

private:
    struct Hand {
        int axes[5] = {};
        unsigned buttons = 0;  // bit n-1 = button n
    };
    void apply();
    int hat_direction(const Hand& h) const;  // 0 none, 1 up, 2 right, 3 down, 4 left

    JoystickModel model_;
    GamePort* port_;
    ParallelPorts* parallel_;
    std::mutex lock_;
    Hand hands_[JOYSTICKS];
};

}  // namespace vintrel::pc
