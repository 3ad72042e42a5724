// The 8x16 character set the renderer draws text mode with: printable ASCII
// drawn by hand, the block, shade and box-drawing characters built from their
// shapes, everything else blank.
#pragma once

#include <cstdint>

namespace vintrel::pc {

inline constexpr int TEXT_FONT_HEIGHT = 16;

// Sixteen rows of character `ch`, the leftmost pixel in bit 7.
const uint8_t* text_font_glyph(uint8_t ch);

}  // namespace vintrel::pc
