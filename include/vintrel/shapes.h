// Outline and filled shapes: lines, rectangles, circles, ellipses, arcs,
// triangles, polygons, flood fills and Bezier splines. Everything is drawn
// through the target's operation table (putpixel, hline, vline, line), so it
// works on every kind of bitmap, depth and drawing mode. Outlines plot each
// pixel once and fills draw each scanline once, so XOR drawing undoes itself.
//
// The trace forms call a function for each point instead of plotting.
#pragma once

#include <cstdint>

#include "vintrel/bitmap.h"
#include "vintrel/fixmath.h"
#include "vintrel/vertex.h"

namespace vintrel {

// Called once per point; `value` is passed through (the colour when
// plotting).
using TraceFunc = void (*)(Bitmap* b, int x, int y, int value);

struct ScenePolygon;

// One non-horizontal polygon edge; positions are 14.18 fixed point. The 3D
// rasterizer keeps its interpolants (value at the current scanline, step per
// scanline) in `dat` and, in a scene, the polygon the edge belongs to.
struct PolyEdge {
    int32_t top;     // first scanline
    int32_t bottom;  // last scanline (the lower end point belongs to the next edge)
    int32_t x;       // left end of the coverage on the current scanline
    int32_t dx;      // x step per scanline
    int32_t w;       // extra width covered within one scanline (0 for 3D edges)
    PolySegment dat;
    PolyEdge* prev;
    PolyEdge* next;
    ScenePolygon* polygon;
};

// Flood fill bookkeeping, kept in scratch_buffer and addressed by index.
struct FloodSpan {
    uint16_t flags;  // FLOOD_SPAN_*
    int16_t left;    // first filled column
    int16_t right;   // last filled column
    int16_t y;
    int16_t next;  // next span of the same row, 0 for none
};
static_assert(sizeof(FloodSpan) == 10);

inline constexpr uint16_t FLOOD_SPAN_USED = 0x01;
inline constexpr uint16_t FLOOD_SPAN_CHECK_ABOVE = 0x02;
inline constexpr uint16_t FLOOD_SPAN_CHECK_BELOW = 0x04;

// The generic line of the built-in tables' `line` slot.
void generic_line(Bitmap* b, int x1, int y1, int x2, int y2, int color);
// The points of generic_line from (x1, y1) to (x2, y2), stored into the
// rows as the stock putpixel of `Depth` stores them in solid mode; the line
// lies inside the bitmap.
template <int Depth>
void linear_solid_line(Bitmap* b, int x1, int y1, int x2, int y2, int color);
extern template void linear_solid_line<8>(Bitmap*, int, int, int, int, int);
extern template void linear_solid_line<15>(Bitmap*, int, int, int, int, int);
extern template void linear_solid_line<16>(Bitmap*, int, int, int, int, int);
extern template void linear_solid_line<24>(Bitmap*, int, int, int, int, int);
extern template void linear_solid_line<32>(Bitmap*, int, int, int, int, int);

// Any line, through the bitmap's table. A slanted line that generic_line
// would draw with the stock putpixel in solid mode on plain rows, wholly
// inside the clip rectangle, goes straight to its points (vintrel/draw_inline.h).
inline void line(Bitmap* b, int x1, int y1, int x2, int y2, int color) {
    BitmapVtable* t = b->ops;
    if (t->line == generic_line && x1 != x2 && y1 != y2 && inline_draw::solid_plain(b) &&
        inline_draw::inside_clip(b, x1, y1) && inline_draw::inside_clip(b, x2, y2) &&
        inline_draw::with_stock(
            t->depth, t->putpixel, [](auto d) { return LinearStock<d>::putpixel; },
            [&](auto d) __attribute__((always_inline)) {
                linear_solid_line<d>(b, x1, y1, x2, y2, color);
                return true;
            }))
        return;
    t->line(b, x1, y1, x2, y2, color);
}
void trace_line(Bitmap* b, int x1, int y1, int x2, int y2, int value, TraceFunc f);

void rect_outline(Bitmap* b, int x1, int y1, int x2, int y2, int color);

void circle(Bitmap* b, int x, int y, int radius, int color);
void circlefill(Bitmap* b, int x, int y, int radius, int color);
void trace_circle(Bitmap* b, int x, int y, int radius, int value, TraceFunc f);

void ellipse(Bitmap* b, int x, int y, int rx, int ry, int color);
void ellipsefill(Bitmap* b, int x, int y, int rx, int ry, int color);
void trace_ellipse(Bitmap* b, int x, int y, int rx, int ry, int value, TraceFunc f);

// Angles in 256.0 per full turn, counter-clockwise on screen from the
// positive x axis.
void arc(Bitmap* b, int x, int y, Fixed angle1, Fixed angle2, int radius, int color);
void trace_arc(Bitmap* b, int x, int y, Fixed angle1, Fixed angle2, int radius, int value,
               TraceFunc f);

void triangle(Bitmap* b, int x1, int y1, int x2, int y2, int x3, int y3, int color);
// points: `count` pairs x, y. Draws nothing when the edge records do not fit
// in scratch_buffer.
void polygon(Bitmap* b, int count, const int32_t* points, int color);
// Fills the 4-connected region of the colour at (x, y). Draws nothing when
// its bookkeeping does not fit in scratch_buffer (or in 32767 records).
void floodfill(Bitmap* b, int x, int y, int color);

// points: four pairs x, y (start, two control points, end).
void spline(Bitmap* b, const int32_t points[8], int color);
// n points of the curve into xs and ys.
void spline_points(const int32_t points[8], int n, int* xs, int* ys);

}  // namespace vintrel
