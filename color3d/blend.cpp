// The pixel blenders of the 15, 16, 24 and 32-bit modes and their selection.
// Each blender moves every channel of the destination towards the source on
// all channels of the word at once; the fields are kept apart by gaps wide
// enough for the scaled differences, and the borrows of a negative channel
// are repaid when the destination is added back.
#include <cstddef>
#include <utility>

#include "vintrel/colortable.h"

namespace vintrel {

namespace {

template <uint32_t N>
uint32_t blend24(uint32_t x, uint32_t y) {
    if constexpr (N == 0) {
        return y & 0xFFFFFF;
    } else if constexpr (N == 255) {
        return x & 0xFFFFFF;
    } else {
        uint32_t rb = ((((x & 0xFF00FF) - (y & 0xFF00FF)) * N) >> 8) + y;
        uint32_t g = ((((x & 0xFF00) - (y & 0xFF00)) * N) >> 8) + y;
        return (rb & 0xFF00FF) | (g & 0xFF00);
    }
}

// Spreads a 15 or 16-bit pixel so that green sits in the upper half and each
// field has room below it.
template <uint32_t Spread>
constexpr uint32_t spread(uint32_t p) {
    return ((p & 0xFFFF) | (p << 16)) & Spread;
}

template <uint32_t Spread, uint32_t Low, uint32_t K>
uint32_t blend_packed16(uint32_t x, uint32_t y) {
    uint32_t s;
    if constexpr (K == 0) {
        s = spread<Spread>(y);
    } else if constexpr (K == 31) {
        s = spread<Spread>(x);
    } else {
        uint32_t sy = spread<Spread>(y);
        s = (((spread<Spread>(x) - sy) * K) >> 5) + sy;
    }
    return (s & Low) | ((s & Spread) >> 16);
}

template <uint32_t K>
uint32_t blend15(uint32_t x, uint32_t y) {
    return blend_packed16<0x03E07C1F, 0x7C1F, K>(x, y);
}

template <uint32_t K>
uint32_t blend16(uint32_t x, uint32_t y) {
    return blend_packed16<0x07E0F81F, 0xF81F, K>(x, y);
}

template <typename Sequence>
struct Blenders;
// Alphas 8k..8k+7 of the 15 and 16-bit tables share the function of k.
template <std::size_t... N>
struct Blenders<std::index_sequence<N...>> {
    static constexpr BlenderFunc t15[256] = {&blend15<(N >> 3)>...};
    static constexpr BlenderFunc t16[256] = {&blend16<(N >> 3)>...};
    static constexpr BlenderFunc t24[256] = {&blend24<N>...};
};
using BuiltIn = Blenders<std::make_index_sequence<256>>;

}  // namespace

const BlenderFunc (&translucent_blenders_15)[256] = BuiltIn::t15;
const BlenderFunc (&translucent_blenders_16)[256] = BuiltIn::t16;
const BlenderFunc (&translucent_blenders_24)[256] = BuiltIn::t24;

const BlenderFunc* blender_table_15 = nullptr;
const BlenderFunc* blender_table_16 = nullptr;
const BlenderFunc* blender_table_24 = nullptr;
int32_t blender_color_15 = 0;
int32_t blender_color_16 = 0;
int32_t blender_color_24 = 0;
int32_t blender_color_32 = 0;
int blender_alpha = 0;

void blender_set_mode(const BlenderFunc* table15, const BlenderFunc* table16,
                      const BlenderFunc* table24, int r, int g, int b, int alpha) {
    blender_table_15 = table15;
    blender_table_16 = table16;
    blender_table_24 = table24;
    blender_color_15 = color_make_depth(15, r, g, b);
    blender_color_16 = color_make_depth(16, r, g, b);
    blender_color_24 = color_make_depth(24, r, g, b);
    blender_color_32 = color_make_depth(32, r, g, b);
    blender_alpha = alpha;
}

void blender_set_translucent(int r, int g, int b, int alpha) {
    blender_set_mode(translucent_blenders_15, translucent_blenders_16, translucent_blenders_24, r,
                     g, b, alpha);
}

}  // namespace vintrel
