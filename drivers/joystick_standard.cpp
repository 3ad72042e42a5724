// The standard analogue joystick driver on the game port (port 0x201): its
// seven variants, axis measurement by counting reads while the one-shots
// run, the calibration steps and their saved data, and the poll that turns
// counts into positions, buttons, throttle and hat.
#include <cstdlib>

#include "drivers/joystick_internal.h"
#include "vintrel/config.h"
#include "vintrel/core.h"
#include "vintrel/platform.h"

namespace vintrel {

// Times how long each axis line of the game port stays high and turns the counts into stick,
// button, throttle and hat state. One flags word steers it all: its low bits say what the chosen
// variant has, its high bits which calibration steps are done. standard_init must run first, with
// the sticks at rest, because it sets those bits and takes the centres. Calibration then works
// through the missing steps one call at a time, and standard_poll scales an axis only once its
// steps are complete. Saving and loading carry the flags together with the calibration values.
int32_t std_joy_flags = 0;

namespace joystick_detail {

namespace {

constexpr uint16_t GAME_PORT = 0x201;
// Ends the timing loop when a line never drops; a count that reaches this value means no answer.
constexpr int READ_LIMIT = 100000;

// What a variant has, in the low bits of std_joy_flags. The calibration bits below share that
// word, so the two groups must not overlap.
constexpr int32_t DUAL = 0x01;
constexpr int32_t FOUR_BUTTONS = 0x02;
constexpr int32_t SIX_BUTTONS = 0x04;
constexpr int32_t EIGHT_BUTTONS = 0x08;
constexpr int32_t THROTTLE = 0x10;
constexpr int32_t ANALOGUE_HAT = 0x20;
constexpr int32_t DIGITAL_HAT = 0x40;

constexpr int32_t CAL_STICK1_TL = 0x10000, CAL_STICK1_BR = 0x20000;
constexpr int32_t CAL_STICK2_TL = 0x40000, CAL_STICK2_BR = 0x80000;
constexpr int32_t CAL_THROTTLE_MIN = 0x100000, CAL_THROTTLE_MAX = 0x200000;
// The five hat steps take consecutive bits from here, so step h is CAL_HAT_FIRST << h and
// CAL_HAT_ALL is their union.
constexpr int32_t CAL_HAT_FIRST = 0x400000;  // centre, left, down, right, up
constexpr int32_t CAL_HAT_ALL = 0x7C00000;

// Flags add up: 0x52 is four buttons, throttle and digital hat. The six- and eight-button entries
// carry FOUR_BUTTONS too, because their buttons 3 and 4 are read from the same port bits.
const struct Variant {
    int32_t tag;
    int32_t flags;
    const char* name;
} variants[] = {
    {JOY_TYPE_STANDARD, 0x00, "Standard joystick"}, {JOY_TYPE_2PADS, 0x01, "Dual joysticks"},
    {JOY_TYPE_4BUTTON, 0x02, "4-button joystick"},  {JOY_TYPE_6BUTTON, 0x06, "6-button joystick"},
    {JOY_TYPE_8BUTTON, 0x0A, "8-button joystick"},  {JOY_TYPE_FSPRO, 0x52, "Flightstick Pro"},
    {JOY_TYPE_WINGEX, 0x22, "Wingman Extreme"},
};

// One stick's calibration: per axis centre, min, low and high margins, max.
struct AxisCal {
    int32_t centre, min, low_margin, high_margin, max;
};
AxisCal axis_cal[4] = {};
int32_t throttle_min = 0, throttle_max = 0;
// Midpoints between neighbouring entries of hat_reading, which is needed only while calibrating;
// the poll and the saved data use the thresholds.
int32_t hat_threshold[4] = {};
int32_t hat_reading[5] = {};
// Counts of the last successful poll, against which update_stick judges a jump.
int32_t previous[4] = {};

const char* const hat_steps[5] = {"Centre the hat", "Move the hat left", "Move the hat down", "Move the hat right",
                                  "Move the hat up"};

// Port bits of the axes to wait for. Throttle and analogue hat both sit on the fourth axis, so
// 0x52 gives 0x03 | 0x08 = 0x0B. An axis left out may stay high without holding up the
// measurement.
int32_t axis_mask() {
    int32_t mask = (std_joy_flags & (DUAL | SIX_BUTTONS | EIGHT_BUTTONS)) ? 0x0F : 0x03;
    if (std_joy_flags & (THROTTLE | ANALOGUE_HAT)) mask |= 0x08;
    return mask;
}

// Counts, per axis, the reads during which its one-shot runs. False when
// a stick that must be there never answers.
bool measure(int32_t mask, int32_t counts[4]) {
    for (int a = 0; a < 4; ++a) counts[a] = 0;
    // Under Windows, interrupt 0x2F with 0x1681 and 0x1682 begins and ends a critical section,
    // which keeps a task switch from stretching the count.
    const bool windows = host_version > 2;
    RealModeRegs regs{};
    if (windows) {
        regs.eax = 0x1681;
        platform_real_interrupt(0x2F, &regs);
    }
    // An interrupt during the loop would let time pass without reads and make the counts too
    // small.
    const int was = disable();
    // Any write to the port starts the one-shots; a line then stays high for a time that grows
    // with the axis resistance.
    port_out8(GAME_PORT, 0);
    for (int i = 0; i < READ_LIMIT; ++i) {
        const uint8_t v = port_in8(GAME_PORT);
        if (!(v & mask)) break;
        for (int a = 0; a < 4; ++a)
            if (v & (1 << a)) ++counts[a];
    }
    if (windows) {
        regs = RealModeRegs{};
        regs.eax = 0x1682;
        platform_real_interrupt(0x2F, &regs);
    }
    interrupts_restore(was);
    // A count gets this high only if the loop never broke off and the line was high at every read.
    // Axes 3 and 4 are checked only where the mask asks for them.
    if (counts[0] >= READ_LIMIT || counts[1] >= READ_LIMIT) return false;
    if ((mask & 4) && counts[2] >= READ_LIMIT) return false;
    if ((mask & 8) && counts[3] >= READ_LIMIT) return false;
    return true;
}

// The average of four measurements.
bool measure_average(int32_t mask, int32_t average[4]) {
    int32_t sum[4] = {}, counts[4];
    for (int n = 0; n < 4; ++n) {
        if (!measure(mask, counts)) return false;
        for (int a = 0; a < 4; ++a) sum[a] += counts[a];
    }
    for (int a = 0; a < 4; ++a) average[a] = sum[a] / 4;
    return true;
}

// True when every one of the bits is set, so a half-finished calibration does not count.
bool all(int32_t bits) { return (std_joy_flags & bits) == bits; }

// Derives the stick flags afresh from std_joy_flags, so it has to follow each change of the
// calibration bits. A hat comes at index 1 and the throttle after it, or at 1 without a hat;
// standard_init and standard_poll use the same order.
void set_stick_flags() {
    auto analogue = [](JoystickStick& stick, bool calibrated) {
        stick.flags = (JOY_F_DIGITAL | JOY_F_SIGNED) | (calibrated ? JOY_F_ANALOGUE : JOY_F_NEED_ANALOGUE_CAL);
    };
    analogue(joystick_state[0].sticks[0], all(CAL_STICK1_TL | CAL_STICK1_BR));
    if (std_joy_flags & DUAL) analogue(joystick_state[1].sticks[0], all(CAL_STICK2_TL | CAL_STICK2_BR));
    int next = 1;
    if (std_joy_flags & (ANALOGUE_HAT | DIGITAL_HAT)) {
        JoystickStick& hat = joystick_state[0].sticks[next++];
        hat.flags = JOY_F_DIGITAL | JOY_F_SIGNED;
        if (std_joy_flags & ANALOGUE_HAT) {
            hat.flags |= all(CAL_HAT_ALL) ? JOY_F_DIGITAL : JOY_F_NEED_DIGITAL_CAL;
        }
    }
    if (std_joy_flags & THROTTLE)
        joystick_state[0].sticks[next].flags =
            JOY_F_UNSIGNED | (all(CAL_THROTTLE_MIN | CAL_THROTTLE_MAX) ? JOY_F_ANALOGUE : JOY_F_NEED_ANALOGUE_CAL);
}

// Sets a dead zone of an eighth of the travel on each side of the centre. With min 80, centre 800
// and max 1600 the margins are 800 - 90 = 710 and 800 + 100 = 900. Both corners must have been
// measured.
void compute_margins(int first_axis) {
    for (int a = first_axis; a < first_axis + 2; ++a) {
        AxisCal& c = axis_cal[a];
        c.low_margin = c.centre - (c.centre - c.min) / 8;
        c.high_margin = c.centre + (c.max - c.centre) / 8;
    }
}

// Maps a count to -128..128, or to its plain distance from the centre when uncalibrated. With min
// 80 and low margin 710, a count of 395 gives 315 * 128 / 630 - 128 = -64. Neither division can
// meet a zero: the tests before them leave only counts inside a non-empty span.
int stick_position(const AxisCal& c, int32_t r, bool calibrated) {
    if (!calibrated) return r - c.centre;
    if (r < c.min) return -128;
    if (r < c.low_margin) return (r - c.min) * 128 / (c.low_margin - c.min) - 128;
    if (r <= c.high_margin) return 0;
    if (r > c.max) return 128;
    return 128 - (c.max - r) * 128 / (c.max - c.high_margin);
}

// Stick `stick` of joystick `joy` from axes `first` and `first` + 1, unless
// it jumped by a quarter of its reading since the last poll.
void update_stick(JoystickStick& stick, const int32_t counts[4], int first, bool calibrated, int high_num,
                  int high_den) {
    const int32_t x = counts[first], y = counts[first + 1];
    // A jump on one axis holds back both. The poll still records the new counts, so a real move
    // gets through next time: from 400 to 600 the difference 200 is over 150 and is skipped, then
    // 600 against 600 passes.
    if (std::abs(x - previous[first]) >= x / 4 || std::abs(y - previous[first + 1]) >= y / 4) return;
    for (int i = 0; i < 2; ++i) {
        const int32_t r = counts[first + i];
        const AxisCal& c = axis_cal[first + i];
        JoystickAxis& axis = stick.axes[i];
        axis.position = stick_position(c, r, calibrated);
        // The digital directions need only the centre, so they work before calibration. For centre
        // 800 low is below 400, and high is above 1066 with the ratio 4/3 or above 1200 with 3/2.
        axis.low = r < c.centre / 2 ? -1 : 0;
        axis.high = r > high_num * c.centre / high_den ? -1 : 0;
    }
}

// Hat directions: 0 up, 1 right, 2 down, 3 left (none: -1).
void set_hat(JoystickStick& hat, int direction) {
    // Clears both axes first, so a direction from the last poll does not linger when the hat moves
    // or is released.
    for (JoystickAxis& axis : hat.axes) axis.position = axis.low = axis.high = 0;
    switch (direction) {
    case 0: set_axis(hat.axes[1], true, false); break;
    case 1: set_axis(hat.axes[0], false, true); break;
    case 2: set_axis(hat.axes[1], false, true); break;
    case 3: set_axis(hat.axes[0], true, false); break;
    default: break;
    }
}

int standard_init() {
    const Variant* variant = nullptr;
    for (const Variant& v : variants)
        if (v.tag == joystick_type) variant = &v;
    if (!variant) return -1;
    standard_driver.name = config_get_text(variant->name);
    // Drops any earlier calibration bits. It must come before the measuring, since axis_mask reads
    // these flags.
    std_joy_flags = variant->flags;
    int32_t counts[4], sum[4] = {};
    for (int n = 0; n < 4; ++n) {
        if (!measure(axis_mask(), counts)) return -1;
        for (int a = 0; a < 4; ++a) sum[a] += counts[a];
    }
    for (int a = 0; a < 4; ++a) {
        // The resting position becomes the centre, and the limits stay 0 until calibrated. Priming
        // `previous` with the same value gives the first poll something sensible to compare with.
        axis_cal[a] = AxisCal{sum[a] / 4, 0, 0, 0, 0};
        previous[a] = sum[a] / 4;
    }
    joystick_count = (std_joy_flags & DUAL) ? 2 : 1;
    JoystickState& joy = joystick_state[0];
    joy.flags = JOY_F_DIGITAL;
    // The larger counts are tested first because those variants have FOUR_BUTTONS set as well.
    joy.button_count = (std_joy_flags & EIGHT_BUTTONS) ? 8 : (std_joy_flags & SIX_BUTTONS) ? 6
                       : (std_joy_flags & FOUR_BUTTONS)  ? 4
                                                         : 2;
    auto stick = [&](int index, const char* name, int32_t flags, int axes, const char* const* axis_names) {
        JoystickStick& s = joy.sticks[index];
        s.flags = flags;
        s.axis_count = axes;
        s.name = config_get_text(name);
        for (int a = 0; a < axes; ++a) s.axes[a].name = config_get_text(axis_names[a]);
    };
    static const char* const xy[2] = {"X", "Y"};
    static const char* const throttle[1] = {"Throttle"};
    int sticks = 0;
    stick(sticks++, "Stick", JOY_F_DIGITAL | JOY_F_SIGNED, 2, xy);
    if (std_joy_flags & (ANALOGUE_HAT | DIGITAL_HAT)) stick(sticks++, "Hat", JOY_F_DIGITAL | JOY_F_SIGNED, 2, xy);
    if (std_joy_flags & THROTTLE) stick(sticks++, "Throttle", JOY_F_UNSIGNED, 1, throttle);
    joy.stick_count = sticks;
    static const char* const button_names[8] = {"B1", "B2", "B3", "B4", "B5", "B6", "B7", "B8"};
    for (int b = 0; b < joy.button_count; ++b) joy.buttons[b].name = config_get_text(button_names[b]);
    // The copy comes after the names and counts are filled in and before set_stick_flags, which
    // sets the second joystick's flags separately.
    if (std_joy_flags & DUAL) joystick_state[1] = joy;
    set_stick_flags();
    return 0;
}

int standard_poll() {
    int32_t counts[4];
    if (!measure(axis_mask(), counts)) return -1;
    // Bits 4-7 are the buttons and read 0 while pressed.
    const uint8_t v = port_in8(GAME_PORT);
    JoystickState& joy = joystick_state[0];
    update_stick(joy.sticks[0], counts, 0, all(CAL_STICK1_TL | CAL_STICK1_BR), 4, 3);
    if (std_joy_flags & DUAL) {
        JoystickState& two = joystick_state[1];
        update_stick(two.sticks[0], counts, 2, all(CAL_STICK2_TL | CAL_STICK2_BR), 3, 2);
        two.buttons[0].pressed = !(v & 0x40);
        two.buttons[1].pressed = !(v & 0x80);
    }
    joy.buttons[0].pressed = !(v & 0x10);
    joy.buttons[1].pressed = !(v & 0x20);
    if (std_joy_flags & FOUR_BUTTONS) {
        joy.buttons[2].pressed = !(v & 0x40);
        joy.buttons[3].pressed = !(v & 0x80);
    }
    if (std_joy_flags & EIGHT_BUTTONS) {
        // The four extra buttons show up as extremes of axes 3 and 4: under half the centre count
        // is one button, over one and a half times is another. For centre 800 that is below 400 or
        // above 1200.
        joy.buttons[4].pressed = counts[2] < axis_cal[2].centre / 2;
        joy.buttons[5].pressed = counts[3] < axis_cal[3].centre / 2;
        joy.buttons[6].pressed = counts[2] > 3 * axis_cal[2].centre / 2;
        joy.buttons[7].pressed = counts[3] > 3 * axis_cal[3].centre / 2;
    } else if (std_joy_flags & SIX_BUTTONS) {
        joy.buttons[4].pressed = counts[2] < 128;
        joy.buttons[5].pressed = counts[3] < 128;
    }
    int next = 1;
    if (std_joy_flags & (ANALOGUE_HAT | DIGITAL_HAT)) {
        JoystickStick& hat = joy.sticks[next++];
        int direction = -1;
        if (std_joy_flags & DIGITAL_HAT) {
            // Both of the first two button lines low mark a hat position, with the direction in
            // the top two bits; 0x40 gives 1, right. The buttons set above are cleared, as these
            // lines then do not stand for buttons.
            if (!(v & 0x30)) {
                for (int b = 0; b < 4; ++b) joy.buttons[b].pressed = 0;
                direction = (v & 0xC0) >> 6;  // 0x00 up, 0x40 right, 0x80 down, 0xC0 left
            }
        } else if (all(CAL_HAT_ALL) && counts[3] < hat_threshold[0]) {
            // Expects readings that fall from centre through left, down and right to up. With
            // 1000, 800, 600, 400, 200 the thresholds are 900, 700, 500, 300, and a count of 650
            // lies between 700 and 500: down.
            direction = counts[3] >= hat_threshold[1]   ? 3
                        : counts[3] >= hat_threshold[2] ? 2
                        : counts[3] >= hat_threshold[3] ? 1
                                                        : 0;
        }
        set_hat(hat, direction);
    }
    // Without both ends, or with equal ends that would divide by zero, the position stays as it
    // was. The formula also works when the count falls as the throttle opens: min 900, max 100,
    // count 500 gives 127.
    if ((std_joy_flags & THROTTLE) && all(CAL_THROTTLE_MIN | CAL_THROTTLE_MAX) && throttle_max != throttle_min) {
        int32_t t = (counts[3] - throttle_min) * 255 / (throttle_max - throttle_min);
        joy.sticks[next].axes[0].position = t < 0 ? 0 : t > 255 ? 255 : t;
    }
    // Has to follow the update_stick calls, which still need the older counts.
    for (int a = 0; a < 4; ++a) previous[a] = counts[a];
    return 0;
}

// The next step missing for joystick `n`: 0, 1 corners of stick 1; 2, 3
// corners of stick 2; 4, 5 throttle ends; 6-10 hat positions. -1: none.
int next_step(int n) {
    // The flags alone record progress, so the same step comes back until its bit is set.
    if (n == 1) {
        if (!(std_joy_flags & DUAL)) return -1;
        if (!(std_joy_flags & CAL_STICK2_TL)) return 2;
        if (!(std_joy_flags & CAL_STICK2_BR)) return 3;
        return -1;
    }
    if (n != 0) return -1;
    if (!(std_joy_flags & CAL_STICK1_TL)) return 0;
    if (!(std_joy_flags & CAL_STICK1_BR)) return 1;
    if (std_joy_flags & THROTTLE) {
        if (!(std_joy_flags & CAL_THROTTLE_MIN)) return 4;
        if (!(std_joy_flags & CAL_THROTTLE_MAX)) return 5;
    }
    if (std_joy_flags & ANALOGUE_HAT)
        for (int h = 0; h < 5; ++h)
            if (!(std_joy_flags & (CAL_HAT_FIRST << h))) return 6 + h;
    return -1;
}

const char* standard_calibrate_name(int n) {
    static const char* const corner_steps[4] = {"Move stick to the top left", "Move stick to the bottom right",
                                                "Move stick 2 to the top left", "Move stick 2 to the bottom right"};
    // Uses the same lookup as standard_calibrate, so the text names the step the next call there
    // will measure. Null means nothing is left to do.
    const int step = next_step(n);
    if (step < 0) return nullptr;
    if (step < 4) return config_get_text(corner_steps[step]);
    if (step == 4) return config_get_text("Set throttle to minimum");
    if (step == 5) return config_get_text("Set throttle to maximum");
    return config_get_text(hat_steps[step - 6]);
}

int standard_calibrate(int n) {
    const int step = next_step(n);
    if (step < 0) return -1;
    int32_t r[4];
    if (step < 4) {
        const int first = step < 2 ? 0 : 2;
        // A failed measurement returns before the step's bit is set, so the step can be repeated.
        if (!measure_average(first == 0 ? 0x03 : 0x0C, r)) return -1;
        const bool top_left = step % 2 == 0;
        for (int a = first; a < first + 2; ++a) (top_left ? axis_cal[a].min : axis_cal[a].max) = r[a];
        std_joy_flags |= step == 0 ? CAL_STICK1_TL : step == 1 ? CAL_STICK1_BR : step == 2 ? CAL_STICK2_TL : CAL_STICK2_BR;
        const int32_t both = first == 0 ? CAL_STICK1_TL | CAL_STICK1_BR : CAL_STICK2_TL | CAL_STICK2_BR;
        // Whichever corner completes the pair triggers the margins.
        if (all(both)) compute_margins(first);
    } else if (step < 6) {
        if (!measure_average(0x08, r)) return -1;
        const bool minimum = step == 4;
        const int32_t other_bit = minimum ? CAL_THROTTLE_MAX : CAL_THROTTLE_MIN;
        const int32_t other = minimum ? throttle_max : throttle_min;
        // Keeps the two ends apart: if both measure 100, the second is stored as 155. 255 - r can
        // never equal r, as 255 is odd.
        const int32_t value = (std_joy_flags & other_bit) && other == r[3] ? 255 - r[3] : r[3];
        (minimum ? throttle_min : throttle_max) = value;
        std_joy_flags |= minimum ? CAL_THROTTLE_MIN : CAL_THROTTLE_MAX;
    } else {
        if (!measure_average(0x08, r)) return -1;
        const int h = step - 6;
        hat_reading[h] = r[3];
        std_joy_flags |= CAL_HAT_FIRST << h;
        // Each threshold needs two neighbouring readings, so they wait for the last of the five.
        if (all(CAL_HAT_ALL))
            for (int i = 0; i < 4; ++i) hat_threshold[i] = (hat_reading[i] + hat_reading[i + 1]) / 2;
    }
    set_stick_flags();
    return 0;
}

// Section "joystick" keys of each stick's calibration, stick 1 then 2.
const char* const stick_keys[2][10] = {
    {"joycentre_x", "joycentre_y", "joyx_min", "joyx_low_margin", "joyx_high_margin", "joyx_max", "joyy_min",
     "joyy_low_margin", "joyy_high_margin", "joyy_max"},
    {"joycentre2_x", "joycentre2_y", "joyx2_min", "joyx2_low_margin", "joyx2_high_margin", "joyx2_max", "joyy2_min",
     "joyy2_low_margin", "joyy2_high_margin", "joyy2_max"},
};

// The values behind those keys, in the same order.
int32_t* stick_values(int stick, int key) {
    // Axes 0 and 1 belong to stick 1, 2 and 3 to stick 2. The pointer leads into axis_cal, so
    // saving reads and loading writes through it; the order here must stay in step with
    // stick_keys.
    AxisCal* x = &axis_cal[2 * stick];
    AxisCal* y = x + 1;
    int32_t* values[10] = {&x->centre, &y->centre,      &x->min, &x->low_margin, &x->high_margin,
                           &x->max,    &y->min,         &y->low_margin,  &y->high_margin, &y->max};
    return values[key];
}

int standard_save() {
    // This word holds the variant bits as well as the finished steps, so loading brings back both.
    config_set_int("joystick", "joystick_flags", std_joy_flags);
    for (int s = 0; s < 2; ++s)
        for (int k = 0; k < 10; ++k) config_set_int("joystick", stick_keys[s][k], *stick_values(s, k));
    config_set_int("joystick", "joythr_min", throttle_min);
    config_set_int("joystick", "joythr_max", throttle_max);
    static const char* const hats[4] = {"joyhat_0", "joyhat_1", "joyhat_2", "joyhat_3"};
    for (int i = 0; i < 4; ++i) config_set_int("joystick", hats[i], hat_threshold[i]);
    return 0;
}

int standard_load() {
    std_joy_flags = config_get_int("joystick", "joystick_flags", std_joy_flags);
    for (int s = 0; s < 2; ++s)
        for (int k = 0; k < 10; ++k) *stick_values(s, k) = config_get_int("joystick", stick_keys[s][k], *stick_values(s, k));
    throttle_min = config_get_int("joystick", "joythr_min", throttle_min);
    throttle_max = config_get_int("joystick", "joythr_max", throttle_max);
    static const char* const hats[4] = {"joyhat_0", "joyhat_1", "joyhat_2", "joyhat_3"};
    for (int i = 0; i < 4; ++i) hat_threshold[i] = config_get_int("joystick", hats[i], hat_threshold[i]);
    // The loaded bits may mark other steps as done, so the stick flags are derived again.
    set_stick_flags();
    return 0;
}

}  // namespace

// Serves every variant in the table; standard_init replaces the name with that of the chosen one.
JoystickDriver standard_driver = {-1, "Standard joystick", "", standard_init, nullptr, standard_poll, standard_save,
                                  standard_load, standard_calibrate_name, standard_calibrate};

}  // namespace joystick_detail

}  // namespace vintrel
