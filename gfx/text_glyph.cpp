// Opaque glyph drawing for proportional fonts drawn in their own colours over
// a background.
#include "vintrel/blit.h"
#include "vintrel/font.h"

namespace vintrel {

void glyph_blit(Bitmap* b, Bitmap* glyph, int x, int y, int) {
    blit(glyph, b, 0, 0, x, y, glyph->width, glyph->height);
}

}  // namespace vintrel
