// Cubic Bezier splines by de Casteljau reduction in 16.16 fixed point.
#include "vintrel/shapes.h"

namespace vintrel {

namespace {

constexpr int SPLINE_POINTS = 64;

int curve_point(const int32_t* points, int axis, Fixed t) {
    Fixed c[4];
    for (int k = 0; k < 4; ++k) c[k] = fixed_from_int(points[2 * k + axis]);
    for (int j = 3; j >= 1; --j)
        for (int k = 0; k < j; ++k)
            c[k] = Fixed(uint32_t(fmul(FIXED_ONE - t, c[k])) + uint32_t(fmul(t, c[k + 1])));
    return fixed_to_int(c[0]);
}

}  // namespace

void spline_points(const int32_t points[8], int n, int* xs, int* ys) {
    for (int i = 0; i < n; ++i) {
        // i / (n - 1) in 16.16: what fdiv(i << 16, (n - 1) << 16) gives,
        // without its overflow for large n. A single point is the start.
        Fixed t = n > 1 ? Fixed((int64_t(i) << 16) / (n - 1)) : 0;
        xs[i] = curve_point(points, 0, t);
        ys[i] = curve_point(points, 1, t);
    }
}

void spline(Bitmap* b, const int32_t points[8], int color) {
    int xs[SPLINE_POINTS], ys[SPLINE_POINTS];
    spline_points(points, SPLINE_POINTS, xs, ys);
    for (int i = 1; i < SPLINE_POINTS; ++i) {
        b->ops->line(b, xs[i - 1], ys[i - 1], xs[i], ys[i], color);
        // Each joint is drawn by two segments; in XOR mode a third toggle
        // keeps it visible.
        if (draw_mode == DRAW_MODE_XOR) b->ops->putpixel(b, xs[i], ys[i], color);
    }
}

}  // namespace vintrel
