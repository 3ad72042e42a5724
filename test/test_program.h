// The test program's shared state and routines: the test clock, palette,
// patterns and sprite, the drawing mode, the mode in use (or emulated), the
// colour tables, the main dialog and its menus.
#pragma once

#include <cstdint>

#include "vintrel/vintrel.h"

namespace vintrel {

// ------------------------------------------------------------ test clock
extern volatile int test_seconds;
extern volatile int test_ticks;
extern int test_profiling;
// Every 10 ms from the timer interrupt; refreshes an emulated screen once a
// second.
void test_tick();

// ------------------------------------------------------------ drawing mode
extern int test_draw_mode;  // 0 solid ... 5 translucent
extern const char* const test_draw_mode_names[6];
extern int test_saved_mmx, test_saved_3dnow;

// ------------------------------------------------------------ test area
extern int test_origin_x, test_origin_y;
extern Palette test_palette;
extern Bitmap* test_patterns[8];
extern Bitmap* test_sprite;
extern RleSprite* test_rle_sprite;
// The real screen while a mode is emulated in a memory bitmap.
extern Bitmap* volatile test_real_screen;
extern int test_mode_card, test_mode_width, test_mode_height, test_mode_depth;
extern RgbMap* test_rgb_map;
extern ColorMap* test_trans_table;
extern ColorMap* test_light_table;

// The palette colour n at the screen's depth (palette_pixel_map).
inline int test_color(int n) { return palette_pixel_map[n & 255]; }

void test_build_palette(Palette* p);
// The patterns and the sprite for the current mode (old ones destroyed).
void test_make_patterns_and_sprite();
void test_destroy_patterns_and_sprite();

// ------------------------------------------------------------ mode choice
// 0 after a mode was set, -1 when the user cancelled the mode selector.
int test_choose_mode();
// Sets the mode test_mode_card ... test_mode_depth name and makes what the
// tests need for it. When no driver sets it: with `ask`, the fall-backs and
// message boxes of the mode choice; without, -1 with the reason in
// lib_error_text. 0 after a mode was set.
int test_open_mode(int ask);
// Opens the real screen at 32 bits and makes a memory bitmap of the depth
// the screen (refreshed once a second by test_tick); -1 (with the message
// box, back in 320x200) when no real screen of that size opens.
int test_emulate_mode(int w, int h, int depth);
// Puts the real screen back when a mode is being emulated.
void test_end_emulation();

// The information lines of the main dialog.
extern char test_processor_line[64];
extern char test_mouse_line[64];
extern char test_resolution_line[128];
extern const char* test_depth_line;
extern char test_caps_line[128];

// ------------------------------------------------------------ colour tables
// GUI_RESULT_REDRAW when it had to build the 8-bit tables, else 0.
int test_prepare_tables();
void test_progress(int position);
void test_free_tables();

// ------------------------------------------------------------ main dialog
extern DialogItem test_main_dialog[];
extern MenuItem test_menu_bar[];
extern MenuItem test_draw_mode_menu[];
extern MenuItem test_mmx_menu[];
// Rebuilds "&Drawing mode (%s)" and ticks the current mode only.
void test_update_draw_mode_menu();
// Points items 4 and 5 at the driver's texts, centres items 2-10 and colours
// the dialog.
void test_layout_main_dialog();

// The whole program: start-up, mode choice, main dialog, shutdown.
int test_program_main();
// Start-up up to the first 320x200 mode: 0, or -1 when the library did not
// start (the reason on standard error).
int test_start_up();
// Frees what the program made for its modes and tables.
void test_shut_down();

}  // namespace vintrel
