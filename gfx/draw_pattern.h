// Where a pattern-mode pixel takes its pattern value: the pattern repeats
// from its anchor, its sides powers of two.
#pragma once

#include <cstdint>

#include "vintrel/bitmap.h"

namespace vintrel {

// The pattern row for screen row y, or none when no pattern is set or it
// has no pixels.
inline const uint8_t* pattern_row(int y) {
    if (!draw_pattern || draw_pattern->width <= 0 || draw_pattern->height <= 0) return nullptr;
    return draw_pattern->rows[(uint32_t(y) - uint32_t(draw_pattern_y_anchor)) & uint32_t(draw_pattern_y_mask)];
}
inline uint32_t pattern_column(int x) {
    return (uint32_t(x) - uint32_t(draw_pattern_x_anchor)) & uint32_t(draw_pattern_x_mask);
}

}  // namespace vintrel
