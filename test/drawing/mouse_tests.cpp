// The tests driven by the mouse: getpixel readout, polygon, flood fill and
// the spline with draggable guide points.
#include <cstdio>

#include "test/drawing/drawing_tests.h"

namespace vintrel {

namespace {

constexpr int KEY_CHAR_ESC = 27;

// Called after a press has been handled, so that one click counts once however long the button is
// held.
void wait_buttons_released() {
    while (mouse_state.buttons) platform_idle();
}

void centred_lines(const char* const* lines, int count, int y) {
    for (int i = 0; i < count; ++i)
        textout_middle(screen_bitmap, text_font, lines[i], test_screen_w() / 2, y + 16 * i, test_color(15));
}

// Clears the screen and shows the title; the pointer hidden meanwhile.
void start_screen(const char* title, const char* const* lines, int count) {
    mouse_scare();
    // All-zero arguments turn clipping off, so the fill covers the whole screen whatever clip an
    // earlier test left.
    bitmap_set_clip(screen_bitmap, 0, 0, 0, 0);
    fill_all(screen_bitmap, test_color(0));
    test_title(title);
    centred_lines(lines, count, 64);
    mouse_unscare();
}

// The character of the next key, -1 when none is waiting.
int next_char() { return key_pressed() ? (key_read() & 0xFF) : -1; }

}  // namespace

int test_menu_getpixel() {
    text_mode(test_color(0));
    mouse_scare();
    Bitmap* s = screen_bitmap;
    fill_all(s, test_color(0));
    test_title("getpixel test");
    test_key_prompt();
    for (int i = 0; i < 16; ++i) {
        const int x = test_origin_x + 100 + (i % 4) * 32, y = test_origin_y + 50 + (i / 4) * 32;
        rectfill(s, x, y, x + 20, y + 20, test_color(i));
    }
    // The pointer is hidden at the top of each pass. Both exits break out in that state, which the
    // single mouse_unscare after the loop matches.
    for (;;) {
        if (key_pressed()) {
            key_clear_buffer();
            break;
        }
        if (mouse_state.buttons) {
            wait_buttons_released();
            break;
        }
        // The pointer is visible only during this 20 ms pause. It is hidden again before the read,
        // so that getpixel sees the picture and not the pointer's own image.
        mouse_unscare();
        timer_rest(20);
        mouse_scare();
        const int pixel = getpixel(s, mouse_state.x - 2, mouse_state.y - 2);
        char text[32];
        // The spaces are drawn with the opaque text background and wipe the remains of a longer
        // number. Eight hex digits, ten spaces and the terminator take 19 of the 32 bytes.
        std::snprintf(text, sizeof text, "     %X     ", unsigned(pixel));
        textout_middle(s, text_font, text, test_screen_w() / 2, test_origin_y + 24, test_color(15));
    }
    mouse_unscare();
    return GUI_RESULT_REDRAW;
}

int test_menu_polygon() {
    static const char* const lines[] = {"Press left mouse button to add a", "point, right mouse button to draw,",
                                        "and ESC to finish"};
    if (screen_bitmap->ops->depth > 8) blender_set_translucent(0, 0, 0, 64);
    text_mode(test_color(0));
    start_screen("polygon test", lines, 3);
    // Without this, a button still held from choosing the menu entry would add the first point.
    wait_buttons_released();
    // Holds 256 vertices as x, y pairs, the layout polygon takes; the count < 256 test below keeps
    // the writes inside it.
    static int32_t points[512];
    int count = 0;
    while (next_char() != KEY_CHAR_ESC) {
        const int buttons = mouse_state.buttons;
        if ((buttons & 1) && count < 256) {
            const int x = mouse_state.x, y = mouse_state.y;
            mouse_scare();
            // The last vertex sits at 2 * count - 2 and 2 * count - 1, so with three points it is
            // read from points[4] and points[5]. The first point has no predecessor and gets only
            // its dot.
            if (count > 0) line(screen_bitmap, points[2 * count - 2], points[2 * count - 1], x, y, test_color(255));
            circlefill(screen_bitmap, x, y, 2, test_color(255));
            mouse_unscare();
            points[2 * count] = x;
            points[2 * count + 1] = y;
            ++count;
            wait_buttons_released();
        } else if ((buttons & 2) && count > 2) {
            // Needs three points or more. The outline is closed first, then the polygon is filled
            // in the test's drawing mode, and solid mode comes back for the next outline.
            // Resetting count starts a new polygon on the same screen.
            mouse_scare();
            line(screen_bitmap, points[2 * count - 2], points[2 * count - 1], points[0], points[1], test_color(255));
            test_select_draw_mode();
            polygon(screen_bitmap, count, points, test_color(1));
            draw_mode_solid();
            mouse_unscare();
            count = 0;
            wait_buttons_released();
        }
        platform_idle();
    }
    return GUI_RESULT_REDRAW;
}

namespace {
// Handed to trace_line, so a stroke made with another button than the left one is built from discs
// of radius 4.
void thick_point(Bitmap* b, int x, int y, int color) { circlefill(b, x, y, 4, color); }
}  // namespace

int test_menu_floodfill() {
    static const char* const lines[] = {"Press a mouse button to draw,", "a key 0-9 to floodfill,",
                                        "and ESC to finish"};
    text_mode(test_color(0));
    start_screen("floodfill test", lines, 3);
    bool have_previous = false;
    int px = 0, py = 0;
    for (;;) {
        const int buttons = mouse_state.buttons;
        if (buttons) {
            const int x = mouse_state.x, y = mouse_state.y;
            // The first sample of a press is only remembered. Without have_previous, a new stroke
            // would be joined to the end of the last one.
            if (have_previous && (x != px || y != py)) {
                mouse_scare();
                if (buttons & 1) line(screen_bitmap, px, py, x, y, test_color(255));
                else trace_line(screen_bitmap, px, py, x, y, test_color(255), thick_point);
                mouse_unscare();
            }
            px = x;
            py = y;
            have_previous = true;
        } else {
            have_previous = false;
        }
        const int ch = next_char();
        if (ch == KEY_CHAR_ESC) break;
        if (ch >= '0' && ch <= '9') {
            // Hiding the pointer keeps its image from acting as a border or being filled. The
            // digit gives the colour, so '7' fills with test_color(7).
            mouse_scare();
            test_select_draw_mode();
            floodfill(screen_bitmap, mouse_state.x, mouse_state.y, test_color(ch - '0'));
            draw_mode_solid();
            mouse_unscare();
        }
        platform_idle();
    }
    return GUI_RESULT_REDRAW;
}

namespace {

// The spline and the boxes of its guide points, drawn in XOR: drawing it
// twice leaves the screen as it was.
void spline_figure(const int32_t points[8]) {
    // At 8 bits the colours are palette indices, at other depths they are built from RGB. They
    // must have bits set, or XOR would change nothing.
    const bool eight = screen_bitmap->ops->depth == 8;
    const int curve = eight ? 255 : color_make(255, 255, 255);
    const int boxes = eight ? 1 : color_make(0, 255, 255);
    mouse_scare();
    spline(screen_bitmap, points, curve);
    for (int i = 0; i < 4; ++i) {
        const int x = points[2 * i], y = points[2 * i + 1];
        // The box spans x - 6 to x + 5, the same 12 pixels the hit test in test_menu_spline
        // accepts.
        rect_outline(screen_bitmap, x - 6, y - 6, x + 5, y + 5, boxes);
    }
    mouse_unscare();
}

}  // namespace

int test_menu_spline() {
    static const char* const lines[] = {"Drag boxes to change guide points,", "and press ESC to finish"};
    text_mode(test_color(0));
    start_screen("spline test", lines, 2);
    int32_t points[8];
    for (int i = 0; i < 4; ++i) {
        // Spreads the points 64 pixels apart around the centre, alternately above and below it. On
        // a 640 x 480 screen they start at (224, 208), (288, 272), (352, 208) and (416, 272).
        points[2 * i] = test_screen_w() / 2 - 96 + 64 * i;
        points[2 * i + 1] = test_screen_h() / 2 + (i & 1 ? 32 : -32);
    }
    // XOR has to be on before the first spline_figure and stay on until the last, since each later
    // call erases or redraws what an earlier one drew.
    draw_mode_xor(1);
    spline_figure(points);
    int held = -1;
    for (;;) {
        const int ch = next_char();
        if (ch == KEY_CHAR_ESC) break;
        const int mx = mouse_state.x, my = mouse_state.y;
        if (!mouse_state.buttons) {
            held = -1;
        } else if (held < 0) {
            // The search does not stop at the first hit, so where boxes overlap the highest index
            // is picked up. While nothing is hit, held stays -1 and the search repeats.
            for (int i = 0; i < 4; ++i)
                if (points[2 * i] - 6 <= mx && mx < points[2 * i] + 6 && points[2 * i + 1] - 6 <= my &&
                    my < points[2 * i + 1] + 6)
                    held = i;
        } else if (mx != points[2 * held] || my != points[2 * held + 1]) {
            // The old figure is erased while points still holds the old position; changing the
            // point first would leave the old curve on the screen. The point then jumps to the
            // pointer itself, wherever in the box it was grabbed.
            spline_figure(points);
            points[2 * held] = mx;
            points[2 * held + 1] = my;
            spline_figure(points);
        }
        platform_idle();
    }
    // Erases the figure before XOR mode is switched off.
    spline_figure(points);
    draw_mode_xor(0);
    return GUI_RESULT_REDRAW;
}

}  // namespace vintrel
