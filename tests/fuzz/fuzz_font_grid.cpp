// font_load_grid on random grids: the input gives the grid's size and pixels
// and the cell size, count and space width (small or extreme).
#include <climits>
#include <cstring>

#include "fuzz_support.h"
#include "vintrel/bitmap.h"
#include "vintrel/font.h"


using namespace vintrel;

namespace {

// Four bytes as a size: mostly small, sometimes one of the extremes.
int size_from(const uint8_t* p) {
    static const int extremes[] = {0, -1, 1, INT_MAX, INT_MIN, 0x40000000, 0x20000000, 65536, 0x7FFF};
    if (p[0] & 0x80) return extremes[p[1] % (sizeof extremes / sizeof extremes[0])];
    return int(p[2]) - 8 + (p[3] & 0x0F) * 3;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 18) return 0;
    const int w = 1 + data[0] % 96, h = 1 + data[1] % 96;
    const int cell_w = size_from(data + 2), cell_h = size_from(data + 6), count = size_from(data + 10);
    // The space glyph is as wide as asked: kept to sizes worth allocating.
    const int space = size_from(data + 14) % 4096;
    data += 18;
    size -= 18;
    Bitmap* grid = bitmap_create_depth(8, w, h);
    if (!grid) return 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) grid->rows[y][x] = size ? data[size_t(y * w + x) % size] : 0;
    Font* f = font_load_grid(grid, cell_w, cell_h, count, space);
    if (f) {
        // The font draws on a bitmap of its own without leaving it.
        Bitmap* out = bitmap_create_depth(8, 64, 32);
        if (out) {
            char text[8] = {' ', '!', 'A', 'z', char(0x7E), char(0xFF), char(0x80), 0};
            textout(out, f, text, -3, 2, 5);
            textout(out, f, text, 10, -5, -1);
            text_width(f, text);
            textout_middle(out, f, text, INT_MAX - 3, INT_MIN + 2, 1);
            textout_spread(out, f, text, INT_MIN, INT_MAX, 3, INT_MAX, 2);
            bitmap_destroy(out);
        }
        font_destroy(f);
    }
    bitmap_destroy(grid);
    return 0;
}
