// The picture of the shapes example: every shape on a 320x200 8-bit bitmap,
// in twelve cells of 80x66 pixels. The last row shows XOR drawing, clipping
// and a trace form. Kept apart from the program so that a test can draw the
// same picture on a memory bitmap.
#pragma once

#include "vintrel/bitmap.h"
#include "vintrel/palette.h"
#include "vintrel/shapes.h"

namespace shapes_scene {

using namespace vintrel;

inline constexpr int CELL_W = 80;
inline constexpr int CELL_H = 66;

// 0 black, 1..15 bright colours, 16..255 a blue-to-yellow ramp.
inline void make_palette(Palette* pal) {
    static const RgbColor base[16] = {
        {0, 0, 0, 0},    {63, 63, 63, 0}, {63, 0, 0, 0},   {0, 63, 0, 0},  {0, 0, 63, 0},   {63, 63, 0, 0},
        {0, 63, 63, 0},  {63, 0, 63, 0},  {63, 32, 0, 0},  {32, 63, 0, 0}, {0, 32, 63, 0},  {63, 0, 32, 0},
        {20, 20, 20, 0}, {48, 48, 63, 0}, {63, 48, 48, 0}, {48, 63, 48, 0},
    };
    for (int i = 0; i < 16; ++i) (*pal)[i] = base[i];
    for (int i = 16; i < 256; ++i) {
        uint8_t v = uint8_t((i - 16) * 63 / 239);
        (*pal)[i] = RgbColor{v, v, uint8_t(63 - v), 0};
    }
}

// A trace callback: each point a little further along the colour ramp,
// starting from `first`, so the picture shows the order of the points.
inline void ramp(Bitmap* b, int x, int y, int first) {
    static int n = 0;
    putpixel(b, x, y, 16 + (first + 3 * n++) % 240);
}

inline void draw_cell(Bitmap* b, int cell, int x, int y) {
    switch (cell) {
        case 0:  // lines: a fan in all eight octants
            for (int i = 0; i < 16; ++i) {
                static const int ends[16][2] = {{38, 0},  {38, 15}, {38, 30}, {20, 30}, {0, 30},  {-20, 30},
                                                {-38, 30}, {-38, 15}, {-38, 0}, {-38, -15}, {-38, -30}, {-20, -30},
                                                {0, -30}, {20, -30}, {38, -30}, {38, -15}};
                line(b, x + 40, y + 33, x + 40 + ends[i][0], y + 33 + ends[i][1], 16 + i * 15);
            }
            break;
        case 1:  // rectangle outlines, corners in any order
            for (int i = 0; i < 7; ++i) rect_outline(b, x + 74 - i * 5, y + 60 - i * 4, x + 4 + i * 5, y + 4 + i * 4, 2 + i);
            rect_outline(b, x + 38, y + 32, x + 39, y + 33, 1);
            break;
        case 2:  // circles
            circlefill(b, x + 22, y + 33, 18, 4);
            circle(b, x + 22, y + 33, 18, 1);
            for (int r = 2; r <= 20; r += 3) circle(b, x + 58, y + 33, r, 16 + r * 11);
            break;
        case 3:  // ellipses
            ellipsefill(b, x + 40, y + 18, 36, 12, 3);
            ellipse(b, x + 40, y + 18, 36, 12, 1);
            ellipsefill(b, x + 20, y + 48, 8, 16, 8);
            ellipse(b, x + 58, y + 48, 18, 14, 5);
            ellipse(b, x + 58, y + 48, 4, 14, 6);
            break;
        case 4:  // arcs: counter-clockwise from angle1 to angle2
            for (int i = 0; i < 6; ++i)
                arc(b, x + 40, y + 33, fixed_from_int(i * 40), fixed_from_int(i * 40 + 100), 8 + i * 4, 2 + i);
            break;
        case 5:  // triangles (the lowest row belongs to the next shape down)
            triangle(b, x + 4, y + 60, x + 30, y + 4, x + 56, y + 60, 9);
            triangle(b, x + 76, y + 10, x + 40, y + 34, x + 70, y + 62, 11);
            break;
        case 6: {  // polygons: a star and a concave hook
            static const int32_t star[20] = {40, 3, 46, 22, 66, 22, 50, 34, 57, 54, 40, 42, 23, 54, 30, 34, 14, 22, 34, 22};
            int32_t pts[20];
            for (int i = 0; i < 10; ++i) {
                pts[2 * i] = x + star[2 * i];
                pts[2 * i + 1] = y + star[2 * i + 1];
            }
            polygon(b, 10, pts, 5);
            const int32_t hook[12] = {x + 4, y + 40, x + 76, y + 40, x + 76, y + 62, x + 60, y + 62, x + 60, y + 50, x + 4, y + 62};
            polygon(b, 6, hook, 10);
            break;
        }
        case 7:  // flood fill: a maze of outlines filled from one point
            rect_outline(b, x + 4, y + 4, x + 75, y + 61, 1);
            for (int i = 0; i < 5; ++i) {
                int cx = x + 14 + i * 13;
                if (i & 1)
                    vline(b, cx, y + 14, y + 61, 1);
                else
                    vline(b, cx, y + 4, y + 51, 1);
            }
            circle(b, x + 20, y + 30, 4, 1);
            floodfill(b, x + 8, y + 8, 7);
            break;
        case 8: {  // splines with their control polygons
            const int32_t s1[8] = {x + 4, y + 60, x + 10, y + 2, x + 70, y + 2, x + 76, y + 60};
            const int32_t s2[8] = {x + 4, y + 30, x + 30, y + 64, x + 50, y + 0, x + 76, y + 34};
            for (int i = 0; i < 3; ++i) line(b, s1[2 * i], s1[2 * i + 1], s1[2 * i + 2], s1[2 * i + 3], 12);
            spline(b, s1, 1);
            spline(b, s2, 6);
            break;
        }
        case 9:  // XOR: overlapping shapes cancel where they meet
            draw_mode_xor(1);
            circlefill(b, x + 28, y + 30, 20, 2);
            circlefill(b, x + 52, y + 30, 20, 4);
            ellipsefill(b, x + 40, y + 44, 36, 8, 1);
            triangle(b, x + 40, y + 14, x + 22, y + 62, x + 58, y + 62, 5);
            circle(b, x + 40, y + 30, 10, 3);
            draw_mode_solid();
            break;
        case 10:  // clipped to the inner rectangle
            rect_outline(b, x + 14, y + 12, x + 65, y + 53, 12);
            bitmap_set_clip(b, x + 15, y + 13, x + 64, y + 52);
            {
                const int32_t poly[8] = {x + 40, y + 2, x + 90, y + 33, x + 40, y + 64, x - 10, y + 33};
                polygon(b, 4, poly, 4);
            }
            circlefill(b, x + 14, y + 14, 20, 2);
            ellipse(b, x + 60, y + 50, 30, 12, 3);
            line(b, x, y + 60, x + 79, y + 5, 1);
            {
                const int32_t curve[8] = {x, y + 65, x + 20, y - 40, x + 60, y + 100, x + 80, y};
                spline(b, curve, 5);
            }
            bitmap_set_clip(b, 0, 0, 0, 0);
            break;
        case 11:  // trace forms: the points in the order they are visited
            trace_circle(b, x + 22, y + 33, 18, 0, ramp);
            trace_ellipse(b, x + 56, y + 33, 20, 28, 0, ramp);
            trace_line(b, x + 2, y + 2, x + 77, y + 63, 0, ramp);
            trace_arc(b, x + 22, y + 33, fixed_from_int(32), fixed_from_int(160), 12, 0, ramp);
            break;
    }
}

// The whole picture on `b` (at least 320x200, 8 bits, the palette of
// make_palette).
inline void draw(Bitmap* b) {
    draw_mode_solid();
    bitmap_set_clip(b, 0, 0, 0, 0);
    rectfill(b, 0, 0, b->width - 1, b->height - 1, 0);
    for (int cell = 0; cell < 12; ++cell) {
        int x = (cell % 4) * CELL_W, y = (cell / 4) * CELL_H;
        // A grey frame, then the shape clipped to its cell.
        rect_outline(b, x, y, x + CELL_W - 1, y + CELL_H - 1, 12);
        draw_cell(b, cell, x, y);
    }
}

}  // namespace shapes_scene
