// Writing frames as PNG files.
#include "host/png_file.h"

#include <png.h>

#include <cstdio>
#include <vector>

#include "platform/renderer.h"

namespace vintrel::pc {

bool write_png_rgb(const char* path, int width, int height, const uint32_t* pixels) {
    if (!path || width <= 0 || height <= 0) return false;
    FILE* file = std::fopen(path, "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<uint8_t> row(size_t(width) * 3);
    volatile bool ok = false;
    if (png && info && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < height; ++y) {
            const uint32_t* in = pixels + size_t(y) * size_t(width);
            for (int x = 0; x < width; ++x) {
                row[size_t(x) * 3 + 0] = uint8_t(in[x] >> 16);
                row[size_t(x) * 3 + 1] = uint8_t(in[x] >> 8);
                row[size_t(x) * 3 + 2] = uint8_t(in[x]);
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
        ok = true;
    }
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    if (std::fclose(file) != 0) ok = false;
    if (!ok) std::remove(path);
    return ok;
}

bool write_png(const char* path, const Frame& frame) {
    return write_png_rgb(path, frame.width, frame.height, frame.pixels.data());
}

}  // namespace vintrel::pc
