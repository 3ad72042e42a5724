// Fixed-point 3D matrices and vectors, and the projection state. What the
// float matrices share is in matrix_math.h; the camera and vector-rotation
// matrices are built through their float versions.
#include "color3d/matrix_math.h"
#include "vintrel/matrix.h"

namespace vintrel {

// FixedMath copies this through FixedArithmetic::identity() and then overwrites only the elements
// a translation, scaling or axis rotation needs. Row i of v weighs x, y and z for output i and
// t[i] is added last, so ones on the diagonal and a zero t pass a point through unchanged.
const FixedMatrix matrix_identity = {
    {{FIXED_ONE, 0, 0}, {0, FIXED_ONE, 0}, {0, 0, FIXED_ONE}},
    {0, 0, 0},
};

// One viewport held twice, in 16.16 for projection_apply and in float for projection_apply_f. Both
// sets have to change together, as projection_set_viewport does, or the two would put the same
// point in different places. The starting values are those of a 320 by 200 viewport at 0, 0.
Fixed projection_x_scale = 160 << 16;
Fixed projection_y_scale = 100 << 16;
Fixed projection_x_offset = 160 << 16;
Fixed projection_y_offset = 100 << 16;
float projection_x_scale_f = 160.0f;
float projection_y_scale_f = 100.0f;
float projection_x_offset_f = 160.0f;
float projection_y_offset_f = 100.0f;

namespace {

using matrix_math::FixedArithmetic;
using matrix_math::FixedMath;

float to_float(Fixed x) {
    return float(fixed_to_float(x));
}

// Rounds each element to the nearest 16.16 value through fixed_from_float, which clamps what is
// out of range and turns NaN into 0, setting errno in both cases. Without with_translation, t is
// cleared and f.t is not read.
void from_float_matrix(FixedMatrix* m, const FloatMatrix& f, bool with_translation) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m->v[i][j] = fixed_from_float(f.v[i][j]);
    for (int i = 0; i < 3; ++i) m->t[i] = with_translation ? fixed_from_float(f.t[i]) : 0;
}

}  // namespace

void matrix_get_translation(FixedMatrix* m, Fixed x, Fixed y, Fixed z) { FixedMath::translation(m, x, y, z); }
void matrix_get_scaling(FixedMatrix* m, Fixed x, Fixed y, Fixed z) { FixedMath::scaling(m, x, y, z); }
void matrix_get_x_rotate(FixedMatrix* m, Fixed angle) { FixedMath::axis_rotation(m, 0, angle); }
void matrix_get_y_rotate(FixedMatrix* m, Fixed angle) { FixedMath::axis_rotation(m, 1, angle); }
void matrix_get_z_rotate(FixedMatrix* m, Fixed angle) { FixedMath::axis_rotation(m, 2, angle); }
void matrix_get_rotation(FixedMatrix* m, Fixed x, Fixed y, Fixed z) { FixedMath::rotation(m, x, y, z); }

void matrix_get_transformation(FixedMatrix* m, Fixed scale, Fixed xrot, Fixed yrot, Fixed zrot, Fixed x, Fixed y,
                               Fixed z) {
    FixedMath::transformation(m, scale, xrot, yrot, zrot, x, y, z);
}

void matrix_get_align(FixedMatrix* m, Fixed xfront, Fixed yfront, Fixed zfront, Fixed xup, Fixed yup, Fixed zup) {
    FixedMath::align(m, xfront, yfront, zfront, xup, yup, zup);
}

// The angle keeps its unit of 256 to the circle on the way through float, so 64.0 is a quarter
// turn. The axis may have any length but zero: a zero axis makes the float elements NaN, which
// arrive here as 0 with errno set to EDOM.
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

void matrix_translate(FixedMatrix* m, Fixed x, Fixed y, Fixed z) { FixedMath::translate(m, x, y, z); }
void matrix_scale(FixedMatrix* m, Fixed s) { FixedMath::scale(m, s); }
void matrix_multiply(const FixedMatrix* m1, const FixedMatrix* m2, FixedMatrix* out) { FixedMath::multiply(m1, m2, out); }

void matrix_apply(const FixedMatrix* m, Fixed x, Fixed y, Fixed z, Fixed* xout, Fixed* yout, Fixed* zout) {
    FixedMath::apply(m, x, y, z, xout, yout, zout);
}

// The shift costs precision: 3.0 becomes 768, whose fmul square is 9, but 0.5 becomes 128, whose
// square rounds down to 0. A vector with only such small components therefore measures 0. The true
// length must stay below 32768.0, since neither the sum nor the shift back tests for overflow.
Fixed vector_magnitude(Fixed x, Fixed y, Fixed z) {
    // Pre-scaling by 1/256 keeps the squares from overflowing.
    x >>= 8;
    y >>= 8;
    z >>= 8;
    Fixed sum = FixedArithmetic::add(FixedArithmetic::add(fmul(x, x), fmul(y, y)), fmul(z, z));
    return Fixed(uint32_t(fsqrt(sum)) << 8);
}

// The length is taken before the first write because it depends on all three components. When it
// comes out as 0, fdiv saturates each component and sets errno to ERANGE.
void vector_normalize(Fixed* x, Fixed* y, Fixed* z) {
    Fixed length = vector_magnitude(*x, *y, *z);
    *x = fdiv(*x, length);
    *y = fdiv(*y, length);
    *z = fdiv(*z, length);
}

void vector_cross_product(Fixed x1, Fixed y1, Fixed z1, Fixed x2, Fixed y2, Fixed z2, Fixed* xout,
                          Fixed* yout, Fixed* zout) {
    FixedMath::cross_product(x1, y1, z1, x2, y2, z2, xout, yout, zout);
}

// The products saturate in fmul. Two perpendicular edges 200 long would give 40000, which is
// clamped to FIXED_MAX with errno set, so for large polygons the size of the result does not
// measure area.
Fixed vertex_normal_z(const PolyVertex* a, const PolyVertex* b, const PolyVertex* c) {
    return FixedMath::normal_z(a, b, c);
}

// Maps x / z and y / z from -1..1 onto the viewport, centred on its middle. Halves are whole
// numbers: x = 10 and w = 301 give a scale of 150 and an offset of 160, so the range runs from 10
// to 310.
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
    *xout = FixedArithmetic::add(fmul(fdiv(x, z), projection_x_scale), projection_x_offset);
    *yout = FixedArithmetic::add(fmul(fdiv(y, z), projection_y_scale), projection_y_offset);
}

}  // namespace vintrel
