// The accelerated graphics driver 'VBAF': drives the card through a driver
// file (vbeaf.drv) loaded into memory and called directly; accelerated
// drawing slots and the hardware cursor.
#pragma once

#include <cstdint>

#include "vintrel/bitmap.h"
#include "vintrel/palette.h"

namespace vintrel {

extern char vbeaf_description[128];
extern int32_t vbeaf_is_kestrix;
extern int32_t vbeaf_ext_level;
// -1 after accelerated work until the processor next touches video memory.
extern volatile int32_t vbeaf_engine_busy;
extern void (*vbeaf_idle_func)();

Bitmap* vbeaf_init(int width, int height, int virtual_width, int virtual_height, int depth);
void vbeaf_exit(Bitmap* screen);
int vbeaf_scroll(int x, int y);
void vbeaf_vsync();
void vbeaf_set_palette(const Palette* palette, int from, int to, int vsync);
int vbeaf_queue_scroll(int x, int y);
int vbeaf_scroll_pending();
void vbeaf_draw_mode();

int vbeaf_set_pointer_image(Bitmap* sprite, int hot_x, int hot_y);
int vbeaf_show_pointer(Bitmap* bitmap, int x, int y);
void vbeaf_hide_pointer();
void vbeaf_move_pointer(int x, int y);

uint8_t* vbeaf_row_linear_wait(Bitmap* bitmap, int row);
uint8_t* vbeaf_row_banked(Bitmap* bitmap, int row);

// The accelerated slot routines.
void vbeaf_vline(Bitmap* b, int x, int y1, int y2, int color);
void vbeaf_hline(Bitmap* b, int x1, int y, int x2, int color);
void vbeaf_line(Bitmap* b, int x1, int y1, int x2, int y2, int color);
void vbeaf_rectfill(Bitmap* b, int x1, int y1, int x2, int y2, int color);
int vbeaf_triangle(Bitmap* b, int x1, int y1, int x2, int y2, int x3, int y3, int color);
void vbeaf_text_fixed(Bitmap* b, const uint8_t* glyphs, int row_shift, const char* text, int x, int y, int color);
void vbeaf_draw_sprite(Bitmap* b, Bitmap* sprite, int x, int y);
void vbeaf_masked_blit(Bitmap* source, Bitmap* dest, int sx, int sy, int dx, int dy, int w, int h);
void vbeaf_copy_within(Bitmap* source, Bitmap* dest, int sx, int sy, int dx, int dy, int w, int h);
void vbeaf_copy_from_linear(Bitmap* source, Bitmap* dest, int sx, int sy, int dx, int dy, int w, int h);
void vbeaf_fill_all(Bitmap* b, int color);

}  // namespace vintrel
