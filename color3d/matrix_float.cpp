// Single-precision 3D matrices and vectors, and the float projection. What
// the fixed-point matrices share is in matrix_math.h.
#include <cmath>

#include "color3d/matrix_math.h"
#include "vintrel/matrix.h"

namespace vintrel {

// FloatMath starts its translations, scalings and axis rotations from a copy of this, and
// matrix_get_camera_f starts its scaling matrix from it. Code that fills in only some elements
// relies on the zeros here, t included.
const FloatMatrix matrix_identity_f = {
    {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}},
    {0.0f, 0.0f, 0.0f},
};

namespace {

using matrix_math::FloatArithmetic;
using matrix_math::FloatMath;

float dot(float x1, float y1, float z1, float x2, float y2, float z2) {
    return x1 * x2 + y1 * y2 + z1 * z2;
}

}  // namespace

void matrix_get_translation_f(FloatMatrix* m, float x, float y, float z) { FloatMath::translation(m, x, y, z); }
void matrix_get_scaling_f(FloatMatrix* m, float x, float y, float z) { FloatMath::scaling(m, x, y, z); }
void matrix_get_x_rotate_f(FloatMatrix* m, float angle) { FloatMath::axis_rotation(m, 0, angle); }
void matrix_get_y_rotate_f(FloatMatrix* m, float angle) { FloatMath::axis_rotation(m, 1, angle); }
void matrix_get_z_rotate_f(FloatMatrix* m, float angle) { FloatMath::axis_rotation(m, 2, angle); }
void matrix_get_rotation_f(FloatMatrix* m, float x, float y, float z) { FloatMath::rotation(m, x, y, z); }

void matrix_get_transformation_f(FloatMatrix* m, float scale, float xrot, float yrot, float zrot, float x, float y,
                                 float z) {
    FloatMath::transformation(m, scale, xrot, yrot, zrot, x, y, z);
}

void matrix_get_align_f(FloatMatrix* m, float xfront, float yfront, float zfront, float xup, float yup, float zup) {
    FloatMath::align(m, xfront, yfront, zfront, xup, yup, zup);
}

// The sines have the signs that rotation_elements gives, the reverse of axis_rotation. About (0,
// 0, 1) with angle 64, c is 0 and s is 1, so v[0][1] is 1 and v[1][0] is -1.
void matrix_get_vector_rotation_f(FloatMatrix* m, float x, float y, float z, float angle) {
    float c = FloatArithmetic::cos(angle), s = FloatArithmetic::sin(angle);
    float k = 1.0f - c;
    // The formulas below hold only for an axis of length 1. The parameters are copies, so the
    // caller's axis is left alone.
    vector_normalize_f(&x, &y, &z);

    m->v[0][0] = k * x * x + c;
    m->v[0][1] = k * x * y + s * z;
    m->v[0][2] = k * x * z - s * y;
    m->v[1][0] = k * x * y - s * z;
    m->v[1][1] = k * y * y + c;
    m->v[1][2] = k * y * z + s * x;
    m->v[2][0] = k * x * z + s * y;
    m->v[2][1] = k * y * z - s * x;
    m->v[2][2] = k * z * z + c;
    m->t[0] = m->t[1] = m->t[2] = 0.0f;
}

void matrix_get_camera_f(FloatMatrix* m, float x, float y, float z, float xfront, float yfront,
                         float zfront, float xup, float yup, float zup, float fov, float aspect) {
    // The camera looks along -z: f is the negated front.
    vector_normalize_f(&xfront, &yfront, &zfront);
    float fx = -xfront, fy = -yfront, fz = -zfront;

    // Make up perpendicular to f.
    float d = dot(xup, yup, zup, fx, fy, fz);
    // Takes away the part of up that lies along f. With f = (0, 0, 1) and up = (0, 1, 1), d is 1
    // and up becomes (0, 1, 0). An up parallel to the front would leave nothing to normalize.
    xup -= fx * d;
    yup -= fy * d;
    zup -= fz * d;
    vector_normalize_f(&xup, &yup, &zup);

    float rx, ry, rz;
    vector_cross_product_f(xup, yup, zup, fx, fy, fz, &rx, &ry, &rz);

    // The rows are the camera's right, up and backward axes, so applying the matrix measures a
    // point along each. The translation is the negated camera position measured the same way,
    // which brings the camera itself to the origin.
    FloatMatrix camera = {
        {{rx, ry, rz}, {xup, yup, zup}, {fx, fy, fz}},
        {-dot(x, y, z, rx, ry, rz), -dot(x, y, z, xup, yup, zup), -dot(x, y, z, fx, fy, fz)},
    };

    // Cotangent of half the field of view.
    float p = float(std::tan((64.0f - fov / 2.0f) * FIXED_ANGLE_TO_RADIANS));
    // A fov of 64 (a quarter circle) gives the tangent of 32 units, so p is 1 and a point at the
    // edge of view has x / z = 1 after scaling. The fov has to lie between 0 and 128, where p is
    // positive and finite.
    FloatMatrix scaling = matrix_identity_f;
    scaling.v[0][0] = p;
    // The minus sign makes points above the camera come out with negative y, which
    // projection_apply_f places nearer the top. An aspect of 0.75 cancels the 4/3 factor and
    // leaves -p.
    scaling.v[1][1] = -aspect * p * 1.3333334f;
    // Points in front have negative z in the camera's axes; negating it gives them the positive
    // depth that the projection divides by.
    scaling.v[2][2] = -1.0f;

    matrix_multiply_f(&camera, &scaling, m);
}

void matrix_translate_f(FloatMatrix* m, float x, float y, float z) { FloatMath::translate(m, x, y, z); }
void matrix_scale_f(FloatMatrix* m, float s) { FloatMath::scale(m, s); }
void matrix_multiply_f(const FloatMatrix* m1, const FloatMatrix* m2, FloatMatrix* out) { FloatMath::multiply(m1, m2, out); }

void matrix_apply_f(const FloatMatrix* m, float x, float y, float z, float* xout, float* yout, float* zout) {
    FloatMath::apply(m, x, y, z, xout, yout, zout);
}

// Needs no pre-scaling as vector_magnitude does: the squares overflow to infinity only for
// components of about 1.8e19 and above.
float vector_magnitude_f(float x, float y, float z) {
    return std::sqrt(x * x + y * y + z * z);
}

// A zero vector gives an infinite r, and 0 times infinity makes each component NaN, where the
// fixed-point version saturates instead.
void vector_normalize_f(float* x, float* y, float* z) {
    float r = 1.0f / vector_magnitude_f(*x, *y, *z);
    *x *= r;
    *y *= r;
    *z *= r;
}

void vector_cross_product_f(float x1, float y1, float z1, float x2, float y2, float z2, float* xout, float* yout,
                            float* zout) {
    FloatMath::cross_product(x1, y1, z1, x2, y2, z2, xout, yout, zout);
}

float vertex_normal_z_f(const PolyVertexF* a, const PolyVertexF* b, const PolyVertexF* c) {
    return FloatMath::normal_z(a, b, c);
}

// Nothing here tests z: 0 gives infinities or NaN, and a negative z mirrors the point through the
// centre. With the starting viewport, (1, 1, 2) lands on 240, 150.
void projection_apply_f(float x, float y, float z, float* xout, float* yout) {
    float r = 1.0f / z;
    *xout = x * r * projection_x_scale_f + projection_x_offset_f;
    *yout = y * r * projection_y_scale_f + projection_y_offset_f;
}

}  // namespace vintrel
