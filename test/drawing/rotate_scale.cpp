// The bitmap rotation and scaling tests: a demonstration that runs as a
// timing loop and shows its rate after two seconds.
#include "test/drawing/drawing_tests.h"

namespace vintrel {

namespace {

// The common loop without the profiling exit: `step` runs until the exit
// check, the rate shown once after two seconds.
template <class Step>
void demo_loop(Step step) {
    test_reset_clock();
    while (!test_wait_exit()) {
        step();
        if (test_count < 0) continue;
        if (test_seconds < 2) {
            ++test_count;
            continue;
        }
        test_show_rate(test_screen_w() / 2, 16);
        test_count = -1;
    }
    test_count = -1;
}

// The whole screen cleared, with the title and the key prompt.
void start_demo(const char* title) {
    Bitmap* s = screen_bitmap;
    bitmap_set_clip(s, 0, 0, s->width - 1, s->height - 1);
    fill_all(s, test_color(0));
    test_title(title);
    test_key_prompt();
}

}  // namespace

void test_draw_sprite_picture(Bitmap* b) {
    circlefill(b, 16, 16, 8, test_color(2));
    circle(b, 16, 16, 8, test_color(1));
    line(b, 0, 0, 31, 31, test_color(3));
    line(b, 31, 0, 0, 31, test_color(3));
    const int background = text_background;
    text_mode(-1);
    textout(b, text_font, "Test", 1, 12, test_color(15));
    text_mode(background);
}

void test_rotation() {
    Bitmap* s = screen_bitmap;
    const int w = test_screen_w() / 2, h = test_screen_h() / 2;
    start_demo("Bitmap rotation test");
    Bitmap* work = bitmap_create(32, 32);
    if (!work) return;
    draw_sprite(s, test_sprite, w - 48, h - 48);
    draw_sprite(s, test_sprite, w - 80, h - 80);
    draw_sprite_hmirror(s, test_sprite, w + 16, h - 48);
    draw_sprite_hmirror(s, test_sprite, w + 48, h - 80);
    draw_sprite_vmirror(s, test_sprite, w - 48, h + 16);
    draw_sprite_vmirror(s, test_sprite, w - 80, h + 48);
    draw_sprite_vhmirror(s, test_sprite, w + 16, h + 16);
    draw_sprite_vhmirror(s, test_sprite, w + 48, h + 48);
    Fixed angle = 0;
    demo_loop([&] {
        fill_all(work, test_color(0));
        rotate_sprite(work, test_sprite, 0, 0, angle);
        blit(work, s, 0, 0, w - 16, h - 16, 32, 32);
        angle += 4096;
    });
    bitmap_destroy(work);
}

void test_scaling() {
    Bitmap* s = screen_bitmap;
    const int w = test_screen_w() / 2, h = test_screen_h() / 2;
    start_demo("Bitmap scaling test");
    rect_outline(s, w - 128, h - 64, w + 128, h + 64, test_color(15));
    bitmap_set_clip(s, w - 127, h - 63, w + 127, h + 63);
    draw_mode_solid();
    Bitmap* b = bitmap_create(32, 32);
    if (!b) {
        bitmap_set_clip(s, 0, 0, 0, 0);
        return;
    }
    // The test sprite's picture on the background colour.
    fill_all(b, test_color(0));
    test_draw_sprite_picture(b);
    int i = 1;
    demo_loop([&] {
        stretch_blit(b, s, 0, 0, 32, 32, w - i, h + i - 256, 2 * i, 2 * (256 - i));
        if (++i > 255) {
            rectfill(s, w - 127, h - 63, w + 127, h + 63, test_color(0));
            i = 1;
        }
    });
    bitmap_destroy(b);
    bitmap_set_clip(s, 0, 0, 0, 0);
}

}  // namespace vintrel
