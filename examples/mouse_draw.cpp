// Draws with the mouse on a 320x200 screen: lines follow the pointer while
// the left button is held, the right button clears the picture, and the
// bottom line shows the position, the buttons and the mickeys. With a
// joystick plugged in (VINTREL_JOYSTICK; found by autodetection) a box at
// the bottom right shows its stick and its first two buttons.
//
// In a window: click into it to give the mouse to the PC (Ctrl+Alt+M gives
// it back), ESC ends. Headless with an input script (VINTREL_SCRIPT) it runs
// until ESC; headless with no script it saves mouse_draw.png in
// $VINTREL_SCREENSHOT_DIR and ends.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "vintrel/vintrel.h"

using namespace vintrel;

namespace {

constexpr int CANVAS_TOP = 12, CANVAS_BOTTOM = 187;
constexpr int BOX = 36;

void draw_frame() {
    clear(screen_bitmap);
    text_mode(-1);
    rectfill(screen_bitmap, 0, 0, 319, CANVAS_TOP - 1, 1);
    textout(screen_bitmap, text_font, "Left draws, right clears, ESC ends", 4, 2, 15);
    rectfill(screen_bitmap, 0, CANVAS_BOTTOM + 1, 319, 199, 8);
}

void draw_status(int mickeys_x, int mickeys_y, bool joystick) {
    rectfill(screen_bitmap, 0, CANVAS_BOTTOM + 1, 319, 199, 8);
    textout_format(screen_bitmap, text_font, 4, CANVAS_BOTTOM + 3, 15, "%3d,%3d %c%c%c %+4d,%+4d", int(mouse_state.x),
                   int(mouse_state.y), mouse_state.buttons & 1 ? 'L' : '-', mouse_state.buttons & 4 ? 'M' : '-',
                   mouse_state.buttons & 2 ? 'R' : '-', mickeys_x, mickeys_y);
    if (!joystick) return;
    // The stick's place in a box, its buttons as two squares beside it.
    const JoystickState& joy = joystick_state[0];
    const int left = 319 - BOX, top = CANVAS_BOTTOM - BOX;
    rectfill(screen_bitmap, left, top, 319, CANVAS_BOTTOM, 0);
    rect_outline(screen_bitmap, left, top, 319, CANVAS_BOTTOM, 7);
    // Uncalibrated sticks give raw differences: kept inside the box.
    auto place = [](int position) { return (std::clamp(position, -128, 128) + 128) * (BOX - 6) / 256 + 3; };
    const int x = left + place(joy.sticks[0].axes[0].position), y = top + place(joy.sticks[0].axes[1].position);
    rectfill(screen_bitmap, x - 1, y - 1, x + 1, y + 1, 14);
    for (int b = 0; b < 2 && b < joy.button_count; ++b)
        rectfill(screen_bitmap, left - 8, top + 4 + 8 * b, left - 3, top + 9 + 8 * b, joy.buttons[b].pressed ? 12 : 8);
}

}  // namespace

int main() {
    if (lib_init() != 0) {
        std::fprintf(stderr, "mouse_draw: library start-up failed\n");
        return 1;
    }
    if (display_start() != 0) return 1;
    if (timer_install() != 0 || keyboard_install() != 0) {
        std::fprintf(stderr, "mouse_draw: cannot install the timer and keyboard\n");
        return 1;
    }
    if (mouse_install() < 0) std::fprintf(stderr, "mouse_draw: no mouse driver\n");
    const bool joystick = joystick_install(JOY_TYPE_AUTODETECT) == 0 && joystick_type != JOY_TYPE_NONE;
    if (gfx_set_mode(int(GFX_VGA), 320, 200, 0, 0) != 0) {
        std::fprintf(stderr, "mouse_draw: %s\n", lib_error_text);
        return 1;
    }
    const char* script = std::getenv("VINTREL_SCRIPT");
    const bool until_esc = display_has_window() || (script && *script);

    // The arrow's outline (16) white and its fill (255) black.
    const RgbColor white{63, 63, 63, 0}, black{0, 0, 0, 0};
    palette_set_color(16, &white);
    palette_set_color(255, &black);
    draw_frame();
    draw_status(0, 0, joystick);
    mouse_show(screen_bitmap);
    int last_x = mouse_state.x, last_y = mouse_state.y, colour = 32;
    bool done = !until_esc;
    while (!done) {
        while (key_pressed())
            if ((key_read() >> 8) == 0x01) done = true;
        if (joystick) joystick_poll();
        const int x = mouse_state.x, y = mouse_state.y, buttons = mouse_state.buttons;
        int mx, my;
        mouse_get_mickeys(&mx, &my);
        // The pointer is hidden around the program's own drawing.
        mouse_scare();
        if (buttons & 2) {
            rectfill(screen_bitmap, 0, CANVAS_TOP, 319, CANVAS_BOTTOM, 0);
        } else if ((buttons & 1) && (x != last_x || y != last_y)) {
            bitmap_set_clip(screen_bitmap, 0, CANVAS_TOP, 319, CANVAS_BOTTOM);
            line(screen_bitmap, last_x, last_y, x, y, colour);
            bitmap_set_clip(screen_bitmap, 0, 0, 319, 199);
            colour = colour == 55 ? 32 : colour + 1;
        }
        draw_status(mx, my, joystick);
        mouse_unscare();
        last_x = x;
        last_y = y;
        platform_idle();  // where a closed window or a script's quit ends the program
        wait_for_retrace();
    }
    mouse_show(nullptr);
    int result = 0;
    if (!until_esc && display_screenshot_named("mouse_draw.png") != 0) {
        std::fprintf(stderr, "mouse_draw: cannot write mouse_draw.png\n");
        result = 1;
    }
    return result;
}
