// 16.16 fixed-point numbers: conversions, arithmetic with overflow
// detection, table-driven square root and trigonometry. Angles are Fixed
// values with 256.0 per full turn (64.0 a right angle).
//
// Errors go to errno: ERANGE with a saturated result on overflow, EDOM on a
// domain error. errno is only ever set, never cleared (except by fatan2).
#pragma once

#include <cstdint>

namespace vintrel {

using Fixed = int32_t;

inline constexpr Fixed FIXED_ONE = 0x10000;
inline constexpr Fixed FIXED_MAX = 0x7FFFFFFF;
inline constexpr Fixed FIXED_MIN = INT32_MIN;

// Angle units of a right angle, a half turn and a full turn.
inline constexpr Fixed FIXED_ANGLE_QUARTER = 0x400000;
inline constexpr Fixed FIXED_ANGLE_HALF = 0x800000;
inline constexpr Fixed FIXED_ANGLE_FULL = 0x1000000;

// Radians per float angle unit (pi / 128).
inline constexpr double FIXED_ANGLE_TO_RADIANS = 0.02454369260617026;

// cos(i * 2pi / 512) * 65536, entry 256 exactly -65536.
extern const int32_t fixed_cos_table[512];
// tan(i * pi / 256) * 65536, entry 128 (the pole) -0x7FFFFFFF.
extern const int32_t fixed_tan_table[256];
// acos((i - 256) / 256) in angle units * 65536.
extern const int32_t fixed_acos_table[513];
// sqrt(i + 1/32) * 4096.
extern const uint16_t fixed_sqrt_table[256];

constexpr Fixed fixed_from_int(int i) {
    return Fixed(uint32_t(i) << 16);
}

// Nearest integer, halves going up.
constexpr int fixed_to_int(Fixed x) {
    return (x >> 16) + ((x >> 15) & 1);
}

constexpr double fixed_to_float(Fixed x) {
    return x / 65536.0;
}

// Rounds to nearest (halves away from zero); saturates with ERANGE outside
// -32768.0..32767.0. NaN gives 0 with EDOM.
Fixed fixed_from_float(double d);

Fixed fmul(Fixed x, Fixed y);
Fixed fdiv(Fixed x, Fixed y);
Fixed fsqrt(Fixed x);

Fixed fcos(Fixed angle);
Fixed fsin(Fixed angle);
Fixed ftan(Fixed angle);
// x in -1.0..1.0; outside it EDOM and the result is 0.
Fixed facos(Fixed x);
Fixed fasin(Fixed x);
// Angle in -64.0..64.0, a multiple of 0.5.
Fixed fatan(Fixed x);
// Angle of the vector (x, y) in -128.0..128.0.
Fixed fatan2(Fixed y, Fixed x);

}  // namespace vintrel
