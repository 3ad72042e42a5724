// Float to integer conversions of the polygon code, and the rounding mode it
// runs its spans under (to nearest, or toward zero while scan converting).
// On x86 the mode is the processor's own (fesetround) and float_round obeys
// it as cvtss2si does. WebAssembly converts to nearest whatever fesetround
// says, so there the mode the code set is kept here and float_round applies
// it explicitly.
#pragma once

#include <xmmintrin.h>

#include <cfenv>
#include <cmath>
#include <cstdint>

namespace vintrel {

// The x86 conversions written out without SSE, for the browser build (the
// SSE emulation's conversions go through lrint, several times slower):
// truncation, and rounding to nearest with ties to even; values out of range
// and NaN give INT32_MIN.
inline int32_t float_trunc_portable(float f) {
    return f >= -2147483648.0f && f < 2147483648.0f ? int32_t(f) : INT32_MIN;
}
inline int32_t float_round_nearest_portable(float f) { return float_trunc_portable(__builtin_rintf(f)); }

#if defined(__EMSCRIPTEN__)
// Truncation; values out of range give INT32_MIN.
inline int32_t float_trunc(float f) { return float_trunc_portable(f); }

extern int float_rounding_mode;
inline int rounding_mode() { return float_rounding_mode; }
inline void set_rounding_mode(int mode) { float_rounding_mode = mode; }
// By the rounding mode set; values out of range give INT32_MIN.
inline int32_t float_round(float f) {
    switch (float_rounding_mode) {
    case FE_TOWARDZERO: return float_trunc(f);
    case FE_UPWARD: return float_trunc(std::ceil(f));
    case FE_DOWNWARD: return float_trunc(std::floor(f));
    default: return float_round_nearest_portable(f);
    }
}
#else
// Truncation; values out of range give INT32_MIN, as the processor's
// conversions do.
inline int32_t float_trunc(float f) { return _mm_cvttss_si32(_mm_set_ss(f)); }
inline int rounding_mode() { return std::fegetround(); }
inline void set_rounding_mode(int mode) { std::fesetround(mode); }
// By the processor's current rounding mode; values out of range give
// INT32_MIN.
inline int32_t float_round(float f) { return _mm_cvtss_si32(_mm_set_ss(f)); }
#endif

}  // namespace vintrel
