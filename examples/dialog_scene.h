// The dialog of the dialog example and of its tests: every standard item
// and a menu bar on a 320x200 screen, in colours taken from the default
// palette at the screen's depth.
#pragma once

#include <cstdio>
#include <cstring>

#include "vintrel/bitmap.h"
#include "vintrel/gfx.h"
#include "vintrel/gui.h"
#include "vintrel/palette.h"
#include "vintrel/shapes.h"

namespace dialog_scene {

using namespace vintrel;

// Indices of the items the program reads back.
enum Index {
    // The values are positions in Scene::items. They also show in the output, as the program
    // prints the number of the item that closed the dialog: OK is 13. COUNT must stay last,
    // because it sizes the array and marks the place of the empty end item.
    CLEAR, MENU, PANEL, TITLE, NAME_LABEL, NAME, SOUND, LOW, HIGH, SMALL, LARGE, VOLUME, LIST, OK, TOGGLE,
    NOTES, PICTURE, ICON, LEVEL, BOX, BOX_LABEL, HELP_KEY, COUNT
};

// The twelve names go with the twelve bytes of Scene::chosen and the loop in describe; change the
// three together.
inline const char* const fruit[] = {"Apple", "Banana", "Cherry", "Damson", "Elderberry", "Fig",
                                    "Grape", "Honeydew", "Kiwi", "Lemon", "Mango", "Nectarine"};
inline const char* fruit_getter(int index, int* count) {
    // A negative index asks for the number of entries, which goes into *count (12 here) with a
    // null result. Other indices are used as they are, so they must lie within 0 to 11.
    if (index < 0) {
        *count = int(sizeof fruit / sizeof fruit[0]);
        return nullptr;
    }
    return fruit[index];
}

inline const char notes_text[] =
    "Tab and the arrows move the focus; Alt and a letter opens a menu. "
    "This text box wraps its words and scrolls with the keys or its bar.\n"
    "Press F1 for the about box.";

// The items point at name and chosen in the same struct, so a built scene must stay where it is:
// the items of a copy would still edit the original's fields.
struct Scene {
    DialogItem items[COUNT + 1];
    // Twenty characters and the terminating zero, in step with the limit given to the edit box in
    // build.
    char name[21];
    // One byte per fruit; anything but zero means flagged.
    uint8_t chosen[12];
    Bitmap* picture;
    Bitmap* icon;
    Bitmap* icon_pressed;
    int about_shown;
};

// The map turns a palette index into a pixel value at the screen's depth, so the mode and the
// palette must be set before this is called.
inline int color(int index) { return palette_pixel_map[index]; }

// A 32x32 picture: bands of the base colours and a ring.
inline Bitmap* make_picture(int phase) {
    Bitmap* b = bitmap_create(32, 32);
    if (!b) return nullptr;
    // Eight bands of four rows, with phase shifting the colours: phase 0 uses 1 to 8, phase 3 uses
    // 4 to 11 and phase 7 uses 8 to 15. Adding 1 after the remainder keeps index 0 out.
    for (int y = 0; y < 32; ++y) hline(b, 0, y, 31, color(1 + (y / 4 + phase) % 15));
    circlefill(b, 16, 16, 9, color(15));
    circle(b, 16, 16, 9, color(phase ? 12 : 4));
    return b;
}

// Menu callbacks take no arguments, so they find the scene through this pointer. It holds the
// scene built last, or null once that one is destroyed.
inline Scene* current = nullptr;

inline int show_about() {
    static DialogItem about[] = {
        {dialog_proc_shadow_box, 0, 0, 220, 60, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr},
        {dialog_proc_ctext, 110, 10, 0, 0, 0, 0, 0, 0, 0, 0, (void*)"Vintrel dialogs", nullptr, nullptr},
        {dialog_proc_ctext, 110, 22, 0, 0, 0, 0, 0, 0, 0, 0, (void*)"every object, one menu bar", nullptr, nullptr},
        {dialog_proc_button, 85, 38, 50, 14, 0, 0, 'o', GUI_ITEM_EXIT, 0, 0, (void*)"&OK", nullptr, nullptr},
        {},
    };
    dialog_set_colors(about, color(15), color(11));
    about[0].x = 0;
    about[0].y = 0;
    static bool placed = false;
    if (!placed) {
        dialog_centre(about);
        placed = true;
    }
    // Counted before the popup opens, whether the call came from the Help menu or from F1;
    // describe reports the total.
    if (current) ++current->about_shown;
    // The 3 is the OK button's position in about, so it has to follow if entries are put in front
    // of the button.
    dialog_popup(about, 3);
    return GUI_RESULT_OK;
}

inline int quit() { return GUI_RESULT_CLOSE; }
inline int toggle_checked() {
    // One callback serves several entries by flipping the tick of whichever was chosen. Small and
    // Large are therefore independent, and both can be ticked at once.
    if (gui_active_menu_item) gui_active_menu_item->flags ^= MENU_ITEM_CHECKED;
    return GUI_RESULT_OK;
}
inline int reset_name() {
    if (current) {
        std::strcpy(current->name, "Vintrel");
        // This is the length of "Vintrel" and must change with the text. The callback returns a
        // redraw request because the edit box's buffer was changed from outside the box.
        current->items[NAME].arg_b = 7;
    }
    return GUI_RESULT_REDRAW;
}

inline MenuItem file_menu[] = {{"&Reset name\tCtrl+R", reset_name, nullptr, 0, nullptr},
                               {"", nullptr, nullptr, 0, nullptr},
                               {"&Quit\tEsc", quit, nullptr, 0, nullptr},
                               {}};
// The menus are writable globals, as the ticks live in their flags. build does not reset them, so
// ticks carry over to a scene built later. describe reads the entries by position.
inline MenuItem size_menu[] = {{"&Small", toggle_checked, nullptr, MENU_ITEM_CHECKED, nullptr},
                               {"&Large", toggle_checked, nullptr, 0, nullptr},
                               {}};
inline MenuItem view_menu[] = {{"&Grid", toggle_checked, nullptr, MENU_ITEM_CHECKED, nullptr},
                               {"&Size", nullptr, size_menu, 0, nullptr},
                               {"&Colours", nullptr, nullptr, MENU_ITEM_DISABLED, nullptr},
                               {}};
inline MenuItem help_menu[] = {{"&About\tF1", show_about, nullptr, 0, nullptr}, {}};
inline MenuItem menu_bar[] = {{"&File", nullptr, file_menu, 0, nullptr},
                              {"&View", nullptr, view_menu, 0, nullptr},
                              {"&Help", nullptr, help_menu, 0, nullptr},
                              {}};

// Fills `s` for the current screen (palette_default already set).
inline bool build(Scene* s) {
    // Zeroing first leaves the picture pointers null, the fruits unflagged and the count of about
    // boxes at 0.
    std::memset(s, 0, sizeof *s);
    current = s;
    std::strcpy(s->name, "Vintrel");
    // Cherry (2) and Fig (5) start out flagged, which describe prints as chosen=2,5.
    s->chosen[2] = 255;
    s->chosen[5] = 255;
    s->picture = make_picture(0);
    s->icon = make_picture(3);
    s->icon_pressed = make_picture(7);
    if (!s->picture || !s->icon || !s->icon_pressed) return false;

    // Black on white, grey when disabled.
    gui_color_fg = color(15);
    gui_color_bg = color(0);
    gui_color_disabled = color(8);
    const int fg = color(15), bg = color(0);
    // Writes the whole item, with both number arguments 0, data2 null and the common colours.
    // Anything an item needs beyond that must be set after its call, or it would be overwritten.
    auto item = [&](Index i, DialogHandler h, int x, int y, int w, int hgt, int key = 0, uint32_t flags = 0,
                    const void* data = nullptr) {
        s->items[i] = DialogItem{h, x, y, w, hgt, fg, bg, key, flags, 0, 0, const_cast<void*>(data), nullptr, nullptr};
    };
    item(CLEAR, dialog_proc_clear, 0, 0, 0, 0);
    s->items[CLEAR].bg_color = color(12);
    item(MENU, dialog_proc_menu, 0, 0, 0, 0, 0, 0, menu_bar);
    item(PANEL, dialog_proc_shadow_box, 4, 14, 311, 181);
    item(TITLE, dialog_proc_ctext, 160, 18, 0, 0, 0, 0, "Every dialog object");
    s->items[TITLE].fg_color = color(4);
    item(NAME_LABEL, dialog_proc_text, 10, 32, 0, 0, 0, 0, "&Name:");
    item(NAME, dialog_proc_edit, 60, 32, 100, 8, 'n', 0, s->name);
    s->items[NAME].arg_a = 20;
    item(SOUND, dialog_proc_check, 10, 46, 80, 8, 's', GUI_ITEM_SELECTED, "&Sound");
    item(LOW, dialog_proc_radio, 10, 60, 60, 8, 'l', GUI_ITEM_SELECTED, "&Low");
    item(HIGH, dialog_proc_radio, 80, 60, 60, 8, 'h', 0, "&High");
    // The first argument is the radio group: Low and High share 1, Small and Large share 2, so a
    // choice in one pair leaves the other alone.
    s->items[LOW].arg_a = s->items[HIGH].arg_a = 1;
    item(SMALL, dialog_proc_radio, 10, 74, 60, 8, 'm', 0, "S&mall");
    item(LARGE, dialog_proc_radio, 80, 74, 60, 8, 'g', GUI_ITEM_SELECTED, "Lar&ge");
    s->items[SMALL].arg_a = s->items[LARGE].arg_a = 2;
    s->items[SMALL].arg_b = s->items[LARGE].arg_b = 1;
    item(VOLUME, dialog_proc_slider, 10, 88, 130, 10, 0, 0, nullptr);
    // The slider's range goes in arg_a and its position in arg_b, so describe first reports
    // volume=40.
    s->items[VOLUME].arg_a = 100;
    s->items[VOLUME].arg_b = 40;
    // The list gets a function instead of an array and calls it for its entries, hence the cast to
    // a data pointer.
    item(LIST, dialog_proc_list, 10, 104, 130, 51, 0, 0, reinterpret_cast<void*>(fruit_getter));
    s->items[LIST].data2 = s->chosen;
    // Starts on entry 3, Damson; describe uses this field as an index into fruit.
    s->items[LIST].arg_a = 3;
    item(OK, dialog_proc_button, 10, 164, 50, 16, 'o', GUI_ITEM_EXIT, "&OK");
    item(TOGGLE, dialog_proc_button, 70, 164, 70, 16, 't', 0, "&Toggle");
    item(NOTES, dialog_proc_textbox, 170, 32, 140, 60, 0, 0, notes_text);
    item(PICTURE, dialog_proc_bitmap, 170, 100, 32, 32, 0, 0, s->picture);
    item(ICON, dialog_proc_icon, 210, 100, 32, 32, 'i', 0, s->icon);
    s->items[ICON].data2 = s->icon_pressed;
    item(LEVEL, dialog_proc_slider, 252, 100, 10, 60, 0, 0, nullptr);
    s->items[LEVEL].arg_a = 10;
    s->items[LEVEL].arg_b = 3;
    item(BOX, dialog_proc_box, 270, 100, 40, 30);
    s->items[BOX].bg_color = color(14);
    item(BOX_LABEL, dialog_proc_text, 270, 136, 0, 0, 0, 0, "A box");
    item(HELP_KEY, dialog_proc_keyboard, 0, 0, 0, 0, 0, 0, reinterpret_cast<void*>(show_about));
    s->items[HELP_KEY].arg_a = 0x3B;  // F1
    // The empty item marks the end of the array for the dialog routines.
    s->items[COUNT] = DialogItem{};
    return true;
}

// The items still point at the freed pictures afterwards, so the dialog must be over by now and
// the scene built again before another run.
inline void destroy(Scene* s) {
    bitmap_destroy(s->picture);
    bitmap_destroy(s->icon);
    bitmap_destroy(s->icon_pressed);
    // Cleared just for the scene it points to, so destroying an older scene leaves the callbacks
    // of a newer one working.
    if (current == s) current = nullptr;
}

// What the dialog holds, one line.
inline void describe(const Scene* s, char* out, size_t size) {
    const DialogItem* d = s->items;
    // Room to spare: with twelve flags set the list is 14 digits and 11 commas, 25 characters.
    char flagged[64] = "";
    for (int i = 0; i < 12; ++i)
        if (s->chosen[i]) std::snprintf(flagged + std::strlen(flagged), sizeof flagged - std::strlen(flagged), "%s%d",
                                        flagged[0] ? "," : "", i);
    // Text beyond size is cut off. A tick adds its name and a comma, so the untouched dialog ends
    // in ticked=grid,small, with the comma kept.
    std::snprintf(out, size,
                  "name=\"%s\" sound=%s pitch=%s size=%s volume=%d fruit=%s chosen=%s toggle=%s icon=%s level=%d "
                  "about=%d ticked=%s%s%s",
                  s->name, (d[SOUND].flags & GUI_ITEM_SELECTED) ? "on" : "off",
                  (d[LOW].flags & GUI_ITEM_SELECTED) ? "low" : (d[HIGH].flags & GUI_ITEM_SELECTED) ? "high" : "none",
                  (d[SMALL].flags & GUI_ITEM_SELECTED) ? "small" : (d[LARGE].flags & GUI_ITEM_SELECTED) ? "large" : "none",
                  d[VOLUME].arg_b, fruit[d[LIST].arg_a], flagged, (d[TOGGLE].flags & GUI_ITEM_SELECTED) ? "down" : "up",
                  (d[ICON].flags & GUI_ITEM_SELECTED) ? "down" : "up", d[LEVEL].arg_b, s->about_shown,
                  (view_menu[0].flags & MENU_ITEM_CHECKED) ? "grid," : "",
                  (size_menu[0].flags & MENU_ITEM_CHECKED) ? "small," : "",
                  (size_menu[1].flags & MENU_ITEM_CHECKED) ? "large," : "");
}

}  // namespace dialog_scene
