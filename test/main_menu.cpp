// The main dialog: a cleared screen, the menu bar and the centred column of
// information lines; the menu tree with the drawing-mode and MMX submenus.
#include <cstdio>
#include <cstring>

#include "test/drawing/drawing_tests.h"
#include "test/profiles/device_tests.h"
#include "test/profiles/profiles.h"
#include "test/test_program.h"

namespace vintrel {

namespace {

// Writable, because test_update_draw_mode_menu() rewrites it in place. test_menu holds its
// address, so the new label shows without changing the menu; text beyond 63 characters is cut.
char draw_mode_text[64] = "&Drawing mode (solid)";

int choose_graphics_mode() {
    // The pointer is taken off before the screen is cleared. It is put back using screen_bitmap as
    // it stands after the mode choice, not a copy saved earlier.
    mouse_show(nullptr);
    fill_all(screen_bitmap, test_color(0));
    test_choose_mode();
    mouse_show(screen_bitmap);
    return GUI_RESULT_REDRAW;
}

// Menu callbacks take no argument, so each mode gets its own instance with the number built in.
template <int Mode>
int set_draw_mode() {
    test_draw_mode = Mode;
    test_update_draw_mode_menu();
    // Translucent drawing needs its tables prepared first, and the result of that goes back to the
    // menu. The other modes return 0.
    return Mode == DRAW_MODE_TRANS ? test_prepare_tables() : 0;
}

// Makes a menu act as a group where one entry is ticked. It walks to the entry with null text, and
// changes only the checked bit, leaving other flags alone.
void tick_only(MenuItem* menu, int index) {
    for (int i = 0; menu[i].text; ++i) {
        if (i == index) menu[i].flags |= MENU_ITEM_CHECKED;
        else menu[i].flags &= ~MENU_ITEM_CHECKED;
    }
}

int mmx_autodetect() {
    // Puts back the saved processor flags, undoing whatever the other two choices switched off.
    cpu_info_has_mmx = test_saved_mmx;
    cpu_info_has_3dnow = test_saved_3dnow;
    tick_only(test_mmx_menu, 0);
    return 0;
}

int mmx_without_3dnow() {
    // MMX is restored as well, since the previous choice may have been mmx_off().
    cpu_info_has_mmx = test_saved_mmx;
    cpu_info_has_3dnow = 0;
    tick_only(test_mmx_menu, 1);
    return 0;
}

int mmx_off() {
    cpu_info_has_mmx = 0;
    // 3DNow goes off together with MMX, so no choice leaves it on alone.
    cpu_info_has_3dnow = 0;
    tick_only(test_mmx_menu, 2);
    return 0;
}

int quit() { return GUI_RESULT_CLOSE; }

// Each entry gives its text, callback, submenu, flags and data. The all-null entry must stay last,
// as it marks the end.
MenuItem primitives_menu[] = {
    {"&putpixel()", test_menu_putpixel, nullptr, 0, nullptr},   {"&hline()", test_menu_hline, nullptr, 0, nullptr},
    {"&vline()", test_menu_vline, nullptr, 0, nullptr},      {"&line()", test_menu_line, nullptr, 0, nullptr},
    {"&rectfill()", test_menu_rectfill, nullptr, 0, nullptr},   {"&circle()", test_menu_circle, nullptr, 0, nullptr},
    {"c&irclefill()", test_menu_circlefill, nullptr, 0, nullptr}, {"&ellipse()", test_menu_ellipse, nullptr, 0, nullptr},
    {"ellip&sefill()", test_menu_ellipsefill, nullptr, 0, nullptr}, {"&arc()", test_menu_arc, nullptr, 0, nullptr},
    {"&triangle()", test_menu_triangle, nullptr, 0, nullptr},   {"triangle&3d()", test_menu_triangle3d, nullptr, 0, nullptr},
    {"&z-buffer 3d()", test_menu_zbuffer3d, nullptr, 0, nullptr}, {"scene_render()", test_menu_scene, nullptr, 0, nullptr},
    {nullptr, nullptr, nullptr, 0, nullptr},
};

MenuItem blitting_menu[] = {
    {"&textout()", test_menu_textout, nullptr, 0, nullptr},
    {"&blit()", test_menu_blit, nullptr, 0, nullptr},
    {"&stretch_blit()", test_menu_stretch_blit, nullptr, 0, nullptr},
    {"&draw_sprite()", test_menu_draw_sprite, nullptr, 0, nullptr},
    {"draw_tr&ans_sprite()", test_menu_draw_trans_sprite, nullptr, 0, nullptr},
    {"draw_&lit_sprite()", test_menu_draw_lit_sprite, nullptr, 0, nullptr},
    {"&rotate_sprite()", test_menu_rotate_sprite, nullptr, 0, nullptr},
    {nullptr, nullptr, nullptr, 0, nullptr},
};

MenuItem interactive_menu[] = {
    {"&getpixel()", test_menu_getpixel, nullptr, 0, nullptr}, {"&polygon()", test_menu_polygon, nullptr, 0, nullptr},
    {"polygon&3d()", test_menu_polygon3d, nullptr, 0, nullptr}, {"&floodfill()", test_menu_floodfill, nullptr, 0, nullptr},
    {"&spline()", test_menu_spline, nullptr, 0, nullptr},    {nullptr, nullptr, nullptr, 0, nullptr},
};

// Entries with empty text are separators; unlike null text, they don't end the list. An entry has
// either a callback or a submenu, and separators have neither.
MenuItem test_menu[] = {
    {"&Graphics mode", choose_graphics_mode, nullptr, 0, nullptr},
    {draw_mode_text, nullptr, test_draw_mode_menu, 0, nullptr},
    {"MM&X mode", nullptr, test_mmx_menu, 0, nullptr},
    {"", nullptr, nullptr, 0, nullptr},
    {"&Profile Screen", test_menu_profile_screen, nullptr, 0, nullptr},
    {"Profile &Memory", test_menu_profile_memory, nullptr, 0, nullptr},
    {"Profile &3D Rendering", test_menu_profile_3d, nullptr, 0, nullptr},
    {"", nullptr, nullptr, 0, nullptr},
    {"&Quit", quit, nullptr, 0, nullptr},
    {nullptr, nullptr, nullptr, 0, nullptr},
};

// The submenus are defined above because this table takes their addresses.
MenuItem graphics_menu[] = {
    {"&Primitives", nullptr, primitives_menu, 0, nullptr},
    {"&Blitting functions", nullptr, blitting_menu, 0, nullptr},
    {"&Interactive tests", nullptr, interactive_menu, 0, nullptr},
    {nullptr, nullptr, nullptr, 0, nullptr},
};

MenuItem io_menu[] = {
    {"&Mouse", test_menu_mouse, nullptr, 0, nullptr},  {"&Keyboard", test_menu_keyboard, nullptr, 0, nullptr},
    {"&Joystick", test_menu_joystick, nullptr, 0, nullptr}, {"&Timers", test_menu_timers, nullptr, 0, nullptr},
    {"&Retrace", test_menu_retrace, nullptr, 0, nullptr},  {nullptr, nullptr, nullptr, 0, nullptr},
};

MenuItem misc_menu[] = {
    {"&Scrolling", test_menu_scrolling, nullptr, 0, nullptr},
    {"&Time some stuff", test_menu_time_stuff, nullptr, 0, nullptr},
    {"&Color rainbows", test_menu_rainbows, nullptr, 0, nullptr},
    {"&Accelerated features", test_menu_accelerated, nullptr, 0, nullptr},
    {nullptr, nullptr, nullptr, 0, nullptr},
};

// The dialog table casts the const away to fit its data field, but the text must never be written
// through that pointer.
const char credit_line[] = "By the Vintrel developers";

}  // namespace

// Row order must match the mode numbers: test_update_draw_mode_menu() passes test_draw_mode as the
// row to tick, so mode 1 ticks the second row.
MenuItem test_draw_mode_menu[] = {
    {"&Solid", set_draw_mode<0>, nullptr, 0, nullptr},
    {"&XOR", set_draw_mode<1>, nullptr, 0, nullptr},
    {"&Copy pattern", set_draw_mode<2>, nullptr, 0, nullptr},
    {"Solid &pattern", set_draw_mode<3>, nullptr, 0, nullptr},
    {"&Masked pattern", set_draw_mode<4>, nullptr, 0, nullptr},
    {"&Translucent", set_draw_mode<5>, nullptr, 0, nullptr},
    {nullptr, nullptr, nullptr, 0, nullptr},
};

// The callbacks tick rows 0, 1 and 2 by number, so reordering the rows means changing them too.
// The first starts ticked, before any callback has run.
MenuItem test_mmx_menu[] = {
    {"&Autodetect MMX / 3DNow", mmx_autodetect, nullptr, MENU_ITEM_CHECKED, nullptr},
    {"&Disable 3DNow", mmx_without_3dnow, nullptr, 0, nullptr},
    {"&Disable MMX", mmx_off, nullptr, 0, nullptr},
    {nullptr, nullptr, nullptr, 0, nullptr},
};

MenuItem test_menu_bar[] = {
    {"&Test", nullptr, test_menu, 0, nullptr},
    {"&Graphics", nullptr, graphics_menu, 0, nullptr},
    {"&I/O", nullptr, io_menu, 0, nullptr},
    {"&Misc", nullptr, misc_menu, 0, nullptr},
    {nullptr, nullptr, nullptr, 0, nullptr},
};

// test_layout_main_dialog() fills rows 4, 5 and 7 by index and centres everything from row 2 on,
// so adding or moving a row means changing those numbers. The y values only space the text lines;
// the null procedure ends the table.
DialogItem test_main_dialog[] = {
    {dialog_proc_clear, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr},
    {dialog_proc_menu, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, test_menu_bar, nullptr, nullptr},
    {dialog_proc_ctext, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, const_cast<char*>(VINTREL_VERSION_TEXT), nullptr, nullptr},
    {dialog_proc_ctext, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0, const_cast<char*>(credit_line), nullptr, nullptr},
    {dialog_proc_ctext, 0, 64, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr},
    {dialog_proc_ctext, 0, 80, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr},
    {dialog_proc_ctext, 0, 96, 0, 0, 0, 0, 0, 0, 0, 0, test_resolution_line, nullptr, nullptr},
    {dialog_proc_ctext, 0, 112, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr},
    {dialog_proc_ctext, 0, 128, 0, 0, 0, 0, 0, 0, 0, 0, test_caps_line, nullptr, nullptr},
    {dialog_proc_ctext, 0, 160, 0, 0, 0, 0, 0, 0, 0, 0, test_mouse_line, nullptr, nullptr},
    {dialog_proc_ctext, 0, 176, 0, 0, 0, 0, 0, 0, 0, 0, test_processor_line, nullptr, nullptr},
    {nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr},
};

void test_update_draw_mode_menu() {
    // test_draw_mode indexes the name table directly, so it must be a valid mode before this is
    // called.
    std::snprintf(draw_mode_text, sizeof draw_mode_text, "&Drawing mode (%s)", test_draw_mode_names[test_draw_mode]);
    tick_only(test_draw_mode_menu, test_draw_mode);
}

void test_layout_main_dialog() {
    // Static because the dialog keeps the pointer after this function returns, and an array
    // because the data field is not const.
    static char no_text[] = "";
    const GfxDriver* d = gfx_current_driver;
    // There may be no current driver, or one without a title; the row then gets an empty text
    // instead of a null pointer.
    test_main_dialog[4].data = d && d->title ? const_cast<char*>(d->title) : no_text;
    test_main_dialog[5].data = d && d->description ? const_cast<char*>(d->description) : no_text;
    // Set on every layout, so the row follows the current depth text.
    test_main_dialog[7].data = const_cast<char*>(test_depth_line);
    // Starts at the third row, so the screen clear and the menu bar stay at the top left while the
    // text column moves.
    dialog_centre(test_main_dialog + 2);
    // Starts at the first row, unlike the centring, since the clear and the menu bar need colours
    // too.
    dialog_set_colors(test_main_dialog, gui_color_fg, gui_color_bg);
}

}  // namespace vintrel
