// The timing harness: the exit check, the runner that sets up title, clip
// and drawing mode, and the common loop that counts calls for two seconds of
// the test clock and then shows the rate while it keeps drawing.
#include <cstdio>
#include <cstdlib>

#include "test/drawing/drawing_tests.h"

namespace vintrel {

// Calls counted in the current run; -1 means counting is over, and test_timing_loop() checks the
// sign.
long test_count = 0;
long test_last_rate = 0;
int test_polytype = POLYTYPE_FLAT;
int test_scene_triangles = 10;
int test_blit_from_screen = 0, test_blit_aligned = 0, test_blit_masked = 0;

void test_reset_clock() {
    test_seconds = 0;
    test_ticks = 0;
    test_count = 0;
}

int test_wait_exit() {
    // Lets the machine's time pass and its interrupts (the tick) arrive.
    platform_idle();
    if (key_pressed()) {
        // Drops all waiting keys, so that one press can't end the next wait too. The mouse branch
        // waits for the release for the same reason.
        key_clear_buffer();
        return 1;
    }
    if (mouse_state.buttons) {
        retrace_hook = nullptr;
        while (mouse_state.buttons) platform_idle();
        return 1;
    }
    return 0;
}

void test_select_draw_mode() { draw_mode_set(test_draw_mode, test_patterns[rand() & 7], 0, 0); }

void test_title(const char* title) {
    textout_middle(screen_bitmap, text_font, title, test_screen_w() / 2, 6, test_color(15));
}

void test_key_prompt() {
    if (test_profiling) return;
    textout_middle(screen_bitmap, text_font, "Press a key or mouse button", test_screen_w() / 2,
                   test_screen_h() - 10, test_color(15));
}

void test_run_timing(const char* title, int clipped, TimingLoop loop) {
    Bitmap* s = screen_bitmap;
    bitmap_set_clip(s, 0, 0, 0, 0);
    fill_all(s, test_color(0));
    test_title(title);
    test_key_prompt();
    // The clip is set after the clear, title and prompt, which it would otherwise cut off.
    if (clipped) {
        int x1, x2, y1, y2;
        // Draws again until the edges are at least 30 apart, so the window can't shrink to
        // nothing.
        do {
            x1 = 32 + (rand() & 255);
            x2 = 32 + (rand() & 255);
        } while (abs(x1 - x2) < 30);
        do {
            y1 = 40 + (rand() & 127);
            y2 = 40 + (rand() & 127);
        } while (abs(y1 - y2) < 20);
        bitmap_set_clip(s, test_origin_x + x1, test_origin_y + y1, test_origin_x + x2, test_origin_y + y2);
    }
    test_select_draw_mode();
    loop();
    draw_mode_solid();
}

void test_restore_clip(Bitmap* b, int on, int left, int top, int right, int bottom) {
    // The saved right and bottom lie one past the last pixel, while bitmap_set_clip() takes the
    // last pixel itself: 320 goes in as 319.
    if (on) bitmap_set_clip(b, left, top, right - 1, bottom - 1);
    else bitmap_set_clip(b, 0, 0, 0, 0);
}

void test_show_rate(int cx, int y) {
    Bitmap* s = screen_bitmap;
    const int on = s->clip_on, left = s->clip_left, right = s->clip_right, top = s->clip_top,
              bottom = s->clip_bottom;
    // A tick is a hundredth of a second. With 500 calls in 2 seconds and 5 ticks, elapsed is 205
    // and the rate 243.
    const long elapsed = long(test_ticks) + long(test_seconds) * 100;
    test_last_rate = elapsed > 0 ? test_count * 100 / elapsed : 0;
    char text[64];
    std::snprintf(text, sizeof text, "%ld per second", test_last_rate);
    // Opens the clip to the whole screen for the text, then puts the run's own clip back.
    bitmap_set_clip(s, 0, 0, s->width - 1, s->height - 1);
    textout_middle(s, text_font, text, cx, y, test_color(15));
    test_restore_clip(s, on, left, top, right, bottom);
}

void test_timing_loop(int (*draw)(int color), bool repick) {
    test_reset_clock();
    int i = 0;
    while (!test_wait_exit()) {
        const int n = draw(test_color(i));
        // Modes 0 and 1 use no pattern, so only the higher ones pick a new one after each call.
        if (repick && test_draw_mode > 1) test_select_draw_mode();
        i = (i + 1) & 15;
        // The rate is already on screen; keep drawing until the user leaves.
        if (test_count < 0) continue;
        if (test_seconds < 2) {
            test_count += n;
            continue;
        }
        // Returns with test_count intact for the caller; the other way out sets it to -1.
        if (test_profiling) return;
        test_show_rate(test_screen_w() / 2, 16);
        test_count = -1;
    }
    test_count = -1;
}

}  // namespace vintrel
