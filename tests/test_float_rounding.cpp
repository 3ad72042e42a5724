// The polygon code's float to integer conversions: the portable forms the
// browser build uses give what the processor's conversions give, and
// float_round follows the rounding mode the code sets.
#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "color3d/float_rounding.h"

using namespace vintrel;

namespace {

// Compares the portable float to integer conversions with the SSE instructions, first on chosen
// edge values and then on a repeatable random spread. A second test sets the rounding mode,
// converts with float_round and puts the old mode back, since the mode is state that later
// arithmetic would feel.
int32_t processor_trunc(float f) { return _mm_cvttss_si32(_mm_set_ss(f)); }
// This instruction follows the current rounding mode, so the comparison needs the default, nearest
// with ties to even: 2.5 gives 2.
int32_t processor_round(float f) { return _mm_cvtss_si32(_mm_set_ss(f)); }

TEST(FloatRounding, PortableConversionsGiveWhatTheProcessorGives) {
    const float inf = std::numeric_limits<float>::infinity();
    // 0.49999997f catches rounding done by adding 0.5, as that sum is already 1.0 in a float.
    // 2147483520 is the largest float below 2^31 and -2147483904 the first one below -2^31; out of
    // range and NaN give INT32_MIN.
    const float cases[] = {0.0f, -0.0f, 0.5f, -0.5f, 1.5f, -1.5f, 2.5f, -2.5f, 0.49999997f, 1e-30f,
                           1234567.5f, -7654321.5f, 2147483520.0f, -2147483648.0f, 2147483648.0f,
                           -2147483904.0f, 3e9f, -3e9f, 1e20f, inf, -inf, std::nanf("")};
    for (float f : cases) {
        SCOPED_TRACE(f);
        EXPECT_EQ(float_trunc_portable(f), processor_trunc(f));
        EXPECT_EQ(float_round_nearest_portable(f), processor_round(f));
    }
    // Texture positions and steps: a seeded spread of magnitudes.
    std::mt19937 random(12345);
    std::uniform_real_distribution<float> mantissa(-1.0f, 1.0f);
    // Exponents up to 34 go past 2^31, so the random values reach the out-of-range result too.
    std::uniform_int_distribution<int> exponent(-4, 34);
    for (int i = 0; i < 100000; ++i) {
        const float f = std::ldexp(mantissa(random), exponent(random));
        ASSERT_EQ(float_trunc_portable(f), processor_trunc(f)) << f;
        ASSERT_EQ(float_round_nearest_portable(f), processor_round(f)) << f;
    }
}

TEST(FloatRounding, FloatRoundFollowsTheModeTheCodeSets) {
    const int saved = rounding_mode();
    struct Case {
        int mode;
        float value;
        int32_t expected;
    };
    const Case cases[] = {
        {FE_TONEAREST, 2.5f, 2},   {FE_TONEAREST, 3.5f, 4},    {FE_TONEAREST, -2.7f, -3},
        {FE_TOWARDZERO, 2.7f, 2},  {FE_TOWARDZERO, -2.7f, -2}, {FE_UPWARD, 2.1f, 3},
        {FE_DOWNWARD, -2.1f, -3},  {FE_TOWARDZERO, 3e9f, INT32_MIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        set_rounding_mode(c.mode);
        EXPECT_EQ(rounding_mode(), c.mode);
        EXPECT_EQ(float_round(c.value), c.expected);
        // The checks above do not leave the loop when they fail, so this line is reached and a
        // failure cannot leave a changed mode behind.
        set_rounding_mode(saved);
    }
    EXPECT_EQ(rounding_mode(), saved);
}

}  // namespace
