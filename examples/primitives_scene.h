// The picture of the primitives example: every drawing primitive in each of
// the six drawing modes, unclipped in the top row of cells and clipped in the
// bottom row. Kept apart from the program so that a test can draw the same
// picture on a memory bitmap and compare it with what the screen shows.
#pragma once

#include "vintrel/bitmap.h"
#include "vintrel/colortable.h"
#include "vintrel/palette.h"
#include "vintrel/shapes.h"

namespace primitives_scene {

using namespace vintrel;

inline constexpr int CELL_W = 53;
inline constexpr int CELL_H = 100;

// Index 0 black, 1..15 bright colours, then a red, a green, a blue and a grey
// ramp (60 entries each).
inline void make_palette(Palette* pal) {
    static const RgbColor base[16] = {
        {0, 0, 0, 0},    {63, 63, 63, 0}, {63, 0, 0, 0},   {0, 63, 0, 0},  {0, 0, 63, 0},   {63, 63, 0, 0},
        {0, 63, 63, 0},  {63, 0, 63, 0},  {63, 32, 0, 0},  {32, 63, 0, 0}, {0, 32, 63, 0},  {63, 0, 32, 0},
        {32, 32, 32, 0}, {48, 48, 63, 0}, {63, 48, 48, 0}, {48, 63, 48, 0},
    };
    for (int i = 0; i < 16; ++i) (*pal)[i] = base[i];
    for (int i = 0; i < 60; ++i) {
        uint8_t v = uint8_t(3 + i);
        (*pal)[16 + i] = RgbColor{v, uint8_t(v / 4), 0, 0};
        (*pal)[76 + i] = RgbColor{0, v, uint8_t(v / 4), 0};
        (*pal)[136 + i] = RgbColor{uint8_t(v / 4), 0, v, 0};
        (*pal)[196 + i] = RgbColor{v, v, v, 0};
    }
}

// An 8x8 pattern with transparent (0) pixels in a diagonal band.
inline Bitmap* make_pattern() {
    Bitmap* p = bitmap_create_depth(8, 8, 8);
    if (!p)
        return nullptr;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) p->rows[y][x] = ((x + y) & 4) ? 0 : uint8_t(2 + ((x ^ y) & 7));
    return p;
}

// The translucency map of the palette: half of the colour drawn, half of
// what is there.
inline void make_color_map(const Palette* pal, RgbMap* rgb, ColorMap* map) {
    rgbmap_create(rgb, pal, nullptr);
    RgbMap* previous = current_rgb_map;
    current_rgb_map = rgb;
    colormap_create_translucent(map, pal, 128, 128, 128, nullptr);
    current_rgb_map = previous;
}

// One figure at (x, y) of its cell, in the current drawing mode.
inline void draw_figure(Bitmap* b, int x, int y, int base) {
    rectfill(b, x + 4, y + 6, x + 28, y + 26, base + 1);
    rectfill(b, x + 34, y + 20, x + 22, y + 10, base + 9);  // corners given the other way round
    for (int i = 0; i < 8; ++i) hline(b, x + 2, y + 30 + i * 2, x + 50 - i * 4, base + 2 * i);
    for (int i = 0; i < 10; ++i) vline(b, x + 3 + i * 5, y + 64 + i * 2, y + 48, base + 3 * i);
    for (int i = 0; i < 60; ++i) putpixel(b, x + 1 + (i * 7) % 50, y + 68 + (i * 5) % 12, base + i);
    line(b, x + 1, y + 82, x + 50, y + 97, base + 4);
    line(b, x + 50, y + 82, x + 1, y + 97, base + 5);
    circle(b, x + 40, y + 12, 9, base + 6);
    circlefill(b, x + 12, y + 89, 6, base + 7);
    ellipse(b, x + 30, y + 89, 12, 5, base + 8);
    triangle(b, x + 44, y + 82, x + 51, y + 97, x + 38, y + 97, base + 10);
}

// The whole picture on `b` (at least 320x200, 8 bits, the palette of
// make_palette, `pattern` from make_pattern).
inline void draw(Bitmap* b, Bitmap* pattern, ColorMap* map) {
    ColorMap* previous_map = current_color_map;
    current_color_map = map;
    for (int mode = 0; mode <= DRAW_MODE_TRANS; ++mode) {
        for (int clipped = 0; clipped < 2; ++clipped) {
            const int x0 = mode * CELL_W, y0 = clipped * CELL_H;
            // A striped background for XOR and translucency to work on.
            draw_mode_solid();
            bitmap_set_clip(b, 0, 0, 0, 0);
            rectfill(b, x0, y0, x0 + CELL_W - 1, y0 + CELL_H - 1, 196 + mode * 4 + clipped * 20);
            for (int row = y0 + 2; row < y0 + CELL_H; row += 6) hline(b, x0, row, x0 + CELL_W - 1, 16 + row % 60);
            for (int col = x0 + 3; col < x0 + CELL_W; col += 9) vline(b, col, y0, y0 + CELL_H - 1, 136 + col % 60);

            // fill_all ignores the drawing mode: a sub-bitmap's whole area.
            if (Bitmap* sub = bitmap_create_sub(b, x0 + 44, y0 + 40, 8, 6)) {
                fill_all(sub, 3 + mode);
                bitmap_destroy(sub);
            }

            draw_mode_set(mode, mode >= DRAW_MODE_COPY_PATTERN && mode <= DRAW_MODE_MASKED_PATTERN ? pattern : nullptr,
                          x0, y0);
            if (clipped) {
                bitmap_set_clip(b, x0 + 6, y0 + 10, x0 + CELL_W - 8, y0 + CELL_H - 12);
                draw_figure(b, x0 - 6, y0 - 5, 10 + mode * 30);
            } else {
                draw_figure(b, x0, y0, 10 + mode * 30);
            }
        }
    }
    draw_mode_solid();
    bitmap_set_clip(b, 0, 0, 0, 0);
    current_color_map = previous_map;
}

}  // namespace primitives_scene
