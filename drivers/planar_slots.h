// The routines of planar_vtable (planar_pixels.cpp, planar_sprites.cpp,
// planar_copies.cpp).
#pragma once

#include "vintrel/bitmap.h"

namespace vintrel::planar {

// Declares the pixel, line, sprite, text and copy routines whose addresses planar_vtable stores,
// so a signature here has to stay in step with the slot it fills. The drawing routines take the
// target bitmap first, while the copies take the source before the destination.
int getpixel(Bitmap* b, int x, int y);
void putpixel(Bitmap* b, int x, int y, int color);
void vline(Bitmap* b, int x, int y1, int y2, int color);
// The row stands between the two ends, unlike vline, where the column comes first. Both accept
// their ends in either order and count both as part of the line.
void hline(Bitmap* b, int x1, int y, int x2, int color);

void draw_sprite(Bitmap* b, Bitmap* sprite, int x, int y);
void draw_sprite_vmirror(Bitmap* b, Bitmap* sprite, int x, int y);
void draw_sprite_hmirror(Bitmap* b, Bitmap* sprite, int x, int y);
void draw_sprite_vhmirror(Bitmap* b, Bitmap* sprite, int x, int y);
void draw_trans_sprite(Bitmap* b, Bitmap* sprite, int x, int y);
void draw_lit_sprite(Bitmap* b, Bitmap* sprite, int x, int y, int level);
void draw_rle_sprite(Bitmap* b, const RleSprite* sprite, int x, int y);
void draw_trans_rle_sprite(Bitmap* b, const RleSprite* sprite, int x, int y);
void draw_lit_rle_sprite(Bitmap* b, const RleSprite* sprite, int x, int y, int level);
void draw_char_bitmap(Bitmap* b, Bitmap* glyph, int x, int y, int color);
void draw_text_fixed(Bitmap* b, const uint8_t* glyphs, int shift, const char* text, int x, int y, int color);
// Defined with an empty body after the drawing routines; the table only stores its address.
void sprite_code_end();

void copy_from_linear(Bitmap* s, Bitmap* d, int sx, int sy, int dx, int dy, int w, int h);
void copy_to_linear(Bitmap* s, Bitmap* d, int sx, int sy, int dx, int dy, int w, int h);
void copy_within(Bitmap* s, Bitmap* d, int sx, int sy, int dx, int dy, int w, int h);
void copy_within_forward(Bitmap* s, Bitmap* d, int sx, int sy, int dx, int dy, int w, int h);
void copy_within_backward(Bitmap* s, Bitmap* d, int sx, int sy, int dx, int dy, int w, int h);
void masked_blit(Bitmap* s, Bitmap* d, int sx, int sy, int dx, int dy, int w, int h);
void fill_all(Bitmap* b, int color);
void copy_code_end();

}  // namespace vintrel::planar
