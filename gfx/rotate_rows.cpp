// The row walkers of the rotation. Each destination pixel of the box shows
// the sprite pixel at the nearest whole position of the walk when that lies
// inside the sprite and is not the mask colour. On a row whose positions
// stay clear of 32-bit overflow the columns that land inside the sprite form
// one span, found by division, and only that span is walked; other rows are
// walked pixel by pixel with the wrapping arithmetic.
#include <cstdint>

#include "gfx/linear_draw.h"
#include "gfx/rotate_internal.h"
#include "vintrel/platform.h"

namespace vintrel {

namespace {

int32_t wrap_add(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
int32_t wrap_mul(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }
int32_t nearest(int32_t v) { return (v >> 16) + ((v >> 15) & 1); }

int64_t floor_div(int64_t a, int64_t b) {
    int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}
int64_t ceil_div(int64_t a, int64_t b) { return -floor_div(-a, b); }

// The columns c in [first, end) of `count` for which lo <= p + c * step < hi.
void span_between(int64_t p, int64_t step, int64_t lo, int64_t hi, int64_t count, int64_t* first, int64_t* end) {
    int64_t a = 0, z = count;
    if (step == 0) {
        if (p < lo || p >= hi) z = 0;
    } else if (step > 0) {
        a = ceil_div(lo - p, step);
        z = ceil_div(hi - p, step);
    } else {
        // p + c * step < hi  <=>  c > (hi - p) / step, and >= lo likewise.
        a = floor_div(hi - p, step) + 1;
        z = floor_div(lo - p, step) + 1;
    }
    if (a > *first) *first = a;
    if (z < *end) *end = z;
}

// The walk of one row: positions (u, v) stepping by (b, c) over `count`
// samples. Calls put(i, x, y) for each sample i inside the sprite.
template <class Put>
void walk(int32_t u, int32_t v, int32_t b, int32_t c, int64_t count, int width, int height, Put&& put) {
    const int64_t u_last = int64_t(u) + (count - 1) * b, v_last = int64_t(v) + (count - 1) * c;
    const bool exact = u_last >= INT32_MIN && u_last <= INT32_MAX && v_last >= INT32_MIN && v_last <= INT32_MAX;
    if (!exact) {
        for (int64_t i = 0; i < count; ++i, u = wrap_add(u, b), v = wrap_add(v, c)) {
            const int32_t sx = nearest(u), sy = nearest(v);
            if (uint32_t(sx) < uint32_t(width) && uint32_t(sy) < uint32_t(height)) put(i, sx, sy);
        }
        return;
    }
    // Without overflow nearest(p) = floor((p + 0.5) / 1.0), so the sample is
    // inside while p + 0.5 lies in 0 .. size.
    int64_t first = 0, end = count;
    span_between(int64_t(u) + 0x8000, b, 0, int64_t(width) << 16, count, &first, &end);
    span_between(int64_t(v) + 0x8000, c, 0, int64_t(height) << 16, count, &first, &end);
    if (first >= end) return;
    int32_t pu = int32_t(int64_t(u) + 0x8000 + first * b), pv = int32_t(int64_t(v) + 0x8000 + first * c);
    for (int64_t i = first; i < end; ++i, pu += b, pv += c) put(i, pu >> 16, pv >> 16);
}

template <class D>
void rows_linear(Bitmap* d, Bitmap* s, const RotateBox& box) {
    const uint32_t mask = D::depth == 8 ? 0 : uint32_t(s->ops->mask_pixel) & (D::depth == 24 ? 0xFFFFFF : ~0u);
    uint8_t* const* rows = s->rows;
    for (int r = 0; r < box.height; ++r) {
        uint8_t* out = d->line_for_write(d, box.top + r) + box.left * D::bytes;
        walk(wrap_add(box.u, wrap_mul(r, box.e)), wrap_add(box.v, wrap_mul(r, box.d)), box.b, box.c, box.width,
             s->width, s->height, [&](int64_t i, int32_t sx, int32_t sy) {
                 const uint32_t p = D::get(rows[sy] + sx * D::bytes);
                 if (p != mask) D::put(out + i * D::bytes, p);
             });
    }
}

}  // namespace

void rotate_rows_linear(Bitmap* d, Bitmap* s, const RotateBox& box) {
    switch (d->ops->depth) {
    case 8: rows_linear<linear::Depth8>(d, s, box); return;
    case 15: rows_linear<linear::Depth15>(d, s, box); return;
    case 16: rows_linear<linear::Depth16>(d, s, box); return;
    case 24: rows_linear<linear::Depth24>(d, s, box); return;
    case 32: rows_linear<linear::Depth32>(d, s, box); return;
    default: return;
    }
}

void rotate_rows_planar(Bitmap* d, Bitmap* s, const RotateBox& box) {
    uint8_t* const* rows = s->rows;
    for (int r = 0; r < box.height; ++r) {
        uint8_t* out = d->line_for_write(d, box.top + r);
        const int32_t u = wrap_add(box.u, wrap_mul(r, box.e)), v = wrap_add(box.v, wrap_mul(r, box.d));
        for (int l = 0; l < 4 && l < box.width; ++l) {
            // Columns count from the root bitmap's plane 0.
            const int column = box.left + l + (d->origin_x & 3);
            port_out16(0x3C4, uint16_t((0x100 << (column & 3)) | 2));
            uint8_t* plane_out = out + (column >> 2);
            walk(wrap_add(u, wrap_mul(l, box.b)), wrap_add(v, wrap_mul(l, box.c)), wrap_mul(4, box.b),
                 wrap_mul(4, box.c), (box.width - l + 3) / 4, s->width, s->height,
                 [&](int64_t i, int32_t sx, int32_t sy) {
                     const uint8_t p = rows[sy][sx];
                     if (p) video_store8(plane_out + i, p);
                 });
        }
    }
}

}  // namespace vintrel
