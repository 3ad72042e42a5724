// Slots not yet backed by their routines: each does nothing, so a call is
// harmless and visibly draws nothing.
#include "gfx/placeholders.h"

namespace vintrel {

void placeholder_line(Bitmap*, int, int, int, int, int) {}
void placeholder_draw_sprite(Bitmap*, Bitmap*, int, int) {}
void placeholder_draw_lit_sprite(Bitmap*, Bitmap*, int, int, int) {}
void placeholder_draw_rle_sprite(Bitmap*, const RleSprite*, int, int) {}
void placeholder_draw_lit_rle_sprite(Bitmap*, const RleSprite*, int, int, int) {}
void placeholder_draw_char_bitmap(Bitmap*, Bitmap*, int, int, int) {}
void placeholder_draw_text_fixed(Bitmap*, const uint8_t*, int, const char*, int, int, int) {}
void placeholder_copy(Bitmap*, Bitmap*, int, int, int, int, int, int) {}

}  // namespace vintrel
