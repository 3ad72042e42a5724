// The drawing tests and timings of the test program: the timing harness,
// its loops, and the menu callbacks of the "&Graphics" menu, "&Time some
// stuff" and "&Accelerated features".
#pragma once

#include <cstdlib>

#include "test/test_program.h"
#include "vintrel/vintrel.h"

namespace vintrel {

// The visible size of the screen (the screen bitmap may be a larger
// virtual screen).
inline int test_screen_w() { return gfx_current_driver ? gfx_current_driver->view_width : screen_bitmap->width; }
inline int test_screen_h() { return gfx_current_driver ? gfx_current_driver->view_height : screen_bitmap->height; }

// ------------------------------------------------------- timing harness
extern long test_count;
// Starts the clock and the counter from 0.
void test_reset_clock();
extern long test_last_rate;  // the last "%ld per second" figure shown
extern int test_polytype;
extern int test_scene_triangles;
extern int test_blit_from_screen, test_blit_aligned, test_blit_masked;

// Non-zero when the user asked to leave: a key (the buffer is emptied) or a
// mouse button (waits until released).
int test_wait_exit();
using TimingLoop = void (*)();
void test_run_timing(const char* title, int clipped, TimingLoop loop);
// The common loop: `draw` draws one primitive in `color` and returns how many
// the counter advances by; `repick` re-selects the drawing mode with another
// pattern after each one.
void test_timing_loop(int (*draw)(int color), bool repick);
// Draws the rate "%ld per second" centred at (cx, y), outside any clip.
void test_show_rate(int cx, int y);
// Puts back a clip rectangle read from the bitmap (right and bottom exclusive).
void test_restore_clip(Bitmap* b, int on, int left, int top, int right, int bottom);
// test_draw_mode with a random pattern, anchored at (0, 0).
void test_select_draw_mode();
// "Press a key or mouse button" centred at the bottom, unless profiling.
void test_key_prompt();
void test_title(const char* title);
inline int test_random(int mask) { return rand() & mask; }

// The loop functions (no arguments, no result), for the menus and profiling.
void timing_putpixel();
void timing_hline();
void timing_vline();
void timing_line();
void timing_rectfill();
void timing_triangle();
void timing_circle();
void timing_circlefill();
void timing_ellipse();
void timing_ellipsefill();
void timing_arc();
void timing_textout();
void timing_draw_sprite();
void timing_draw_trans_sprite();
void timing_draw_lit_sprite();
void timing_draw_rle_sprite();
void timing_draw_trans_rle_sprite();
void timing_draw_lit_rle_sprite();
void timing_draw_compiled_sprite();
void timing_triangle3d();   // test_polytype
void timing_zbuffer3d();    // test_polytype
void timing_scene();        // test_polytype, test_scene_triangles
void timing_blit();         // the test_blit_* flags
extern CompiledSprite* test_compiled_sprite;  // while its timing runs

// The 3D timing sets and the blit set.
void test_time_triangle3d();
void test_time_zbuffer3d();
void test_time_scene();
void test_time_blits();

// -------------------------------------------------------- interactive tests
using SlideFigure = void (*)(int x, int y);
void test_slide(const char* title, SlideFigure figure);
void test_rotation();
// The test sprite's picture (circle, diagonals, "Test") drawn into a 32x32
// bitmap over whatever background it has.
void test_draw_sprite_picture(Bitmap* b);
void test_scaling();

// ------------------------------------------------------------ menu callbacks
int test_menu_putpixel();
int test_menu_hline();
int test_menu_vline();
int test_menu_line();
int test_menu_rectfill();
int test_menu_circle();
int test_menu_circlefill();
int test_menu_ellipse();
int test_menu_ellipsefill();
int test_menu_arc();
int test_menu_triangle();
int test_menu_triangle3d();
int test_menu_zbuffer3d();
int test_menu_scene();
int test_menu_textout();
int test_menu_blit();
int test_menu_stretch_blit();
int test_menu_draw_sprite();
int test_menu_draw_trans_sprite();
int test_menu_draw_lit_sprite();
int test_menu_rotate_sprite();
int test_menu_getpixel();
int test_menu_polygon();
int test_menu_polygon3d();
int test_menu_floodfill();
int test_menu_spline();
int test_menu_time_stuff();
int test_menu_accelerated();

}  // namespace vintrel
