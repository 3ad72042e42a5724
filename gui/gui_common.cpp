// The GUI's settings and the small pieces every handler uses: pointer
// suspension, labels and their shortcut underline, focus dots, key codes.
#include <cctype>

#include "gui/gui_internal.h"
#include "vintrel/font.h"
#include "vintrel/gfx.h"
#include "vintrel/keyboard.h"
#include "vintrel/mouse.h"
#include "vintrel/platform.h"
#include "vintrel/shapes.h"

namespace vintrel {

namespace {
// Defaults for the GUI settings sit beside pointer hooks that read mouse_state until a program
// replaces them. Labels pass through label_strip before they are measured or drawn, so widths and
// shortcut positions refer to the text without its markers. Code that draws on the screen brackets
// the work with scare and unscare, as redraw does through Scared.
int pointer_x() { return mouse_state.x; }
int pointer_y() { return mouse_state.y; }
int pointer_buttons() { return mouse_state.buttons; }
}  // namespace

int32_t gui_color_fg = 255;
int32_t gui_color_disabled = 8;
int32_t gui_color_bg = 0;
int32_t gui_text_baseline = 0;
int32_t gui_focus_follows_mouse = -1;
DialogItem* gui_active_dialog = nullptr;
MenuItem* gui_active_menu_item = nullptr;
int (*gui_hook_mouse_x)() = pointer_x;
int (*gui_hook_mouse_y)() = pointer_y;
int (*gui_hook_mouse_buttons)() = pointer_buttons;

namespace gui {

void scare() { mouse_scare(); }
void unscare() { mouse_unscare(); }

void idle() { platform_idle(); }

void wait_release() {
    // The idle broadcast lets dialog items keep working while the button stays down.
    while (mouse_buttons()) {
        dialog_broadcast(GUI_MSG_IDLE, 0);
        idle();
    }
}

// A doubled ampersand becomes one literal character; a single one is dropped and marks the
// character after it. "Save && E&xit" gives "Save & Exit" with shortcut 8. The first marker wins,
// a trailing one marks nothing, and null text gives an empty label.
void label_strip(const char* text, Label* out) {
    out->shortcut = -1;
    int n = 0;
    for (const char* p = text; p && *p && n < int(sizeof out->text) - 1; ++p) {
        if (*p == '&') {
            if (p[1] == '&') {
                ++p;
            } else {
                if (p[1] && out->shortcut < 0) out->shortcut = n;
                continue;
            }
        }
        out->text[n++] = *p;
    }
    out->text[n] = 0;
}

int label_shortcut(const char* text) {
    Label l;
    label_strip(text, &l);
    return l.shortcut >= 0 ? ascii_lower(static_cast<unsigned char>(l.text[l.shortcut])) : 0;
}

void focus_dots(Bitmap* b, int x1, int y1, int x2, int y2, int first, int second) {
    const int parity = (x1 + y1) & 1;
    auto dot = [&](int x, int y) { putpixel(b, x, y, ((x + y) & 1) == parity ? first : second); };
    for (int x = x1; x <= x2; ++x) {
        dot(x, y1);
        dot(x, y2);
    }
    // The horizontal runs already cover the corners, so the sides start one row in.
    for (int y = y1 + 1; y < y2; ++y) {
        dot(x1, y);
        dot(x2, y);
    }
}

int ascii_lower(int c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

int scancode_character(int scancode) {
    if (scancode < 0 || scancode >= KEY_TABLE_SIZE) return 0;
    const KeyLayout& layout = key_custom_active ? key_custom_layout : key_standard_layout;
    // A layout without its own KEY_ASCII table falls back to the built-in one.
    const uint8_t* table = layout.tables[KEY_ASCII] ? layout.tables[KEY_ASCII] : key_builtin_ascii;
    return table[scancode];
}

int redraw(DialogItem* d) {
    Scared s;
    return d->handler(GUI_MSG_DRAW, d, 0);
}

}  // namespace gui

// A null bitmap makes gui_draw_text stop after measuring.
int gui_text_length(const char* text) { return gui_draw_text(nullptr, text, 0, 0, 0, 0); }

int gui_draw_text(Bitmap* bitmap, const char* text, int x, int y, int color, int centre) {
    gui::Label l;
    gui::label_strip(text, &l);
    const int width = text_width(text_font, l.text);
    if (!bitmap) return width;
    if (centre) x -= width / 2;
    textout(bitmap, text_font, l.text, x, y, color);
    if (l.shortcut >= 0) {
        const char one[2] = {l.text[l.shortcut], 0};
        // Cutting the text at the shortcut measures what precedes it. This must follow textout,
        // and the character is copied to `one` first because the cut destroys it.
        l.text[l.shortcut] = 0;
        const int before = text_width(text_font, l.text);
        const int line_y = y + text_line_height(text_font) - gui_text_baseline;
        hline(bitmap, x + before, line_y, x + before + text_width(text_font, one) - 1, color);
    }
    return width;
}

}  // namespace vintrel
