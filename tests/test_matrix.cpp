// 3D matrices, vectors and projection, fixed and float.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstring>

#include "vintrel/matrix.h"

using namespace vintrel;

namespace {

// A Fixed has 16 fraction bits, so 1.0 is 0x10000. A double holds every 32-bit value exactly, and
// f() therefore adds no error of its own.
constexpr double kFix = 65536.0;

double f(Fixed x) {
    return x / kFix;
}
Fixed fx(double d) {
    return fixed_from_float(d);
}

// Compares a fixed result with its float twin. Translations get ten times the tolerance of the 3
// by 3 part.
void expect_matrices_near(const FixedMatrix& a, const FloatMatrix& b, double tol,
                          const char* what) {
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(f(a.v[i][j]), b.v[i][j], tol) << what << " v" << i << j;
        EXPECT_NEAR(f(a.t[i]), b.t[i], tol * 10) << what << " t" << i;
    }
}

// Exact, unlike the check above: it is for the aliasing tests, where the same arithmetic on the
// same input must give the same bits.
void expect_same(const FixedMatrix& a, const FixedMatrix& b, const char* what) {
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) EXPECT_EQ(a.v[i][j], b.v[i][j]) << what << " v" << i << j;
        EXPECT_EQ(a.t[i], b.t[i]) << what << " t" << i;
    }
}

void expect_same(const FloatMatrix& a, const FloatMatrix& b, const char* what) {
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) EXPECT_EQ(a.v[i][j], b.v[i][j]) << what << " v" << i << j;
        EXPECT_EQ(a.t[i], b.t[i]) << what << " t" << i;
    }
}

// Rows of unit length and at right angles to each other.
void expect_orthonormal(const FloatMatrix& m, double tol, const char* what) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double d = 0;
            // Summed in double so that rounding in the check itself stays far below the tolerance.
            for (int k = 0; k < 3; ++k) d += double(m.v[i][k]) * m.v[j][k];
            EXPECT_NEAR(d, i == j ? 1.0 : 0.0, tol) << what << " rows " << i << "," << j;
        }
}

// Angles count 256 to a full turn, so 64 is 90 degrees. Negative and fractional values are
// allowed.
struct Angles {
    float x, y, z;
};
// Covers no rotation, a quarter turn about each axis alone, and mixed angles with negative,
// fractional and nearly full turns, where a wrong order of rotations would show.
const Angles kAngles[] = {
    {0, 0, 0}, {64, 0, 0}, {0, 64, 0}, {0, 0, 64}, {10, 20, 30}, {-45.5f, 100, 200}, {250, -3, 7},
};

}  // namespace

TEST(Matrix, Identity) {
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            EXPECT_EQ(matrix_identity.v[i][j], i == j ? 0x10000 : 0);
            EXPECT_EQ(matrix_identity_f.v[i][j], i == j ? 1.0f : 0.0f);
        }
        EXPECT_EQ(matrix_identity.t[i], 0);
        EXPECT_EQ(matrix_identity_f.t[i], 0.0f);
    }
}

TEST(Matrix, SingleAxisRotationsTurnTheAxes) {
    // A quarter turn: x rotate takes y to z, y rotate z to x, z rotate x to y.
    struct Case {
        // Each row names the fixed and the float function for one axis, with a unit vector and
        // where a quarter turn must take it.
        const char* name;
        void (*get)(FixedMatrix*, Fixed);
        void (*get_f)(FloatMatrix*, float);
        float in[3], out[3];
    } cases[] = {
        {"x", matrix_get_x_rotate, matrix_get_x_rotate_f, {0, 1, 0}, {0, 0, 1}},
        {"y", matrix_get_y_rotate, matrix_get_y_rotate_f, {0, 0, 1}, {1, 0, 0}},
        {"z", matrix_get_z_rotate, matrix_get_z_rotate_f, {1, 0, 0}, {0, 1, 0}},
    };
    for (const auto& c : cases) {
        FixedMatrix m;
        std::memset(&m, 0x55, sizeof m);  // every element must be written
        // 0x400000 is 64.0 in 16.16 form, a quarter turn, the same angle as the 64.0f given to the
        // float version.
        c.get(&m, 0x400000);
        Fixed o[3];
        matrix_apply(&m, fx(c.in[0]), fx(c.in[1]), fx(c.in[2]), &o[0], &o[1], &o[2]);
        // Fixed results must be exact at a quarter turn, while the float ones below get a small
        // tolerance because a float sine or cosine need not be exactly 0 or 1 there.
        for (int k = 0; k < 3; ++k) EXPECT_EQ(o[k], fx(c.out[k])) << c.name << k;

        FloatMatrix mf;
        std::memset(&mf, 0x55, sizeof mf);
        c.get_f(&mf, 64.0f);
        float of[3];
        matrix_apply_f(&mf, c.in[0], c.in[1], c.in[2], &of[0], &of[1], &of[2]);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(of[k], c.out[k], 1e-6) << c.name << k;

        // Away from quarter turns both sine and cosine take part in the result, so a swapped sign
        // or element shows up here.
        for (float a : {13.0f, -100.0f, 200.5f}) {
            c.get(&m, fx(a));
            c.get_f(&mf, a);
            expect_matrices_near(m, mf, 1e-4, c.name);
            expect_orthonormal(mf, 1e-5, c.name);
        }
    }
}

TEST(Matrix, RotationAndTransformation) {
    for (const auto& a : kAngles) {
        FixedMatrix m;
        FloatMatrix mf;
        std::memset(&m, 0x55, sizeof m);
        std::memset(&mf, 0x55, sizeof mf);
        matrix_get_rotation(&m, fx(a.x), fx(a.y), fx(a.z));
        matrix_get_rotation_f(&mf, a.x, a.y, a.z);
        expect_matrices_near(m, mf, 1e-4, "rotation");
        expect_orthonormal(mf, 1e-5, "rotation_f");
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(m.t[i], 0);
            EXPECT_EQ(mf.t[i], 0.0f);
        }

        FixedMatrix t;
        FloatMatrix tf;
        // Scale 2.0, then the angles, then the translation (1, -2, 3) in 16.16 form.
        matrix_get_transformation(&t, 0x20000, fx(a.x), fx(a.y), fx(a.z), 0x10000, -0x20000, 0x30000);
        matrix_get_transformation_f(&tf, 2.0f, a.x, a.y, a.z, 1, -2, 3);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                // The transformation is the plain rotation with each element multiplied by the
                // scale. The fixed comparison is exact, so the scaling must round the way fmul
                // does.
                EXPECT_EQ(t.v[i][j], fmul(m.v[i][j], 0x20000));
                EXPECT_FLOAT_EQ(tf.v[i][j], mf.v[i][j] * 2.0f);
            }
        EXPECT_EQ(t.t[0], 0x10000);
        EXPECT_EQ(t.t[1], -0x20000);
        EXPECT_EQ(t.t[2], 0x30000);
        EXPECT_EQ(tf.t[2], 3.0f);
    }

    // A rotation about z alone is the same as an axis rotation about (0,0,1).
    FloatMatrix r, axis;
    matrix_get_rotation_f(&r, 0, 0, 40);
    // The axis has length 5, so the match holds only if the function brings it to unit length
    // first.
    matrix_get_vector_rotation_f(&axis, 0, 0, 5, 40);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(r.v[i][j], axis.v[i][j], 1e-6) << i << j;
}

TEST(Matrix, TranslationScalingAndInPlaceOperations) {
    FixedMatrix m;
    std::memset(&m, 0x55, sizeof m);
    matrix_get_translation(&m, 0x10000, 0x20000, -0x30000);
    Fixed x, y, z;
    // 0.5 moved by 1.0 gives 1.5, which is 0x18000.
    matrix_apply(&m, 0x8000, 0, 0, &x, &y, &z);
    EXPECT_EQ(x, 0x18000);
    EXPECT_EQ(y, 0x20000);
    EXPECT_EQ(z, -0x30000);

    // Adds to the translation already there: 1 + 1 gives 2 in x, and -3 + 3 gives 0 in z.
    matrix_translate(&m, 0x10000, 0, 0x30000);
    EXPECT_EQ(m.t[0], 0x20000);
    EXPECT_EQ(m.t[2], 0);
    matrix_scale(&m, 0x8000);
    EXPECT_EQ(m.v[1][1], 0x8000);
    EXPECT_EQ(m.v[0][1], 0);
    EXPECT_EQ(m.t[0], 0x20000);  // translation is not scaled

    FixedMatrix s;
    matrix_get_scaling(&s, 0x20000, 0x30000, -0x10000);
    matrix_apply(&s, 0x10000, 0x10000, 0x10000, &x, &y, &z);
    EXPECT_EQ(x, 0x20000);
    EXPECT_EQ(y, 0x30000);
    EXPECT_EQ(z, -0x10000);
    // errno is cleared first because a successful call need not reset it, and an old ERANGE would
    // pass the check.
    errno = 0;
    // 32767 times the 3.0 in v[1][1] is far beyond the 16.16 range, so the element is held at the
    // largest value, 0x7FFFFFFF.
    matrix_scale(&s, 0x7FFF0000);
    EXPECT_EQ(errno, ERANGE);  // inherited from fmul
    EXPECT_EQ(s.v[1][1], 0x7FFFFFFF);

    FloatMatrix mf;
    // The translation grows from (1, 2, 3) to (2, 3, 4) and is not scaled, so the point (1, 1, 1)
    // comes out as 3 + 2, 3 + 3 and 3 + 4.
    matrix_get_translation_f(&mf, 1, 2, 3);
    matrix_translate_f(&mf, 1, 1, 1);
    matrix_scale_f(&mf, 3);
    float xf, yf, zf;
    matrix_apply_f(&mf, 1, 1, 1, &xf, &yf, &zf);
    EXPECT_EQ(xf, 5.0f);
    EXPECT_EQ(yf, 6.0f);
    EXPECT_EQ(zf, 7.0f);
    matrix_get_scaling_f(&mf, 2, 3, 4);
    matrix_apply_f(&mf, 1, 1, 1, &xf, &yf, &zf);
    EXPECT_EQ(zf, 4.0f);
}

// The product applied to a point must match applying a and then b to it. The scales, angles and
// offsets differ between the two, so multiplying in the wrong order gives a different point.
TEST(Matrix, MultiplyAppliesFirstThenSecondAndToleratesAliasing) {
    FixedMatrix a, b;
    matrix_get_transformation(&a, 0x18000, fx(10), fx(-30), fx(75), fx(3), fx(-1), fx(2));
    matrix_get_transformation(&b, 0xC000, fx(-50), fx(5), fx(20), fx(-4), fx(6), fx(0.5));

    FixedMatrix out;
    matrix_multiply(&a, &b, &out);
    const Fixed p[3] = {fx(1.5), fx(-2), fx(0.75)};
    Fixed q[3], r[3], s[3];
    matrix_apply(&a, p[0], p[1], p[2], &q[0], &q[1], &q[2]);
    matrix_apply(&b, q[0], q[1], q[2], &r[0], &r[1], &r[2]);
    matrix_apply(&out, p[0], p[1], p[2], &s[0], &s[1], &s[2]);
    // Not exact, because the product matrix and the two separate steps round at different places.
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(f(s[k]), f(r[k]), 0.002) << k;

    // With the output on top of an input, a multiply that wrote straight into it would read
    // elements it had already replaced. The next three cases put the output on the first input,
    // the second and both.
    FixedMatrix a1 = a;
    matrix_multiply(&a1, &b, &a1);
    expect_same(a1, out, "out is m1");
    FixedMatrix b1 = b;
    matrix_multiply(&a, &b1, &b1);
    expect_same(b1, out, "out is m2");
    FixedMatrix sq, sq_alias = a;
    matrix_multiply(&a, &a, &sq);
    matrix_multiply(&sq_alias, &sq_alias, &sq_alias);
    expect_same(sq_alias, sq, "all three the same");

    FloatMatrix af, bf, outf;
    // The same two transformations in float: 0x18000 is 1.5 and 0xC000 is 0.75. This lets the
    // fixed and float products be compared with each other further down.
    matrix_get_transformation_f(&af, 1.5f, 10, -30, 75, 3, -1, 2);
    matrix_get_transformation_f(&bf, 0.75f, -50, 5, 20, -4, 6, 0.5f);
    matrix_multiply_f(&af, &bf, &outf);
    float qf[3], rf[3], sf[3];
    matrix_apply_f(&af, 1.5f, -2, 0.75f, &qf[0], &qf[1], &qf[2]);
    matrix_apply_f(&bf, qf[0], qf[1], qf[2], &rf[0], &rf[1], &rf[2]);
    matrix_apply_f(&outf, 1.5f, -2, 0.75f, &sf[0], &sf[1], &sf[2]);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(sf[k], rf[k], 1e-5) << k;
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(sf[k], f(s[k]), 0.01) << k;

    FloatMatrix a1f = af;
    matrix_multiply_f(&a1f, &bf, &a1f);
    expect_same(a1f, outf, "float out is m1");
    FloatMatrix b1f = bf;
    matrix_multiply_f(&af, &b1f, &b1f);
    expect_same(b1f, outf, "float out is m2");
    FloatMatrix sqf, sqf_alias = af;
    matrix_multiply_f(&af, &af, &sqf);
    matrix_multiply_f(&sqf_alias, &sqf_alias, &sqf_alias);
    expect_same(sqf_alias, sqf, "float, all three the same");
}

// The align functions write the 3 by 3 part alone, so the caller's matrix must hold a valid
// translation beforehand. Distinct values are set here to show that they survive.
TEST(Matrix, AlignKeepsTheTranslation) {
    FixedMatrix m = matrix_identity;
    m.t[0] = 0x12345;
    m.t[1] = -0x777;
    m.t[2] = 0x40000;
    matrix_get_align(&m, fx(3), 0, fx(4), 0, fx(2), 0);
    EXPECT_EQ(m.t[0], 0x12345);
    EXPECT_EQ(m.t[1], -0x777);
    EXPECT_EQ(m.t[2], 0x40000);

    FloatMatrix mf = matrix_identity_f;
    mf.t[0] = 7;
    mf.t[1] = -8;
    mf.t[2] = 9;
    matrix_get_align_f(&mf, 3, 0, 4, 0, 2, 0);
    EXPECT_EQ(mf.t[0], 7.0f);
    EXPECT_EQ(mf.t[1], -8.0f);
    EXPECT_EQ(mf.t[2], 9.0f);

    // front normalised, up the given up, right = front x up.
    const float expected[3][3] = {{0.6f, 0, 0.8f}, {0, 1, 0}, {-0.8f, 0, 0.6f}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            // Front (3, 0, 4) has length 5 and becomes (0.6, 0, 0.8) in row 0, up (0, 2, 0)
            // becomes (0, 1, 0) in row 1, and their cross product (-0.8, 0, 0.6) fills row 2.
            EXPECT_NEAR(mf.v[i][j], expected[i][j], 1e-6) << i << j;
            // The fixed version gets a much wider tolerance, in line with the 0.01 allowed for
            // fixed normalising in the vector test.
            EXPECT_NEAR(f(m.v[i][j]), expected[i][j], 0.01) << i << j;
        }

    // An up vector that is not perpendicular to front is straightened: the
    // three rows end up at right angles.
    matrix_get_align_f(&mf, 1, 0, 0, 1, 1, 0);
    // Visits each pair of different rows once; the lengths of the rows are not checked here.
    for (int i = 0; i < 3; ++i)
        for (int j = i + 1; j < 3; ++j) {
            double d = 0;
            for (int k = 0; k < 3; ++k) d += double(mf.v[i][k]) * mf.v[j][k];
            EXPECT_NEAR(d, 0.0, 1e-6) << i << j;
        }
}

TEST(Matrix, VectorRotationLeavesTheAxisAlone) {
    // Length 3, so the function has to normalise it. All three parts are nonzero, which brings
    // every term of the rotation into play.
    const float axis[3] = {1, 2, -2};
    for (float a : {0.0f, 21.0f, 64.0f, -100.0f}) {
        FloatMatrix mf;
        std::memset(&mf, 0x55, sizeof mf);
        matrix_get_vector_rotation_f(&mf, axis[0], axis[1], axis[2], a);
        expect_orthonormal(mf, 1e-5, "vector rotation");
        float o[3];
        matrix_apply_f(&mf, axis[0], axis[1], axis[2], &o[0], &o[1], &o[2]);
        // Points on the axis do not move, whatever the angle.
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(o[k], axis[k], 1e-5) << a << " " << k;
        EXPECT_EQ(mf.t[0], 0.0f);

        FixedMatrix m;
        std::memset(&m, 0x55, sizeof m);
        matrix_get_vector_rotation(&m, fx(axis[0]), fx(axis[1]), fx(axis[2]), fx(a));
        // One fixed step of tolerance: the fixed matrix should be the float one converted, not a
        // separate and coarser calculation.
        expect_matrices_near(m, mf, 1.0 / 65536, "fixed vector rotation");
        EXPECT_EQ(m.t[0], 0);
        EXPECT_EQ(m.t[1], 0);
        EXPECT_EQ(m.t[2], 0);
    }
}

TEST(Matrix, CameraLooksAlongFront) {
    // Camera at (0, 0, -10) looking along +z, 64 units (90 degrees) field
    // of view: a point on the axis is in front at distance 10 and projects
    // to the centre; a point above it projects above the centre.
    FloatMatrix mf;
    // The arguments are position, front, up, field of view and aspect. Front has length 5, yet the
    // distance below must still be 10, so its length must not affect the result.
    matrix_get_camera_f(&mf, 0, 0, -10, 0, 0, 5, 0, 1, 0, 64, 1);
    float x, y, z, sx, sy;
    matrix_apply_f(&mf, 0, 0, 0, &x, &y, &z);
    EXPECT_NEAR(x, 0, 1e-5);
    EXPECT_NEAR(y, 0, 1e-5);
    EXPECT_NEAR(z, 10, 1e-5);
    projection_apply_f(x, y, z, &sx, &sy);
    // The centre of the default 320 by 200 projection, so this test needs the projection to be at
    // its start-up values.
    EXPECT_NEAR(sx, 160, 1e-3);
    EXPECT_NEAR(sy, 100, 1e-3);

    matrix_apply_f(&mf, 0, 1, 0, &x, &y, &z);
    EXPECT_NEAR(y, -4.0f / 3, 1e-5);  // cot(45 degrees) * 4/3, pointing up on screen
    EXPECT_NEAR(z, 10, 1e-5);
    projection_apply_f(x, y, z, &sx, &sy);
    // With the default scale and offset of 100, -1.333 / 10 * 100 + 100 is about 86.7, above the
    // centre because screen y grows downward.
    EXPECT_LT(sy, 100);

    // The fixed camera is the float one converted.
    FixedMatrix m;
    matrix_get_camera(&m, 0, 0, fx(-10), 0, 0, fx(5), 0, fx(1), 0, fx(64), fx(1));
    expect_matrices_near(m, mf, 1.0 / 65536, "camera");
    Fixed xo, yo, zo, pxo, pyo;
    matrix_apply(&m, 0, fx(1), 0, &xo, &yo, &zo);
    projection_apply(xo, yo, zo, &pxo, &pyo);
    EXPECT_NEAR(f(pyo), sy, 0.01);
    EXPECT_NEAR(f(pxo), sx, 0.01);

    // An up vector leaning forward is made perpendicular first.
    FloatMatrix lean;
    // Taking the part along front out of (0, 1, 3) leaves (0, 1, 0), the up vector of the first
    // camera, so both matrices must agree.
    matrix_get_camera_f(&lean, 0, 0, -10, 0, 0, 5, 0, 1, 3, 64, 1);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(lean.v[i][j], mf.v[i][j], 1e-5) << i << j;
}

TEST(Vector, MagnitudeNormalizeCross) {
    // The fixed magnitude is allowed an error of one percent, 0.05 for 5 and 3 for 300, while the
    // float one below must be exact.
    EXPECT_NEAR(f(vector_magnitude(fx(3), fx(4), 0)), 5.0, 0.05);
    // The squares add up to 90000, more than a Fixed can hold, so the length must be found without
    // storing that sum as a Fixed.
    EXPECT_NEAR(f(vector_magnitude(fx(-100), fx(200), fx(-200))), 300.0, 3.0);
    EXPECT_EQ(vector_magnitude_f(3, 4, 12), 13.0f);

    Fixed x = fx(3), y = fx(-4), z = 0;
    vector_normalize(&x, &y, &z);
    EXPECT_NEAR(f(x), 0.6, 0.01);
    EXPECT_NEAR(f(y), -0.8, 0.01);
    EXPECT_EQ(z, 0);
    // With a single nonzero part the result is its sign, so -7 becomes -1.
    float xf = 0, yf = 0, zf = -7;
    vector_normalize_f(&xf, &yf, &zf);
    EXPECT_FLOAT_EQ(zf, -1.0f);

    // The first two rows swap the operands, which must flip the sign. In the last, the parts are
    // 2*6 - 3*5 = -3, 3*4 - 1*6 = 6 and 1*5 - 2*4 = -3, small whole numbers that both versions can
    // give exactly.
    struct Case {
        float a[3], b[3], out[3];
    } cases[] = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
        {{1, 2, 3}, {4, 5, 6}, {-3, 6, -3}},
    };
    for (const auto& c : cases) {
        Fixed o[3];
        vector_cross_product(fx(c.a[0]), fx(c.a[1]), fx(c.a[2]), fx(c.b[0]), fx(c.b[1]), fx(c.b[2]),
                             &o[0], &o[1], &o[2]);
        float of[3];
        vector_cross_product_f(c.a[0], c.a[1], c.a[2], c.b[0], c.b[1], c.b[2], &of[0], &of[1],
                               &of[2]);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(o[k], fx(c.out[k])) << k;
            EXPECT_EQ(of[k], c.out[k]) << k;
        }
    }
}

// The value is the z part of the cross product of the edges a to b and b to c: 2*3 - 0*0 = 6.
// Reversing the order of the corners flips the sign, and a repeated corner gives 0.
TEST(Vector, VertexNormalZTellsTheFacing) {
    PolyVertex a{0, 0, 0, 0, 0, 0}, b{fx(2), 0, 0, 0, 0, 0}, c{fx(2), fx(3), 0, 0, 0, 0};
    EXPECT_EQ(vertex_normal_z(&a, &b, &c), fx(6));
    EXPECT_EQ(vertex_normal_z(&a, &c, &b), fx(-6));
    EXPECT_EQ(vertex_normal_z(&a, &a, &c), 0);
    PolyVertexF af{0, 0, 0, 0, 0, 0}, bf{2, 0, 0, 0, 0, 0}, cf{2, 3, 0, 0, 0, 0};
    EXPECT_EQ(vertex_normal_z_f(&af, &bf, &cf), 6.0f);
    EXPECT_EQ(vertex_normal_z_f(&cf, &bf, &af), -6.0f);
}

TEST(Projection, DefaultsAndViewport) {
    // The defaults are checked before the first projection_set_viewport call, because that call
    // overwrites these globals, fixed and float alike.
    EXPECT_EQ(projection_x_scale, 160 << 16);
    EXPECT_EQ(projection_y_scale, 100 << 16);
    EXPECT_EQ(projection_x_offset, 160 << 16);
    EXPECT_EQ(projection_y_offset, 100 << 16);
    EXPECT_EQ(projection_x_scale_f, 160.0f);
    EXPECT_EQ(projection_y_offset_f, 100.0f);

    // Scale is half the width and height; offset is the top-left corner plus that half.
    projection_set_viewport(0, 0, 640, 480);
    EXPECT_EQ(projection_x_scale, 320 << 16);
    EXPECT_EQ(projection_y_scale, 240 << 16);
    EXPECT_EQ(projection_x_offset, 320 << 16);
    EXPECT_EQ(projection_y_offset, 240 << 16);
    EXPECT_EQ(projection_x_scale_f, 320.0f);
    EXPECT_EQ(projection_y_scale_f, 240.0f);
    EXPECT_EQ(projection_x_offset_f, 320.0f);
    EXPECT_EQ(projection_y_offset_f, 240.0f);

    // Odd sizes are halved downward: 101 gives 50 and 51 gives 25, so the offsets are 10 + 50 = 60
    // and 20 + 25 = 45.
    projection_set_viewport(10, 20, 101, 51);
    EXPECT_EQ(projection_x_scale, 50 << 16);
    EXPECT_EQ(projection_y_scale, 25 << 16);
    EXPECT_EQ(projection_x_offset, 60 << 16);
    EXPECT_EQ(projection_y_offset, 45 << 16);

    // Expected screen positions follow x / z * scale + offset with the viewport just set. For (-2,
    // 4, 4) that is -0.5 * 50 + 60 = 35 and 1 * 25 + 45 = 70.
    struct Case {
        float x, y, z, sx, sy;
    } cases[] = {
        {0, 0, 5, 60, 45},
        {1, 1, 1, 110, 70},
        {-2, 4, 4, 35, 70},
    };
    for (const auto& c : cases) {
        float sx, sy;
        projection_apply_f(c.x, c.y, c.z, &sx, &sy);
        EXPECT_FLOAT_EQ(sx, c.sx);
        EXPECT_FLOAT_EQ(sy, c.sy);
        Fixed px, py;
        projection_apply(fx(c.x), fx(c.y), fx(c.z), &px, &py);
        // The fixed results can be compared exactly because the quotients here, 0, 1 and -0.5,
        // have exact 16.16 forms.
        EXPECT_EQ(px, fx(c.sx));
        EXPECT_EQ(py, fx(c.sy));
    }
}
