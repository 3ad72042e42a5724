// Circles, ellipses and arcs, outlined and filled.
#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>
#include <vector>
#include <cstdlib>

#include "gfx/shapes_internal.h"
#include "vintrel/shapes.h"

namespace vintrel {

namespace {

// Box of a shape of radii rx, ry around (x, y), one pixel of margin.
struct Box {
    int64_t left, top, right, bottom;
};
Box box_around(int x, int y, int rx, int ry) {
    return {int64_t(x) - rx - 1, int64_t(y) - ry - 1, int64_t(x) + rx + 1, int64_t(y) + ry + 1};
}

// A point whose coordinates, worked out in 64 bits, fit in int; a point
// beyond the end of int lies outside every bitmap and is left out.
inline void plot(Bitmap* b, int64_t x, int64_t y, int value, TraceFunc f) {
    if (x >= INT_MIN && x <= INT_MAX && y >= INT_MIN && y <= INT_MAX) f(b, int(x), int(y), value);
}

// Offsets (a, c) mirrored into the four quadrants, each point once.
inline void plot4(Bitmap* b, int x, int y, int64_t a, int64_t c, int value, TraceFunc f) {
    plot(b, int64_t(x) + a, int64_t(y) + c, value, f);
    if (a != 0) plot(b, int64_t(x) - a, int64_t(y) + c, value, f);
    if (c != 0) plot(b, int64_t(x) + a, int64_t(y) - c, value, f);
    if (a != 0 && c != 0) plot(b, int64_t(x) - a, int64_t(y) - c, value, f);
}

// A horizontal run from x1 to x2 (64 bits) on row y, cut to int.
inline void span(Bitmap* b, HLineFunc hline, int64_t x1, int64_t y, int64_t x2, int color) {
    if (y < INT_MIN || y > INT_MAX) return;
    hline(b, int(std::clamp<int64_t>(x1, INT_MIN, INT_MAX)), int(y), int(std::clamp<int64_t>(x2, INT_MIN, INT_MAX)),
          color);
}

// ---- the midpoint circle, from any step
//
// Step k (cx = k) of the midpoint walk of radius r >= 1 has cy the largest y
// with y (y - 1) < r^2 - k^2, and its decision term is
// (k + 1)^2 + cy^2 - cy - r^2; so the walk can start at any step and gives
// the same points as from step 0.
struct CircleStep {
    int64_t cx, cy, d, de, dse;
};

int64_t circle_row(int64_t r, int64_t k) {
    const __int128 room = __int128(r) * r - __int128(k) * k;
    if (room <= 0) return 0;
    int64_t y = int64_t(std::sqrt(double(room))) + 2;
    while (__int128(y) * (y - 1) >= room) --y;
    while (__int128(y + 1) * y < room) ++y;
    return y;
}

CircleStep circle_step(int64_t r, int64_t k) {
    if (k == 0) return {0, r, 1 - r, 3, 5 - 2 * r};
    const int64_t cy = circle_row(r, k);
    const __int128 d = __int128(k + 1) * (k + 1) + __int128(cy) * cy - cy - __int128(r) * r;
    return {k, cy, int64_t(d), 2 * k + 3, 2 * (k - cy) + 5};
}

// Walks the steps from..to (while cx <= cy), visit(cx, cy, moving) at each;
// moving tells that cy goes down after this step.
template <class Visit>
void walk_circle(int64_t r, int64_t from, int64_t to, Visit visit) {
    CircleStep s = circle_step(r, from);
    while (s.cx <= s.cy && s.cx <= to) {
        const bool moving = s.d >= 0;
        visit(s.cx, s.cy, moving);
        if (!moving) {
            s.d += s.de;
            s.de += 2;
            s.dse += 2;
        } else {
            s.d += s.dse;
            s.de += 2;
            s.dse += 4;
            s.cy -= 1;
        }
        s.cx += 1;
    }
}

// Steps 0..last in sorted ranges, overlaps walked once.
struct StepRanges {
    std::vector<std::pair<int64_t, int64_t>> ranges;
    // Adds the steps k with lo <= base + sign * k <= hi.
    void add(int64_t base, int sign, int64_t lo, int64_t hi, int64_t last) {
        int64_t a = sign > 0 ? lo - base : base - hi;
        int64_t z = sign > 0 ? hi - base : base - lo;
        add_steps(a, z, last);
    }
    void add_steps(int64_t a, int64_t z, int64_t last) {
        a = std::max<int64_t>(a, 0);
        z = std::min(z, last);
        if (a <= z) ranges.emplace_back(a, z);
    }
    template <class Walk>
    void each(Walk walk) {
        std::sort(ranges.begin(), ranges.end());
        int64_t done = -1;  // steps up to here are walked
        for (const auto& [from, to] : ranges) {
            const int64_t a = std::max(from, done + 1);
            if (a > to) continue;
            walk(a, to);
            done = std::max(done, to);
        }
    }
};

// The steps (cx) of a circle of radius r around (x, y) at which one of the
// eight points, or a row of the fill, may lie in the clip rectangle.
StepRanges visible_steps(const Bitmap* b, int x, int y, int64_t r, bool fill) {
    StepRanges ranges;
    const int64_t last = r;
    const int64_t left = b->clip_left, right = int64_t(b->clip_right) - 1;
    const int64_t top = b->clip_top, bottom = int64_t(b->clip_bottom) - 1;
    if (!fill) {
        ranges.add(x, +1, left, right, last);
        ranges.add(x, -1, left, right, last);
    }
    ranges.add(y, +1, top, bottom, last);
    ranges.add(y, -1, top, bottom, last);
    // Rows y +- cy are drawn at the last step of each cy (where it is about
    // to move); cy falls as the steps go on, so that step is found by
    // bisection for each row of the clip rectangle.
    auto steps_with_row_in = [&](int64_t lo, int64_t hi) {
        lo = std::max<int64_t>(lo, 0);
        if (lo > hi) return;
        auto first_at_most = [&](int64_t row) {  // the first step whose cy <= row
            int64_t a = 0, z = last + 1;
            while (a < z) {
                const int64_t m = a + (z - a) / 2;
                if (circle_row(r, m) <= row)
                    z = m;
                else
                    a = m + 1;
            }
            return a;
        };
        for (int64_t row = lo; row <= hi; ++row) {
            const int64_t step = first_at_most(row - 1) - 1;
            ranges.add_steps(step, step, last);
        }
    };
    if (fill) {
        steps_with_row_in(top - y, bottom - y);
        steps_with_row_in(y - bottom, y - top);
    }
    return ranges;
}

// 16.16 rounded to the nearest integer, an exact half going up.
inline int64_t round_fixed(int64_t u) {
    return (u >> 16) + ((u & 0x8000) >> 15);
}

// The arc walks in 64 bits: near the ends of int its points must not wrap.
int quadrant(int64_t px, int64_t py, int64_t x, int64_t y) {
    if (px >= x) return py <= y ? 1 : 4;
    return py < y ? 2 : 3;
}

int64_t slope(int64_t px, int64_t py, int64_t x, int64_t y) {
    int64_t rise = (py - y) * 65536;
    return px != x ? rise / (px - x) : rise;
}

}  // namespace

namespace {

// The eight points of one step.
inline void plot8(Bitmap* b, int x, int y, int64_t cx, int64_t cy, int value, TraceFunc f) {
    plot(b, int64_t(x) + cx, int64_t(y) + cy, value, f);
    if (cx != 0) plot(b, int64_t(x) - cx, int64_t(y) + cy, value, f);
    if (cy != 0) plot(b, int64_t(x) + cx, int64_t(y) - cy, value, f);
    if (cx != 0 && cy != 0) plot(b, int64_t(x) - cx, int64_t(y) - cy, value, f);
    if (cx != cy) {
        plot(b, int64_t(x) + cy, int64_t(y) + cx, value, f);
        if (cx != 0) plot(b, int64_t(x) + cy, int64_t(y) - cx, value, f);
        if (cy != 0) plot(b, int64_t(x) - cy, int64_t(y) + cx, value, f);
        if (cx != 0 && cy != 0) plot(b, int64_t(x) - cy, int64_t(y) - cx, value, f);
    }
}

// The rows of one step of the fill; a row of cy is complete when cy is
// about to move.
inline void fill_step(Bitmap* b, HLineFunc hline, int x, int y, int64_t cx, int64_t cy, bool moving, int color) {
    span(b, hline, int64_t(x) - cy, int64_t(y) - cx, int64_t(x) + cy, color);
    if (cx != 0) span(b, hline, int64_t(x) - cy, int64_t(y) + cx, int64_t(x) + cy, color);
    if (moving && cx != cy) {
        span(b, hline, int64_t(x) - cx, int64_t(y) - cy, int64_t(x) + cx, color);
        if (cy != 0) span(b, hline, int64_t(x) - cx, int64_t(y) + cy, int64_t(x) + cx, color);
    }
}

}  // namespace

void trace_circle(Bitmap* b, int x, int y, int radius, int value, TraceFunc f) {
    walk_circle(radius, 0, INT64_MAX, [&](int64_t cx, int64_t cy, bool) { plot8(b, x, y, cx, cy, value, f); });
}

void circle(Bitmap* b, int x, int y, int radius, int color) {
    Box box = box_around(x, y, radius, radius);
    ClipShortcut clip(b, box.left, box.top, box.right, box.bottom);
    if (clip.outside()) return;
    if (radius > 0 && far_larger_than_clip(b, radius)) {
        // Only the steps with a point that may be visible.
        TraceFunc putpixel = b->ops->putpixel;
        visible_steps(b, x, y, radius, false).each([&](int64_t from, int64_t to) {
            walk_circle(radius, from, to, [&](int64_t cx, int64_t cy, bool) { plot8(b, x, y, cx, cy, color, putpixel); });
        });
        return;
    }
    trace_circle(b, x, y, radius, color, b->ops->putpixel);
}

void circlefill(Bitmap* b, int x, int y, int radius, int color) {
    Box box = box_around(x, y, radius, radius);
    ClipShortcut clip(b, box.left, box.top, box.right, box.bottom);
    if (clip.outside()) return;
    HLineFunc hline = b->ops->hline;
    auto fill = [&](int64_t from, int64_t to) {
        walk_circle(radius, from, to,
                    [&](int64_t cx, int64_t cy, bool moving) { fill_step(b, hline, x, y, cx, cy, moving, color); });
    };
    if (radius > 0 && far_larger_than_clip(b, radius))
        visible_steps(b, x, y, radius, true).each(fill);
    else
        fill(0, INT64_MAX);
}

// A circle of the larger radius R traced by an incremental rotation in 1/64
// units, squashed along the shorter axis (S / R).
void trace_ellipse(Bitmap* b, int x, int y, int rx, int ry, int value, TraceFunc f) {
    rx = std::max(rx, 1);
    ry = std::max(ry, 1);
    bool wide = rx > ry;
    int64_t big = wide ? rx : ry;
    int64_t small = wide ? ry : rx;

    int64_t s = 0, k = big * 64;
    int64_t prev_o = 0xFFFF, prev_t = 0xFFFF, prev_p = 0xFFFF, prev_q = 0xFFFF;
    for (;;) {
        int64_t o = (s + 32) >> 6;
        int64_t t = (k + 32) >> 6;
        int64_t p = small * o / big;
        int64_t q = small * t / big;

        if (wide) {
            if ((o != prev_o || q != prev_q) && o < prev_t) plot4(b, x, y, int(o), int(q), value, f);
            if ((t != prev_t || p != prev_p) && o < t) plot4(b, x, y, int(t), int(p), value, f);
        } else {
            if ((p != prev_p || t != prev_t) && o < t) plot4(b, x, y, int(p), int(t), value, f);
            if ((q != prev_q || o != prev_o) && o < prev_t) plot4(b, x, y, int(q), int(o), value, f);
        }

        s += k / big;
        k -= s / big;
        if (o >= t) break;
        prev_o = o;
        prev_t = t;
        prev_p = p;
        prev_q = q;
    }
}

void ellipse(Bitmap* b, int x, int y, int rx, int ry, int color) {
    // The box of the radii as drawn (at least 1), or a negative radius would
    // switch clipping off for points outside the clip rectangle.
    Box box = box_around(x, y, std::max(rx, 1), std::max(ry, 1));
    ClipShortcut clip(b, box.left, box.top, box.right, box.bottom);
    if (clip.outside()) return;
    trace_ellipse(b, x, y, rx, ry, color, b->ops->putpixel);
}

void ellipsefill(Bitmap* b, int x, int y, int rx, int ry, int color) {
    Box box = box_around(x, y, std::max(rx, 1), std::max(ry, 1));
    ClipShortcut clip(b, box.left, box.top, box.right, box.bottom);
    if (clip.outside()) return;
    HLineFunc hline = b->ops->hline;

    rx = std::max(rx, 1);
    ry = std::max(ry, 1);
    bool wide = rx > ry;
    int64_t big = wide ? rx : ry;
    int64_t small = wide ? ry : rx;

    int64_t s = 0, k = big * 64;
    int64_t o = 0, t = big, p = 0, q = small * t / big;
    // Rows are drawn from the middle outwards (low) and from the top and
    // bottom inwards (high), each once.
    int64_t low = -1, high = 0xFFFF;
    for (;;) {
        // The rows at +-m (half width w) from the middle and at +-n (half
        // width v) from the ends; which is which depends on the longer axis.
        auto rows = [&](int64_t m, int64_t w, int64_t n, int64_t v) {
            if (low < m && m < high) {
                span(b, hline, x - w, y + m, x + w, color);
                if (m != 0) span(b, hline, x - w, y - m, x + w, color);
                low = m;
            }
            if (low < n && n < high) {
                span(b, hline, x - v, y + n, x + v, color);
                span(b, hline, x - v, y - n, x + v, color);
                high = n;
            }
        };
        if (wide) rows(p, t, q, o);
        else rows(o, q, t, p);
        bool more = t > o;
        s += k / big;
        k -= s / big;
        o = (s + 32) >> 6;
        t = (k + 32) >> 6;
        p = small * o / big;
        q = small * t / big;
        if (!more) break;
    }
}

// Walks the circle pixel by pixel from the start angle, counter-clockwise on
// screen, choosing among three neighbours per quadrant the one nearest to the
// circle, until it passes the end point's slope in the end quadrant.
void trace_arc(Bitmap* b, int x, int y, Fixed angle1, Fixed angle2, int radius, int value,
               TraceFunc f) {
    int64_t px = x + round_fixed(int64_t(radius) * fcos(angle1));
    int64_t py = y - round_fixed(int64_t(radius) * fsin(angle1));
    const int64_t ex = x + round_fixed(int64_t(radius) * fcos(angle2));
    const int64_t ey = y - round_fixed(int64_t(radius) * fsin(angle2));

    int q = quadrant(px, py, x, y);
    int qe = quadrant(ex, ey, x, y);
    int64_t se = slope(ex, ey, x, y);
    int64_t r2 = int64_t(radius) * radius;
    auto error = [&](int64_t cx, int64_t cy) {
        int64_t ddx = int64_t(x) - cx, ddy = int64_t(y) - cy;
        return std::llabs(ddx * ddx + ddy * ddy - r2);
    };

    bool done = false;
    for (;;) {
        plot(b, px, py, value, f);

        int64_t ax = 0, ay = 0, bx = 0, by = 0, cx = 0, cy = 0;
        bool chosen = false;
        if (q == 1) {
            if (px == x) {
                if (qe == 1) done = true;
                q = 2;
            } else {
                ax = px, ay = py - 1, bx = px - 1, by = py - 1, cx = px - 1, cy = py;
                chosen = true;
            }
        }
        if (!chosen && q == 2) {
            if (py == y) {
                if (qe == 2) done = true;
                q = 3;
            } else {
                ax = px - 1, ay = py, bx = px - 1, by = py + 1, cx = px, cy = py + 1;
                chosen = true;
            }
        }
        if (!chosen && q == 3) {
            if (px == x) {
                if (qe == 3) done = true;
                q = 4;
            } else {
                ax = px, ay = py + 1, bx = px + 1, by = py + 1, cx = px + 1, cy = py;
                chosen = true;
            }
        }
        if (!chosen && q == 4) {
            if (py == y) {
                if (qe == 4) done = true;
                q = 1;
                ax = px, ay = py - 1, bx = px - 1, by = py - 1, cx = px - 1, cy = py;
            } else {
                ax = px + 1, ay = py, bx = px + 1, by = py - 1, cx = px, cy = py - 1;
            }
        }

        int64_t ea = error(ax, ay), eb = error(bx, by), ec = error(cx, cy);
        if (ea <= eb) {
            px = ax, py = ay;
        } else if (eb <= ec) {
            px = bx, py = by;
        } else {
            px = cx, py = cy;
        }

        if (q == qe && se >= slope(px, py, x, y)) break;
        if (done) break;
    }
    plot(b, px, py, value, f);
}

void arc(Bitmap* b, int x, int y, Fixed angle1, Fixed angle2, int radius, int color) {
    trace_arc(b, x, y, angle1, angle2, radius, color, b->ops->putpixel);
}

}  // namespace vintrel
