// Lines and rectangle outlines.
#include <algorithm>
#include <cstdlib>

#include "gfx/linear_draw.h"
#include "gfx/shapes_internal.h"
#include "vintrel/shapes.h"

namespace vintrel {

ClipShortcut::ClipShortcut(Bitmap* b, int64_t left, int64_t top, int64_t right, int64_t bottom)
    : b_(b), saved_(b->clip_on) {
    if (!b->clip_on) return;
    if (left >= b->clip_right || top >= b->clip_bottom || right < b->clip_left ||
        bottom < b->clip_top) {
        outside_ = true;
        return;
    }
    if (left >= b->clip_left && top >= b->clip_top && right < b->clip_right &&
        bottom < b->clip_bottom)
        b->clip_on = 0;
}

namespace {

// The steps of a line along its major axis, and where step i is: Bresenham
// in the form below has taken (2 i minor + major) / (2 major) minor steps
// before step i, so a walk may start at any step.
struct LineGeometry {
    int64_t major, minor;
    int sx, sy;
    bool x_major;

    LineGeometry(int x1, int y1, int x2, int y2) {
        const int64_t dx = int64_t(x2) - x1, dy = int64_t(y2) - y1;
        sx = dx < 0 ? -1 : 1;
        sy = dy < 0 ? -1 : 1;
        const int64_t adx = std::llabs(dx), ady = std::llabs(dy);
        x_major = adx >= ady;
        major = x_major ? adx : ady;
        minor = x_major ? ady : adx;
    }
    int64_t minor_steps_before(int64_t i) const {
        // Step 0 first: a whole line then walks without a division.
        if (i == 0 || major == 0) return 0;
        return int64_t((__int128(2) * i * minor + major) / (__int128(2) * major));
    }
};

// Bresenham in the sign-symmetric form: the minor coordinate moves when the
// error term is zero, in all eight octants alike. `plot`(x, y) per point, for
// the steps first..last of the line.
template <class Plot>
void walk_line(int x1, int y1, int x2, int y2, Plot plot, int64_t first = 0, int64_t last = INT64_MAX) {
    const LineGeometry g(x1, y1, x2, y2);
    const int sx = g.sx, sy = g.sy;
    const bool x_major = g.x_major;
    const int64_t major = g.major, minor = g.minor;
    last = std::min(last, major);
    if (first > last) return;

    const int64_t m = g.minor_steps_before(first);
    int64_t e = int64_t(__int128(2 * first + 2) * minor - major - __int128(2) * major * m);
    const int64_t diagonal = 2 * minor - 2 * major, straight = 2 * minor;
    int x = int(x1 + (x_major ? sx * first : sx * m));
    int y = int(y1 + (x_major ? sy * m : sy * first));
    // One loop per major axis, so that the loop tests no direction.
    if (x_major) {
        for (int64_t i = first;; ++i) {
            plot(x, y);
            if (e >= 0) {
                y += sy;
                e += diagonal;
            } else {
                e += straight;
            }
            if (i == last) break;  // the next step would leave the line
            x += sx;
        }
    } else {
        for (int64_t i = first;; ++i) {
            plot(x, y);
            if (e >= 0) {
                x += sx;
                e += diagonal;
            } else {
                e += straight;
            }
            if (i == last) break;
            y += sy;
        }
    }
}

// The steps of the line from (x1, y1) to (x2, y2) that may lie in the clip
// rectangle: false when none does.
bool visible_steps(const Bitmap* b, int x1, int y1, int x2, int y2, int64_t* first, int64_t* last) {
    const LineGeometry g(x1, y1, x2, y2);
    const int64_t a1 = g.x_major ? x1 : y1, b1 = g.x_major ? y1 : x1;
    const int64_t major_lo = g.x_major ? b->clip_left : b->clip_top;
    const int64_t major_hi = (g.x_major ? int64_t(b->clip_right) : int64_t(b->clip_bottom)) - 1;
    const int64_t minor_lo = g.x_major ? b->clip_top : b->clip_left;
    const int64_t minor_hi = (g.x_major ? int64_t(b->clip_bottom) : int64_t(b->clip_right)) - 1;
    const int major_sign = g.x_major ? g.sx : g.sy, minor_sign = g.x_major ? g.sy : g.sx;
    // Along the major axis: one coordinate per step.
    int64_t lo = major_sign > 0 ? major_lo - a1 : a1 - major_hi;
    int64_t hi = major_sign > 0 ? major_hi - a1 : a1 - major_lo;
    lo = std::max<int64_t>(lo, 0);
    hi = std::min(hi, g.major);
    // Along the minor axis the minor steps taken only grow: bisection.
    const int64_t m_lo = minor_sign > 0 ? minor_lo - b1 : b1 - minor_hi;
    const int64_t m_hi = minor_sign > 0 ? minor_hi - b1 : b1 - minor_lo;
    auto first_with_at_least = [&](int64_t steps) {
        int64_t a = lo, z = hi + 1;
        while (a < z) {
            const int64_t mid = a + (z - a) / 2;
            if (g.minor_steps_before(mid) >= steps)
                z = mid;
            else
                a = mid + 1;
        }
        return a;
    };
    *first = first_with_at_least(m_lo);
    *last = first_with_at_least(m_hi + 1) - 1;
    return *first <= *last;
}

}  // namespace

template <int Depth>
void linear_solid_line(Bitmap* b, int x1, int y1, int x2, int y2, int color) {
    uint8_t* const* rows = b->rows;
    walk_line(x1, y1, x2, y2, [rows, color](int x, int y) {
        linear::Traits<Depth>::put(rows[y] + x * bytes_per_pixel(Depth), uint32_t(color));
    });
}
template void linear_solid_line<8>(Bitmap*, int, int, int, int, int);
template void linear_solid_line<15>(Bitmap*, int, int, int, int, int);
template void linear_solid_line<16>(Bitmap*, int, int, int, int, int);
template void linear_solid_line<24>(Bitmap*, int, int, int, int, int);
template void linear_solid_line<32>(Bitmap*, int, int, int, int, int);

void generic_line(Bitmap* b, int x1, int y1, int x2, int y2, int color) {
    if (x1 == x2) {
        b->ops->vline(b, x1, y1, y2, color);
        return;
    }
    if (y1 == y2) {
        b->ops->hline(b, x1, y1, x2, color);
        return;
    }
    ClipShortcut clip(b, std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2));
    if (clip.outside()) return;
    // Solid mode, nothing left to clip, plain rows and the stock putpixel of
    // the table's depth: the same points stored without a call each.
    auto store_points = [&](auto d) {
        linear_solid_line<d>(b, x1, y1, x2, y2, color);
        return true;
    };
    if (!b->clip_on && inline_draw::solid_plain(b) &&
        inline_draw::with_stock(b->ops->depth, b->ops->putpixel, [](auto d) { return LinearStock<d>::putpixel; },
                                store_points))
        return;
    PutPixelFunc putpixel = b->ops->putpixel;
    if (b->clip_on && far_larger_than_clip(b, std::max(std::llabs(int64_t(x2) - x1), std::llabs(int64_t(y2) - y1)))) {
        // Only the steps that may be visible.
        int64_t first, last;
        if (visible_steps(b, x1, y1, x2, y2, &first, &last))
            walk_line(x1, y1, x2, y2, [b, color, putpixel](int x, int y) { putpixel(b, x, y, color); }, first, last);
        return;
    }
    trace_line(b, x1, y1, x2, y2, color, putpixel);
}

void trace_line(Bitmap* b, int x1, int y1, int x2, int y2, int value, TraceFunc f) {
    walk_line(x1, y1, x2, y2, [b, value, f](int x, int y) { f(b, x, y, value); });
}

void rect_outline(Bitmap* b, int x1, int y1, int x2, int y2, int color) {
    if (x2 < x1) std::swap(x1, x2);
    if (y2 < y1) std::swap(y1, y2);
    b->ops->hline(b, x1, y1, x2, color);
    if (y1 < y2) b->ops->hline(b, x1, y2, x2, color);
    if (int64_t(y2) - 1 >= int64_t(y1) + 1) {
        b->ops->vline(b, x1, y1 + 1, y2 - 1, color);
        if (x1 < x2) b->ops->vline(b, x2, y1 + 1, y2 - 1, color);
    }
}

}  // namespace vintrel
