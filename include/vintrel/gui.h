// Dialogs and menus: arrays of items whose handlers draw them and react to
// numbered messages, run by a polling dialog manager that routes the
// keyboard, the mouse and the first joystick to them; the standard item
// handlers; pull-down menu bars and pop-up menus with submenus.
#pragma once

#include <cstdint>

#include "vintrel/bitmap.h"

namespace vintrel {

struct DialogItem;
// (message, item, argument) -> result bits.
using DialogHandler = int (*)(int message, DialogItem* item, int c);

struct DialogItem {
    DialogHandler handler;  // null ends the array
    int32_t x, y;
    int32_t width, height;
    int32_t fg_color, bg_color;
    int32_t shortcut;  // key code; its low byte is compared case-insensitively
    uint32_t flags;
    int32_t arg_a, arg_b;
    void* data;
    void* data2;
    void* data3;
};

// ---------------------------------------------------------------- item flags
inline constexpr uint32_t GUI_ITEM_EXIT = 0x01;
inline constexpr uint32_t GUI_ITEM_SELECTED = 0x02;
inline constexpr uint32_t GUI_ITEM_HAS_FOCUS = 0x04;
inline constexpr uint32_t GUI_ITEM_HAS_MOUSE = 0x08;
inline constexpr uint32_t GUI_ITEM_HIDDEN = 0x10;
inline constexpr uint32_t GUI_ITEM_DISABLED = 0x20;
inline constexpr uint32_t GUI_ITEM_DRAGGING = 0x40;

// ---------------------------------------------------------------- messages
inline constexpr int GUI_MSG_START = 1;
inline constexpr int GUI_MSG_END = 2;
inline constexpr int GUI_MSG_DRAW = 3;
inline constexpr int GUI_MSG_CLICK = 4;
inline constexpr int GUI_MSG_DOUBLE_CLICK = 5;
inline constexpr int GUI_MSG_KEY = 6;
inline constexpr int GUI_MSG_CHAR = 7;
inline constexpr int GUI_MSG_OTHER_CHAR = 8;
inline constexpr int GUI_MSG_WANT_FOCUS = 9;
inline constexpr int GUI_MSG_GOT_FOCUS = 10;
inline constexpr int GUI_MSG_LOST_FOCUS = 11;
inline constexpr int GUI_MSG_GOT_MOUSE = 12;
inline constexpr int GUI_MSG_LOST_MOUSE = 13;
inline constexpr int GUI_MSG_IDLE = 14;
inline constexpr int GUI_MSG_RADIO = 15;

// ---------------------------------------------------------------- results
inline constexpr int GUI_RESULT_OK = 0;
inline constexpr int GUI_RESULT_CLOSE = 0x01;
inline constexpr int GUI_RESULT_REDRAW = 0x02;
inline constexpr int GUI_RESULT_WANT_FOCUS = 0x04;
inline constexpr int GUI_RESULT_USED_KEY = 0x08;

// One running dialog.
struct DialogRunState {
    int32_t result_index;
    int32_t result_flags;
    int32_t mouse_index;
    int32_t focus_index;
    int32_t joystick_held;
    int32_t awaiting_double_click;
    int32_t click_x, click_y;
    DialogItem* dialog;
    DialogItem* previous_active;
};

// ---------------------------------------------------------------- menus
inline constexpr int32_t MENU_ITEM_CHECKED = 0x02;
inline constexpr int32_t MENU_ITEM_DISABLED = 0x20;

struct MenuItem {
    const char* text;  // null ends the array; "" is a separator
    int (*callback)();
    MenuItem* submenu;
    int32_t flags;
    void* data;
};

struct MenuState {
    MenuItem* items;
    MenuState* parent;
    int32_t bar;
    int32_t count;
    int32_t selected;
    int32_t x, y, width, height;
    int (*chosen_callback)();
};

// ---------------------------------------------------------------- settings
extern int32_t gui_color_fg;
extern int32_t gui_color_disabled;
extern int32_t gui_color_bg;
extern int32_t gui_text_baseline;
extern int32_t gui_focus_follows_mouse;
extern DialogItem* gui_active_dialog;
extern MenuItem* gui_active_menu_item;
// Every pointer reading of the dialogs and menus goes through these.
extern int (*gui_hook_mouse_x)();
extern int (*gui_hook_mouse_y)();
extern int (*gui_hook_mouse_buttons)();

// ---------------------------------------------------------------- dialogs
// Runs the dialog until a handler closes it; the index of the item that
// closed it, -1 after Esc. A focus index of -1 offers the focus to the item
// under the pointer.
int dialog_run(DialogItem* dialog, int focus);
// As dialog_run, restoring the screen under item 0 afterwards.
int dialog_popup(DialogItem* dialog, int focus);
// The same loop in three steps: none when memory runs out.
DialogRunState* dialog_begin(DialogItem* dialog, int focus);
int dialog_step(DialogRunState* state);  // non-zero while the dialog runs
int dialog_finish(DialogRunState* state);

void dialog_centre(DialogItem* dialog);
void dialog_set_colors(DialogItem* dialog, int fg, int bg);
int dialog_find_focus(DialogItem* dialog);
int dialog_find_mouse_item(DialogItem* dialog);
int dialog_send_message(DialogItem* dialog, int message, int c, int* index);
int dialog_broadcast(int message, int c);
int dialog_offer_focus(DialogItem* dialog, int target, int* focus, int forced);
int dialog_move_focus(DialogItem* dialog, int key, int* focus);

// Pixel width of a label without its '&' markers.
int gui_text_length(const char* text);
// Draws a label (centred on x when `centre` is non-zero) with its shortcut
// underlined; with no bitmap only measures. Returns the width.
int gui_draw_text(Bitmap* bitmap, const char* text, int x, int y, int color, int centre);

// ---------------------------------------------------------------- handlers
// List getter: index -1 stores the item count in *count; index >= 0 returns
// that item's text.
using DialogListGetter = const char* (*)(int index, int* count);
// Slider change callback: (data3, new value) -> result bits.
using DialogSliderCallback = int (*)(void* data, int value);
// Keyboard-shortcut object's function.
using DialogKeyFunction = int (*)();

int dialog_proc_clear(int message, DialogItem* item, int c);
int dialog_proc_box(int message, DialogItem* item, int c);
int dialog_proc_shadow_box(int message, DialogItem* item, int c);
int dialog_proc_bitmap(int message, DialogItem* item, int c);
int dialog_proc_text(int message, DialogItem* item, int c);
int dialog_proc_ctext(int message, DialogItem* item, int c);
int dialog_proc_button(int message, DialogItem* item, int c);
int dialog_proc_check(int message, DialogItem* item, int c);
int dialog_proc_radio(int message, DialogItem* item, int c);
int dialog_proc_icon(int message, DialogItem* item, int c);
int dialog_proc_keyboard(int message, DialogItem* item, int c);
int dialog_proc_edit(int message, DialogItem* item, int c);
int dialog_proc_list(int message, DialogItem* item, int c);
int dialog_proc_textbox(int message, DialogItem* item, int c);
int dialog_proc_slider(int message, DialogItem* item, int c);
int dialog_proc_menu(int message, DialogItem* item, int c);

// Pops `menu` up at (x, y), kept on the screen; runs the chosen item's
// callback and waits for the buttons to be released. The chosen index or -1.
int menu_run(MenuItem* menu, int x, int y);

}  // namespace vintrel
