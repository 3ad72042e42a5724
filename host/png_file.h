// PNG files of rendered frames (libpng): 8-bit RGB, one image pixel per frame
// pixel.
#pragma once

#include <cstdint>

namespace vintrel::pc {

struct Frame;

// Pixels are 0x00RRGGBB, row after row. Returns false when the file cannot be
// written.
bool write_png_rgb(const char* path, int width, int height, const uint32_t* pixels);
bool write_png(const char* path, const Frame& frame);

}  // namespace vintrel::pc
