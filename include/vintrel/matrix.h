// 3D matrices and vectors in 16.16 fixed point and in single-precision
// float, and the perspective projection. Angles are in the unit of
// fixmath.h (256.0 a full turn); the float versions take them as floats.
//
// A matrix maps (x, y, z) to v * (x, y, z) + t. The fixed versions form
// their products with fmul/fdiv and inherit their errno flags; additions
// are not checked for overflow.
#pragma once

#include "vintrel/fixmath.h"
#include "vintrel/vertex.h"

namespace vintrel {

struct FixedMatrix {
    Fixed v[3][3];  // row by row
    Fixed t[3];     // translation
};
static_assert(sizeof(FixedMatrix) == 48);

struct FloatMatrix {
    float v[3][3];
    float t[3];
};
static_assert(sizeof(FloatMatrix) == 48);

extern const FixedMatrix matrix_identity;
extern const FloatMatrix matrix_identity_f;

// Projection state, a fixed and a float copy of each; defaults for a
// 320x200 screen (160, 100, 160, 100).
extern Fixed projection_x_scale;
extern Fixed projection_y_scale;
extern Fixed projection_x_offset;
extern Fixed projection_y_offset;
extern float projection_x_scale_f;
extern float projection_y_scale_f;
extern float projection_x_offset_f;
extern float projection_y_offset_f;

// Constructors: each writes the whole matrix, except matrix_get_align which
// keeps the translation.
void matrix_get_translation(FixedMatrix* m, Fixed x, Fixed y, Fixed z);
void matrix_get_translation_f(FloatMatrix* m, float x, float y, float z);
void matrix_get_scaling(FixedMatrix* m, Fixed x, Fixed y, Fixed z);
void matrix_get_scaling_f(FloatMatrix* m, float x, float y, float z);
void matrix_get_x_rotate(FixedMatrix* m, Fixed angle);
void matrix_get_x_rotate_f(FloatMatrix* m, float angle);
void matrix_get_y_rotate(FixedMatrix* m, Fixed angle);
void matrix_get_y_rotate_f(FloatMatrix* m, float angle);
void matrix_get_z_rotate(FixedMatrix* m, Fixed angle);
void matrix_get_z_rotate_f(FloatMatrix* m, float angle);
void matrix_get_rotation(FixedMatrix* m, Fixed x, Fixed y, Fixed z);
void matrix_get_rotation_f(FloatMatrix* m, float x, float y, float z);
void matrix_get_transformation(FixedMatrix* m, Fixed scale, Fixed xrot, Fixed yrot, Fixed zrot,
                               Fixed x, Fixed y, Fixed z);
void matrix_get_transformation_f(FloatMatrix* m, float scale, float xrot, float yrot, float zrot,
                                 float x, float y, float z);
void matrix_get_align(FixedMatrix* m, Fixed xfront, Fixed yfront, Fixed zfront, Fixed xup,
                      Fixed yup, Fixed zup);
void matrix_get_align_f(FloatMatrix* m, float xfront, float yfront, float zfront, float xup,
                        float yup, float zup);
void matrix_get_vector_rotation(FixedMatrix* m, Fixed x, Fixed y, Fixed z, Fixed angle);
void matrix_get_vector_rotation_f(FloatMatrix* m, float x, float y, float z, float angle);
void matrix_get_camera(FixedMatrix* m, Fixed x, Fixed y, Fixed z, Fixed xfront, Fixed yfront,
                       Fixed zfront, Fixed xup, Fixed yup, Fixed zup, Fixed fov, Fixed aspect);
void matrix_get_camera_f(FloatMatrix* m, float x, float y, float z, float xfront, float yfront,
                         float zfront, float xup, float yup, float zup, float fov, float aspect);

void matrix_translate(FixedMatrix* m, Fixed x, Fixed y, Fixed z);
void matrix_translate_f(FloatMatrix* m, float x, float y, float z);
void matrix_scale(FixedMatrix* m, Fixed s);
void matrix_scale_f(FloatMatrix* m, float s);
// out = m1 followed by m2; out may be m1 or m2.
void matrix_multiply(const FixedMatrix* m1, const FixedMatrix* m2, FixedMatrix* out);
void matrix_multiply_f(const FloatMatrix* m1, const FloatMatrix* m2, FloatMatrix* out);

void matrix_apply(const FixedMatrix* m, Fixed x, Fixed y, Fixed z, Fixed* xout, Fixed* yout,
                  Fixed* zout);
void matrix_apply_f(const FloatMatrix* m, float x, float y, float z, float* xout, float* yout,
                    float* zout);

Fixed vector_magnitude(Fixed x, Fixed y, Fixed z);
float vector_magnitude_f(float x, float y, float z);
void vector_normalize(Fixed* x, Fixed* y, Fixed* z);
void vector_normalize_f(float* x, float* y, float* z);
void vector_cross_product(Fixed x1, Fixed y1, Fixed z1, Fixed x2, Fixed y2, Fixed z2, Fixed* xout,
                          Fixed* yout, Fixed* zout);
void vector_cross_product_f(float x1, float y1, float z1, float x2, float y2, float z2,
                            float* xout, float* yout, float* zout);

// z of the normal of the screen triangle a, b, c; its sign tells which way
// the triangle faces.
Fixed vertex_normal_z(const PolyVertex* a, const PolyVertex* b, const PolyVertex* c);
float vertex_normal_z_f(const PolyVertexF* a, const PolyVertexF* b, const PolyVertexF* c);

void projection_set_viewport(int x, int y, int w, int h);
void projection_apply(Fixed x, Fixed y, Fixed z, Fixed* xout, Fixed* yout);
void projection_apply_f(float x, float y, float z, float* xout, float* yout);

}  // namespace vintrel
