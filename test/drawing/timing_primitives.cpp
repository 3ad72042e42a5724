// The loop functions of the primitive and sprite timings: each draws one
// call with random parameters in the test area and lets the common loop
// count it.
#include "test/drawing/drawing_tests.h"

namespace vintrel {

CompiledSprite* test_compiled_sprite = nullptr;

namespace {

int ox() { return test_origin_x; }
int oy() { return test_origin_y; }
// A random x and y in the rectangle area.
int area_x() { return ox() + 32 + (rand() & 255); }
int area_y() { return oy() + 40 + (rand() & 127); }
int centre_x() { return ox() + 92 + (rand() & 127); }
int centre_y() { return oy() + 76 + (rand() & 63); }
int radius() { return 16 + (rand() & 31); }

// The sprite position: a narrower range on screens below 320 pixels.
int sprite_x() {
    const bool wide = test_screen_w() >= 320;
    return ox() + (wide ? 16 : 80) + (rand() & (wide ? 255 : 127));
}
int sprite_y() { return oy() + 30 + (rand() & 127); }

bool above_8_bits() { return screen_bitmap->ops->depth > 8; }

int lit_level = 1;
int next_lit_level() {
    const int level = lit_level;
    lit_level = (lit_level + 13) & 255;
    return level;
}
void random_trans_blender() {
    if (above_8_bits()) blender_set_translucent(0, 0, 0, rand() & 127);
}
void random_tint_blender() {
    if (above_8_bits()) blender_set_translucent(rand() & 255, rand() & 255, rand() & 255, 0);
}

}  // namespace

void timing_putpixel() {
    test_timing_loop([](int c) { putpixel(screen_bitmap, area_x(), area_y(), c); return 1; }, true);
}
void timing_hline() {
    test_timing_loop([](int c) { hline(screen_bitmap, area_x(), area_y(), area_x(), c); return 1; }, true);
}
void timing_vline() {
    test_timing_loop([](int c) { vline(screen_bitmap, area_x(), area_y(), area_y(), c); return 1; }, true);
}
void timing_line() {
    test_timing_loop([](int c) { line(screen_bitmap, area_x(), area_y(), area_x(), area_y(), c); return 1; }, true);
}
void timing_rectfill() {
    test_timing_loop([](int c) { rectfill(screen_bitmap, area_x(), area_y(), area_x(), area_y(), c); return 1; },
                     true);
}
void timing_triangle() {
    test_timing_loop(
        [](int c) {
            triangle(screen_bitmap, area_x(), area_y(), area_x(), area_y(), area_x(), area_y(), c);
            return 1;
        },
        true);
}
void timing_circle() {
    test_timing_loop([](int c) { circle(screen_bitmap, centre_x(), centre_y(), radius(), c); return 1; }, true);
}
void timing_circlefill() {
    test_timing_loop([](int c) { circlefill(screen_bitmap, centre_x(), centre_y(), radius(), c); return 1; }, true);
}
void timing_ellipse() {
    test_timing_loop(
        [](int c) {
            ellipse(screen_bitmap, centre_x(), centre_y(), radius(), radius(), c);
            return 1;
        },
        true);
}
void timing_ellipsefill() {
    test_timing_loop(
        [](int c) {
            ellipsefill(screen_bitmap, centre_x(), centre_y(), radius(), radius(), c);
            return 1;
        },
        true);
}
void timing_arc() {
    test_timing_loop(
        [](int c) {
            const int x = centre_x(), y = centre_y();
            // Full 32-bit random angles.
            const Fixed a1 = Fixed(uint32_t(rand()) << 16 ^ uint32_t(rand()));
            const Fixed a2 = Fixed(uint32_t(rand()) << 16 ^ uint32_t(rand()));
            arc(screen_bitmap, x, y, a1, a2, radius(), c);
            return 1;
        },
        true);
}
void timing_textout() {
    text_mode(test_color(0));
    test_timing_loop(
        [](int c) {
            textout(screen_bitmap, text_font, "textout test", ox() + 40 + (rand() & 127), oy() + 40 + (rand() & 127),
                    c);
            return 1;
        },
        false);
}
void timing_draw_sprite() {
    test_timing_loop([](int) { draw_sprite(screen_bitmap, test_sprite, sprite_x(), sprite_y()); return 1; }, true);
}
void timing_draw_trans_sprite() {
    test_timing_loop(
        [](int) {
            random_trans_blender();
            draw_trans_sprite(screen_bitmap, test_sprite, sprite_x(), sprite_y());
            return 1;
        },
        true);
}
void timing_draw_lit_sprite() {
    lit_level = 1;
    test_timing_loop(
        [](int) {
            random_tint_blender();
            draw_lit_sprite(screen_bitmap, test_sprite, sprite_x(), sprite_y(), next_lit_level());
            return 1;
        },
        true);
}
void timing_draw_rle_sprite() {
    test_timing_loop(
        [](int) {
            draw_rle_sprite(screen_bitmap, test_rle_sprite, sprite_x(), sprite_y());
            return 1;
        },
        true);
}
void timing_draw_trans_rle_sprite() {
    test_timing_loop(
        [](int) {
            random_trans_blender();
            draw_trans_rle_sprite(screen_bitmap, test_rle_sprite, sprite_x(), sprite_y());
            return 1;
        },
        true);
}
void timing_draw_lit_rle_sprite() {
    lit_level = 1;
    test_timing_loop(
        [](int) {
            random_tint_blender();
            draw_lit_rle_sprite(screen_bitmap, test_rle_sprite, sprite_x(), sprite_y(), next_lit_level());
            return 1;
        },
        true);
}
void timing_draw_compiled_sprite() {
    test_timing_loop(
        [](int) {
            draw_compiled_sprite(screen_bitmap, test_compiled_sprite, sprite_x(), sprite_y());
            return 1;
        },
        true);
}

}  // namespace vintrel
