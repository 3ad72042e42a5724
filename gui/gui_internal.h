// What the dialog manager, the item handlers and the menus share: pointer
// suspension, label processing, focus dots, key-code pieces, the list and
// text-box scroll bar, and the menu machinery the menu-bar item runs.
#pragma once

#include <cstdint>

#include "vintrel/gui.h"

namespace vintrel::gui {

// Hides the pointer while drawing on the screen it is shown on; nests.
void scare();
void unscare();
struct Scared {
    Scared() { scare(); }
    ~Scared() { unscare(); }
    Scared(const Scared&) = delete;
    Scared& operator=(const Scared&) = delete;
};

inline int mouse_x() { return gui_hook_mouse_x(); }
inline int mouse_y() { return gui_hook_mouse_y(); }
inline int mouse_buttons() { return gui_hook_mouse_buttons(); }

// Let machine time pass in every loop that waits for the user.
void idle();
// Broadcasts idle messages until every button is released.
void wait_release();

// A label without its markers (at most 1023 characters) and the index of
// its shortcut character in the result, -1 when none.
struct Label {
    char text[1024];
    int shortcut;
};
void label_strip(const char* text, Label* out);
// The shortcut letter of a label, 0 when none.
int label_shortcut(const char* text);

inline int drawing_color(const DialogItem* d) {
    return (d->flags & GUI_ITEM_DISABLED) ? gui_color_disabled : d->fg_color;
}
inline bool has_focus(const DialogItem* d) { return d->flags & GUI_ITEM_HAS_FOCUS; }

// One-pixel dotted rectangle: pixels whose (x + y) parity matches the
// corner's get `first`, the others `second`.
void focus_dots(Bitmap* b, int x1, int y1, int x2, int y2, int first, int second);

inline int key_scancode(int key) { return (key >> 8) & 0xFF; }
inline int key_character(int key) { return key & 0xFF; }
int ascii_lower(int c);
// The character the layout in use gives a scancode unshifted.
int scancode_character(int scancode);

// Redraws one item with its own handler, the pointer suspended.
int redraw(DialogItem* d);

// The scroll bar of lists and text boxes: frame, focus dots and thumb for
// `count` lines of which `rows` show from `top`.
void draw_scrollable_frame(DialogItem* d, int count, int top, int rows);
// Drags the scroll bar while a button is held; `*top` follows.
void scroll_bar_drag(DialogItem* d, int count, int* top, int rows);

// Menus, for the menu-bar item.
void menu_layout(MenuState* m, MenuItem* items, MenuState* parent, int bar, int x, int y, int min_w, int min_h);
void menu_draw(MenuState* m);
int menu_loop(MenuItem* items, MenuState* parent, int bar, int x, int y, int reposition, int* result, int min_w,
              int min_h);

// The first joystick as the dialog manager reads it: a fresh poll, then the
// bits below of what is active (none when there is no joystick).
inline constexpr int STICK_LEFT = 1, STICK_RIGHT = 2, STICK_UP = 4, STICK_DOWN = 8, STICK_BUTTON = 16;
int read_stick();

}  // namespace vintrel::gui
