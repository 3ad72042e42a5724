// Polygon vertices of the 3D rasterizer (fixed-point and float forms) and
// the per-span parameters its scanline fillers take.
#pragma once

#include <cstdint>

#include "vintrel/fixmath.h"

namespace vintrel {

struct PolyVertex {
    Fixed x, y;  // screen position
    Fixed z;     // depth, positive in front of the viewer
    Fixed u, v;  // texture position in texels
    int32_t c;   // palette index, light level, 0xRRGGBB or a pixel, by type
};
static_assert(sizeof(PolyVertex) == 24);

struct PolyVertexF {
    float x, y;
    float z;
    float u, v;
    int32_t c;
};
static_assert(sizeof(PolyVertexF) == 24);

// What a scanline filler needs for one span: the interpolants at its first
// pixel with their steps per pixel (per scanline when held by an edge), and
// the texture. Colours and affine texture positions are 16.16.
struct PolySegment {
    int32_t u, v, du, dv;            // texture position (affine types)
    int32_t c, dc;                   // colour or light level; the flat colour unshifted
    int32_t r, g, b, dr, dg, db;     // channels 0..255
    float z, dz;                     // 1/z
    float fu, fv, dfu, dfv;          // u/z and v/z, u and v in 16.16 units
    const uint8_t* texture;          // first texel of the first row
    int32_t umask, vmask, vshift;    // width - 1, height - 1, log2 of the row length
    uint32_t selector;               // the target bitmap's
};

}  // namespace vintrel
