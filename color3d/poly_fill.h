// What the scanline fillers of every depth share: the texel fetch, the
// lighting and composition of each depth, and the perspective walk that
// takes exact texture positions every fourth pixel.
#pragma once

#include <cstdint>

#include "color3d/poly_internal.h"
#include "gfx/linear_draw.h"
#include "vintrel/colortable.h"
#include "vintrel/palette.h"

namespace vintrel::poly {

using linear::Depth15;
using linear::Depth16;
using linear::Depth24;
using linear::Depth32;
using linear::Depth8;

// Interpolants step with register arithmetic: wrapping, never overflowing.
inline int32_t wrap_add(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }

// The texel at (u, v): rows of 2^vshift texels, both coordinates wrapping.
template <class D>
inline uint32_t texel(const PolySegment* s, int32_t u, int32_t v) {
    uint32_t index = (uint32_t((v >> 16) & s->vmask) << s->vshift) + uint32_t((u >> 16) & s->umask);
    return D::get(s->texture + size_t(index) * D::bytes);
}

// The lit texel of the normal fillers at levels 0..255: the light map on
// 8-bit targets, the selected blender towards the depth's blender colour
// otherwise (32-bit pixels use the 24-bit blenders).
template <class D>
inline uint32_t lit(uint32_t t, int level) {
    if constexpr (D::depth == 8)
        return current_color_map->data[level][t];
    else if constexpr (D::depth == 15)
        return blender_table_15[level](t, uint32_t(blender_color_15));
    else if constexpr (D::depth == 16)
        return blender_table_16[level](t, uint32_t(blender_color_16));
    else if constexpr (D::depth == 24)
        return blender_table_24[level](t, uint32_t(blender_color_24));
    else
        return blender_table_24[level](t, uint32_t(blender_color_32));
}

// The blender colour of the depth.
template <class D>
inline uint32_t blender_color() {
    if constexpr (D::depth == 15)
        return uint32_t(blender_color_15);
    else if constexpr (D::depth == 16)
        return uint32_t(blender_color_16);
    else if constexpr (D::depth == 24)
        return uint32_t(blender_color_24);
    else
        return uint32_t(blender_color_32);
}

// A pixel from 16.16 channels 0..255.
template <class D>
inline uint32_t compose(int32_t r, int32_t g, int32_t b) {
    if constexpr (D::depth == 8)
        return current_rgb_map->data[(r >> 19) * 1024 + (g >> 19) * 32 + (b >> 19)];
    else if constexpr (D::depth == 15)
        return uint32_t((r >> 19) << pixel_shift_r15 | (g >> 19) << pixel_shift_g15 | (b >> 19) << pixel_shift_b15);
    else if constexpr (D::depth == 16)
        return uint32_t((r >> 19) << pixel_shift_r16 | (g >> 18) << pixel_shift_g16 | (b >> 19) << pixel_shift_b16);
    else if constexpr (D::depth == 24)
        return uint32_t((r >> 16) << pixel_shift_r24 | (g >> 16) << pixel_shift_g24 | (b >> 16) << pixel_shift_b24);
    else
        return uint32_t((r >> 16) << pixel_shift_r32 | (g >> 16) << pixel_shift_g32 | (b >> 16) << pixel_shift_b32);
}

// The perspective interpolants of a span: u/z, v/z and 1/z, each advanced by
// its step after every pixel, and the exact texture position they give.
struct Perspective {
    float fu, fv, z;
    float dfu, dfv, dz;
    explicit Perspective(const PolySegment* s) : fu(s->fu), fv(s->fv), z(s->z), dfu(s->dfu), dfv(s->dfv), dz(s->dz) {}
    void step() {
        fu += dfu;
        fv += dfv;
        z += dz;
    }
    // u and v by the processor's current rounding mode.
    void exact(int32_t* u, int32_t* v) const {
        *u = float_round(fu / z);
        *v = float_round(fv / z);
    }
};

// One block of up to four pixels: u, v hold the exact position at its first
// pixel; the pixels take linear steps of (exact position four pixels on -
// this one) >> 2, and u, v are left holding that next exact position.
template <class Pixel>
inline void block(Perspective& p, int32_t& u, int32_t& v, int run, Pixel&& pixel) {
    p.step();
    p.step();
    p.step();
    p.step();
    int32_t nu, nv;
    p.exact(&nu, &nv);
    // Register arithmetic: far-off positions wrap rather than overflow.
    const int32_t su = int32_t(uint32_t(nu) - uint32_t(u)) >> 2, sv = int32_t(uint32_t(nv) - uint32_t(v)) >> 2;
    for (int i = 0; i < run; ++i) {
        pixel(u, v);
        u = int32_t(uint32_t(u) + uint32_t(su));
        v = int32_t(uint32_t(v) + uint32_t(sv));
    }
    u = nu;
    v = nv;
}

// Walks n pixels calling pixel(u, v) with the texture position of each: exact
// at pixels 0, 4, 8 ... and linear in between.
template <class Pixel>
inline void walk_blocks(Perspective& p, int n, Pixel&& pixel) {
    int32_t u, v;
    p.exact(&u, &v);
    for (; n > 0; n -= 4) block(p, u, v, n < 4 ? n : 4, pixel);
}

// The 8-bit walk: exact positions pixel by pixel up to a destination address
// that is a multiple of four, then blocks of four with exact positions at
// each block start, then exact positions again for the last 0..3 pixels.
template <class Pixel>
inline void walk_aligned_blocks(Perspective& p, const uint8_t* d, int n, Pixel&& pixel) {
    int32_t u, v;
    for (; n > 0 && (reinterpret_cast<uintptr_t>(d) & 3); --n, ++d) {
        p.exact(&u, &v);
        pixel(u, v);
        p.step();
    }
    if (n >= 4) p.exact(&u, &v);
    for (; n >= 4; n -= 4) block(p, u, v, 4, pixel);
    for (; n > 0; --n) {
        p.exact(&u, &v);
        pixel(u, v);
        p.step();
    }
}

}  // namespace vintrel::poly
