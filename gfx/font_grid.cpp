// A proportional font cut out of a depth-8 grid bitmap, one glyph per cell.
#include <cstdint>
#include <cstdlib>

#include "vintrel/font.h"

namespace vintrel {

namespace {

// The rightmost column of the cell holding a non-zero pixel, or -1.
int last_used_column(Bitmap* grid, int cx, int cy, int cell_width, int cell_height) {
    int last = -1;
    for (int row = 0; row < cell_height; ++row) {
        const uint8_t* p = grid->line_for_read(grid, cy + row) + cx;
        for (int column = cell_width - 1; column > last; --column)
            if (p[column]) {
                last = column;
                break;
            }
    }
    return last;
}

}  // namespace

Font* font_load_grid(Bitmap* grid, int cell_width, int cell_height, int count, int space_width) {
    if (!grid || grid->ops->depth != 8 || cell_width <= 0 || cell_height <= 0 || count <= 0 || space_width <= 0)
        return nullptr;
    if (count > FONT_GLYPH_COUNT) count = FONT_GLYPH_COUNT;
    const int columns = grid->width / cell_width;
    // In 64 bits: a huge cell height must not wrap to a size that fits.
    if (columns == 0 || (int64_t(count) + columns - 1) / columns * cell_height > grid->height) return nullptr;

    auto* font = static_cast<Font*>(std::malloc(sizeof(Font)));
    auto* glyphs = static_cast<ProportionalGlyphs*>(std::calloc(1, sizeof(ProportionalGlyphs)));
    if (!font || !glyphs) {
        std::free(font);
        std::free(glyphs);
        return nullptr;
    }
    font->glyph_rows = 0;
    font->glyph_data = glyphs;

    for (int i = 0; i < count; ++i) {
        const int cx = i % columns * cell_width, cy = i / columns * cell_height;
        const int last = last_used_column(grid, cx, cy, cell_width, cell_height);
        if (last < 0 && i != 0) continue;
        // One blank column after the ink keeps neighbours apart.
        const int width = last < 0 ? space_width : last + 2;
        Bitmap* glyph = bitmap_create_depth(8, width, cell_height);
        if (!glyph) {
            font_destroy(font);
            return nullptr;
        }
        for (int row = 0; row < cell_height; ++row) {
            const uint8_t* src = grid->line_for_read(grid, cy + row) + cx;
            for (int column = 0; column < width; ++column)
                glyph->rows[row][column] = column <= last ? src[column] : 0;
        }
        glyphs->glyphs[i] = glyph;
    }
    return font;
}

}  // namespace vintrel
