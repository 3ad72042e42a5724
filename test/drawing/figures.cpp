// The figures of the slide tests, each drawn relative to (x, y), and the
// "&Graphics" menu entries that show a figure and then time the primitive.
#include "test/drawing/drawing_tests.h"

namespace vintrel {

namespace {

Bitmap* scr() { return screen_bitmap; }
int c(int n) { return test_color(n); }

// Each colour gets a block of 4 x 4 dots two pixels apart, and the blocks sit 16 pixels apart in a
// 4 x 4 grid. For i = 5 that is column 1, row 1, with dots from x + 16 to x + 22 and the same
// range down from y.
void putpixel_figure(int x, int y) {
    for (int i = 0; i < 16; ++i)
        for (int j = 0; j < 8; j += 2)
            for (int k = 0; k < 8; k += 2) putpixel(scr(), x + (i % 4) * 16 + k, y + (i / 4) * 16 + j, c(i));
}
void hline_figure(int x, int y) {
    for (int i = 0; i < 16; ++i) {
        // The ends work out to x + 48 - 3i and x + 48 + 3i, so the lines share the centre x + 48.
        // They widen from a single point at i = 0 to x + 3 .. x + 93 at i = 15.
        const int b = -48 + 3 * i;
        hline(scr(), x - b, y + 3 * i, x + b + 96, c(i));
    }
}
void vline_figure(int x, int y) {
    for (int i = 0; i < 16; ++i) {
        // The vertical counterpart: the ends are y + 36 - 3i and y + 36 + 3i, so the last line
        // runs from y - 9 to y + 81 and sticks out above the figure's origin.
        const int b = -36 + 3 * i;
        vline(scr(), x + 4 * i, y - b, y + b + 72, c(i));
    }
}
void line_figure(int x, int y) {
    for (int i = 0; i < 16; ++i) {
        // Four rays per step leave the centre, one to each side of a 64-pixel square, with o
        // moving the end 4 pixels along the side. The colour runs 1 to 15 and then 1 again, which
        // skips colour 0, the one test_slide clears the screen with.
        const int cx = x + 32, cy = y + 32, o = 4 * i, color = c(1 + i % 15);
        line(scr(), cx, cy, x + o, y, color);
        line(scr(), cx, cy, x + 63, y + o, color);
        line(scr(), cx, cy, x + 63 - o, y + 63, color);
        line(scr(), cx, cy, x, y + 63 - o, color);
    }
}
void rectfill_figure(int x, int y) {
    for (int i = 0; i < 16; ++i) {
        // The corners are 15 apart on a pitch of 17, so a fill that runs over its edge shows up in
        // the gap between neighbours.
        const int px = x + (i % 4) * 17, py = y + (i / 4) * 17;
        rectfill(scr(), px, py, px + 15, py + 15, c(i));
    }
}
void triangle_figure(int x, int y) {
    for (int i = 0; i < 16; ++i) {
        // The three corners advance by different steps per column and row, so each triangle has
        // its own shape. For i = 5 (m = 1, n = 1) they are (38, 31), (21, 23) and (23, 35)
        // relative to the origin.
        const int m = i % 4, n = i / 4;
        triangle(scr(), x + 16 * m + 22, y + 16 * n + 15, x + 8 * m + 13, y + 16 * n + 7, x + 16 * m + 7,
                 y + 8 * n + 27, c(i));
    }
}
void circle_figure(int x, int y) {
    // Concentric circles with radii 0, 2, .. 30; the first one exercises the radius 0 case.
    for (int i = 0; i < 16; ++i) circle(scr(), x + 32, y + 32, 2 * i, c(1 + i % 15));
}
void circlefill_figure(int x, int y) {
    // Radius i exceeds the 16-pixel cell for the larger values, so the discs overlap. Counting
    // down draws the big ones first and leaves the small ones visible on top.
    for (int i = 15; i >= 0; --i) circlefill(scr(), x + (i % 4) * 16 + 8, y + (i / 4) * 16 + 8, i, c(1 + i % 15));
}
// The shape is a template argument because the outlined and the filled ellipse have the same
// signature and share this layout.
template <void (*Shape)(Bitmap*, int, int, int, int, int)>
void ellipse_figure(int x, int y) {
    // The radii change in opposite directions: the first ellipse (i = 15) is 2 wide and 32 high,
    // the last (i = 0) 32 wide and 2 high.
    int b = 32;
    for (int i = 15; i >= 0; --i) {
        Shape(scr(), x + (i % 4) * 16 + 8, y + (i / 4) * 16 + 8, 2 * (16 - i), b, c(1 + i % 15));
        b -= 2;
    }
}
void arc_figure(int x, int y) {
    // The end angle advances faster than the start angle, so the arcs lengthen as the radius
    // grows: from 0 .. 64 at i = 0 to 180 .. 304 at i = 15, spans of 64 and 124.
    for (int i = 0; i < 16; ++i)
        arc(scr(), x + 32, y + 32, fixed_from_int(12 * i), fixed_from_int(64 + 16 * i), 2 * i, c(1 + i % 15));
}
void textout_figure(int x, int y) {
    // With a background colour set, the second of the two overlapping strings blots out part of
    // the first. After text_mode(-1) below, the first one shows through between the letters.
    text_mode(c(0));
    textout(scr(), text_font, "This is a", x - 8, y, c(1));
    textout(scr(), text_font, "test of the", x + 3, y + 10, c(1));
    textout(scr(), text_font, "textout", x + 14, y + 20, c(1));
    textout(scr(), text_font, "function.", x + 25, y + 30, c(1));
    textout(scr(), text_font, "text_mode(0)", x, y + 48, c(2));
    textout(scr(), text_font, "text_mode(0)", x + 4, y + 52, c(4));
    text_mode(-1);
    textout(scr(), text_font, "text_mode(-1)", x, y + 68, c(2));
    textout(scr(), text_font, "text_mode(-1)", x + 4, y + 72, c(4));
    // The text mode is global, and test_slide draws its headings again after each arrow key, so
    // the opaque background has to be back before returning.
    text_mode(c(0));
}

// The grey checkerboard of the sprite figures, then `draw` at each grid
// position (b, c) relative to (x, y).
template <class Draw>
void sprite_field(int x, int y, int size, Draw draw) {
    // Starting each row at j & 1 shifts the odd rows by one pixel, which makes the checkerboard.
    // It lets masked and translucent pixels be told from solid ones.
    for (int j = 0; j < size; ++j)
        for (int i = (j & 1); i < size; i += 2) putpixel(scr(), x + i, y + j, c(8));
    // The steps follow the sprite's size plus a gap of 6. A 32 x 32 sprite lands at 6 and 44 both
    // ways, four copies in all, the last ending inside the 82-pixel board.
    for (int b = 6; b < 64; b += test_sprite->width + 6)
        for (int cc = 6; cc < 64; cc += test_sprite->height + 6) draw(x, y, b, cc);
}

void sprite_figure(int x, int y) {
    sprite_field(x, y, 82, [](int x, int y, int b, int cc) { draw_sprite(scr(), test_sprite, x + b, y + cc); });
}
void rle_sprite_figure(int x, int y) {
    sprite_field(x, y, 82,
                 [](int x, int y, int b, int cc) { draw_rle_sprite(scr(), test_rle_sprite, x + b, y + cc); });
}
void compiled_sprite_figure(int x, int y) {
    sprite_field(x, y, 82, [](int x, int y, int b, int cc) {
        // test_menu_draw_sprite creates this sprite just before the slide and destroys it after
        // the timing, so the figure is usable only in between.
        draw_compiled_sprite(scr(), test_compiled_sprite, x + b, y + cc);
    });
}
void trans_sprite_figure(int x, int y) {
    // test_slide has just selected the test's drawing mode; the sprite figures that blend switch
    // to solid so that the board and sprites do not depend on it.
    draw_mode_solid();
    sprite_field(x, y, 82, [](int x, int y, int b, int cc) {
        // The alpha varies with the position, so each copy shows another strength. With a 32-pixel
        // sprite the four values are 24 at (6, 6), 138 at (6, 44), 62 at (44, 6) and 176 at (44,
        // 44).
        blender_set_translucent(0, 0, 0, b + 3 * cc);
        draw_trans_sprite(scr(), test_sprite, x + b, y + cc);
    });
}
void trans_rle_sprite_figure(int x, int y) {
    draw_mode_solid();
    sprite_field(x, y, 82, [](int x, int y, int b, int cc) {
        blender_set_translucent(0, 0, 0, b + 3 * cc);
        draw_trans_rle_sprite(scr(), test_rle_sprite, x + b, y + cc);
    });
}
void tinted_sprite_figure(int x, int y) {
    draw_mode_solid();
    sprite_field(x, y, 82, [](int x, int y, int b, int cc) {
        // The tint colour and the light level both depend on the position. At (44, 6) the tint is
        // (176, 100, 24), and the level is 470 & 255 = 214; the mask keeps the level within 0 to
        // 255.
        blender_set_translucent(4 * b, 2 * b + 2 * cc, 4 * cc, 0);
        draw_lit_sprite(scr(), test_sprite, x + b, y + cc, (10 * b + 5 * cc) & 255);
    });
}
void tinted_rle_sprite_figure(int x, int y) {
    draw_mode_solid();
    sprite_field(x, y, 82, [](int x, int y, int b, int cc) {
        blender_set_translucent(4 * b, 2 * b + 2 * cc, 4 * cc, 0);
        draw_lit_rle_sprite(scr(), test_rle_sprite, x + b, y + cc, (10 * b + 5 * cc) & 255);
    });
}
void flipped_sprite_figure(int x, int y) {
    // The board is 88 pixels here instead of 82, to hold the four orientations placed 40 pixels
    // apart.
    for (int j = 0; j < 88; ++j)
        for (int i = (j & 1); i < 88; i += 2) putpixel(scr(), x + i, y + j, c(8));
    draw_sprite(scr(), test_sprite, x + 8, y + 8);
    draw_sprite_hmirror(scr(), test_sprite, x + 48, y + 8);
    draw_sprite_vmirror(scr(), test_sprite, x + 8, y + 48);
    draw_sprite_vhmirror(scr(), test_sprite, x + 48, y + 48);
}

// What every drawing entry does around its test: the text background, the
// pointer kept off the screen, and a translucent mode that shows.
template <class Body>
int around_test(Body body) {
    // This is set before the body runs, so a figure or timing that sets its own blender simply
    // replaces it.
    if (screen_bitmap->ops->depth > 8) blender_set_translucent(0, 0, 0, 64);
    text_mode(c(0));
    mouse_scare();
    body();
    // Has to balance the mouse_scare above. A return inside the body leaves only the lambda, so
    // this line is still reached.
    mouse_unscare();
    // The tests paint over the whole screen, so the menu is told to redraw itself.
    return GUI_RESULT_REDRAW;
}

// The common path of the simple primitives: the interactive figure first, then the same loop timed
// twice, without and with clipping. The lambda may capture by reference because around_test runs
// it before returning.
int slide_and_time(const char* slide_title, SlideFigure figure, const char* timing_title,
                   const char* clipped_title, TimingLoop loop) {
    return around_test([&] {
        test_slide(slide_title, figure);
        test_run_timing(timing_title, 0, loop);
        test_run_timing(clipped_title, 1, loop);
    });
}


}  // namespace

int test_menu_putpixel() {
    return slide_and_time("putpixel test", putpixel_figure, "timing putpixel", "timing putpixel [clipped]",
                          timing_putpixel);
}
int test_menu_hline() {
    return slide_and_time("hline test", hline_figure, "timing hline", "timing hline [clipped]", timing_hline);
}
int test_menu_vline() {
    return slide_and_time("vline test", vline_figure, "timing vline", "timing vline [clipped]", timing_vline);
}
int test_menu_line() {
    return slide_and_time("line test", line_figure, "timing line", "timing line [clipped]", timing_line);
}
int test_menu_rectfill() {
    return slide_and_time("rectfill test", rectfill_figure, "timing rectfill", "timing rectfill [clipped]",
                          timing_rectfill);
}
int test_menu_triangle() {
    return slide_and_time("triangle test", triangle_figure, "timing triangle", "timing triangle [clipped]",
                          timing_triangle);
}
int test_menu_circle() {
    return slide_and_time("circle test", circle_figure, "timing circle", "timing circle [clipped]", timing_circle);
}
int test_menu_circlefill() {
    return slide_and_time("circlefill test", circlefill_figure, "timing circlefill", "timing circlefill [clipped]",
                          timing_circlefill);
}
int test_menu_ellipse() {
    // Instantiates the shared figure with the outline function; the next entry does the same with
    // the filled one.
    return slide_and_time("ellipse test", ellipse_figure<ellipse>, "timing ellipse", "timing ellipse [clipped]",
                          timing_ellipse);
}
int test_menu_ellipsefill() {
    return slide_and_time("ellipsefill test", ellipse_figure<ellipsefill>, "timing ellipsefill",
                          "timing ellipsefill [clipped]", timing_ellipsefill);
}
int test_menu_arc() {
    return slide_and_time("arc test", arc_figure, "timing arc", "timing arc [clipped]", timing_arc);
}
int test_menu_textout() {
    return slide_and_time("textout test", textout_figure, "timing textout", "timing textout [clipped]",
                          timing_textout);
}

int test_menu_triangle3d() {
    return around_test([] {
        // The tables are prepared before the timings start, so the work is not counted in the
        // measured rates.
        test_prepare_tables();
        test_time_triangle3d();
    });
}
int test_menu_zbuffer3d() {
    return around_test([] {
        test_prepare_tables();
        test_time_zbuffer3d();
    });
}
int test_menu_scene() {
    return around_test([] {
        test_prepare_tables();
        test_time_scene();
    });
}
int test_menu_blit() {
    text_mode(c(0));
    test_time_blits();
    return GUI_RESULT_REDRAW;
}

int test_menu_draw_sprite() {
    return around_test([] {
        test_slide("sprite test", sprite_figure);
        test_run_timing("timing draw_sprite", 0, timing_draw_sprite);
        test_run_timing("timing draw_sprite [clipped]", 1, timing_draw_sprite);
        test_slide("RLE sprite test", rle_sprite_figure);
        test_run_timing("timing draw_rle_sprite", 0, timing_draw_rle_sprite);
        test_run_timing("timing draw_rle_sprite [clipped]", 1, timing_draw_rle_sprite);
        // Compiled for the screen's own memory layout.
        test_compiled_sprite =
            compiled_sprite_create(test_sprite, screen_bitmap->ops->kind == BITMAP_KIND_PLANAR);
        // Ends only the lambda when the sprite could not be created; the pointer is still brought
        // back and the menu redrawn.
        if (!test_compiled_sprite) return;
        test_slide("compiled sprite test", compiled_sprite_figure);
        test_run_timing("timing draw_compiled_sprite", 0, timing_draw_compiled_sprite);
        compiled_sprite_destroy(test_compiled_sprite);
        // Cleared so that no dangling pointer outlives the timing.
        test_compiled_sprite = nullptr;
    });
}
int test_menu_draw_trans_sprite() {
    return around_test([] {
        test_prepare_tables();
        test_slide("translucent sprite test", trans_sprite_figure);
        test_run_timing("timing draw_trans_sprite", 0, timing_draw_trans_sprite);
        test_run_timing("timing draw_trans_sprite [clipped]", 1, timing_draw_trans_sprite);
        test_slide("translucent RLE sprite test", trans_rle_sprite_figure);
        test_run_timing("timing draw_trans_rle_sprite", 0, timing_draw_trans_rle_sprite);
        test_run_timing("timing draw_trans_rle_sprite [clipped]", 1, timing_draw_trans_rle_sprite);
    });
}
int test_menu_draw_lit_sprite() {
    return around_test([] {
        test_prepare_tables();
        // The lit drawing uses the light table for as long as the slides and timings below run. A
        // table that does not exist leaves the current map in place.
        if (test_light_table) current_color_map = test_light_table;
        test_slide("tinted sprite test", tinted_sprite_figure);
        test_run_timing("timing draw_lit_sprite", 0, timing_draw_lit_sprite);
        test_run_timing("timing draw_lit_sprite [clipped]", 1, timing_draw_lit_sprite);
        test_slide("tinted RLE sprite test", tinted_rle_sprite_figure);
        test_run_timing("timing draw_lit_rle_sprite", 0, timing_draw_lit_rle_sprite);
        test_run_timing("timing draw_lit_rle_sprite [clipped]", 1, timing_draw_lit_rle_sprite);
        // Puts the translucency table back, since current_color_map is global and later tests
        // would otherwise blend through the light table.
        if (test_trans_table) current_color_map = test_trans_table;
    });
}
int test_menu_rotate_sprite() {
    return around_test([] {
        test_slide("Flipped sprite test", flipped_sprite_figure);
        test_rotation();
    });
}
int test_menu_stretch_blit() {
    return around_test([] { test_scaling(); });
}

}  // namespace vintrel
