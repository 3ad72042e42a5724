// The live views of the mouse, the keyboard and the joysticks, with the
// joystick type chooser and the calibration steps.
#include <cstdio>

#include "test/profiles/device_tests.h"

namespace vintrel {

namespace {

// Masks the index to 0..255 before the lookup, so the palette map is never read outside its 256
// entries.
int c(int n) { return palette_pixel_map[n & 255]; }

constexpr int kScanUp = 0x48, kScanDown = 0x50, kScanLeft = 0x4B, kScanRight = 0x4D;

struct JoystickType {
    const char* name;
    int32_t type;
};

// The position in this table is the list entry's number, used both for the name shown and for the
// type installed, so the two cannot drift apart. A new entry needs TEST_JOYSTICK_TYPES raised with
// it; raising the constant alone would leave an entry with a null name.
constexpr JoystickType kJoystickTypes[TEST_JOYSTICK_TYPES] = {
    {"None", JOY_TYPE_NONE},
    {"Standard", JOY_TYPE_STANDARD},
    {"Dual Joysticks", JOY_TYPE_2PADS},
    {"4-Button", JOY_TYPE_4BUTTON},
    {"6-Button", JOY_TYPE_6BUTTON},
    {"8-Button", JOY_TYPE_8BUTTON},
    {"Flightstick Pro", JOY_TYPE_FSPRO},
    {"Wingman Extreme", JOY_TYPE_WINGEX},
    {"Sidewinder", JOY_TYPE_SIDEWINDER},
    {"Gamepad Pro", JOY_TYPE_GAMEPAD_PRO},
};

// Serves the dialog's list in two ways: a negative index asks for the number of entries, which
// goes into count with a null result, and other indexes ask for a name. An index past the end
// gives null and leaves count alone.
const char* joystick_type_name(int index, int* count) {
    if (index < 0) {
        *count = TEST_JOYSTICK_TYPES;
        return nullptr;
    }
    return index < TEST_JOYSTICK_TYPES ? kJoystickTypes[index].name : nullptr;
}

// The position of the list within test_joystick_type_dialog. It must change if items are put
// before the list, since the choice is written to and read from that item.
constexpr int kTypeList = 3;

}  // namespace

int test_joystick_type_choice = 0;

// The entry with a null procedure ends the array. The list finds its texts through the function
// pointer, while the other items that show text hold it directly.
DialogItem test_joystick_type_dialog[] = {
    {dialog_proc_clear, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr},
    {dialog_proc_shadow_box, 0, 0, 280, 124, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr},
    {dialog_proc_ctext, 140, 8, 0, 0, 0, 0, 0, 0, 0, 0, const_cast<char*>("Joystick Type"), nullptr, nullptr},
    {dialog_proc_list, 16, 28, 152, 83, 0, 0, 0, GUI_ITEM_EXIT, 0, 0,
     reinterpret_cast<void*>(&joystick_type_name), nullptr, nullptr},
    {dialog_proc_button, 184, 28, 80, 16, 0, 0, 13, GUI_ITEM_EXIT, 0, 0, const_cast<char*>("OK"), nullptr, nullptr},
    {nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr},
};

// An entry outside the table counts as no joystick.
int32_t test_joystick_type_of(int entry) {
    return entry >= 0 && entry < TEST_JOYSTICK_TYPES ? kJoystickTypes[entry].type : JOY_TYPE_NONE;
}

// Redraws one line of text in each pass until a key comes. Mouse buttons cannot end this test, as
// they are part of what it shows.
int test_menu_mouse() {
    Bitmap* s = screen_bitmap;
    mouse_show(nullptr);
    text_mode(c(0));
    fill_all(s, c(0));
    test_device_title("Mouse test");
    textout_middle(s, text_font, "Press a key", s->width / 2, s->height - 10, c(15));
    while (!key_pressed()) {
        platform_idle();
        // Read once, so that the three names on a line come from the same moment. Bit 2 is the
        // middle button and bit 1 the right one, though the middle is printed first.
        const int buttons = mouse_state.buttons;
        char line[80];
        // Fixed-width fields, so each line covers the one before.
        std::snprintf(line, sizeof line, "X=%-4d Y=%-4d%s%s%s", int(mouse_state.x), int(mouse_state.y),
                      (buttons & 1) ? " left" : "     ", (buttons & 4) ? " middle" : "       ",
                      (buttons & 2) ? " right" : "      ");
        textout_middle(s, text_font, line, s->width / 2, s->height / 2, c(15));
    }
    key_clear_buffer();
    mouse_show(s);
    return GUI_RESULT_REDRAW;
}

// Leaves on a mouse button, since each key is there to be shown. The last lines stay visible as a
// scrolling list.
int test_menu_keyboard() {
    Bitmap* s = screen_bitmap;
    const int ox = test_origin_x, oy = test_origin_y;
    mouse_show(nullptr);
    text_mode(c(0));
    fill_all(s, c(0));
    test_device_title("Keyboard test");
    textout_middle(s, text_font, "Press a mouse button", s->width / 2, s->height - 10, c(15));
    while (!mouse_state.buttons) {
        platform_idle();
        if (!key_pressed()) continue;
        const int k = key_read();
        // Moves a band 112 pixels high up by 8, which frees the row at 152 for the new line. A
        // line drawn there moves to 144 with the next key and reaches the top row at 40 after 14
        // keys; one more key overwrites it.
        blit(s, s, ox, oy + 48, ox, oy + 40, 320, 112);
        const int ch = k & 0xFF;
        char line[32];
        // Codes below 32 are shown as a space. A zero, above all, would end the string at that
        // point and lose the closing quote.
        std::snprintf(line, sizeof line, "0x%04X - '%c'", k & 0xFFFF, ch >= 32 ? ch : ' ');
        textout_middle(s, text_font, line, s->width / 2, oy + 152, c(15));
    }
    while (mouse_state.buttons) platform_idle();
    mouse_show(s);
    return GUI_RESULT_REDRAW;
}

namespace {

// Shows `line` over "and press a button" at the screen's centre.
void calibration_prompt(const char* line) {
    Bitmap* s = screen_bitmap;
    textout_middle(s, text_font, line, s->width / 2, s->height / 2 - 8, c(15));
    textout_middle(s, text_font, "and press a button", s->width / 2, s->height / 2 + 8, c(15));
}

void centre_message(const char* text) {
    Bitmap* s = screen_bitmap;
    textout_middle(s, text_font, text, s->width / 2, s->height / 2, c(15));
}

// The first two buttons count equally as the answer to a calibration step.
bool first_buttons_down(int j) {
    return joystick_state[j].buttons[0].pressed || joystick_state[j].buttons[1].pressed;
}

// Runs the calibration steps each joystick asks for; false (with the
// message shown and acknowledged) when one fails.
bool calibrate_all() {
    Bitmap* s = screen_bitmap;
    for (int j = 0; j < joystick_count; ++j) {
        // One joystick may need several steps, so the flag is tested again after each. The loop
        // ends when joystick_calibrate leaves it clear or reports a failure.
        while (joystick_state[j].flags & JOY_F_NEED_CAL) {
            const char* step = joystick_calibrate_name(j);
            calibration_prompt(step ? step : "");
            timer_rest(10);
            // The step is taken while the button is still down, at the moment the user confirms
            // the stick's position. Polling inside the loop is what refreshes the button states.
            do {
                platform_idle();
                joystick_poll();
            } while (!first_buttons_down(j));
            if (joystick_calibrate(j) != 0) {
                fill_all(s, c(0));
                centre_message("Calibration failed");
                test_wait_key_or_button();
                return false;
            }
            timer_rest(10);
            // Waits for the release before the next prompt; otherwise one long press would answer
            // several steps.
            do {
                platform_idle();
                joystick_poll();
            } while (first_buttons_down(j));
            fill_all(s, c(0));
        }
    }
    return true;
}

// Drawn again after each change of joystick, because that clears the whole screen.
void joystick_heading() {
    test_device_title("Joystick test");
    if (!test_profiling)
        textout_middle(screen_bitmap, text_font, "Press a key or mouse button", screen_bitmap->width / 2,
                       screen_bitmap->height - 10, c(15));
}

// Prints one row of text every 12 pixels: the joystick's number if there are several, then each
// axis, then the buttons. It draws over the previous pass without clearing, which works because
// the changing parts keep their width.
void draw_joystick(int j) {
    Bitmap* s = screen_bitmap;
    const int x = test_origin_x + 80;
    int y = s->height / 2 - 66;
    char line[96];
    if (joystick_count > 1) {
        std::snprintf(line, sizeof line, "%d of %d (arrow keys to change)", j + 1, int(joystick_count));
        textout(s, text_font, line, x, y, c(15));
        y += 12;
    }
    const JoystickState& js = joystick_state[j];
    for (int k = 0; k < js.stick_count; ++k) {
        const JoystickStick& stick = js.sticks[k];
        for (int a = 0; a < stick.axis_count; ++a) {
            const JoystickAxis& axis = stick.axes[a];
            int n = std::snprintf(line, sizeof line, "%s %s:  ", stick.name ? stick.name : "",
                                  axis.name ? axis.name : "");
            // On a cut-off text snprintf returns the length it would have needed. Held to 95, n
            // leaves at least one byte for the second call and the remaining size cannot wrap
            // round.
            if (n < 0 || n >= int(sizeof line)) n = int(sizeof line) - 1;
            // A digital stick has only directions to show, so it gets arrows; other sticks get the
            // position as a number padded to four places.
            if (stick.flags & JOY_F_DIGITAL)
                std::snprintf(line + n, sizeof line - size_t(n), "%s%s", axis.low ? "<- " : "   ",
                              axis.high ? " ->" : "   ");
            else
                std::snprintf(line + n, sizeof line - size_t(n), "%-4d", int(axis.position));
            textout(s, text_font, line, x, y, c(15));
            y += 12;
        }
    }
    for (int b = 0; b < js.button_count; ++b) {
        // Both states are ten characters wide, so "off" wipes out the whole of "*** on ***".
        std::snprintf(line, sizeof line, "%s:  %s", js.buttons[b].name ? js.buttons[b].name : "",
                      js.buttons[b].pressed ? "*** on ***" : "    off   ");
        textout(s, text_font, line, x, y + 12 * b, c(15));
    }
}

}  // namespace

// Asks for the type, installs that driver, calibrates, and then shows one joystick live. All ways
// out meet at the end, where a held button is waited for, the keys are dropped and the pointer
// returns.
int test_menu_joystick() {
    Bitmap* s = screen_bitmap;
    mouse_show(nullptr);
    fill_all(s, c(0));
    test_joystick_type_dialog[kTypeList].arg_a = test_joystick_type_choice;
    dialog_centre(test_joystick_type_dialog);
    dialog_set_colors(test_joystick_type_dialog, gui_color_fg, gui_color_bg);
    dialog_run(test_joystick_type_dialog, kTypeList);
    // The choice is taken from the list however the dialog was closed, and is kept for the next
    // visit.
    test_joystick_type_choice = test_joystick_type_dialog[kTypeList].arg_a;
    text_mode(c(0));
    fill_all(s, c(0));

    // The driver in use goes first, so that the chosen type is installed afresh even if it is the
    // same one.
    joystick_remove();
    if (joystick_install(test_joystick_type_of(test_joystick_type_choice)) != 0) {
        centre_message("Joystick not found");
        test_wait_key_or_button();
    } else if (calibrate_all()) {
        joystick_heading();
        int j = 0;
        for (;;) {
            platform_idle();
            if (mouse_state.buttons) break;
            if (key_pressed()) {
                const int scan = (key_read() >> 8) & 0xFF;
                int next = j;
                if (scan == kScanUp || scan == kScanRight) next = j + 1;
                else if (scan == kScanLeft || scan == kScanDown) next = j - 1;
                else break;
                // The selection stops at the first and last joystick instead of wrapping. The
                // screen is cleared only on a real change, since the next joystick may have fewer
                // rows than the one before.
                if (next >= 0 && next < joystick_count && next != j) {
                    j = next;
                    fill_all(s, c(0));
                    joystick_heading();
                }
            }
            joystick_poll();
            draw_joystick(j);
        }
    }
    while (mouse_state.buttons) platform_idle();
    key_clear_buffer();
    mouse_show(s);
    return GUI_RESULT_REDRAW;
}

}  // namespace vintrel
