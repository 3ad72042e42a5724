// The joystick module: the driver table, installation by type, by saved
// data or by autodetection, polling, calibration steps, and saving and
// loading the type in the "joystick" configuration section.
#include <cstdio>

#include "drivers/joystick_internal.h"
#include "vintrel/config.h"
#include "vintrel/core.h"
#include "vintrel/joystick.h"

namespace vintrel {

// Keeps the shared joystick state and passes the work to one active driver. joystick_install
// clears the state, picks a driver by type, by saved configuration or by trying the table in
// order, then polls it once and registers joystick_remove for exit. update_calibration_flags
// derives from the sticks' flags whether calibration is due, which the calibration calls check.
// Without a driver, polling and calibrating return -1.
JoystickState joystick_state[JOYSTICKS] = {};
int32_t joystick_count = 0;
int32_t joystick_type = JOY_TYPE_NONE;
JoystickDriver* joystick_driver = nullptr;

namespace joystick_detail {

namespace {

int none_init() { return 0; }
int none_poll() { return 0; }

}  // namespace

// Callers test the optional callbacks for null, but init and poll are called directly, so a driver
// must supply both.
JoystickDriver none_driver = {JOY_TYPE_NONE, "No joystick", "", none_init, nullptr, none_poll,
                              nullptr,       nullptr,       nullptr, nullptr};

void reset_state() {
    const char* unused = config_get_text("unused");
    for (JoystickState& joy : joystick_state) {
        joy = JoystickState{};
        for (JoystickStick& stick : joy.sticks) {
            stick.name = unused;
            for (JoystickAxis& axis : stick.axes) axis.name = unused;
        }
        for (JoystickButton& button : joy.buttons) button.name = unused;
    }
    joystick_count = 0;
}

// JOY_F_NEED_CAL sums up the two detailed flags, first per stick, then per joystick, so this must
// run again whenever a driver may have changed them.
void update_calibration_flags() {
    for (JoystickState& joy : joystick_state) {
        joy.flags &= ~JOY_F_NEED_CAL;
        for (JoystickStick& stick : joy.sticks) {
            if (stick.flags & (JOY_F_NEED_DIGITAL_CAL | JOY_F_NEED_ANALOGUE_CAL)) {
                stick.flags |= JOY_F_NEED_CAL;
                joy.flags |= JOY_F_NEED_CAL;
            } else {
                stick.flags &= ~JOY_F_NEED_CAL;
            }
        }
    }
}

void make_pad(JoystickState& joy, const char* const* buttons, int button_count) {
    joy.flags = JOY_F_DIGITAL;
    joy.stick_count = 1;
    JoystickStick& pad = joy.sticks[0];
    pad.flags = JOY_F_DIGITAL | JOY_F_SIGNED;
    pad.axis_count = 2;
    pad.axes[0].name = config_get_text("X");
    pad.axes[1].name = config_get_text("Y");
    pad.name = config_get_text("Pad");
    joy.button_count = button_count;
    for (int i = 0; i < button_count; ++i) joy.buttons[i].name = config_get_text(buttons[i]);
}

// Active directions are stored as -1. If both are set, low wins the position, -128, while both
// flags stay on.
void set_axis(JoystickAxis& axis, bool low, bool high) {
    axis.low = low ? -1 : 0;
    axis.high = high ? -1 : 0;
    axis.position = low ? -128 : high ? 128 : 0;
}

// left, right, up and down are bit numbers within word. The ten buttons come from bits 5 to 14, so
// 0x0020 presses button 0.
void apply_pad_word(JoystickState& joy, uint16_t word, int left, int right, int up, int down) {
    auto bit = [word](int n) { return ((word >> n) & 1) != 0; };
    set_axis(joy.sticks[0].axes[0], bit(left), bit(right));
    set_axis(joy.sticks[0].axes[1], bit(up), bit(down));
    for (int k = 0; k < 10; ++k) joy.buttons[k].pressed = bit(5 + k) ? 1 : 0;
}

}  // namespace joystick_detail

using namespace joystick_detail;

namespace {

struct TableRow {
    int32_t tag;
    JoystickDriver* driver;
    const char* name;
    bool autodetect;
};

// Autodetection follows this order, and the last row is the fallback, since none_init succeeds
// without hardware. Rows marked false are reached by explicit type.
const TableRow driver_table[] = {
    {JOY_TYPE_SIDEWINDER, &sidewinder_driver, "Sidewinder", true},
    {JOY_TYPE_GAMEPAD_PRO, &gamepad_pro_driver, "GamePad Pro", true},
    {JOY_TYPE_STANDARD, &standard_driver, "Standard joystick", true},
    {JOY_TYPE_2PADS, &standard_driver, "Dual joysticks", false},
    {JOY_TYPE_4BUTTON, &standard_driver, "4-button joystick", false},
    {JOY_TYPE_6BUTTON, &standard_driver, "6-button joystick", false},
    {JOY_TYPE_8BUTTON, &standard_driver, "8-button joystick", false},
    {JOY_TYPE_FSPRO, &standard_driver, "Flightstick Pro", false},
    {JOY_TYPE_WINGEX, &standard_driver, "Wingman Extreme", false},
    {JOY_TYPE_SNESPAD_LPT1, &snes_drivers[0], "SNESpad-LPT1", false},
    {JOY_TYPE_SNESPAD_LPT2, &snes_drivers[1], "SNESpad-LPT2", false},
    {JOY_TYPE_SNESPAD_LPT3, &snes_drivers[2], "SNESpad-LPT3", false},
    {JOY_TYPE_NONE, &none_driver, "No joystick", true},
};

bool installed = false;
// Set while joystick_load_data is installing, so that an unknown saved type goes on to
// autodetection instead of loading the same data again without end.
bool loading = false;

const TableRow* find_row(int32_t type) {
    for (const TableRow& row : driver_table)
        if (row.tag == type) return &row;
    return nullptr;
}

// joystick_type is set before init runs, so a driver shared by several rows can see which type was
// asked for.
bool try_driver(int32_t type, JoystickDriver* driver) {
    joystick_type = type;
    joystick_driver = driver;
    if (driver->init() == 0) return true;
    joystick_driver = nullptr;
    return false;
}

}  // namespace

int joystick_install(int32_t type) {
    // A second call succeeds without switching type; joystick_remove has to come first.
    if (installed) return 0;
    reset_state();
    lib_error_text[0] = 0;
    if (const TableRow* row = find_row(type)) {
        if (!try_driver(type, row->driver)) {
            // The text was cleared before init, so anything in it now is the driver's own reason
            // and is kept.
            if (!lib_error_text[0])
                std::snprintf(lib_error_text, sizeof lib_error_text, config_get_text("%s not found"),
                              config_get_text(row->name));
            joystick_type = JOY_TYPE_NONE;
            return -1;
        }
    } else {
        // On success the nested joystick_install has already polled and registered the exit
        // function, so nothing is left to do.
        if (!loading && joystick_load_data(nullptr) == 0) return 0;
        for (const TableRow& row : driver_table) {
            if (!row.autodetect) continue;
            // A failed init may have left part of the state filled in.
            reset_state();
            if (try_driver(row.tag, row.driver)) break;
        }
        lib_error_text[0] = 0;
    }
    update_calibration_flags();
    joystick_driver->poll();
    lib_add_exit_function(joystick_remove);
    installed = true;
    return 0;
}

void joystick_remove() {
    if (!installed) return;
    if (joystick_driver && joystick_driver->exit) joystick_driver->exit();
    joystick_driver = nullptr;
    reset_state();
    lib_remove_exit_function(joystick_remove);
    installed = false;
}

int joystick_poll() { return joystick_driver ? joystick_driver->poll() : -1; }

int joystick_save_data(const char* file) {
    if (file) {
        config_push_state();
        config_set_file(file);
    }
    config_set_int("joystick", "joytype", joystick_type);
    if (joystick_driver && joystick_driver->save_data) joystick_driver->save_data();
    if (file) config_pop_state();
    return 0;
}

int joystick_load_data(const char* file) {
    // joystick_install would otherwise return at once with the old driver. If loading then fails,
    // no driver remains.
    if (installed) joystick_remove();
    if (file) {
        config_push_state();
        config_set_file(file);
    }
    const int type = config_get_int("joystick", "joytype", -1);
    int result = -1;
    if (type >= 0) {
        loading = true;
        result = joystick_install(type);
        loading = false;
        if (result == 0 && joystick_driver && joystick_driver->load_data) joystick_driver->load_data();
    }
    if (file) config_pop_state();
    if (result == 0) {
        // The driver's saved data arrives after the poll inside joystick_install, so flags and
        // readings are taken afresh.
        update_calibration_flags();
        joystick_driver->poll();
    }
    return result;
}

const char* joystick_calibrate_name(int n) {
    if (n < 0 || n >= JOYSTICKS || !joystick_driver || !(joystick_state[n].flags & JOY_F_NEED_CAL) ||
        !joystick_driver->calibrate_name)
        return nullptr;
    return joystick_driver->calibrate_name(n);
}

int joystick_calibrate(int n) {
    if (n < 0 || n >= JOYSTICKS || !joystick_driver || !(joystick_state[n].flags & JOY_F_NEED_CAL) ||
        !joystick_driver->calibrate)
        return -1;
    if (joystick_driver->calibrate(n) != 0) return -1;
    // Once no stick needs more calibration, joystick_calibrate_name returns null, which can end a
    // caller's loop over the steps.
    update_calibration_flags();
    return 0;
}

int joystick_reinit() {
    // joystick_remove keeps joystick_type, but a failed install leaves it at JOY_TYPE_NONE; the
    // standard type is tried in that case.
    const int32_t type = joystick_type == JOY_TYPE_NONE ? JOY_TYPE_STANDARD : joystick_type;
    joystick_remove();
    return joystick_install(type);
}

}  // namespace vintrel
