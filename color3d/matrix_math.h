// The matrix and vector routines that fixed-point and float matrices share,
// written once over the scalar's arithmetic: FixedArithmetic (16.16, sums
// that wrap like the machine's) and FloatArithmetic (single precision). Each
// routine keeps the order of operations of the spelled-out formulas, so
// results are the same to the bit as a hand copy per type.
#pragma once

#include <cmath>
#include <cstdint>

#include "vintrel/fixmath.h"
#include "vintrel/matrix.h"
#include "vintrel/vertex.h"

namespace vintrel::matrix_math {

// Supplies MatrixMath with its scalar, matrix and vertex types and with each operation it performs
// on them, so the shared routines never use a bare operator on a scalar. Sums wrap silently while
// products go through fmul, which saturates and sets errno. Normalizing goes back to
// vector_normalize, because the fixed-point version needs a pre-scaling that float does not.
struct FixedArithmetic {
    using Scalar = Fixed;
    using Matrix = FixedMatrix;
    using Vertex = PolyVertex;
    static const Matrix& identity() { return matrix_identity; }
    // Additions carry no overflow test.
    static constexpr Fixed add(Fixed a, Fixed b) { return Fixed(uint32_t(a) + uint32_t(b)); }
    static constexpr Fixed sub(Fixed a, Fixed b) { return Fixed(uint32_t(a) - uint32_t(b)); }
    // Done unsigned so that the lowest value, -32768.0, wraps to itself instead of overflowing a
    // signed integer.
    static constexpr Fixed neg(Fixed a) { return Fixed(0u - uint32_t(a)); }
    static Fixed mul(Fixed a, Fixed b) { return fmul(a, b); }
    static Fixed cos(Fixed angle) { return fcos(angle); }
    static Fixed sin(Fixed angle) { return fsin(angle); }
    static void normalize(Fixed* x, Fixed* y, Fixed* z) { vector_normalize(x, y, z); }
};

// The same set of members as FixedArithmetic, which MatrixMath requires of both. Sums and products
// that overflow become infinite here instead of wrapping or saturating.
struct FloatArithmetic {
    using Scalar = float;
    using Matrix = FloatMatrix;
    using Vertex = PolyVertexF;
    static const Matrix& identity() { return matrix_identity_f; }
    static constexpr float add(float a, float b) { return a + b; }
    static constexpr float sub(float a, float b) { return a - b; }
    static constexpr float neg(float a) { return -a; }
    static constexpr float mul(float a, float b) { return a * b; }
    // Angles are in the fixed-point units (256 to the circle).
    static float cos(float angle) { return float(std::cos(angle * FIXED_ANGLE_TO_RADIANS)); }
    static float sin(float angle) { return float(std::sin(angle * FIXED_ANGLE_TO_RADIANS)); }
    static void normalize(float* x, float* y, float* z) { vector_normalize_f(x, y, z); }
};

// Works on matrices where output i is x * v[i][0] + y * v[i][1] + z * v[i][2] + t[i]. The routines
// hold no state; the scalar operations go through A so that overflow and rounding follow the
// chosen type.
template <class A>
struct MatrixMath {
    using S = typename A::Scalar;
    using M = typename A::Matrix;

    static void translation(M* m, S x, S y, S z) {
        *m = A::identity();
        m->t[0] = x;
        m->t[1] = y;
        m->t[2] = z;
    }

    static void scaling(M* m, S x, S y, S z) {
        *m = A::identity();
        m->v[0][0] = x;
        m->v[1][1] = y;
        m->v[2][2] = z;
    }

    // The rotation about axis `axis` (0 = x, 1 = y, 2 = z): cosines on the
    // other two diagonal places, the sines beside them.
    static void axis_rotation(M* m, int axis, S angle) {
        const S c = A::cos(angle), s = A::sin(angle);
        // The pairs a, b are 1, 2 for x, 0, 2 for y and 0, 1 for z. Only 0, 2 runs against the
        // cycle x, y, z, x, which is why y swaps the signs of its sines below.
        const int a = axis == 0 ? 1 : 0;
        const int b = axis == 2 ? 1 : 2;
        *m = A::identity();
        // These go in after the identity copy, which supplies the 1 on the axis's own diagonal
        // place and the zeros elsewhere.
        m->v[a][a] = c;
        m->v[b][b] = c;
        // The y rotation turns the other way round in this layout.
        if (axis == 1) {
            m->v[a][b] = s;
            m->v[b][a] = A::neg(s);
        } else {
            m->v[a][b] = A::neg(s);
            m->v[b][a] = s;
        }
    }

    // Turns about z first, then y, then x, each in the opposite sense to axis_rotation. With only
    // z nonzero, row 0 is (cz, sz, 0) where axis_rotation gives (c, -s, 0), so the two are not
    // interchangeable.
    static void rotation_elements(S out[3][3], S x, S y, S z) {
        const S cx = A::cos(x), sx = A::sin(x);
        const S cy = A::cos(y), sy = A::sin(y);
        const S cz = A::cos(z), sz = A::sin(z);
        // Both products are used twice below. Grouping the factors differently would change the
        // low bits in fixed point, since each fmul drops the bits under 1/65536.
        const S sxsy = A::mul(sx, sy);
        const S cxsy = A::mul(cx, sy);

        out[0][0] = A::mul(cy, cz);
        out[0][1] = A::mul(cy, sz);
        out[0][2] = A::neg(sy);
        out[1][0] = A::sub(A::mul(sxsy, cz), A::mul(cx, sz));
        out[1][1] = A::add(A::mul(sxsy, sz), A::mul(cx, cz));
        out[1][2] = A::mul(sx, cy);
        out[2][0] = A::add(A::mul(cxsy, cz), A::mul(sx, sz));
        out[2][1] = A::sub(A::mul(cxsy, sz), A::mul(sx, cz));
        out[2][2] = A::mul(cx, cy);
    }

    static void rotation(M* m, S x, S y, S z) {
        rotation_elements(m->v, x, y, z);
        m->t[0] = m->t[1] = m->t[2] = S(0);
    }

    // The scale is applied to the rotation only, so x, y and z are added unscaled: with scale 2
    // and x = 10, the origin still goes to 10.
    static void transformation(M* m, S scale, S xrot, S yrot, S zrot, S x, S y, S z) {
        rotation_elements(m->v, xrot, yrot, zrot);
        for (auto& row : m->v)
            for (S& e : row) e = A::mul(e, scale);
        m->t[0] = x;
        m->t[1] = y;
        m->t[2] = z;
    }

    static void cross_product(S x1, S y1, S z1, S x2, S y2, S z2, S* xout, S* yout, S* zout) {
        const S xr = A::sub(A::mul(y1, z2), A::mul(z1, y2));
        const S yr = A::sub(A::mul(z1, x2), A::mul(x1, z2));
        const S zr = A::sub(A::mul(x1, y2), A::mul(y1, x2));
        *xout = xr;
        *yout = yr;
        *zout = zr;
    }

    // Builds the matrix that takes the front direction to the x axis, up to y and right to z. The
    // caller's up only has to lie on the correct side of front, as it is recomputed below, but it
    // must not be parallel to front.
    static void align(M* m, S xfront, S yfront, S zfront, S xup, S yup, S zup) {
        A::normalize(&xfront, &yfront, &zfront);
        A::normalize(&xup, &yup, &zup);
        S xright, yright, zright;
        cross_product(xfront, yfront, zfront, xup, yup, zup, &xright, &yright, &zright);
        // Right and the new up are not normalized again. Their length is the sine of the angle
        // between the given front and up, so it is 1 only when those two are perpendicular.
        cross_product(xright, yright, zright, xfront, yfront, zfront, &xup, &yup, &zup);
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

    static void translate(M* m, S x, S y, S z) {
        m->t[0] = A::add(m->t[0], x);
        m->t[1] = A::add(m->t[1], y);
        m->t[2] = A::add(m->t[2], z);
    }

    // Leaves t alone, so the effect is that of scaling points before m is applied, not after.
    static void scale(M* m, S s) {
        for (auto& row : m->v)
            for (S& e : row) e = A::mul(e, s);
    }

    // The result applies m1 first and then m2. With m1 a translation by 10 in x and m2 a scaling
    // by 2, t[0] is 10 * 2 = 20; the other way round it is 10.
    static void multiply(const M* m1, const M* m2, M* out) {
        // Read from a copy when out is also an input (squaring in place makes
        // it both).
        M copy;
        if (out == m1 || out == m2) {
            copy = *out;
            if (m1 == out) m1 = &copy;
            if (m2 == out) m2 = &copy;
        }
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j)
                out->v[i][j] = A::add(A::add(A::mul(m1->v[0][j], m2->v[i][0]), A::mul(m1->v[1][j], m2->v[i][1])),
                                      A::mul(m1->v[2][j], m2->v[i][2]));
            // This is m2 applied to m1's translation, the same sum that apply forms for a point.
            out->t[i] = A::add(A::add(A::add(A::mul(m1->t[0], m2->v[i][0]), A::mul(m1->t[1], m2->v[i][1])),
                                      A::mul(m1->t[2], m2->v[i][2])),
                               m2->t[i]);
        }
    }

    // The coordinates come in by value, so the output pointers may name the very variables that
    // were passed as x, y and z.
    static void apply(const M* m, S x, S y, S z, S* xout, S* yout, S* zout) {
        S r[3];
        for (int i = 0; i < 3; ++i)
            r[i] = A::add(A::add(A::add(A::mul(x, m->v[i][0]), A::mul(y, m->v[i][1])), A::mul(z, m->v[i][2])),
                          m->t[i]);
        *xout = r[0];
        *yout = r[1];
        *zout = r[2];
    }

    // The z part of the cross product of edges a to b and b to c; its sign tells which way the
    // three vertices turn. For (0, 0), (1, 0), (1, 1) it is 1 * 1 - 0 * 0 = 1, and swapping a and
    // c makes it -1. Vertices in a line give 0.
    static S normal_z(const typename A::Vertex* a, const typename A::Vertex* b, const typename A::Vertex* c) {
        return A::sub(A::mul(A::sub(b->x, a->x), A::sub(c->y, b->y)), A::mul(A::sub(c->x, b->x), A::sub(b->y, a->y)));
    }
};

using FixedMath = MatrixMath<FixedArithmetic>;
using FloatMath = MatrixMath<FloatArithmetic>;

}  // namespace vintrel::matrix_math
