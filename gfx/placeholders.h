// Stand-ins for the slots whose routines come with the sprite, blitting,
// shape and text code. They are safe to call and draw nothing.
#pragma once

#include "vintrel/bitmap.h"

namespace vintrel {

void placeholder_line(Bitmap* b, int x1, int y1, int x2, int y2, int color);
void placeholder_draw_sprite(Bitmap* b, Bitmap* sprite, int x, int y);
void placeholder_draw_lit_sprite(Bitmap* b, Bitmap* sprite, int x, int y, int color);
void placeholder_draw_rle_sprite(Bitmap* b, const RleSprite* sprite, int x, int y);
void placeholder_draw_lit_rle_sprite(Bitmap* b, const RleSprite* sprite, int x, int y, int color);
void placeholder_draw_char_bitmap(Bitmap* b, Bitmap* glyph, int x, int y, int color);
void placeholder_draw_text_fixed(Bitmap* b, const uint8_t* glyphs, int row_shift, const char* text, int x,
                                 int y, int color);
void placeholder_copy(Bitmap* source, Bitmap* dest, int sx, int sy, int dx, int dy, int w, int h);

}  // namespace vintrel
