// "&Time some stuff" (clearing a memory bitmap and the fixed-point maths
// routines, two seconds each) and "&Accelerated features" (the driver's
// acceleration capabilities, one row each).
#include <cstdio>

#include "test/drawing/drawing_tests.h"

namespace vintrel {

namespace {

// Calls `step` until two seconds of the test clock have passed; false when
// the user left early.
template <class Step>
bool count_for_two_seconds(Step step) {
    // Clears the count as well as the clock, so each routine starts from zero.
    test_reset_clock();
    while (test_seconds < 2) {
        step();
        ++test_count;
        // Checked after every step because this call also lets the timer tick arrive, which the
        // loop condition depends on. Its cost is therefore part of each measured rate.
        if (test_wait_exit()) return false;
    }
    return true;
}

void show_line(int x, int y, const char* name) {
    // Halves the count because the run lasted two seconds: 9000 steps show as 4500. Only valid
    // after count_for_two_seconds() returned true.
    textout_format(screen_bitmap, text_font, x, y, test_color(15), "%s: %ld per second", name, long(test_count / 2));
}

// Keeps results out of the optimiser's reach.
volatile Fixed sink;

}  // namespace

int test_menu_time_stuff() {
    text_mode(test_color(0));
    mouse_scare();
    Bitmap* s = screen_bitmap;
    const int ox = test_origin_x, oy = test_origin_y;
    fill_all(s, test_color(0));
    textout(s, text_font, "Timing some other routines...", ox + 44, 6, test_color(15));
    // Turns false as soon as the user leaves early; the remaining routines, their result lines and
    // the final prompt are then skipped.
    bool stay = true;
    if (Bitmap* b = bitmap_create(320, 200)) {
        stay = count_for_two_seconds([b] { clear(b); });
        bitmap_destroy(b);
        if (stay) show_line(ox + 16, oy + 50, "clear(320x200)");
    } else {
        textout(s, text_font, "Out of memory!", 16, 50, test_color(15));
    }
    Fixed a = 1, b = 2, k = 7143;
    // Each row pairs a reset, run once before timing, with a step that is timed. The lambdas
    // capture nothing, so they fit plain function pointers and share a, b and k by reference.
    const struct {
        const char* name;
        void (*reset)(Fixed& a, Fixed& b, Fixed& k);
        void (*step)(Fixed& a, Fixed& b, Fixed& k);
    } routines[] = {
        {"fmul()", [](Fixed& a, Fixed&, Fixed&) { a = 1; },
         [](Fixed& a, Fixed&, Fixed&) { sink = fmul(a, 0x18000); a += 4099; }},
        {"fdiv()", [](Fixed&, Fixed&, Fixed& k) { k = 7143; },
         [](Fixed&, Fixed&, Fixed& k) {
             sink = fdiv(0x100000, k);
             k += 7143;
             // k is the divisor of the next call, so it must not be zero.
             if (k == 0) k = 1;
         }},
        {"fsqrt()", [](Fixed& a, Fixed&, Fixed&) { a = 1; },
         [](Fixed& a, Fixed&, Fixed&) { sink = fsqrt(a); a += 7361; }},
        {"fsin()", [](Fixed& a, Fixed&, Fixed&) { a = 1; },
         [](Fixed& a, Fixed&, Fixed&) { sink = fsin(a); a += 4111; }},
        {"fcos()", [](Fixed& a, Fixed&, Fixed&) { a = 1; },
         [](Fixed& a, Fixed&, Fixed&) { sink = fcos(a); a += 4111; }},
        {"ftan()", [](Fixed& a, Fixed&, Fixed&) { a = 1; },
         [](Fixed& a, Fixed&, Fixed&) { sink = ftan(a); a += 4111; }},
        {"fasin()", [](Fixed& a, Fixed&, Fixed&) { a = 1; },
         [](Fixed& a, Fixed&, Fixed&) { sink = fasin(a); a = (a + 5621) & 0xFFFF; }},
        {"facos()", [](Fixed& a, Fixed&, Fixed&) { a = 1; },
         [](Fixed& a, Fixed&, Fixed&) { sink = facos(a); a = (a + 5621) & 0xFFFF; }},
        {"fatan()", [](Fixed& a, Fixed&, Fixed&) { a = 1; },
         [](Fixed& a, Fixed&, Fixed&) { sink = fatan(a); a += 7358; }},
        {"fatan2()", [](Fixed& a, Fixed& b, Fixed&) { a = 1; b = 2; },
         [](Fixed& a, Fixed& b, Fixed&) {
             sink = fatan2(a, b);
             // The two arguments grow by different amounts, so their ratio keeps changing from
             // call to call.
             a += 5621;
             b += 7335;
         }},
    };
    // The first row sits 10 pixels below the clear() result, and each routine moves down another
    // 10.
    int y = oy + 60;
    for (const auto& r : routines) {
        if (!stay) break;
        r.reset(a, b, k);
        stay = count_for_two_seconds([&] { r.step(a, b, k); });
        if (stay) show_line(ox + 16, y, r.name);
        y += 10;
    }
    // After an early exit the key or click has already been used up, so waiting here would ask for
    // a second one.
    if (stay) {
        test_key_prompt();
        while (!test_wait_exit()) {
        }
    }
    mouse_unscare();
    // The test has painted over the dialog, so the menu must ask for a redraw.
    return GUI_RESULT_REDRAW;
}

int test_menu_accelerated() {
    // The order is fixed by the bits of gfx_caps: the loop below pairs each label with a bit by
    // position alone, so a label can't be moved or inserted freely.
    static const char* const labels[] = {
        "solid hline:",       "xor hline:",       "solid/masked pattern hline:", "copy pattern hline:",
        "solid fill:",        "xor fill:",        "solid/masked pattern fill:",  "copy pattern fill:",
        "solid line:",        "xor line:",        "solid triangle:",             "xor triangle:",
        "fixed width text:",  "vram->vram blit:", "masked vram->vram blit:",     "mem->screen blit:",
        "masked mem->screen blit:",
    };
    text_mode(test_color(0));
    mouse_scare();
    Bitmap* s = screen_bitmap;
    fill_all(s, test_color(0));
    textout(s, text_font, "Hardware accelerated features", test_origin_x + 44, 6, test_color(15));
    for (int k = 0; k < 17; ++k) {
        // Label 0 reads bit 3 and label 16 reads bit 19.
        const int bit = k + 3;
        // Rows are 16 pixels apart around the middle: at height 480 the first is at 160 and the
        // last at 416.
        const int y = test_screen_h() / 2 - 128 + 16 * bit;
        // Subtracting the text width makes all labels end at the same x, 16 pixels left of the
        // answers.
        textout(s, text_font, labels[k], test_screen_w() / 2 + 64 - text_width(text_font, labels[k]), y, test_color(15));
        textout(s, text_font, (gfx_caps >> bit) & 1 ? "yes" : "no", test_screen_w() / 2 + 80, y, test_color(15));
    }
    textout(s, text_font, "Press a key or mouse button", test_origin_x + 52, test_screen_h() - 10, test_color(15));
    while (!test_wait_exit()) {
    }
    mouse_unscare();
    return GUI_RESULT_REDRAW;
}

}  // namespace vintrel
