// Fixed-point scalar maths: tables, arithmetic with saturation, square root,
// trigonometry and conversions.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <limits>

#include "vintrel/fixmath.h"

using namespace vintrel;

namespace {

// Checks the fixed-point routines on raw 16.16 integers, where 0x10000 is 1.0 and an angle of
// 256.0, or 0x1000000, is a full turn. The lookup tables are compared with the C library first,
// and the functions then with exact results and with tolerances that follow from the table steps.
// Errors are reported through errno, which is shared state: a test that expects a certain value
// has to set errno before the call.
constexpr double kPi = 3.14159265358979323846;

// "value plus 0.5, truncated toward zero" as the tables are documented; a
// value within 1e-9 of a rounding boundary may land either way.
void expect_rounded(int64_t entry, double value, const char* table, int i) {
    // For negative values this is not rounding to nearest: -2.7 becomes -2.2 and then -2, where
    // the nearest integer is -3.
    double rounded = std::trunc(value + 0.5);
    // Close to a boundary the last bit of the C library's result decides which integer comes out,
    // so an entry one off is accepted there.
    if (std::fabs(value + 0.5 - std::round(value + 0.5)) < 1e-9)
        EXPECT_LE(std::fabs(entry - rounded), 1.0) << table << "[" << i << "]";
    else
        EXPECT_EQ(entry, int64_t(rounded)) << table << "[" << i << "]";
}

// One row for both multiplication and division. The operands and the result are raw 16.16 values,
// and an expected errno of 0 means the call left alone the zero set before it.
struct ErrnoCase {
    const char* name;
    Fixed a, b;
    Fixed expected;
    int expected_errno;
};

}  // namespace

TEST(FixmathTables, MatchTheCLibrary) {
    for (int i = 0; i < 512; ++i) {
        // The rule above would give -65535 here, since -65536 + 0.5 is truncated toward zero; the
        // table holds exactly -1.0, which is checked after the loop.
        if (i == 256) continue;
        expect_rounded(fixed_cos_table[i], std::cos(i * 2 * kPi / 512) * 65536, "cos", i);
    }
    EXPECT_EQ(fixed_cos_table[256], -65536);

    for (int i = 0; i < 256; ++i) {
        // A quarter turn has no finite tangent, and the C library returns a huge number that fits
        // no entry. The saturated value is checked on its own below.
        if (i == 128) continue;
        expect_rounded(fixed_tan_table[i], std::tan(i * kPi / 256) * 65536, "tan", i);
    }
    EXPECT_EQ(fixed_tan_table[128], -0x7FFFFFFF);

    for (int i = 0; i <= 512; ++i) {
        // Index 0 to 512 covers cosines from -1 to 1 in steps of 1/256. Radians become units of
        // which 128 make half a turn: i = 0 gives pi, so 128 * 65536 = 0x800000.
        double units = std::acos((i - 256) / 256.0) * 128 / kPi * 65536;
        EXPECT_LE(std::fabs(fixed_acos_table[i] - units), 0.5 + 1e-6) << "acos[" << i << "]";
    }
    EXPECT_EQ(fixed_acos_table[0], 0x800000);
    EXPECT_EQ(fixed_acos_table[256], 0x400000);
    EXPECT_EQ(fixed_acos_table[512], 0);

    // The root is taken 1/32 above the index and truncated: entry 0 is sqrt(0.03125) * 4096 =
    // 724.08, so 724 and not 0. The offset explains why fsqrt is slightly high on exact squares.
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(fixed_sqrt_table[i], uint16_t(std::sqrt(i + 1.0 / 32) * 4096)) << i;
    EXPECT_EQ(fixed_sqrt_table[0], 724);
    EXPECT_EQ(fixed_sqrt_table[1], 4159);
    EXPECT_EQ(fixed_sqrt_table[255], 65411);
}

TEST(Fixmath, MultiplySaturatesWithTheSignOfTheProduct) {
    // The product is shifted down by 16 bits and rounds toward minus infinity: -1 * 0x8000 is
    // -0x8000, which becomes -1 and not 0. Overflow gives plus or minus 0x7FFFFFFF, yet INT32_MIN
    // is a valid result when the product is exactly -32768.0.
    const ErrnoCase cases[] = {
        {"one times one", 0x10000, 0x10000, 0x10000, 0},
        {"fraction rounds down", -1, 0x8000, -1, 0},
        {"positive fraction rounds down", 1, 0x8000, 0, 0},
        {"mixed signs", -0x30000, 0x8000, -0x18000, 0},
        {"largest that fits", 0x40000000, 0x1FFFF, 0x7FFFC000, 0},
        {"exactly the minimum", -0x40000000, 0x20000, INT32_MIN, 0},
        {"overflow", 0x7FFF0000, 0x7FFF0000, 0x7FFFFFFF, ERANGE},
        {"overflow negative x", -0x7FFF0000, 0x7FFF0000, -0x7FFFFFFF, ERANGE},
        {"overflow negative y", 0x7FFF0000, -0x7FFF0000, -0x7FFFFFFF, ERANGE},
        {"overflow both negative", -0x7FFF0000, -0x7FFF0000, 0x7FFFFFFF, ERANGE},
        // 32767 * 2 does not fit; it must not come out as -2.0.
        {"overflow into bit 47", 0x7FFF0000, 0x20000, 0x7FFFFFFF, ERANGE},
        {"overflow into bit 47, negative", -0x7FFF0000, 0x20000, -0x7FFFFFFF, ERANGE},
    };
    for (const auto& c : cases) {
        // A successful call leaves errno as it was, so ERANGE from one row would otherwise show up
        // in the next.
        errno = 0;
        EXPECT_EQ(fmul(c.a, c.b), c.expected) << c.name;
        EXPECT_EQ(errno, c.expected_errno) << c.name;
    }
}

TEST(Fixmath, DivideSaturatesWithTheSignOfTheQuotient) {
    // Unlike multiplication, the quotient is cut toward zero: 1.0 / -3.0 is -0x5555, where
    // rounding down would give -0x5556. A zero divisor saturates with the sign of the dividend,
    // and 0 / 0 counts as positive. INT32_MIN divided by 1.0 is also an overflow, because a
    // quotient stops at -0x7FFFFFFF.
    const ErrnoCase cases[] = {
        {"half", 0x10000, 0x20000, 0x8000, 0},
        {"negative dividend", -0x30000, 0x20000, -0x18000, 0},
        {"truncates toward zero", 0x10000, -0x30000, -0x5555, 0},
        {"largest quotient", 0x40000000, 0x10000, 0x40000000, 0},
        {"by zero", 0x10000, 0, 0x7FFFFFFF, ERANGE},
        {"negative by zero", -0x10000, 0, -0x7FFFFFFF, ERANGE},
        {"zero by zero", 0, 0, 0x7FFFFFFF, ERANGE},
        {"quotient too large", 0x7FFF0000, 0x8000, 0x7FFFFFFF, ERANGE},
        {"minimum by one", INT32_MIN, 0x10000, -0x7FFFFFFF, ERANGE},
        {"minimum by minus one", INT32_MIN, -0x10000, 0x7FFFFFFF, ERANGE},
    };
    for (const auto& c : cases) {
        errno = 0;
        EXPECT_EQ(fdiv(c.a, c.b), c.expected) << c.name;
        EXPECT_EQ(errno, c.expected_errno) << c.name;
    }
}

TEST(Fixmath, ErrnoIsNeverCleared) {
    // Successful calls must keep an earlier error, so that a caller can do a chain of operations
    // and look at errno once at the end.
    errno = EDOM;
    EXPECT_EQ(fmul(0x20000, 0x30000), 0x60000);
    EXPECT_EQ(fdiv(0x60000, 0x30000), 0x20000);
    EXPECT_EQ(fixed_from_float(1.0), 0x10000);
    EXPECT_EQ(errno, EDOM);
}

TEST(Fixmath, SquareRoot) {
    errno = 0;
    // 65550 is 14 above the exact 65536, the effect of the table's 1/32 offset; four times the
    // input gives exactly twice that, 131100.
    EXPECT_EQ(fsqrt(0x10000), 65550);
    EXPECT_EQ(fsqrt(0x40000), 131100);
    EXPECT_EQ(fsqrt(0x100), 4096);
    EXPECT_EQ(fsqrt(0), 0);
    EXPECT_EQ(errno, 0);
    EXPECT_EQ(fsqrt(-1), 0);
    EXPECT_EQ(errno, EDOM);

    // Every bit position and a spread of values in between: within a
    // fraction of a percent of the true root.
    for (int64_t x = 1; x <= 0x7FFFFFFF; x = x * 5 / 4 + 1) {
        double root = std::sqrt(double(x) / 65536) * 65536;
        EXPECT_NEAR(fsqrt(Fixed(x)), root, root * 0.01 + 1) << x;
    }
    double top = std::sqrt(double(0x7FFFFFFF) / 65536) * 65536;
    EXPECT_NEAR(fsqrt(0x7FFFFFFF), top, top * 0.01);
}

TEST(Fixmath, SineCosineTangent) {
    EXPECT_EQ(fcos(0), 0x10000);
    EXPECT_EQ(fsin(0x400000), 0x10000);
    EXPECT_EQ(fcos(0x800000), -0x10000);
    // A table step is 0x8000 and the lookup goes to the nearest entry, so the change comes at half
    // a step: 0x3FFF still reads entry 0, and 0x4000 reads the next one, sin(2 * pi / 512) * 65536
    // = 804.
    EXPECT_EQ(fsin(0x3FFF), 0);
    EXPECT_EQ(fsin(0x4000), 804);
    EXPECT_EQ(fsin(-0x400000), -0x10000);
    EXPECT_EQ(fsin(0xC00000), -0x10000);
    EXPECT_EQ(ftan(0x200000), 0x10000);
    // The tangent repeats every half turn, 0x800000, so -0x200000 is the same as 0x600000, which
    // is entry 0x600000 / 0x8000 = 192.
    EXPECT_EQ(ftan(-0x200000), fixed_tan_table[192]);
    EXPECT_EQ(ftan(0x400000), -0x7FFFFFFF);

    // Angles wrap every full turn, also at the ends of the range.
    for (Fixed a : {0x123456, -0x345678, 0x7F0000}) {
        EXPECT_EQ(fcos(a + 0x1000000), fcos(a)) << a;
        EXPECT_EQ(fsin(a - 0x1000000), fsin(a)) << a;
        EXPECT_EQ(ftan(a + 0x800000), ftan(a)) << a;
    }
    // Adding a turn to INT32_MAX would overflow, so the angle at each end of the range is compared
    // with one a turn further inside.
    EXPECT_EQ(fcos(INT32_MAX), fcos(INT32_MAX - 0x1000000));
    EXPECT_EQ(fsin(INT32_MIN), fsin(INT32_MIN + 0x1000000));

    // Against the C library: the nearest entry is within half a table step.
    for (Fixed a = -0x1000000; a <= 0x1000000; a += 0x12345) {
        double rad = a / 65536.0 * kPi / 128;
        // Half a table step is pi / 512 = 0.00614 radians and the slope of a sine is at most 1, so
        // 0.0062 leaves a little room for the rounding of the entries.
        EXPECT_NEAR(fsin(a) / 65536.0, std::sin(rad), 0.0062) << a;
        EXPECT_NEAR(fcos(a) / 65536.0, std::cos(rad), 0.0062) << a;
    }
}

TEST(Fixmath, ArcSineArcCosine) {
    errno = 0;
    EXPECT_EQ(facos(-0x10000), 0x800000);
    EXPECT_EQ(facos(0), 0x400000);
    EXPECT_EQ(facos(0x10000), 0);
    EXPECT_EQ(fasin(0x10000), 0x400000);
    EXPECT_EQ(fasin(-0x10000), -0x400000);
    EXPECT_EQ(fasin(0), 0);
    EXPECT_EQ(errno, 0);

    // The step of 0x123 is no multiple of the table's 0x100, so most inputs fall between two
    // entries.
    for (Fixed x = -0x10000; x <= 0x10000; x += 0x123) {
        double units = 128 / kPi;
        // Half a step of 1/256 in x moves acos by at most about 5 units near
        // +-1, much less elsewhere; check the midrange tightly.
        double tol = std::fabs(x) < 0xE000 ? 0.2 : 6.0;
        EXPECT_NEAR(facos(x) / 65536.0, std::acos(x / 65536.0) * units, tol) << x;
        EXPECT_NEAR(fasin(x) / 65536.0, std::asin(x / 65536.0) * units, tol) << x;
    }

    for (Fixed x : {0x10001, -0x10001, 0x7FFFFFFF, INT32_MIN}) {
        // Zero is also the proper arc cosine of 1.0, so errno alone tells the error apart. It is
        // cleared before each call, or the EDOM from facos would satisfy the check on fasin.
        errno = 0;
        EXPECT_EQ(facos(x), 0) << x;
        EXPECT_EQ(errno, EDOM) << x;
        errno = 0;
        EXPECT_EQ(fasin(x), 0) << x;
        EXPECT_EQ(errno, EDOM) << x;
    }
}

TEST(Fixmath, ArcTangent) {
    EXPECT_EQ(fatan(0), 0);
    EXPECT_EQ(fatan(0x10000), 0x200000);
    EXPECT_EQ(fatan(-0x10000), -0x200000);
    // The largest positive input stops at 63.5 units, half a unit short of a quarter turn, while
    // INT32_MIN gives the full -64.
    EXPECT_EQ(fatan(0x7FFFFFFF), 127 << 15);
    EXPECT_EQ(fatan(INT32_MIN), -0x400000);

    for (Fixed x = -0x200000; x <= 0x200000; x += 0x1357) {
        Fixed a = fatan(x);
        EXPECT_EQ(a & 0x7FFF, 0) << x;  // a multiple of 0.5
        EXPECT_NEAR(a / 65536.0, std::atan(x / 65536.0) * 128 / kPi, 0.5) << x;
    }
}

TEST(Fixmath, ArcTangentOfTwo) {
    struct Case {
        const char* name;
        Fixed y, x, expected;
        // The steep rows expect 0: dividing 32767.0 by 1/65536 overflows, and the ERANGE from that
        // division must not reach the caller.
        int errno_after;
    } cases[] = {
        {"up", 0x10000, 0, 0x400000, 0},
        {"down", -0x10000, 0, -0x400000, 0},
        {"left", 0, -0x10000, 0x800000, 0},
        {"right", 0, 0x10000, 0, 0},
        {"origin", 0, 0, 0, EDOM},
        {"steep: the division overflows", 0x7FFF0000, 1, 0x400000, 0},
        {"steep downwards", -0x7FFF0000, 1, -0x400000, 0},
        {"upper left", 0x10000, -0x10000, 0x600000, 0},
        {"lower left", -0x10000, -0x10000, -0x600000, 0},
        {"lower right", -0x10000, 0x10000, -0x200000, 0},
    };
    for (const auto& c : cases) {
        errno = 0;
        EXPECT_EQ(fatan2(c.y, c.x), c.expected) << c.name;
        EXPECT_EQ(errno, c.errno_after) << c.name;
    }

    // fatan2 clears errno before dividing; a vertical vector leaves it alone.
    errno = ERANGE;
    fatan2(0x10000, 0x20000);
    EXPECT_EQ(errno, 0);
    errno = ERANGE;
    EXPECT_EQ(fatan2(0x10000, 0), 0x400000);
    EXPECT_EQ(errno, ERANGE);

    // Starting at -179 in steps of 7 meets all four quadrants and no axis.
    for (double deg = -179; deg < 180; deg += 7) {
        double rad = deg * kPi / 180;
        Fixed y = Fixed(std::sin(rad) * 0x100000), x = Fixed(std::cos(rad) * 0x100000);
        // The result can be off by the half unit of fatan; the extra 0.05 covers the truncation of
        // x and y to fixed point.
        EXPECT_NEAR(fatan2(y, x) / 65536.0, deg * 256 / 360, 0.55) << deg;
    }
}

TEST(Fixmath, Conversions) {
    // Conversion rounds halves away from zero, so half a raw unit becomes 1 or -1. A negative
    // overflow gives INT32_MIN here, unlike the -0x7FFFFFFF of multiplication and division;
    // -32768.0 gives the same number with errno left at 0.
    struct Case {
        double d;
        Fixed expected;
        int expected_errno;
    } cases[] = {
        {40000.0, 0x7FFFFFFF, ERANGE},
        {-40000.0, INT32_MIN, ERANGE},
        {32767.0, 0x7FFF0000, 0},
        {-32768.0, INT32_MIN, 0},
        {-0.25, -0x4000, 0},
        {1.5, 0x18000, 0},
        {0.5 / 65536, 1, 0},
        {-0.5 / 65536, -1, 0},
        {0.49 / 65536, 0, 0},
        {std::numeric_limits<double>::quiet_NaN(), 0, EDOM},
    };
    for (const auto& c : cases) {
        errno = 0;
        EXPECT_EQ(fixed_from_float(c.d), c.expected) << c.d;
        EXPECT_EQ(errno, c.expected_errno) << c.d;
    }

    // Halves go up, as if 0x8000 were added and the sum rounded down: -1.5 becomes -1.0 and so -1,
    // while one raw unit lower falls to -2.
    EXPECT_EQ(fixed_to_int(0x18000), 2);
    EXPECT_EQ(fixed_to_int(0x17FFF), 1);
    EXPECT_EQ(fixed_to_int(-0x18000), -1);
    EXPECT_EQ(fixed_to_int(-0x18001), -2);
    EXPECT_EQ(fixed_from_int(-3), -0x30000);
    EXPECT_DOUBLE_EQ(fixed_to_float(-0x4000), -0.25);
}
