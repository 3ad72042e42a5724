// The test program's device tests: live views of the mouse, keyboard and
// joystick (with the joystick type chooser and calibration), the timer and
// retrace tests, hardware scrolling and the colour rainbows.
#pragma once

#include "test/test_program.h"

namespace vintrel {

// ------------------------------------------------------------ menu callbacks
// Each returns GUI_RESULT_REDRAW. The timer and rainbow tests suspend the
// pointer around their drawing, the retrace and scrolling tests hide it.
int test_menu_mouse();
int test_menu_keyboard();
int test_menu_joystick();
int test_menu_timers();
int test_menu_retrace();
int test_menu_scrolling();
int test_menu_rainbows();

// ------------------------------------------------------------ their parts
// The joystick type dialog and the entry chosen last time.
inline constexpr int TEST_JOYSTICK_TYPES = 10;
extern DialogItem test_joystick_type_dialog[];
extern int test_joystick_type_choice;
// The driver type the entry installs.
int32_t test_joystick_type_of(int entry);

// The three timer test counters (each 0..15) and the retrace test's
// one-second flag and colour counter.
extern volatile int test_timer_counters[3];
extern volatile int test_retrace_second;
extern volatile int test_retrace_color;
// The retrace test's colour cycler: palette entry 0 pulses once per 128
// retraces.
void test_retrace_cycle();

// The scroll position and split height of the scrolling test, clamped to the
// virtual screen.
struct TestScroll {
    int x, y, split;
};
TestScroll test_clamp_scroll(TestScroll s, int virtual_width, int virtual_height, int visible_width,
                             int visible_height);

// The rainbow disc's colour at hue h (degrees) and radius fraction d.
void test_rainbow_color(float h, float d, int* r, int* g, int* b);

// Internal helpers of the tests.
void test_device_title(const char* title);
// Waits for a key (the buffer emptied) or a mouse button (released).
void test_wait_key_or_button();
// Non-zero once a key is waiting or a button is down (nothing consumed).
int test_key_or_button();

}  // namespace vintrel
