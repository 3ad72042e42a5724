// Fixed-point arithmetic, square root and trigonometry. Everything here is
// integer arithmetic on the tables of fixmath_tables.cpp, apart from the
// conversion from floating point.
#include "vintrel/fixmath.h"

#include <cerrno>
#include <cmath>

namespace vintrel {

namespace {

// The saturated value carrying the sign of the true result.
Fixed saturate(bool negative) {
    return negative ? -FIXED_MAX : FIXED_MAX;
}

uint32_t magnitude(Fixed x) {
    return x < 0 ? 0u - uint32_t(x) : uint32_t(x);
}

// Bisection over fixed_tan_table; returns the last probed index.
int tan_table_search(Fixed x) {
    int lo = x >= 0 ? 0 : 128;
    int hi = x >= 0 ? 127 : 255;
    int mid;
    for (;;) {
        mid = (lo + hi) >> 1;
        int64_t d = int64_t(x) - fixed_tan_table[mid];
        if (d > 0) lo = mid + 1;
        if (d < 0) hi = mid - 1;
        if (lo > hi || d == 0) break;
    }
    return mid;
}

}  // namespace

Fixed fixed_from_float(double d) {
    if (std::isnan(d)) {
        errno = EDOM;
        return 0;
    }
    if (d > 32767.0) {
        errno = ERANGE;
        return FIXED_MAX;
    }
    if (d < -32768.0) {
        errno = ERANGE;
        return FIXED_MIN;
    }
    return Fixed(d * 65536.0 + (d < 0 ? -0.5 : 0.5));
}

Fixed fmul(Fixed x, Fixed y) {
    int64_t product = int64_t(x) * y;
    // The result is bits 16..47; it is only right when bits 47..63 agree
    // (otherwise the true product does not fit and bit 47 would turn into a
    // wrong sign).
    int64_t top = product >> 47;
    if (top != 0 && top != -1) {
        errno = ERANGE;
        return saturate((x < 0) != (y < 0));
    }
    return Fixed(product >> 16);
}

Fixed fdiv(Fixed x, Fixed y) {
    uint32_t ax = magnitude(x);
    uint32_t ay = magnitude(y);
    bool negative = (x < 0) != (y < 0);
    if ((ax >> 16) >= ay) {
        errno = ERANGE;
        return saturate(negative);
    }
    uint64_t q = (uint64_t(ax) << 16) / ay;
    if (q >= 0x80000000u) {
        errno = ERANGE;
        return saturate(negative);
    }
    return negative ? -Fixed(q) : Fixed(q);
}

Fixed fsqrt(Fixed x) {
    if (x <= 0) {
        if (x < 0) errno = EDOM;
        return 0;
    }
    // Index of the highest set bit, found by halving the search range.
    uint32_t u = uint32_t(x);
    int p = 0;
    if (u >= 0x10000) { u >>= 16; p += 16; }
    if (u >= 0x100) { u >>= 8; p += 8; }
    if (u >= 0x10) { u >>= 4; p += 4; }
    if (u >= 4) { u >>= 2; p += 2; }
    if (u >= 2) { p += 1; }

    int e = p - 15;
    if (e & 1) e += 1;
    // Normalise so the top bit lands on bit 10 or 11: a table index 64..255.
    int s = e + 4;
    uint32_t n = s >= 0 ? uint32_t(x) >> s : uint32_t(x) << -s;
    uint32_t r = fixed_sqrt_table[n >> 4];
    int half = e / 2;
    return Fixed(half >= 0 ? r << half : r >> -half);
}

// Table entries lie half an angle unit apart; adding a quarter entry
// (0x4000) before dropping 15 bits picks the nearest one. The sums are done
// unsigned: only their low bits matter.
Fixed fcos(Fixed angle) {
    return fixed_cos_table[((uint32_t(angle) + 0x4000u) >> 15) & 511];
}

Fixed fsin(Fixed angle) {
    return fixed_cos_table[((uint32_t(angle) - 0x400000u + 0x4000u) >> 15) & 511];
}

Fixed ftan(Fixed angle) {
    return fixed_tan_table[((uint32_t(angle) + 0x4000u) >> 15) & 255];
}

Fixed facos(Fixed x) {
    uint32_t shifted = uint32_t(x) + 0x10000u;
    if (shifted > 0x20000u) {
        errno = EDOM;
        return 0;
    }
    // Entries lie 1/256 (0x100) apart from -1.0; take the nearest.
    return fixed_acos_table[(shifted + 0x80u) >> 8];
}

Fixed fasin(Fixed x) {
    uint32_t shifted = uint32_t(x) + 0x10000u;
    if (shifted > 0x20000u) {
        errno = EDOM;
        return 0;
    }
    return FIXED_ANGLE_QUARTER - fixed_acos_table[(shifted + 0x80u) >> 8];
}

Fixed fatan(Fixed x) {
    Fixed a = Fixed(uint32_t(tan_table_search(x)) << 15);
    return x < 0 ? a - FIXED_ANGLE_HALF : a;
}

Fixed fatan2(Fixed y, Fixed x) {
    if (x == 0) {
        if (y == 0) {
            errno = EDOM;
            return 0;
        }
        return y > 0 ? FIXED_ANGLE_QUARTER : -FIXED_ANGLE_QUARTER;
    }
    errno = 0;
    Fixed r = fdiv(y, x);
    if (errno != 0) {
        errno = 0;
        return y >= 0 ? FIXED_ANGLE_QUARTER : -FIXED_ANGLE_QUARTER;
    }
    Fixed a = fatan(r);
    if (x >= 0) return a;
    return y >= 0 ? a + FIXED_ANGLE_HALF : a - FIXED_ANGLE_HALF;
}

}  // namespace vintrel
