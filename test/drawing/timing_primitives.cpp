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

// A full 32-bit random angle: the high half drawn first.
Fixed random_angle() {
    const uint32_t high = uint32_t(rand()) << 16;
    return Fixed(high ^ uint32_t(rand()));
}

// The random values of one call are drawn one statement at a time, the
// last argument first: the order in which a call's arguments are worked out
// is the compiler's choice, and this is the order the program's pictures
// have always been drawn in, whichever compiler builds it.
struct Point {
    int x, y;
};
Point area_point() {
    const int y = area_y();
    return {area_x(), y};
}
Point centre_point() {
    const int y = centre_y();
    return {centre_x(), y};
}
Point sprite_point() {
    const int y = sprite_y();
    return {sprite_x(), y};
}

// One line or filled rectangle between two random points.
template <void (*Draw)(Bitmap*, int, int, int, int, int)>
int random_between_points(int c) {
    const Point b = area_point(), a = area_point();
    Draw(screen_bitmap, a.x, a.y, b.x, b.y, c);
    return 1;
}
// One circle or ellipse (outline or filled) at a random place.
template <void (*Draw)(Bitmap*, int, int, int, int)>
int random_circle(int c) {
    const int r = radius();
    const Point p = centre_point();
    Draw(screen_bitmap, p.x, p.y, r, c);
    return 1;
}
template <void (*Draw)(Bitmap*, int, int, int, int, int)>
int random_ellipse(int c) {
    const int ry = radius(), rx = radius();
    const Point p = centre_point();
    Draw(screen_bitmap, p.x, p.y, rx, ry, c);
    return 1;
}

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
    if (!above_8_bits()) return;
    const int b = rand() & 255, g = rand() & 255, r = rand() & 255;
    blender_set_translucent(r, g, b, 0);
}

// One sprite (the one `*Which` points to when the timing runs) at a random
// place; the translucent and lit kinds pick their blender (and level) first.
template <auto Which, auto Draw>
int random_sprite(int) {
    const Point p = sprite_point();
    Draw(screen_bitmap, *Which, p.x, p.y);
    return 1;
}
template <auto Which, auto Draw>
int random_trans_sprite(int c) {
    random_trans_blender();
    return random_sprite<Which, Draw>(c);
}
template <auto Which, auto Draw>
int random_lit_sprite(int) {
    random_tint_blender();
    const int level = next_lit_level();
    const Point p = sprite_point();
    Draw(screen_bitmap, *Which, p.x, p.y, level);
    return 1;
}

}  // namespace

void timing_putpixel() {
    test_timing_loop(
        [](int c) {
            const Point p = area_point();
            putpixel(screen_bitmap, p.x, p.y, c);
            return 1;
        },
        true);
}
void timing_hline() {
    test_timing_loop(
        [](int c) {
            const int x2 = area_x(), y = area_y(), x1 = area_x();
            hline(screen_bitmap, x1, y, x2, c);
            return 1;
        },
        true);
}
void timing_vline() {
    test_timing_loop(
        [](int c) {
            const int y2 = area_y(), y1 = area_y(), x = area_x();
            vline(screen_bitmap, x, y1, y2, c);
            return 1;
        },
        true);
}
void timing_line() { test_timing_loop(random_between_points<line>, true); }
void timing_rectfill() { test_timing_loop(random_between_points<rectfill>, true); }
void timing_triangle() {
    test_timing_loop(
        [](int c) {
            const Point p3 = area_point(), p2 = area_point(), p1 = area_point();
            triangle(screen_bitmap, p1.x, p1.y, p2.x, p2.y, p3.x, p3.y, c);
            return 1;
        },
        true);
}
void timing_circle() { test_timing_loop(random_circle<circle>, true); }
void timing_circlefill() { test_timing_loop(random_circle<circlefill>, true); }
void timing_ellipse() { test_timing_loop(random_ellipse<ellipse>, true); }
void timing_ellipsefill() { test_timing_loop(random_ellipse<ellipsefill>, true); }
void timing_arc() {
    test_timing_loop(
        [](int c) {
            const int x = centre_x(), y = centre_y();
            const Fixed a1 = random_angle();
            const Fixed a2 = random_angle();
            arc(screen_bitmap, x, y, a1, a2, radius(), c);
            return 1;
        },
        true);
}
void timing_textout() {
    text_mode(test_color(0));
    test_timing_loop(
        [](int c) {
            const int y = oy() + 40 + (rand() & 127), x = ox() + 40 + (rand() & 127);
            textout(screen_bitmap, text_font, "textout test", x, y, c);
            return 1;
        },
        false);
}
void timing_draw_sprite() { test_timing_loop(random_sprite<&test_sprite, draw_sprite>, true); }
void timing_draw_trans_sprite() { test_timing_loop(random_trans_sprite<&test_sprite, draw_trans_sprite>, true); }
void timing_draw_lit_sprite() {
    lit_level = 1;
    test_timing_loop(random_lit_sprite<&test_sprite, draw_lit_sprite>, true);
}
void timing_draw_rle_sprite() { test_timing_loop(random_sprite<&test_rle_sprite, draw_rle_sprite>, true); }
void timing_draw_trans_rle_sprite() {
    test_timing_loop(random_trans_sprite<&test_rle_sprite, draw_trans_rle_sprite>, true);
}
void timing_draw_lit_rle_sprite() {
    lit_level = 1;
    test_timing_loop(random_lit_sprite<&test_rle_sprite, draw_lit_rle_sprite>, true);
}
void timing_draw_compiled_sprite() {
    test_timing_loop(random_sprite<&test_compiled_sprite, draw_compiled_sprite>, true);
}

}  // namespace vintrel
