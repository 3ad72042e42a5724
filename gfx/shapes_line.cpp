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

// Bresenham in the sign-symmetric form: the minor coordinate moves when the
// error term is zero, in all eight octants alike. `plot`(x, y) per point.
template <class Plot>
void walk_line(int x1, int y1, int x2, int y2, Plot plot) {
    int64_t dx = int64_t(x2) - x1;
    int64_t dy = int64_t(y2) - y1;
    int sx = dx < 0 ? -1 : 1;
    int sy = dy < 0 ? -1 : 1;
    int64_t adx = std::llabs(dx), ady = std::llabs(dy);
    bool x_major = adx >= ady;
    int64_t major = x_major ? adx : ady;
    int64_t minor = x_major ? ady : adx;

    int64_t e = 2 * minor - major;
    const int64_t diagonal = 2 * minor - 2 * major, straight = 2 * minor;
    int x = x1, y = y1;
    // One loop per major axis, so that the loop tests no direction.
    if (x_major) {
        for (int64_t i = 0;; ++i) {
            plot(x, y);
            if (e >= 0) {
                y += sy;
                e += diagonal;
            } else {
                e += straight;
            }
            if (i == major) break;  // the next step would leave the line
            x += sx;
        }
    } else {
        for (int64_t i = 0;; ++i) {
            plot(x, y);
            if (e >= 0) {
                x += sx;
                e += diagonal;
            } else {
                e += straight;
            }
            if (i == major) break;
            y += sy;
        }
    }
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
    if (!b->clip_on && inline_draw::solid_plain(b) &&
        inline_draw::with_stock(b->ops->depth, b->ops->putpixel, [](auto d) { return LinearStock<d>::putpixel; },
                                [&](auto d) {
                                    linear_solid_line<d>(b, x1, y1, x2, y2, color);
                                    return true;
                                }))
        return;
    trace_line(b, x1, y1, x2, y2, color, b->ops->putpixel);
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
