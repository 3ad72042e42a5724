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
template <class Trace>
inline void plot(Bitmap* b, int64_t x, int64_t y, int value, Trace f) {
    if (x >= INT_MIN && x <= INT_MAX && y >= INT_MIN && y <= INT_MAX) f(b, int(x), int(y), value);
}

// Offsets (a, c) mirrored into the four quadrants, each point once.
template <class Trace>
inline void plot4(Bitmap* b, int x, int y, int64_t a, int64_t c, int value, Trace f) {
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

// The first of the steps a..z at which `holds`, false and then true as the
// steps go on, is true; z + 1 when it never is. By bisection.
template <class Holds>
int64_t first_where(int64_t a, int64_t z, Holds holds) {
    ++z;
    while (a < z) {
        const int64_t m = a + (z - a) / 2;
        if (holds(m))
            z = m;
        else
            a = m + 1;
    }
    return a;
}

// The same, galloping from a first: cheap when the step is near a.
template <class Holds>
int64_t first_where_from(int64_t a, int64_t z, Holds holds) {
    if (a > z || holds(a)) return a;
    int64_t gap = 1;
    while (a + gap <= z && !holds(a + gap)) gap *= 2;
    return first_where(a + gap / 2 + 1, std::min(a + gap, z), holds);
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
    // Sorts the ranges and joins those that overlap or touch.
    void merge() {
        std::sort(ranges.begin(), ranges.end());
        std::vector<std::pair<int64_t, int64_t>> joined;
        for (const auto& r : ranges) {
            if (!joined.empty() && r.first <= joined.back().second + 1)
                joined.back().second = std::max(joined.back().second, r.second);
            else
                joined.push_back(r);
        }
        ranges = std::move(joined);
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
            return first_where(0, last, [&](int64_t m) { return circle_row(r, m) <= row; });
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

namespace {

// ---- the ellipse: a circle of the larger radius R traced by an incremental
// rotation in 1/64 units, squashed along the shorter axis (S / R)
//
// Each step adds k / R to s, then takes s / R from k. Between two changes of
// these quotients s and k move by fixed amounts, so the list of such runs
// gives the state at any step exactly; o, p rise and t, q fall as the steps
// go on, which lets the steps that can be visible be found by bisection.
struct EllipseValues {
    int64_t o, t, p, q;
};

class EllipseRotation {
public:
    EllipseRotation(int64_t big, int64_t small) : big_(big), small_(small) {
        int64_t s = 0, k = big * 64, step = 0;
        for (;;) {
            const int64_t a = k / big, b = (s + a) / big;
            int64_t len = 1;
            if (s >= 0 && k >= 0 && (a > 0 || b > 0)) {
                len = INT64_MAX;
                if (b > 0) len = std::min(len, (k - a * big) / b + 1);  // k / R stays a
                if (a > 0) len = std::min(len, ((b + 1) * big - 1 - s) / a);  // (s + a) / R stays b
                len = std::max<int64_t>(len, 1);
            }
            runs_.push_back({step, s, k, a, b});
            // The walk ends at the first step with o >= t; o - t rises along a run.
            auto ends = [&](int64_t j) { return ((s + j * a + 32) >> 6) >= ((k - j * b + 32) >> 6); };
            if (ends(len - 1)) {
                last_ = step + first_where(0, len - 1, ends);
                return;
            }
            s += len * a;
            k -= len * b;
            step += len;
        }
    }

    // The step at which the walk stops (it is still drawn).
    int64_t last() const { return last_; }

    void state(int64_t step, int64_t& s, int64_t& k) const {
        auto run = std::upper_bound(runs_.begin(), runs_.end(), step,
                                    [](int64_t st, const Run& r) { return st < r.step; }) -
                   1;
        s = run->s + (step - run->step) * run->a;
        k = run->k - (step - run->step) * run->b;
    }

    EllipseValues values(int64_t step) const {
        int64_t s, k;
        state(step, s, k);
        const int64_t o = (s + 32) >> 6, t = (k + 32) >> 6;
        return {o, t, small_ * o / big_, small_ * t / big_};
    }

private:
    struct Run {
        int64_t step, s, k, a, b;  // s grows by a and k falls by b per step
    };
    int64_t big_, small_;
    std::vector<Run> runs_;
    int64_t last_ = 0;
};

// The steps 0..last whose monotone value v(step) lies in lo..hi, as a range
// (empty when first > last).
template <class Value>
std::pair<int64_t, int64_t> steps_with_value_in(int64_t last, int64_t lo, int64_t hi, Value v) {
    if (lo > hi) return {1, 0};
    const bool rising = v(0) <= v(last);
    auto first = [&](auto holds) { return first_where(0, last, holds); };
    if (rising) return {first([&](int64_t i) { return v(i) >= lo; }), first([&](int64_t i) { return v(i) > hi; }) - 1};
    return {first([&](int64_t i) { return v(i) <= hi; }), first([&](int64_t i) { return v(i) < lo; }) - 1};
}

// Adds the steps at which one of the offsets +-off(step) from `centre` lies
// in lo..hi.
template <class Offset>
void add_steps_near(StepRanges& ranges, int64_t last, int64_t centre, int64_t lo, int64_t hi, Offset off) {
    for (int sign : {+1, -1}) {
        const auto [a, z] = sign > 0 ? steps_with_value_in(last, lo - centre, hi - centre, off)
                                     : steps_with_value_in(last, centre - hi, centre - lo, off);
        ranges.add_steps(a, z, last);
    }
}

// The two groups of four points of one step, for the values of this step
// and of the one before.
template <class Trace>
inline void plot_ellipse_step(Bitmap* b, int x, int y, bool wide, const EllipseValues& v,
                              const EllipseValues& prev, int value, Trace f) {
    if (wide) {
        if ((v.o != prev.o || v.q != prev.q) && v.o < prev.t) plot4(b, x, y, int(v.o), int(v.q), value, f);
        if ((v.t != prev.t || v.p != prev.p) && v.o < v.t) plot4(b, x, y, int(v.t), int(v.p), value, f);
    } else {
        if ((v.p != prev.p || v.t != prev.t) && v.o < v.t) plot4(b, x, y, int(v.p), int(v.t), value, f);
        if ((v.q != prev.q || v.o != prev.o) && v.o < prev.t) plot4(b, x, y, int(v.q), int(v.o), value, f);
    }
}

constexpr EllipseValues kBeforeFirstStep{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};

struct EllipseAxes {
    bool wide;
    int64_t big, small;
};
EllipseAxes ellipse_axes(int& rx, int& ry) {
    rx = std::max(rx, 1);
    ry = std::max(ry, 1);
    const bool wide = rx > ry;
    return {wide, wide ? rx : ry, wide ? ry : rx};
}

// The outline of a far larger ellipse: only the steps at which a group of
// points that may be visible changes, and only its points inside the clip
// rectangle.
void ellipse_in_clip(Bitmap* b, int x, int y, int rx, int ry, int color) {
    const EllipseAxes axes = ellipse_axes(rx, ry);
    const bool wide = axes.wide;
    const int64_t big = axes.big, small = axes.small;
    const EllipseRotation rot(big, small);
    const int64_t last = rot.last();
    const int64_t left = b->clip_left, right = int64_t(b->clip_right) - 1;
    const int64_t top = b->clip_top, bottom = int64_t(b->clip_bottom) - 1;
    using Offsets = std::pair<int64_t, int64_t>;
    struct Group {
        Offsets (*offsets)(const EllipseValues&);
        StepRanges visible;  // the steps at which both its offsets may be
    };
    Group groups[2] = {
        {wide ? +[](const EllipseValues& v) { return Offsets(v.o, v.q); }
              : +[](const EllipseValues& v) { return Offsets(v.p, v.t); }, {}},
        {wide ? +[](const EllipseValues& v) { return Offsets(v.t, v.p); }
              : +[](const EllipseValues& v) { return Offsets(v.q, v.o); }, {}},
    };
    for (Group& g : groups) {
        StepRanges across, down;
        add_steps_near(across, last, x, left, right, [&](int64_t i) { return g.offsets(rot.values(i)).first; });
        add_steps_near(down, last, y, top, bottom, [&](int64_t i) { return g.offsets(rot.values(i)).second; });
        for (const auto& [a1, z1] : across.ranges)
            for (const auto& [a2, z2] : down.ranges) g.visible.add_steps(std::max(a1, a2), std::min(z1, z2), last);
        g.visible.merge();
    }
    // The first step from `from` on at which the group is visible and its
    // points differ from those of the step before (a group plots nothing
    // otherwise); both offsets are monotone, so equal points form one run.
    auto next_plot = [&](const Group& g, int64_t from) {
        for (const auto& [a, z] : g.visible.ranges) {
            if (z < from) continue;
            const int64_t i = std::max(from, a);
            if (i == 0) return i;
            const Offsets before = g.offsets(rot.values(i - 1));
            const int64_t change =
                first_where_from(i, z, [&](int64_t j) { return g.offsets(rot.values(j)) != before; });
            if (change <= z) return change;
        }
        return INT64_MAX;
    };
    TraceFunc putpixel = b->ops->putpixel;
    auto visible_point = [&](Bitmap* bmp, int px, int py, int value) {
        if (px >= left && px <= right && py >= top && py <= bottom) putpixel(bmp, px, py, value);
    };
    for (int64_t step = 0;; ++step) {
        step = std::min(next_plot(groups[0], step), next_plot(groups[1], step));
        if (step > last) break;
        plot_ellipse_step(b, x, y, wide, rot.values(step), step > 0 ? rot.values(step - 1) : kBeforeFirstStep,
                          color, visible_point);
    }
}

// The rows of one step of the filled ellipse: at +-m (half width w) from
// the middle and at +-n (half width v) from the ends; `low` and `high` make
// each row be drawn once, from the middle outwards and from the ends inwards.
struct FillRows {
    int64_t low = -1, high = 0xFFFF;
    template <class Span>
    void step(int64_t m, int64_t w, int64_t n, int64_t v, Span span) {
        if (low < m && m < high) {
            span(-w, m, w);
            if (m != 0) span(-w, -m, w);
            low = m;
        }
        if (low < n && n < high) {
            span(-v, n, v);
            span(-v, -n, v);
            high = n;
        }
    }
};

// Which values are the rows (m, n) and half widths (w, v) of a step.
struct FillStep {
    int64_t m, w, n, v;
};
inline FillStep fill_rows_of(bool wide, const EllipseValues& e) {
    return wide ? FillStep{e.p, e.t, e.q, e.o} : FillStep{e.o, e.q, e.t, e.p};
}

// The filled far larger ellipse: only the rows that may be visible. Up to
// the step where the rows from the middle meet those from the ends (or the
// limit 0xFFFF), `low` and `high` are the rows of the step before; from
// there on only steps where a row changes can draw anything.
void ellipsefill_in_clip(Bitmap* b, int x, int y, int rx, int ry, int color) {
    const EllipseAxes axes = ellipse_axes(rx, ry);
    const bool wide = axes.wide;
    const int64_t big = axes.big, small = axes.small;
    const EllipseRotation rot(big, small);
    const int64_t last = rot.last();
    const int64_t top = b->clip_top, bottom = int64_t(b->clip_bottom) - 1;
    HLineFunc hline = b->ops->hline;
    auto rows = [&](int64_t i) { return fill_rows_of(wide, rot.values(i)); };
    auto m = [&](int64_t i) { return rows(i).m; };
    auto n = [&](int64_t i) { return rows(i).n; };
    const int64_t meet = first_where(0, last, [&](int64_t i) {
        const FillStep r = rows(i);
        return r.n <= r.m || (i > 0 && r.m >= std::min<int64_t>(0xFFFF, n(i - 1))) || r.m >= 0xFFFF;
    });
    auto visible_span = [&](int64_t dx1, int64_t dy, int64_t dx2) {
        if (int64_t(y) + dy >= top && int64_t(y) + dy <= bottom)
            span(b, hline, int64_t(x) + dx1, int64_t(y) + dy, int64_t(x) + dx2, color);
    };
    FillRows state;
    // A step whose rows are those of the step before draws nothing and
    // leaves low and high as they are; the next step that differs is found
    // by galloping.
    auto next_change = [&](int64_t i, int64_t to) {
        const FillStep r = rows(i);
        return first_where_from(i + 1, to, [&](int64_t j) {
            const FillStep later = rows(j);
            return later.m != r.m || later.n != r.n;
        });
    };
    auto walk = [&](int64_t from, int64_t to) {
        for (int64_t i = from; i <= to; i = next_change(i, to)) {
            const FillStep r = rows(i);
            state.step(r.m, r.w, r.n, r.v, visible_span);
            if (state.high <= state.low + 1) return;  // no row can be drawn any more
        }
    };
    auto take_rows_before = [&](int64_t step) {
        const FillStep before = rows(step - 1);
        state.low = before.m;
        state.high = std::min<int64_t>(0xFFFF, before.n);
    };
    if (meet > 0) {
        StepRanges ranges;
        add_steps_near(ranges, meet - 1, y, top, bottom, m);
        add_steps_near(ranges, meet - 1, y, top, bottom, n);
        ranges.each([&](int64_t from, int64_t to) {
            if (from > 0) take_rows_before(from);
            walk(from, to);
        });
        take_rows_before(meet);
    }
    walk(meet, last);
}

}  // namespace

void trace_ellipse(Bitmap* b, int x, int y, int rx, int ry, int value, TraceFunc f) {
    const EllipseAxes axes = ellipse_axes(rx, ry);
    const bool wide = axes.wide;
    const int64_t big = axes.big, small = axes.small;
    int64_t s = 0, k = big * 64;
    EllipseValues prev = kBeforeFirstStep;
    for (;;) {
        const int64_t o = (s + 32) >> 6, t = (k + 32) >> 6;
        const EllipseValues v{o, t, small * o / big, small * t / big};
        plot_ellipse_step(b, x, y, wide, v, prev, value, f);
        s += k / big;
        k -= s / big;
        if (o >= t) break;
        prev = v;
    }
}

void ellipse(Bitmap* b, int x, int y, int rx, int ry, int color) {
    // The box of the radii as drawn (at least 1), or a negative radius would
    // switch clipping off for points outside the clip rectangle.
    Box box = box_around(x, y, std::max(rx, 1), std::max(ry, 1));
    ClipShortcut clip(b, box.left, box.top, box.right, box.bottom);
    if (clip.outside()) return;
    if (far_larger_than_clip(b, std::max(rx, ry)))
        ellipse_in_clip(b, x, y, rx, ry, color);
    else
        trace_ellipse(b, x, y, rx, ry, color, b->ops->putpixel);
}

void ellipsefill(Bitmap* b, int x, int y, int rx, int ry, int color) {
    Box box = box_around(x, y, std::max(rx, 1), std::max(ry, 1));
    ClipShortcut clip(b, box.left, box.top, box.right, box.bottom);
    if (clip.outside()) return;
    if (far_larger_than_clip(b, std::max(rx, ry))) {
        ellipsefill_in_clip(b, x, y, rx, ry, color);
        return;
    }
    HLineFunc hline = b->ops->hline;
    const EllipseAxes axes = ellipse_axes(rx, ry);
    const bool wide = axes.wide;
    const int64_t big = axes.big, small = axes.small;

    int64_t s = 0, k = big * 64;
    EllipseValues v{0, big, 0, small};
    FillRows state;
    for (;;) {
        const FillStep r = fill_rows_of(wide, v);
        state.step(r.m, r.w, r.n, r.v, [&](int64_t dx1, int64_t dy, int64_t dx2) {
            span(b, hline, int64_t(x) + dx1, int64_t(y) + dy, int64_t(x) + dx2, color);
        });
        bool more = v.t > v.o;
        s += k / big;
        k -= s / big;
        v.o = (s + 32) >> 6;
        v.t = (k + 32) >> 6;
        v.p = small * v.o / big;
        v.q = small * v.t / big;
        if (!more) break;
    }
}

// The three neighbours an arc may step to in each quadrant (counted
// counter-clockwise on screen from the upper right), and whether the
// quadrant ends where the walk reaches the centre's column (else its row).
namespace {

struct QuadrantSteps {
    int a[2], b[2], c[2];
    bool ends_at_x;
};
constexpr QuadrantSteps QUADRANT_STEPS[4] = {
    {{0, -1}, {-1, -1}, {-1, 0}, true},
    {{-1, 0}, {-1, 1}, {0, 1}, false},
    {{0, 1}, {1, 1}, {1, 0}, true},
    {{1, 0}, {1, -1}, {0, -1}, false},
};

}  // namespace

// Past its first steps the walk holds, on the flat part of each octant, the
// pixel of its row nearest the circle (on the steep part, of its column).
// Two neighbours' errors never tie (x^2+y^2-r^2 of them differ by an odd
// number), so that pixel is unique and a run of steps that cannot reach the
// clip rectangle can be passed over by computing it directly.
namespace {

__int128 arc_error(int64_t dx, int64_t dy, int64_t r) {
    const __int128 e = __int128(dx) * dx + __int128(dy) * dy - __int128(r) * r;
    return e < 0 ? -e : e;
}

// The n >= 0 nearest the circle at offset m along the other axis; -1 past it.
int64_t nearest_offset(int64_t m, int64_t r) {
    const __int128 rest = __int128(r) * r - __int128(m) * m;
    if (rest < 0) return -1;
    int64_t n = int64_t(std::sqrt(double(rest)));
    while (n > 0 && __int128(n) * n > rest) --n;
    while (__int128(n + 1) * (n + 1) <= rest) ++n;
    return arc_error(n + 1, m, r) < arc_error(n, m, r) ? n + 1 : n;
}

inline int sign_of(int64_t v) {
    return (v > 0) - (v < 0);
}

}  // namespace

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

    // Moves the walk as far along its octant as it can go without a point
    // near the clip rectangle, past an axis or past the end.
    const bool far = b && radius > 0 && far_larger_than_clip(b, radius);
    const int64_t left = far ? int64_t(b->clip_left) - 1 : 0, right = far ? int64_t(b->clip_right) + 1 : 0;
    const int64_t top = far ? int64_t(b->clip_top) - 1 : 0, bottom = far ? int64_t(b->clip_bottom) + 1 : 0;
    auto pass_over = [&] {
        int64_t dx = px - x, dy = py - y;
        if (dx == 0 || dy == 0 || quadrant(px, py, x, y) != q) return;
        const bool flat = std::llabs(dx) > std::llabs(dy) + 2;
        if (!flat && std::llabs(dy) <= std::llabs(dx) + 2) return;
        const __int128 e = arc_error(dx, dy, radius);
        if (flat ? arc_error(dx + 1, dy, radius) < e || arc_error(dx - 1, dy, radius) < e
                 : arc_error(dx, dy + 1, radius) < e || arc_error(dx, dy - 1, radius) < e)
            return;
        const QuadrantSteps& n = QUADRANT_STEPS[q - 1];
        for (int64_t d = int64_t(1) << 33; d >= 2; d /= 2) {
            int64_t tx, ty;
            if (flat) {
                ty = dy + n.b[1] * d;
                const int64_t o = nearest_offset(ty, radius);
                if (o < 0) continue;
                tx = dx < 0 ? -o : o;
                if (std::llabs(tx) <= std::llabs(ty) + 2) continue;
            } else {
                tx = dx + n.b[0] * d;
                const int64_t o = nearest_offset(tx, radius);
                if (o < 0) continue;
                ty = dy < 0 ? -o : o;
                if (std::llabs(ty) <= std::llabs(tx) + 2) continue;
            }
            if (sign_of(tx) != sign_of(dx) || sign_of(ty) != sign_of(dy)) continue;
            const int64_t nx = int64_t(x) + tx, ny = int64_t(y) + ty;
            if (std::max(px, nx) >= left && std::min(px, nx) <= right && std::max(py, ny) >= top &&
                std::min(py, ny) <= bottom)
                continue;
            if (q == qe && se >= slope(nx, ny, x, y)) continue;
            px = nx, py = ny, dx = tx, dy = ty;
        }
    };

    bool done = false;
    for (int64_t steps = 0;; ++steps) {
        if (far && steps > 8) pass_over();
        plot(b, px, py, value, f);

        // Past the axis that ends its quadrant the walk goes on in the next;
        // the fourth hands over to the first.
        while (QUADRANT_STEPS[q - 1].ends_at_x ? px == x : py == y) {
            if (qe == q) done = true;
            if (q == 4) {
                q = 1;
                break;
            }
            ++q;
        }
        const QuadrantSteps& n = QUADRANT_STEPS[q - 1];
        const int64_t ax = px + n.a[0], ay = py + n.a[1];
        const int64_t bx = px + n.b[0], by = py + n.b[1];
        const int64_t cx = px + n.c[0], cy = py + n.c[1];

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
