// A rendered frame as the browser's image data holds it: R, G, B and 255 for
// each pixel, row after row.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/renderer.h"

namespace vintrel::pc {

// Writes frame.width * frame.height * 4 bytes to `out`.
inline void frame_to_rgba(const Frame& frame, uint8_t* out) {
    const size_t n = size_t(frame.width) * size_t(frame.height);
    const uint32_t* in = frame.pixels.data();
    for (size_t i = 0; i < n; ++i) {
        const uint32_t p = in[i];
        out[4 * i] = uint8_t(p >> 16);
        out[4 * i + 1] = uint8_t(p >> 8);
        out[4 * i + 2] = uint8_t(p);
        out[4 * i + 3] = 255;
    }
}

}  // namespace vintrel::pc
