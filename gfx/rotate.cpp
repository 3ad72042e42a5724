// rotate_sprite and rotate_sprite_scaled: the box the turned sprite covers,
// the source position of its corner and the steps of the inverse rotation,
// then clipping; the rows are walked in rotate_rows.cpp.
#include "vintrel/rotate.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "gfx/rotate_internal.h"

namespace vintrel {

namespace {

int32_t wrap_mul(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }
int32_t wrap_add(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
int32_t wrap_sub(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }

constexpr Fixed ANGLE_MASK = 0xFFFFFF;

// Nearest whole number of a 16.16 value, halves up.
int32_t nearest(Fixed v) { return (v >> 16) + ((v >> 15) & 1); }

// The cosine table read backwards in 2048 steps per turn: entry m of the
// step table.
Fixed turn_step(int32_t m) { return fixed_cos_table[511 - ((m & 0x7FF) >> 2)]; }

// 1.0 / scale as 2^32 / scale, saturated with ERANGE.
Fixed reciprocal(Fixed scale) {
    const uint32_t magnitude = scale < 0 ? 0u - uint32_t(scale) : uint32_t(scale);
    uint64_t q = magnitude ? (uint64_t(1) << 32) / magnitude : UINT64_MAX;
    if (q > 0x7FFFFFFF) {
        errno = ERANGE;
        q = 0x7FFFFFFF;
    }
    return scale < 0 ? -Fixed(q) : Fixed(q);
}

}  // namespace

void rotate_sprite(Bitmap* d, Bitmap* s, int x, int y, Fixed angle) {
    rotate_sprite_scaled(d, s, x, y, angle, FIXED_ONE);
}

bool rotate_sprite_box(Bitmap* d, Bitmap* s, int x, int y, Fixed angle, Fixed scale, RotateBox* out) {
    int32_t w = s->width, h = s->height;
    const Fixed e = Fixed(uint32_t(w / 2) << 16), f = Fixed(uint32_t(h / 2) << 16);
    const Fixed ac = fatan2(f, e) & ANGLE_MASK;
    const Fixed ae = fatan2(f, -e) & ANGLE_MASK;
    // Half the diagonal.
    const uint32_t squares = ((uint32_t(h) * uint32_t(h)) & 0x3FFFFFF) + ((uint32_t(w) * uint32_t(w)) & 0x3FFFFFF);
    Fixed o = wrap_mul(fsqrt(Fixed(squares * 64)), 16);

    // The source position of the box corner before the box is known.
    const Fixed a1 = (ac - angle) & ANGLE_MASK;
    int32_t u = wrap_sub(e, fmul(o, fcos(a1)));
    int32_t v = wrap_sub(f, fmul(o, fsin(a1)));

    const int32_t k = int32_t((uint32_t(angle) + 0x1FFF) & uint32_t(ANGLE_MASK)) >> 13;
    RotateBox& box = *out;
    box = RotateBox{};
    box.b = turn_step(k - 3);
    box.c = turn_step(k + 509);
    box.d = box.b;
    box.e = turn_step(k - 515);

    if (scale != FIXED_ONE) {
        o = fmul(o, scale);
        w = nearest(wrap_mul(scale, w));
        h = nearest(wrap_mul(scale, h));
        const Fixed r = reciprocal(scale);
        box.b = fmul(box.b, r);
        box.c = fmul(box.c, r);
        box.d = fmul(box.d, r);
        box.e = fmul(box.e, r);
    }

    const Fixed a2 = wrap_add(angle, ac) & ANGLE_MASK, a3 = wrap_add(angle, ae) & ANGLE_MASK;
    const int32_t px = std::max(std::abs(nearest(fmul(o, fcos(a2)))), std::abs(nearest(fmul(o, fcos(a3)))));
    const int32_t py = std::max(std::abs(nearest(fmul(o, fsin(a2)))), std::abs(nearest(fmul(o, fsin(a3)))));

    const int32_t R = px - w / 2;
    int64_t left = int64_t(x) - R, width = int64_t(w) + 2 * int64_t(R);
    int64_t top = int64_t(y) + h / 2 - py, height = int64_t(h % 2) + 2 * int64_t(py);
    const int32_t diff = py - h / 2;
    v = wrap_sub(v, wrap_add(wrap_mul(R, box.c), wrap_mul(diff, box.d)));
    u = wrap_sub(u, wrap_add(wrap_mul(R, box.b), wrap_mul(diff, box.e)));

    if (d->clip_on) {
        // Moves the start of the box to `limit`, stepping the position on.
        auto clip_start = [&](int64_t* start, int64_t* size, int64_t limit, int32_t du, int32_t dv) {
            if (*start >= limit) return;
            const int64_t n = limit - *start;
            *start = limit;
            *size -= n;
            // n steps of the wrapping walk: the product modulo 2^32.
            u = wrap_add(u, wrap_mul(int32_t(uint32_t(n)), du));
            v = wrap_add(v, wrap_mul(int32_t(uint32_t(n)), dv));
        };
        clip_start(&left, &width, d->clip_left, box.b, box.c);
        clip_start(&top, &height, d->clip_top, box.e, box.d);
        if (left + width > d->clip_right) width = d->clip_right - left;
        if (top + height > d->clip_bottom) height = d->clip_bottom - top;
    }
    if (width < 1 || height < 1) return false;
    box.left = int(left);
    box.top = int(top);
    box.width = int(width);
    box.height = int(height);
    box.u = u;
    box.v = v;
    return true;
}

void rotate_sprite_scaled(Bitmap* d, Bitmap* s, int x, int y, Fixed angle, Fixed scale) {
    // The sprite's rows are read as pixels of the destination's depth.
    if (s->ops->kind != BITMAP_KIND_LINEAR || s->ops->depth != d->ops->depth) return;
    RotateBox box;
    if (!rotate_sprite_box(d, s, x, y, angle, scale, &box)) return;
    if (d->ops->kind == BITMAP_KIND_PLANAR) rotate_rows_planar(d, s, box);
    else rotate_rows_linear(d, s, box);
}

}  // namespace vintrel
