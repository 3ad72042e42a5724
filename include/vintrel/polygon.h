// The 3D polygon rasterizer: flat, Gouraud and texture-mapped polygons
// (affine or perspective-correct; masked, lit or translucent), optionally
// tested against and written into the z-buffer; the z-buffer itself and the
// scanline scene renderer, which draws a whole frame of polygons with each
// visible pixel written once.
#pragma once

#include <cstdint>

#include "vintrel/bitmap.h"
#include "vintrel/cpu.h"
#include "vintrel/shapes.h"
#include "vintrel/vertex.h"

namespace vintrel {

// ---------------------------------------------------------------- types
inline constexpr int POLYTYPE_FLAT = 0;
inline constexpr int POLYTYPE_GCOL = 1;
inline constexpr int POLYTYPE_GRGB = 2;
inline constexpr int POLYTYPE_ATEX = 3;
inline constexpr int POLYTYPE_PTEX = 4;
inline constexpr int POLYTYPE_ATEX_MASK = 5;
inline constexpr int POLYTYPE_PTEX_MASK = 6;
inline constexpr int POLYTYPE_ATEX_LIT = 7;
inline constexpr int POLYTYPE_PTEX_LIT = 8;
inline constexpr int POLYTYPE_ATEX_MASK_LIT = 9;
inline constexpr int POLYTYPE_PTEX_MASK_LIT = 10;
inline constexpr int POLYTYPE_ATEX_TRANS = 11;
inline constexpr int POLYTYPE_PTEX_TRANS = 12;
inline constexpr int POLYTYPE_ATEX_MASK_TRANS = 13;
inline constexpr int POLYTYPE_PTEX_MASK_TRANS = 14;
inline constexpr int POLYTYPE_COUNT = 15;
// Added to any type: drawn only where nearer than the z-buffer, which it
// updates.
inline constexpr int POLYTYPE_ZBUFFERED = 0x100;

// ---------------------------------------------------------------- fill flags
inline constexpr int32_t EDGE_FLAT = 0x01;
inline constexpr int32_t EDGE_COLOR = 0x02;
inline constexpr int32_t EDGE_RGB = 0x04;
inline constexpr int32_t EDGE_UV = 0x08;
inline constexpr int32_t EDGE_INVZ = 0x10;
inline constexpr int32_t EDGE_UVZ = 0x20;
inline constexpr int32_t EDGE_AFFINE_IF_FLAT_Z = 0x40;
inline constexpr int32_t EDGE_COLOR_AS_RGB = 0x80;
inline constexpr int32_t EDGE_ZBUF = 0x100;
// Scene flags.
inline constexpr int32_t EDGE_SEE_THROUGH = 0x200;
inline constexpr int32_t EDGE_DRAW_MODE = 0x400;
inline constexpr int32_t EDGE_LIT_BLEND = 0x800;

// Writes w >= 1 consecutive pixels of one row from `address`.
using ScanlineFiller = void (*)(uint8_t* address, int w, PolySegment* s);

// ---------------------------------------------------------------- drawing
// vertices: n pointers. The clip rectangle applies whether or not clip_on is
// set. Polygons must be convex.
void polygon3d(Bitmap* b, int type, Bitmap* texture, int n, PolyVertex* vertices[]);
void polygon3d_float(Bitmap* b, int type, Bitmap* texture, int n, PolyVertexF* vertices[]);
void triangle3d(Bitmap* b, int type, Bitmap* texture, PolyVertex* a, PolyVertex* v2, PolyVertex* v3);
void triangle3d_float(Bitmap* b, int type, Bitmap* texture, PolyVertexF* a, PolyVertexF* v2,
                      PolyVertexF* v3);
void quadrangle3d(Bitmap* b, int type, Bitmap* texture, PolyVertex* a, PolyVertex* v2, PolyVertex* v3,
                  PolyVertex* v4);
void quadrangle3d_float(Bitmap* b, int type, Bitmap* texture, PolyVertexF* a, PolyVertexF* v2,
                        PolyVertexF* v3, PolyVertexF* v4);

// ---------------------------------------------------------------- z-buffer
// 32-bit memory bitmap of floats: 1/z of the nearest polygon drawn at each
// pixel, 0.0 for nothing there.
extern Bitmap* zbuffer_current;

// With a bitmap: makes the z-buffer (its size) if there is none and fills it
// with `value` (0 marks everything far); -1 when it cannot be made. With
// none: destroys the z-buffer; 0.
int zbuffer_prepare(Bitmap* b, uint32_t value);

// ---------------------------------------------------------------- scene
extern Bitmap* scene_target;
extern float scene_depth_gap;

// Starts an empty scene drawing into b with room for `edges` edges and
// `polygons` polygons; a zero capacity releases the scene's memory. -1 or -2
// when the edge or polygon array cannot be allocated (the scene is then
// empty, without capacity).
int scene_begin(Bitmap* b, int edges, int polygons);
// 0 when added; -1 when fewer than n edge records remain, -2 when the polygon
// array is full, 1 when no filler exists for the type at the target's depth.
int scene_add_polygon(int type, Bitmap* texture, int n, PolyVertex* vertices[]);
int scene_add_polygon_float(int type, Bitmap* texture, int n, PolyVertexF* vertices[]);
// Draws the scene; afterwards the scene is full until the next scene_begin.
void scene_render();

}  // namespace vintrel
