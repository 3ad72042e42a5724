// The slide test: a figure drawn unclipped and again inside a small clip
// rectangle, moved with the arrow keys by up to 32 pixels each way.
#include "test/drawing/drawing_tests.h"

namespace vintrel {

namespace {

constexpr int SCAN_UP = 0x48, SCAN_LEFT = 0x4B, SCAN_RIGHT = 0x4D, SCAN_DOWN = 0x50;

// The next key, or 0 for a mouse button (after it is released).
int wait_key_or_button() {
    for (;;) {
        if (key_pressed()) return key_read();
        if (mouse_state.buttons) {
            while (mouse_state.buttons) platform_idle();
            return 0;
        }
        platform_idle();
    }
}

}  // namespace

void test_slide(const char* title, SlideFigure figure) {
    Bitmap* s = screen_bitmap;
    Bitmap* pattern = test_patterns[rand() & 7];
    const int ox = test_origin_x, oy = test_origin_y;
    int dx = 0, dy = 0;
    for (;;) {
        bitmap_set_clip(s, 0, 0, 0, 0);
        fill_all(s, test_color(0));
        test_title(title);
        test_key_prompt();
        textout_middle(s, text_font, "(arrow keys to slide)", test_screen_w() / 2, 28, test_color(15));
        textout(s, text_font, "unclipped:", ox + 48, oy + 50, test_color(15));
        textout(s, text_font, "clipped:", ox + 180, oy + 62, test_color(15));
        rect_outline(s, ox + 191, oy + 83, ox + 240, oy + 114, test_color(15));
        draw_mode_set(test_draw_mode, pattern, 0, 0);
        figure(ox + 60 + dx, oy + 70 + dy);
        bitmap_set_clip(s, ox + 192, oy + 84, ox + 239, oy + 113);
        figure(ox + 180 + dx, oy + 70 + dy);
        draw_mode_solid();
        bitmap_set_clip(s, 0, 0, 0, 0);
        const int scan = wait_key_or_button() >> 8;
        if (scan == SCAN_LEFT) {
            if (dx >= -31) --dx;
        } else if (scan == SCAN_RIGHT) {
            if (dx < 32) ++dx;
        } else if (scan == SCAN_UP) {
            if (dy >= -31) --dy;
        } else if (scan == SCAN_DOWN) {
            if (dy < 32) ++dy;
        } else {
            return;
        }
    }
}

}  // namespace vintrel
