// Polygon vertices of the 3D rasterizer: fixed-point and float forms.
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

}  // namespace vintrel
