// Fixed-point 3D matrices and vectors, and the projection state. The camera
// and axis-rotation matrices are built through their float versions.
#include <cstring>

#include "vintrel/matrix.h"

namespace vintrel {

const FixedMatrix matrix_identity = {
    {{FIXED_ONE, 0, 0}, {0, FIXED_ONE, 0}, {0, 0, FIXED_ONE}},
    {0, 0, 0},
};

Fixed projection_x_scale = 160 << 16;
Fixed projection_y_scale = 100 << 16;
Fixed projection_x_offset = 160 << 16;
Fixed projection_y_offset = 100 << 16;
float projection_x_scale_f = 160.0f;
float projection_y_scale_f = 100.0f;
float projection_x_offset_f = 160.0f;
float projection_y_offset_f = 100.0f;

namespace {

// Additions wrap like the machine's; they carry no overflow test.
constexpr Fixed add(Fixed a, Fixed b) {
    return Fixed(uint32_t(a) + uint32_t(b));
}
constexpr Fixed sub(Fixed a, Fixed b) {
    return Fixed(uint32_t(a) - uint32_t(b));
}
constexpr Fixed neg(Fixed a) {
    return Fixed(0u - uint32_t(a));
}

float to_float(Fixed x) {
    return float(fixed_to_float(x));
}

void from_float_matrix(FixedMatrix* m, const FloatMatrix& f, bool with_translation) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m->v[i][j] = fixed_from_float(f.v[i][j]);
    for (int i = 0; i < 3; ++i) m->t[i] = with_translation ? fixed_from_float(f.t[i]) : 0;
}

// The nine rotation elements of matrix_get_rotation.
void rotation_elements(Fixed out[3][3], Fixed x, Fixed y, Fixed z) {
    Fixed cx = fcos(x), sx = fsin(x);
    Fixed cy = fcos(y), sy = fsin(y);
    Fixed cz = fcos(z), sz = fsin(z);
    Fixed sxsy = fmul(sx, sy);
    Fixed cxsy = fmul(cx, sy);

    out[0][0] = fmul(cy, cz);
    out[0][1] = fmul(cy, sz);
    out[0][2] = neg(sy);
    out[1][0] = sub(fmul(sxsy, cz), fmul(cx, sz));
    out[1][1] = add(fmul(sxsy, sz), fmul(cx, cz));
    out[1][2] = fmul(sx, cy);
    out[2][0] = add(fmul(cxsy, cz), fmul(sx, sz));
    out[2][1] = sub(fmul(cxsy, sz), fmul(sx, cz));
    out[2][2] = fmul(cx, cy);
}

}  // namespace

void matrix_get_translation(FixedMatrix* m, Fixed x, Fixed y, Fixed z) {
    *m = matrix_identity;
    m->t[0] = x;
    m->t[1] = y;
    m->t[2] = z;
}

void matrix_get_scaling(FixedMatrix* m, Fixed x, Fixed y, Fixed z) {
    *m = matrix_identity;
    m->v[0][0] = x;
    m->v[1][1] = y;
    m->v[2][2] = z;
}

void matrix_get_x_rotate(FixedMatrix* m, Fixed angle) {
    Fixed c = fcos(angle), s = fsin(angle);
    *m = matrix_identity;
    m->v[1][1] = c;
    m->v[1][2] = neg(s);
    m->v[2][1] = s;
    m->v[2][2] = c;
}

void matrix_get_y_rotate(FixedMatrix* m, Fixed angle) {
    Fixed c = fcos(angle), s = fsin(angle);
    *m = matrix_identity;
    m->v[0][0] = c;
    m->v[0][2] = s;
    m->v[2][0] = neg(s);
    m->v[2][2] = c;
}

void matrix_get_z_rotate(FixedMatrix* m, Fixed angle) {
    Fixed c = fcos(angle), s = fsin(angle);
    *m = matrix_identity;
    m->v[0][0] = c;
    m->v[0][1] = neg(s);
    m->v[1][0] = s;
    m->v[1][1] = c;
}

void matrix_get_rotation(FixedMatrix* m, Fixed x, Fixed y, Fixed z) {
    rotation_elements(m->v, x, y, z);
    m->t[0] = m->t[1] = m->t[2] = 0;
}

void matrix_get_transformation(FixedMatrix* m, Fixed scale, Fixed xrot, Fixed yrot, Fixed zrot,
                               Fixed x, Fixed y, Fixed z) {
    rotation_elements(m->v, xrot, yrot, zrot);
    for (auto& row : m->v)
        for (Fixed& e : row) e = fmul(e, scale);
    m->t[0] = x;
    m->t[1] = y;
    m->t[2] = z;
}

void matrix_get_align(FixedMatrix* m, Fixed xfront, Fixed yfront, Fixed zfront, Fixed xup,
                      Fixed yup, Fixed zup) {
    vector_normalize(&xfront, &yfront, &zfront);
    vector_normalize(&xup, &yup, &zup);
    Fixed xright, yright, zright;
    vector_cross_product(xfront, yfront, zfront, xup, yup, zup, &xright, &yright, &zright);
    vector_cross_product(xright, yright, zright, xfront, yfront, zfront, &xup, &yup, &zup);
    m->v[0][0] = xfront;
    m->v[0][1] = yfront;
    m->v[0][2] = zfront;
    m->v[1][0] = xup;
    m->v[1][1] = yup;
    m->v[1][2] = zup;
    m->v[2][0] = xright;
    m->v[2][1] = yright;
    m->v[2][2] = zright;
}

void matrix_get_vector_rotation(FixedMatrix* m, Fixed x, Fixed y, Fixed z, Fixed angle) {
    FloatMatrix f;
    matrix_get_vector_rotation_f(&f, to_float(x), to_float(y), to_float(z), to_float(angle));
    from_float_matrix(m, f, false);
}

void matrix_get_camera(FixedMatrix* m, Fixed x, Fixed y, Fixed z, Fixed xfront, Fixed yfront,
                       Fixed zfront, Fixed xup, Fixed yup, Fixed zup, Fixed fov, Fixed aspect) {
    FloatMatrix f;
    matrix_get_camera_f(&f, to_float(x), to_float(y), to_float(z), to_float(xfront),
                        to_float(yfront), to_float(zfront), to_float(xup), to_float(yup),
                        to_float(zup), to_float(fov), to_float(aspect));
    from_float_matrix(m, f, true);
}

void matrix_translate(FixedMatrix* m, Fixed x, Fixed y, Fixed z) {
    m->t[0] = add(m->t[0], x);
    m->t[1] = add(m->t[1], y);
    m->t[2] = add(m->t[2], z);
}

void matrix_scale(FixedMatrix* m, Fixed s) {
    for (auto& row : m->v)
        for (Fixed& e : row) e = fmul(e, s);
}

void matrix_multiply(const FixedMatrix* m1, const FixedMatrix* m2, FixedMatrix* out) {
    // Read from a copy when out is also an input (squaring in place makes
    // it both).
    FixedMatrix copy;
    if (out == m1 || out == m2) {
        copy = *out;
        if (m1 == out) m1 = &copy;
        if (m2 == out) m2 = &copy;
    }
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            out->v[i][j] = add(add(fmul(m1->v[0][j], m2->v[i][0]), fmul(m1->v[1][j], m2->v[i][1])),
                               fmul(m1->v[2][j], m2->v[i][2]));
        out->t[i] = add(add(add(fmul(m1->t[0], m2->v[i][0]), fmul(m1->t[1], m2->v[i][1])),
                            fmul(m1->t[2], m2->v[i][2])),
                        m2->t[i]);
    }
}

void matrix_apply(const FixedMatrix* m, Fixed x, Fixed y, Fixed z, Fixed* xout, Fixed* yout,
                  Fixed* zout) {
    Fixed r[3];
    for (int i = 0; i < 3; ++i)
        r[i] = add(add(add(fmul(x, m->v[i][0]), fmul(y, m->v[i][1])), fmul(z, m->v[i][2])),
                   m->t[i]);
    *xout = r[0];
    *yout = r[1];
    *zout = r[2];
}

Fixed vector_magnitude(Fixed x, Fixed y, Fixed z) {
    // Pre-scaling by 1/256 keeps the squares from overflowing.
    x >>= 8;
    y >>= 8;
    z >>= 8;
    Fixed sum = add(add(fmul(x, x), fmul(y, y)), fmul(z, z));
    return Fixed(uint32_t(fsqrt(sum)) << 8);
}

void vector_normalize(Fixed* x, Fixed* y, Fixed* z) {
    Fixed length = vector_magnitude(*x, *y, *z);
    *x = fdiv(*x, length);
    *y = fdiv(*y, length);
    *z = fdiv(*z, length);
}

void vector_cross_product(Fixed x1, Fixed y1, Fixed z1, Fixed x2, Fixed y2, Fixed z2, Fixed* xout,
                          Fixed* yout, Fixed* zout) {
    Fixed xr = sub(fmul(y1, z2), fmul(z1, y2));
    Fixed yr = sub(fmul(z1, x2), fmul(x1, z2));
    Fixed zr = sub(fmul(x1, y2), fmul(y1, x2));
    *xout = xr;
    *yout = yr;
    *zout = zr;
}

Fixed vertex_normal_z(const PolyVertex* a, const PolyVertex* b, const PolyVertex* c) {
    return sub(fmul(sub(b->x, a->x), sub(c->y, b->y)), fmul(sub(c->x, b->x), sub(b->y, a->y)));
}

void projection_set_viewport(int x, int y, int w, int h) {
    int hw = w / 2;
    int hh = h / 2;
    projection_x_scale = fixed_from_int(hw);
    projection_y_scale = fixed_from_int(hh);
    projection_x_offset = fixed_from_int(x + hw);
    projection_y_offset = fixed_from_int(y + hh);
    projection_x_scale_f = float(hw);
    projection_y_scale_f = float(hh);
    projection_x_offset_f = float(x + hw);
    projection_y_offset_f = float(y + hh);
}

// x / z keeps more precision than x * (1 / z) in 16.16.
void projection_apply(Fixed x, Fixed y, Fixed z, Fixed* xout, Fixed* yout) {
    *xout = add(fmul(fdiv(x, z), projection_x_scale), projection_x_offset);
    *yout = add(fmul(fdiv(y, z), projection_y_scale), projection_y_offset);
}

}  // namespace vintrel
