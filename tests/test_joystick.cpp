// The joystick module with analogue sticks on the machine's game port:
// detection and its failure text, the standard variants' decoding of axes,
// buttons, throttle and hats, the calibration steps, and saving and loading
// the calibration in the "joystick" section.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/joystick_fixture.h"
#include "support/temp_dir.h"
#include "vintrel/config.h"
#include "vintrel/core.h"
#include "vintrel/joystick.h"

using namespace vintrel;
using pc::JoystickModel;
using test::joystick_config;
using test::JoystickFixture;

namespace {

// Takes every calibration step of joystick `n`, putting the hands where
// each step's text asks; returns the texts in order.
std::vector<std::string> calibrate_all(JoystickFixture& f, int n) {
    std::vector<std::string> steps;
    // The text is asked for again on every pass, because joystick_calibrate moves on to the next
    // step. A null text means nothing is left to calibrate, so a joystick that needs no
    // calibration gives an empty list.
    while (const char* text = joystick_calibrate_name(n)) {
        const std::string step = text;
        steps.push_back(step);
        // The stick steps are matched by part of their text, since the second joystick's read
        // "Move stick 2 to the top left"; throttle and hat texts must match whole. A text that
        // fits none of them leaves the hands where they were.
        if (step.find("top left") != std::string::npos) f.stick(n, -100, -100);
        else if (step.find("bottom right") != std::string::npos) f.stick(n, 100, 100);
        else if (step == "Set throttle to minimum") f.hands().set_axis(n, pc::JoystickAxis::Throttle, -100);
        else if (step == "Set throttle to maximum") f.hands().set_axis(n, pc::JoystickAxis::Throttle, 100);
        else if (step == "Centre the hat") f.hat(n, 0, 0);
        else if (step == "Move the hat left") f.hat(n, -100, 0);
        else if (step == "Move the hat down") f.hat(n, 0, 100);
        else if (step == "Move the hat right") f.hat(n, 100, 0);
        else if (step == "Move the hat up") f.hat(n, 0, -100);
        // The text is stored before the step is taken, so a step that fails still shows up in the
        // returned list. The size limit ends the loop at 13 texts if the module keeps offering
        // steps; the longest list expected here has seven.
        if (joystick_calibrate(n) != 0 || steps.size() > 12) break;
    }
    f.stick(n, 0, 0);
    f.hat(n, 0, 0);
    return steps;
}

// Hat pushed to (x, y): the hat axis that moves and where it goes.
const struct HatCase {
    // The axis is 0 for horizontal and 1 for vertical, so 1 - axis is the one that must stay at 0.
    // In {0, -100, 1, -128} the hat is pushed up: y is negative and the vertical axis reads -128.
    int x, y, axis, position;
} hats[] = {{0, -100, 1, -128}, {100, 0, 0, 128}, {0, 100, 1, 128}, {-100, 0, 0, -128}};

}  // namespace

TEST(JoystickDetect, AutodetectionFindsWhatIsPlugged) {
    const struct {
        JoystickModel model;
        int32_t type;
    } cases[] = {
        {JoystickModel::None, JOY_TYPE_NONE},
        {JoystickModel::Standard, JOY_TYPE_STANDARD},
        {JoystickModel::Sidewinder, JOY_TYPE_SIDEWINDER},
        {JoystickModel::GamepadPro, JOY_TYPE_GAMEPAD_PRO},
    };
    // With nothing plugged in, autodetection still returns 0 and settles on JOY_TYPE_NONE. The
    // error text must be empty in that row too, so the search may not leave a "not found" message
    // behind.
    for (const auto& c : cases) {
        JoystickFixture f(joystick_config(c.model));
        EXPECT_EQ(joystick_install(JOY_TYPE_AUTODETECT), 0) << int(c.model);
        EXPECT_EQ(joystick_type, c.type) << int(c.model);
        EXPECT_EQ(lib_error_text[0], 0);
        joystick_remove();
    }
}

TEST(JoystickDetect, MissingDriverIsNamed) {
    // A type asked for by name doesn't fall back to another driver, as autodetection does: the
    // install fails, and polling afterwards fails too.
    JoystickFixture f(joystick_config(JoystickModel::None));
    EXPECT_EQ(joystick_install(JOY_TYPE_STANDARD), -1);
    EXPECT_STREQ(lib_error_text, "Standard joystick not found");
    EXPECT_EQ(joystick_poll(), -1);
    EXPECT_EQ(joystick_install(JOY_TYPE_GAMEPAD_PRO), -1);
    EXPECT_STREQ(lib_error_text, "GamePad Pro not found");
    // Nothing connected: the "none" driver always answers.
    EXPECT_EQ(joystick_install(JOY_TYPE_NONE), 0);
    EXPECT_EQ(joystick_poll(), 0);
    EXPECT_STREQ(joystick_state[0].buttons[0].name, "unused");
}

TEST(JoystickStandard, UncalibratedThenCalibratedPositions) {
    JoystickFixture f(joystick_config(JoystickModel::Standard));
    ASSERT_EQ(joystick_install(JOY_TYPE_STANDARD), 0);
    const JoystickState& joy = joystick_state[0];
    EXPECT_EQ(joystick_count, 1);
    EXPECT_EQ(joy.button_count, 2);
    EXPECT_STREQ(joy.sticks[0].name, "Stick");
    EXPECT_EQ(joy.sticks[0].flags, JOY_F_DIGITAL | JOY_F_SIGNED | JOY_F_NEED_ANALOGUE_CAL | JOY_F_NEED_CAL);
    EXPECT_TRUE(joy.flags & JOY_F_NEED_CAL);

    // Uncalibrated: the reading less the centre, growing with the stick.
    f.stick(0, 40, -40);
    // A single poll may still report the old position, because a big jump is ignored once, as the
    // end of this test shows; poll_settled is for checks that want the new one.
    f.poll_settled();
    EXPECT_GT(f.axis(0, 0, 0).position, 100);
    EXPECT_LT(f.axis(0, 0, 1).position, -100);

    EXPECT_EQ(calibrate_all(f, 0),
              (std::vector<std::string>{"Move stick to the top left", "Move stick to the bottom right"}));
    EXPECT_EQ(joy.sticks[0].flags, JOY_F_DIGITAL | JOY_F_SIGNED | JOY_F_ANALOGUE);
    EXPECT_FALSE(joy.flags & JOY_F_NEED_CAL);
    EXPECT_EQ(joystick_calibrate(0), -1);

    const struct {
        int x, y;
        // Rows with min equal to max ask for an exact position; the half-way row allows 40 to 80
        // around the ideal 64.
        int px_min, px_max, py_min, py_max;
        bool left, right, up, down;
    } cases[] = {
        {0, 0, 0, 0, 0, 0, false, false, false, false},
        {-100, 100, -128, -128, 128, 128, true, false, false, true},
        {100, -100, 128, 128, -128, -128, false, true, true, false},
        // Half way: beyond 4/3 of the centre reading is "down", but not yet
        // below half of it "left".
        {-50, 50, -80, -40, 40, 80, false, false, false, true},
        {5, -5, 0, 0, 0, 0, false, false, false, false},  // inside the margins
    };
    for (const auto& c : cases) {
        f.stick(0, c.x, c.y);
        f.poll_settled();
        const JoystickAxis &x = f.axis(0, 0, 0), &y = f.axis(0, 0, 1);
        EXPECT_GE(x.position, c.px_min) << c.x;
        EXPECT_LE(x.position, c.px_max) << c.x;
        EXPECT_GE(y.position, c.py_min) << c.y;
        EXPECT_LE(y.position, c.py_max) << c.y;
        // low and high are the digital side of an axis: low is left or up, high is right or down.
        // They are tested against zero, so their exact nonzero value isn't fixed here.
        EXPECT_EQ(x.low != 0, c.left) << c.x;
        EXPECT_EQ(x.high != 0, c.right) << c.x;
        EXPECT_EQ(y.low != 0, c.up) << c.y;
        EXPECT_EQ(y.high != 0, c.down) << c.y;
    }

    // A jump of a quarter of the reading or more is ignored for one poll.
    f.stick(0, 0, 0);
    f.poll_settled();
    // From the centre to the right end is a far larger jump than a quarter, so the first poll
    // succeeds but keeps 0, and the second takes 128. Plain joystick_poll is used to see the state
    // between the two.
    f.stick(0, 100, 0);
    EXPECT_EQ(joystick_poll(), 0);
    EXPECT_EQ(f.axis(0, 0, 0).position, 0);
    EXPECT_EQ(joystick_poll(), 0);
    EXPECT_EQ(f.axis(0, 0, 0).position, 128);
}

TEST(JoystickStandard, ButtonsOfEachVariant) {
    const struct {
        JoystickModel model;
        int32_t type;
        int buttons;
    } cases[] = {
        {JoystickModel::Standard, JOY_TYPE_STANDARD, 2},
        {JoystickModel::FourButton, JOY_TYPE_4BUTTON, 4},
        {JoystickModel::SixButton, JOY_TYPE_6BUTTON, 6},
        {JoystickModel::EightButton, JOY_TYPE_8BUTTON, 8},
    };
    for (const auto& c : cases) {
        JoystickFixture f(joystick_config(c.model));
        ASSERT_EQ(joystick_install(c.type), 0) << c.buttons;
        ASSERT_EQ(joystick_state[0].button_count, c.buttons);
        EXPECT_STREQ(joystick_state[0].buttons[c.buttons - 1].name, ("B" + std::to_string(c.buttons)).c_str());
        for (int b = 1; b <= c.buttons; ++b) {
            // The hands count buttons from 1 and the decoded state from 0, hence other - 1. With
            // one button down at a time and the whole row read back, a swapped or shared line
            // shows up.
            f.hands().set_button(0, b, true);
            f.poll_settled();
            for (int other = 1; other <= c.buttons; ++other)
                EXPECT_EQ(f.button(0, other - 1), other == b ? 1 : 0) << c.buttons << " pressed " << b << " read " << other;
            f.hands().set_button(0, b, false);
        }
    }
}

TEST(JoystickStandard, DualSticks) {
    JoystickFixture f(joystick_config(JoystickModel::Dual));
    ASSERT_EQ(joystick_install(JOY_TYPE_2PADS), 0);
    ASSERT_EQ(joystick_count, 2);
    // Joystick 1 goes first to show that the steps are kept per joystick: joystick 0 still has its
    // own two afterwards. The index counts from 0 while the text says "stick 2".
    EXPECT_EQ(calibrate_all(f, 1),
              (std::vector<std::string>{"Move stick 2 to the top left", "Move stick 2 to the bottom right"}));
    EXPECT_EQ(calibrate_all(f, 0).size(), 2u);
    f.stick(1, -100, 100);
    f.hands().set_button(1, 2, true);
    f.poll_settled();
    EXPECT_EQ(f.axis(1, 0, 0).position, -128);
    EXPECT_EQ(f.axis(1, 0, 1).position, 128);
    EXPECT_EQ(f.axis(0, 0, 0).position, 0);
    EXPECT_EQ(f.button(1, 1), 1);
    EXPECT_EQ(f.button(0, 1), 0);
}

TEST(JoystickStandard, FlightstickThrottleAndHat) {
    JoystickFixture f(joystick_config(JoystickModel::Flightstick));
    ASSERT_EQ(joystick_install(JOY_TYPE_FSPRO), 0);
    EXPECT_EQ(joystick_state[0].stick_count, 3);
    EXPECT_STREQ(joystick_state[0].sticks[2].name, "Throttle");
    EXPECT_EQ(calibrate_all(f, 0),
              (std::vector<std::string>{"Move stick to the top left", "Move stick to the bottom right",
                                        "Set throttle to minimum", "Set throttle to maximum"}));
    // The throttle is unsigned: hand positions -100..100 map to 0..255, so the middle is (0 + 100)
    // * 255 / 200 = 127.5. The tolerance of 2 leaves room for rounding.
    const int throttle[] = {-100, 0, 100};
    const int want[] = {0, 127, 255};
    for (int i = 0; i < 3; ++i) {
        f.hands().set_axis(0, pc::JoystickAxis::Throttle, throttle[i]);
        f.poll_settled();
        EXPECT_NEAR(f.axis(0, 2, 0).position, want[i], 2) << throttle[i];
    }
    // The digital hat: coded on the button lines.
    for (const auto& h : hats) {
        f.hat(0, h.x, h.y);
        f.poll_settled();
        EXPECT_EQ(f.axis(0, 1, h.axis).position, h.position) << h.x << "," << h.y;
        EXPECT_EQ(f.axis(0, 1, 1 - h.axis).position, 0);
        // Hat and buttons share the lines, so the driver has to tell them apart: a hat push
        // mustn't show up as a button, and below, a lone button mustn't move the hat.
        for (int b = 0; b < 4; ++b) EXPECT_EQ(f.button(0, b), 0);
    }
    f.hat(0, 0, 0);
    f.hands().set_button(0, 1, true);
    f.poll_settled();
    EXPECT_EQ(f.axis(0, 1, 0).position, 0);
    EXPECT_EQ(f.axis(0, 1, 1).position, 0);
    EXPECT_EQ(f.button(0, 0), 1);
}

TEST(JoystickStandard, WingmanHatCalibration) {
    JoystickFixture f(joystick_config(JoystickModel::Wingman));
    ASSERT_EQ(joystick_install(JOY_TYPE_WINGEX), 0);
    EXPECT_EQ(joystick_state[0].sticks[1].flags & JOY_F_NEED_DIGITAL_CAL, JOY_F_NEED_DIGITAL_CAL);
    EXPECT_EQ(calibrate_all(f, 0),
              (std::vector<std::string>{"Move stick to the top left", "Move stick to the bottom right",
                                        "Centre the hat", "Move the hat left", "Move the hat down",
                                        "Move the hat right", "Move the hat up"}));
    EXPECT_EQ(joystick_state[0].sticks[1].flags & JOY_F_NEED_DIGITAL_CAL, 0);
    for (const auto& h : hats) {
        f.hat(0, h.x, h.y);
        f.poll_settled();
        EXPECT_EQ(f.axis(0, 1, h.axis).position, h.position) << h.x << "," << h.y;
        EXPECT_NE(h.axis ? f.axis(0, 1, 1).low | f.axis(0, 1, 1).high : f.axis(0, 1, 0).low | f.axis(0, 1, 0).high, 0);
    }
    f.hat(0, 0, 0);
    f.poll_settled();
    EXPECT_EQ(f.axis(0, 1, 0).position, 0);
    EXPECT_EQ(f.axis(0, 1, 1).position, 0);
}

TEST(JoystickStandard, EqualThrottleEndsAreKeptApart) {
    JoystickFixture f(joystick_config(JoystickModel::Flightstick));
    ASSERT_EQ(joystick_install(JOY_TYPE_FSPRO), 0);
    joystick_calibrate(0);
    joystick_calibrate(0);
    ASSERT_STREQ(joystick_calibrate_name(0), "Set throttle to minimum");
    ASSERT_EQ(joystick_calibrate(0), 0);  // the throttle left where it is
    ASSERT_EQ(joystick_calibrate(0), 0);
    ASSERT_EQ(joystick_save_data(nullptr), 0);
    // Saving without a file name puts the values in the current configuration, where they are read
    // back. With equal readings the maximum becomes 255 minus the minimum, say 100 and 155; the
    // two can't meet, since that would need 127.5. The -1 defaults make a missing key fail.
    const int low = config_get_int("joystick", "joythr_min", -1), high = config_get_int("joystick", "joythr_max", -1);
    EXPECT_GT(low, 0);
    EXPECT_EQ(high, 255 - low);
}

TEST(JoystickStandard, CalibrationRoundTripThroughTheConfiguration) {
    test::TempDir dir;
    const std::string file = dir.file("joy.cfg");
    std::vector<std::pair<int, int>> before;
    {
        JoystickFixture f(joystick_config(JoystickModel::Dual));
        ASSERT_EQ(joystick_install(JOY_TYPE_2PADS), 0);
        calibrate_all(f, 0);
        calibrate_all(f, 1);
        ASSERT_EQ(joystick_save_data(file.c_str()), 0);
        config_cleanup();
        const std::string text = test::read_text(file);
        for (const char* key : {"joytype", "joystick_flags", "joycentre2_x", "joyx2_low_margin", "joyy2_high_margin",
                                "joyx_max", "joythr_min", "joyhat_3"})
            EXPECT_NE(text.find(key), std::string::npos) << key;
        for (int x : {-100, -60, 0, 60, 100}) {
            f.stick(0, x, -x);
            // Joystick 1 gets the mirrored position, so its vertical axis follows the same x as
            // joystick 0's horizontal one. The points at 60 check the scaling between the ends.
            f.stick(1, -x, x);
            f.poll_settled();
            before.emplace_back(f.axis(0, 0, 0).position, f.axis(1, 0, 1).position);
        }
    }
    JoystickFixture f(joystick_config(JoystickModel::Dual));
    // A new machine and no install call: loading picks the driver from the saved type and installs
    // it. Null step names then prove that the calibration came along.
    ASSERT_EQ(joystick_load_data(file.c_str()), 0);
    EXPECT_EQ(joystick_type, JOY_TYPE_2PADS);
    EXPECT_EQ(joystick_calibrate_name(0), nullptr);
    EXPECT_EQ(joystick_calibrate_name(1), nullptr);
    EXPECT_EQ(joystick_state[1].sticks[0].flags & JOY_F_ANALOGUE, JOY_F_ANALOGUE);
    size_t i = 0;
    for (int x : {-100, -60, 0, 60, 100}) {
        f.stick(0, x, -x);
        f.stick(1, -x, x);
        f.poll_settled();
        EXPECT_EQ(f.axis(0, 0, 0).position, before[i].first) << x;
        EXPECT_EQ(f.axis(1, 0, 1).position, before[i].second) << x;
        ++i;
    }
    // Autodetection prefers the saved type.
    joystick_remove();
    config_set_file(file.c_str());
    ASSERT_EQ(joystick_install(JOY_TYPE_AUTODETECT), 0);
    EXPECT_EQ(joystick_type, JOY_TYPE_2PADS);
    EXPECT_EQ(joystick_count, 2);
}

TEST(JoystickStandard, NothingSavedLoadsNothing) {
    // A standard joystick is plugged in, yet loading doesn't fall back to detection: without a
    // saved type it fails and leaves no driver behind.
    JoystickFixture f(joystick_config(JoystickModel::Standard));
    EXPECT_EQ(joystick_load_data(nullptr), -1);
    EXPECT_EQ(joystick_driver, nullptr);
}
