// The timer test (three callbacks at different rates colouring three
// squares) and the vertical-retrace test (palette entry 0 pulsing with the
// retraces, and the retrace rate without and with synchronisation).
#include <cstdio>

#include "test/profiles/device_tests.h"

namespace vintrel {

namespace {

int c(int n) { return palette_pixel_map[n & 255]; }

}  // namespace

// Volatile because the timer and retrace callbacks change these while the loops read them; the
// compiler must fetch them again in each pass.
volatile int test_timer_counters[3] = {0, 0, 0};
volatile int test_retrace_second = 0;
volatile int test_retrace_color = 0;

namespace {

// Interrupt time: each touches only its own counter.
void quarter_second() { test_timer_counters[0] = (test_timer_counters[0] + 1) & 15; }
void one_second() { test_timer_counters[1] = (test_timer_counters[1] + 1) & 15; }
void five_seconds() { test_timer_counters[2] = (test_timer_counters[2] + 1) & 15; }
// Only raises the flag. The counting and drawing happen in show_retrace_rate, outside the
// interrupt.
void retrace_second() { test_retrace_second = 1; }

// The two arrays belong together by index, and the same index picks the counter and the square:
// entry 1 runs every 1000 ms and colours the middle square.
constexpr TimerProc kTimerProcs[3] = {quarter_second, one_second, five_seconds};
constexpr int kTimerMilliseconds[3] = {250, 1000, 5000};

// Leaves on a key (buffer emptied) or a button (released, the retrace hook
// cleared), as the timing loops do.
bool leave_requested() {
    // A key is looked at before the buttons. Leaving by a key does not touch the retrace hook, so
    // the caller must still clear it.
    if (key_pressed()) {
        key_clear_buffer();
        return true;
    }
    if (mouse_state.buttons) {
        retrace_hook = nullptr;
        while (mouse_state.buttons) platform_idle();
        return true;
    }
    return false;
}

// Port 0x3C8 selects the entry and the three writes to 0x3C9 then set its red, green and blue, so
// the order matters. Equal values give a grey, and each must lie within 0..63.
void write_dac_entry_0(int v) {
    port_out8(0x3C8, 0);
    port_out8(0x3C9, uint8_t(v));
    port_out8(0x3C9, uint8_t(v));
    port_out8(0x3C9, uint8_t(v));
}

}  // namespace

// The callbacks only count; the squares are painted here from the counters. A counter may move on
// between two passes without harm, as the next pass paints its latest value.
int test_menu_timers() {
    Bitmap* s = screen_bitmap;
    const int ox = test_origin_x, oy = test_origin_y;
    text_mode(c(0));
    mouse_scare();
    fill_all(s, c(0));
    test_device_title("Timer interrupt test");
    if (!test_profiling)
        textout_middle(s, text_font, "Press a key or mouse button", s->width / 2, s->height - 10, c(15));
    textout(s, text_font, "1/4", ox + 108, oy + 78, c(15));
    textout(s, text_font, "1", ox + 156, oy + 78, c(15));
    textout(s, text_font, "5", ox + 196, oy + 78, c(15));

    // The counters and the callbacks' code are pinned before the callbacks are added, because they
    // are used at interrupt time from then on. The 64 is a fixed allowance for the code of each.
    platform_pin(const_cast<int*>(test_timer_counters), sizeof test_timer_counters);
    for (TimerProc proc : kTimerProcs) platform_pin(reinterpret_cast<const void*>(proc), 64);
    for (int i = 0; i < 3; ++i) timer_add_callback(kTimerProcs[i], kTimerMilliseconds[i]);

    while (!leave_requested()) {
        platform_idle();
        for (int i = 0; i < 3; ++i)
            rectfill(s, ox + 110 + 40 * i, oy + 90, ox + 130 + 40 * i, oy + 110, c(test_timer_counters[i]));
    }
    // Removed before leaving, or the callbacks would go on running after the test.
    for (TimerProc proc : kTimerProcs) timer_remove_callback(proc);
    mouse_unscare();
    return GUI_RESULT_REDRAW;
}

// Interrupt time: a triangle wave 0..63..0 over 128 retraces, straight to
// the DAC.
void test_retrace_cycle() {
    const int v = test_retrace_color;
    // 63 and 64 both give level 63, and 127 gives 0 like the 0 that follows it, so the wave turns
    // without a jump.
    const int level = v <= 63 ? v : 127 - v;
    write_dac_entry_0(level);
    // Keeps the stored palette in step with what was just written to the DAC.
    palette_current[0].r = palette_current[0].g = palette_current[0].b = uint8_t(level);
    test_retrace_color = (v + 1) & 127;
}

namespace {

// Shows the retraces of the last second whenever the one-second flag comes,
// until the user leaves.
void show_retrace_rate(bool limited) {
    // The rate is the difference between two readings of the running retrace counter, taken one
    // flag apart. The first figure counts from the call, so it may cover less than a full second.
    Bitmap* s = screen_bitmap;
    int previous = retrace_counter;
    while (!leave_requested()) {
        platform_idle();
        if (!test_retrace_second) continue;
        // Lowered before the counter is read, so a second that ends during the drawing raises it
        // again for the next pass.
        test_retrace_second = 0;
        const int now = retrace_counter;
        int rate = now - previous;
        previous = now;
        // Holds the figure to 0..99, so that 120 is shown as 99.
        if (limited) rate = rate < 0 ? 0 : rate > 99 ? 99 : rate;
        char line[48];
        std::snprintf(line, sizeof line, "%d retraces per second", rate);
        textout_middle(s, text_font, line, s->width / 2, s->height / 2, c(15));
    }
}

}  // namespace

namespace {

// Measures twice with the same display, first with retrace simulation off and then with it on. The
// user's first key or button moves on to the second half and the next one ends the test.
int run_retrace_test() {
    Bitmap* s = screen_bitmap;
    fill_all(s, c(0));
    const GfxDriver* d = gfx_current_driver;
    // The hook writes straight to the VGA's DAC ports, so other drivers are turned away before
    // anything is installed.
    if (!d || (d->tag != GFX_VGA && d->tag != GFX_MODEX)) {
        alert_show("Vertical retrace interrupts can only", "reliably used in standard VGA graphics",
                   "modes (mode 13h and mode-X)", "Sorry", nullptr, 13, 0);
        return GUI_RESULT_REDRAW;
    }
    if (host_version) {
        char line[64];
        std::snprintf(line, sizeof line, "Windows %d.%d detected. Vertical", int(host_version), int(host_revision));
        alert_show(line, "retrace interrupts are unlikely", "to work. You have been warned!", "OK", nullptr, 13, 0);
    }
    text_mode(c(0));
    test_device_title("Vertical retrace interrupt test");
    if (!test_profiling)
        textout_middle(s, text_font, "Press a key or mouse button", s->width / 2, s->height - 10, c(15));
    textout_middle(s, text_font, "Without retrace synchronisation", s->width / 2, s->height / 2 - 32, c(15));

    platform_pin(const_cast<int*>(&test_retrace_second), sizeof test_retrace_second);
    platform_pin(const_cast<int*>(&test_retrace_color), sizeof test_retrace_color);
    platform_pin(reinterpret_cast<const void*>(&retrace_second), 64);
    platform_pin(reinterpret_cast<const void*>(&test_retrace_cycle), 64);
    // A flag left over from an earlier visit would give a first figure at once, so it is cleared
    // before the callback starts.
    test_retrace_second = 0;
    timer_add_callback(retrace_second, 1000);
    retrace_hook = test_retrace_cycle;
    show_retrace_rate(true);

    // The spaces on both sides make this 32 characters long, enough to cover the 31 of the line it
    // replaces.
    textout_middle(s, text_font, "  With retrace synchronisation  ", s->width / 2, s->height / 2 - 32, c(15));
    timer_set_retrace_simulation(1);
    // Set once more because leaving the first half by a mouse button has cleared the hook.
    retrace_hook = test_retrace_cycle;
    show_retrace_rate(false);

    timer_set_retrace_simulation(0);
    timer_remove_callback(retrace_second);
    write_dac_entry_0(63);
    retrace_hook = nullptr;
    palette_current[0].r = palette_current[0].g = palette_current[0].b = 63;
    return GUI_RESULT_REDRAW;
}

}  // namespace

// Hides and shows the pointer around the test, so that its early return for other drivers restores
// it too.
int test_menu_retrace() {
    mouse_show(nullptr);
    text_mode(c(0));
    const int result = run_retrace_test();
    mouse_show(screen_bitmap);
    return result;
}

}  // namespace vintrel
