// Single-precision 3D matrices and vectors, and the float projection.
#include <cmath>

#include "vintrel/matrix.h"

namespace vintrel {

const FloatMatrix matrix_identity_f = {
    {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}},
    {0.0f, 0.0f, 0.0f},
};

namespace {

float cos_of(float angle) {
    return float(std::cos(angle * FIXED_ANGLE_TO_RADIANS));
}
float sin_of(float angle) {
    return float(std::sin(angle * FIXED_ANGLE_TO_RADIANS));
}

void rotation_elements(float out[3][3], float x, float y, float z) {
    float cx = cos_of(x), sx = sin_of(x);
    float cy = cos_of(y), sy = sin_of(y);
    float cz = cos_of(z), sz = sin_of(z);
    float sxsy = sx * sy;
    float cxsy = cx * sy;

    out[0][0] = cy * cz;
    out[0][1] = cy * sz;
    out[0][2] = -sy;
    out[1][0] = sxsy * cz - cx * sz;
    out[1][1] = sxsy * sz + cx * cz;
    out[1][2] = sx * cy;
    out[2][0] = cxsy * cz + sx * sz;
    out[2][1] = cxsy * sz - sx * cz;
    out[2][2] = cx * cy;
}

float dot(float x1, float y1, float z1, float x2, float y2, float z2) {
    return x1 * x2 + y1 * y2 + z1 * z2;
}

}  // namespace

void matrix_get_translation_f(FloatMatrix* m, float x, float y, float z) {
    *m = matrix_identity_f;
    m->t[0] = x;
    m->t[1] = y;
    m->t[2] = z;
}

void matrix_get_scaling_f(FloatMatrix* m, float x, float y, float z) {
    *m = matrix_identity_f;
    m->v[0][0] = x;
    m->v[1][1] = y;
    m->v[2][2] = z;
}

void matrix_get_x_rotate_f(FloatMatrix* m, float angle) {
    float c = cos_of(angle), s = sin_of(angle);
    *m = matrix_identity_f;
    m->v[1][1] = c;
    m->v[1][2] = -s;
    m->v[2][1] = s;
    m->v[2][2] = c;
}

void matrix_get_y_rotate_f(FloatMatrix* m, float angle) {
    float c = cos_of(angle), s = sin_of(angle);
    *m = matrix_identity_f;
    m->v[0][0] = c;
    m->v[0][2] = s;
    m->v[2][0] = -s;
    m->v[2][2] = c;
}

void matrix_get_z_rotate_f(FloatMatrix* m, float angle) {
    float c = cos_of(angle), s = sin_of(angle);
    *m = matrix_identity_f;
    m->v[0][0] = c;
    m->v[0][1] = -s;
    m->v[1][0] = s;
    m->v[1][1] = c;
}

void matrix_get_rotation_f(FloatMatrix* m, float x, float y, float z) {
    rotation_elements(m->v, x, y, z);
    m->t[0] = m->t[1] = m->t[2] = 0.0f;
}

void matrix_get_transformation_f(FloatMatrix* m, float scale, float xrot, float yrot, float zrot,
                                 float x, float y, float z) {
    rotation_elements(m->v, xrot, yrot, zrot);
    for (auto& row : m->v)
        for (float& e : row) e *= scale;
    m->t[0] = x;
    m->t[1] = y;
    m->t[2] = z;
}

void matrix_get_align_f(FloatMatrix* m, float xfront, float yfront, float zfront, float xup,
                        float yup, float zup) {
    vector_normalize_f(&xfront, &yfront, &zfront);
    vector_normalize_f(&xup, &yup, &zup);
    float xright, yright, zright;
    vector_cross_product_f(xfront, yfront, zfront, xup, yup, zup, &xright, &yright, &zright);
    vector_cross_product_f(xright, yright, zright, xfront, yfront, zfront, &xup, &yup, &zup);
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

void matrix_get_vector_rotation_f(FloatMatrix* m, float x, float y, float z, float angle) {
    float c = cos_of(angle), s = sin_of(angle);
    float k = 1.0f - c;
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
    xup -= fx * d;
    yup -= fy * d;
    zup -= fz * d;
    vector_normalize_f(&xup, &yup, &zup);

    float rx, ry, rz;
    vector_cross_product_f(xup, yup, zup, fx, fy, fz, &rx, &ry, &rz);

    FloatMatrix camera = {
        {{rx, ry, rz}, {xup, yup, zup}, {fx, fy, fz}},
        {-dot(x, y, z, rx, ry, rz), -dot(x, y, z, xup, yup, zup), -dot(x, y, z, fx, fy, fz)},
    };

    // Cotangent of half the field of view.
    float p = float(std::tan((64.0f - fov / 2.0f) * FIXED_ANGLE_TO_RADIANS));
    FloatMatrix scaling = matrix_identity_f;
    scaling.v[0][0] = p;
    scaling.v[1][1] = -aspect * p * 1.3333334f;
    scaling.v[2][2] = -1.0f;

    matrix_multiply_f(&camera, &scaling, m);
}

void matrix_translate_f(FloatMatrix* m, float x, float y, float z) {
    m->t[0] += x;
    m->t[1] += y;
    m->t[2] += z;
}

void matrix_scale_f(FloatMatrix* m, float s) {
    for (auto& row : m->v)
        for (float& e : row) e *= s;
}

void matrix_multiply_f(const FloatMatrix* m1, const FloatMatrix* m2, FloatMatrix* out) {
    // Read from a copy when out is also an input (squaring in place makes
    // it both).
    FloatMatrix copy;
    if (out == m1 || out == m2) {
        copy = *out;
        if (m1 == out) m1 = &copy;
        if (m2 == out) m2 = &copy;
    }
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            out->v[i][j] = m1->v[0][j] * m2->v[i][0] + m1->v[1][j] * m2->v[i][1] +
                           m1->v[2][j] * m2->v[i][2];
        out->t[i] = m1->t[0] * m2->v[i][0] + m1->t[1] * m2->v[i][1] + m1->t[2] * m2->v[i][2] +
                    m2->t[i];
    }
}

void matrix_apply_f(const FloatMatrix* m, float x, float y, float z, float* xout, float* yout,
                    float* zout) {
    float r[3];
    for (int i = 0; i < 3; ++i)
        r[i] = (x * m->v[i][0] + y * m->v[i][1]) + z * m->v[i][2] + m->t[i];
    *xout = r[0];
    *yout = r[1];
    *zout = r[2];
}

float vector_magnitude_f(float x, float y, float z) {
    return std::sqrt(x * x + y * y + z * z);
}

void vector_normalize_f(float* x, float* y, float* z) {
    float r = 1.0f / vector_magnitude_f(*x, *y, *z);
    *x *= r;
    *y *= r;
    *z *= r;
}

void vector_cross_product_f(float x1, float y1, float z1, float x2, float y2, float z2,
                            float* xout, float* yout, float* zout) {
    float xr = y1 * z2 - z1 * y2;
    float yr = z1 * x2 - x1 * z2;
    float zr = x1 * y2 - y1 * x2;
    *xout = xr;
    *yout = yr;
    *zout = zr;
}

float vertex_normal_z_f(const PolyVertexF* a, const PolyVertexF* b, const PolyVertexF* c) {
    return (b->x - a->x) * (c->y - b->y) - (c->x - b->x) * (b->y - a->y);
}

void projection_apply_f(float x, float y, float z, float* xout, float* yout) {
    float r = 1.0f / z;
    *xout = x * r * projection_x_scale_f + projection_x_offset_f;
    *yout = y * r * projection_y_scale_f + projection_y_offset_f;
}

}  // namespace vintrel
