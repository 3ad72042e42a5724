// Circles, ellipses and arcs, outlined and filled.
#include <algorithm>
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

// Offsets (a, c) mirrored into the four quadrants, each point once.
inline void plot4(Bitmap* b, int x, int y, int a, int c, int value, TraceFunc f) {
    f(b, x + a, y + c, value);
    if (a != 0) f(b, x - a, y + c, value);
    if (c != 0) f(b, x + a, y - c, value);
    if (a != 0 && c != 0) f(b, x - a, y - c, value);
}

// 16.16 rounded to the nearest integer, an exact half going up.
inline int round_fixed(int64_t u) {
    return int((u >> 16) + ((u & 0x8000) >> 15));
}

int quadrant(int px, int py, int x, int y) {
    if (px >= x) return py <= y ? 1 : 4;
    return py < y ? 2 : 3;
}

int64_t slope(int px, int py, int x, int y) {
    int64_t rise = (int64_t(py) - y) * 65536;
    return px != x ? rise / (int64_t(px) - x) : rise;
}

}  // namespace

void trace_circle(Bitmap* b, int x, int y, int radius, int value, TraceFunc f) {
    int cx = 0, cy = radius;
    int64_t d = 1 - int64_t(radius);
    int64_t de = 3, dse = 5 - 2 * int64_t(radius);
    while (cx <= cy) {
        f(b, x + cx, y + cy, value);
        if (cx != 0) f(b, x - cx, y + cy, value);
        if (cy != 0) f(b, x + cx, y - cy, value);
        if (cx != 0 && cy != 0) f(b, x - cx, y - cy, value);
        if (cx != cy) {
            f(b, x + cy, y + cx, value);
            if (cx != 0) f(b, x + cy, y - cx, value);
            if (cy != 0) f(b, x - cy, y + cx, value);
            if (cx != 0 && cy != 0) f(b, x - cy, y - cx, value);
        }
        if (d < 0) {
            d += de;
            de += 2;
            dse += 2;
        } else {
            d += dse;
            de += 2;
            dse += 4;
            cy -= 1;
        }
        cx += 1;
    }
}

void circle(Bitmap* b, int x, int y, int radius, int color) {
    Box box = box_around(x, y, radius, radius);
    ClipShortcut clip(b, box.left, box.top, box.right, box.bottom);
    if (clip.outside()) return;
    trace_circle(b, x, y, radius, color, b->ops->putpixel);
}

void circlefill(Bitmap* b, int x, int y, int radius, int color) {
    Box box = box_around(x, y, radius, radius);
    ClipShortcut clip(b, box.left, box.top, box.right, box.bottom);
    if (clip.outside()) return;
    HLineFunc hline = b->ops->hline;

    int cx = 0, cy = radius;
    int64_t d = 1 - int64_t(radius);
    int64_t de = 3, dse = 5 - 2 * int64_t(radius);
    while (cx <= cy) {
        hline(b, x - cy, y - cx, x + cy, color);
        if (cx != 0) hline(b, x - cy, y + cx, x + cy, color);
        if (d < 0) {
            d += de;
            de += 2;
            dse += 2;
        } else {
            // cy is about to move: its rows are complete.
            if (cx != cy) {
                hline(b, x - cx, y - cy, x + cx, color);
                if (cy != 0) hline(b, x - cx, y + cy, x + cx, color);
            }
            d += dse;
            de += 2;
            dse += 4;
            cy -= 1;
        }
        cx += 1;
    }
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
    Box box = box_around(x, y, rx, ry);
    ClipShortcut clip(b, box.left, box.top, box.right, box.bottom);
    if (clip.outside()) return;
    trace_ellipse(b, x, y, rx, ry, color, b->ops->putpixel);
}

void ellipsefill(Bitmap* b, int x, int y, int rx, int ry, int color) {
    Box box = box_around(x, y, rx, ry);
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
        if (wide) {
            if (low < p && p < high) {
                hline(b, int(x - t), int(y + p), int(x + t), color);
                if (p != 0) hline(b, int(x - t), int(y - p), int(x + t), color);
                low = p;
            }
            if (low < q && q < high) {
                hline(b, int(x - o), int(y + q), int(x + o), color);
                hline(b, int(x - o), int(y - q), int(x + o), color);
                high = q;
            }
        } else {
            if (low < o && o < high) {
                hline(b, int(x - q), int(y + o), int(x + q), color);
                if (o != 0) hline(b, int(x - q), int(y - o), int(x + q), color);
                low = o;
            }
            if (low < t && t < high) {
                hline(b, int(x - p), int(y + t), int(x + p), color);
                hline(b, int(x - p), int(y - t), int(x + p), color);
                high = t;
            }
        }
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
    int px = x + round_fixed(int64_t(radius) * fcos(angle1));
    int py = y - round_fixed(int64_t(radius) * fsin(angle1));
    int ex = x + round_fixed(int64_t(radius) * fcos(angle2));
    int ey = y - round_fixed(int64_t(radius) * fsin(angle2));

    int q = quadrant(px, py, x, y);
    int qe = quadrant(ex, ey, x, y);
    int64_t se = slope(ex, ey, x, y);
    int64_t r2 = int64_t(radius) * radius;
    auto error = [&](int cx, int cy) {
        int64_t ddx = int64_t(x) - cx, ddy = int64_t(y) - cy;
        return std::llabs(ddx * ddx + ddy * ddy - r2);
    };

    bool done = false;
    for (;;) {
        f(b, px, py, value);

        int ax = 0, ay = 0, bx = 0, by = 0, cx = 0, cy = 0;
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
    f(b, px, py, value);
}

void arc(Bitmap* b, int x, int y, Fixed angle1, Fixed angle2, int radius, int color) {
    trace_arc(b, x, y, angle1, angle2, radius, color, b->ops->putpixel);
}

}  // namespace vintrel
