// Colour composition and decomposition at every depth, the nearest-colour
// search with its weighted-square tables, the 3-3-2 palette and HSV.
#include <cmath>
#include <cstdint>

#include "vintrel/gfx.h"
#include "vintrel/palette.h"

namespace vintrel {

// Weighted squares of channel differences, indexed by a 6-bit difference & 127. They hold zeros
// until color_weights_prepare runs, so every reader must call it first.
int color_weight_red[128];
int color_weight_green[128];
int color_weight_blue[128];

void color_weights_prepare() {
    // Green entry 1 doubles as the "already built" mark: zero before the first run, 3481
    // afterwards.
    if (color_weight_green[1] != 0) return;
    // Entries d and 128 - d serve both signs of a 6-bit difference taken & 127.
    for (int d = 1; d < 64; ++d) {
        // A difference of -3 & 127 is 125, which is 128 - 3, so it reads the same 3481 * 9 = 31329
        // as +3.
        color_weight_green[d] = color_weight_green[128 - d] = 3481 * d * d;
        color_weight_red[d] = color_weight_red[128 - d] = 900 * d * d;
        color_weight_blue[d] = color_weight_blue[128 - d] = 121 * d * d;
    }
}

// Expects 6-bit components, 0 to 63. The least weighted distance wins, and on a tie the lowest
// index stays because an equal sum is rejected.
int palette_find_best_fit(const Palette* p, int r, int g, int b) {
    color_weights_prepare();
    const RgbColor* pal = *p;
    // Index 0 is the 8-bit mask colour: only an exact request for it gets it.
    int i = (r == 63 && g == 0 && b == 63) ? 0 : 1;
    int best = INT32_MAX;
    int result = 0;
    for (; i < 256; ++i) {
        const RgbColor& e = pal[i];
        // Green goes first because it weighs most; terms are never negative, so a partial sum that
        // reaches the best can be dropped at once.
        int sum = color_weight_green[(e.g - g) & 127];
        if (sum >= best) continue;
        sum += color_weight_red[(e.r - r) & 127];
        if (sum >= best) continue;
        sum += color_weight_blue[(e.b - b) & 127];
        if (sum >= best) continue;
        best = sum;
        result = i;
        if (sum == 0) break;
    }
    return result;
}

int color_make_8(int r, int g, int b) {
    if (current_rgb_map)
        return current_rgb_map->data[((r >> 3) * 1024 + (g >> 3) * 32 + (b >> 3)) & 32767];
    // The search compares 6-bit palette components, hence the loss of two bits.
    return palette_find_best_fit(&palette_current, r >> 2, g >> 2, b >> 2);
}

// Components must lie in 0 to 255: nothing masks them before they are shifted into place.
int color_make_15(int r, int g, int b) {
    return ((r >> 3) << pixel_shift_r15) | ((g >> 3) << pixel_shift_g15) | ((b >> 3) << pixel_shift_b15);
}

int color_make_16(int r, int g, int b) {
    return ((r >> 3) << pixel_shift_r16) | ((g >> 2) << pixel_shift_g16) | ((b >> 3) << pixel_shift_b16);
}

int color_make_24(int r, int g, int b) {
    return (r << pixel_shift_r24) | (g << pixel_shift_g24) | (b << pixel_shift_b24);
}

int color_make_32(int r, int g, int b) {
    return (r << pixel_shift_r32) | (g << pixel_shift_g32) | (b << pixel_shift_b32);
}

int color_make_depth(int depth, int r, int g, int b) {
    switch (depth) {
    case 8: return color_make_8(r, g, b);
    case 15: return color_make_15(r, g, b);
    case 16: return color_make_16(r, g, b);
    case 24: return color_make_24(r, g, b);
    case 32: return color_make_32(r, g, b);
    default: return 0;
    }
}

int color_make(int r, int g, int b) { return color_make_depth(gfx_color_depth, r, g, b); }

namespace {

enum class Channel { Red, Green, Blue };

// One body serves all three channels; pick selects the shift or palette component belonging to C.
template <Channel C>
int color_get(int depth, int c) {
    auto pick = [](int rs, int gs, int bs) {
        return C == Channel::Red ? rs : C == Channel::Green ? gs : bs;
    };
    switch (depth) {
    case 8: {
        const RgbColor& e = palette_current[c & 255];  // never past the palette
        return color_scale_6[pick(e.r, e.g, e.b)];
    }
    case 15:
        return color_scale_5[(c >> pick(pixel_shift_r15, pixel_shift_g15, pixel_shift_b15)) & 31];
    case 16:
        // Green has six bits here, so it needs its own mask and scale table; the 0 passed to pick
        // below is never selected.
        if constexpr (C == Channel::Green)
            return color_scale_6[(c >> pixel_shift_g16) & 63];
        else
            return color_scale_5[(c >> pick(pixel_shift_r16, 0, pixel_shift_b16)) & 31];
    // The mask also drops the sign bits that shifting a negative c brings in.
    case 24: return (c >> pick(pixel_shift_r24, pixel_shift_g24, pixel_shift_b24)) & 255;
    case 32: return (c >> pick(pixel_shift_r32, pixel_shift_g32, pixel_shift_b32)) & 255;
    default: return 0;
    }
}

}  // namespace

int color_get_red_depth(int depth, int c) { return color_get<Channel::Red>(depth, c); }
int color_get_green_depth(int depth, int c) { return color_get<Channel::Green>(depth, c); }
int color_get_blue_depth(int depth, int c) { return color_get<Channel::Blue>(depth, c); }
int color_get_red(int c) { return color_get_red_depth(gfx_color_depth, c); }
int color_get_green(int c) { return color_get_green_depth(gfx_color_depth, c); }
int color_get_blue(int c) { return color_get_blue_depth(gfx_color_depth, c); }

void palette_generate_332(Palette* p) {
    RgbColor* pal = *p;
    for (int i = 0; i < 256; ++i) {
        // Factors 9 and 21 stretch 0..7 and 0..3 to 0..63: index 182 becomes (45, 45, 42).
        pal[i].r = uint8_t(((i >> 5) & 7) * 9);
        pal[i].g = uint8_t(((i >> 2) & 7) * 9);
        pal[i].b = uint8_t((i & 3) * 21);
    }
    // The mask colour takes index 0, where the formula puts black; black moves to 254, replacing
    // (63, 63, 42).
    pal[0].r = 63, pal[0].g = 0, pal[0].b = 63;
    pal[254].r = pal[254].g = pal[254].b = 0;
}

// Hue is in degrees and wraps; s and v run from 0 to 1. Results are truncated, not rounded.
void color_hsv_to_rgb(float h, float s, float v, int* r, int* g, int* b) {
    v *= 255.0f;
    if (s == 0.0f) {
        *r = *g = *b = int(v);
        return;
    }
    // A hue far below zero is reduced first: adding 360 to it would no longer
    // change it.
    if (h < -36000.0f) h = std::fmod(h, 360.0f);
    while (h < 0.0f) h += 360.0f;
    // Repeats the reduction because a tiny negative hue plus 360 can round to exactly 360. A hue
    // of -90 becomes 270, then 4.5: sector 4, fraction 0.5.
    h = std::fmod(h, 360.0f) * (1.0f / 60.0f);
    if (std::isnan(h)) return;  // no sector: outputs unchanged
    int i = int(h);
    float f = h - float(i);
    // p is the lowest channel, q falls across the sector and t rises. Hue 90 with s = v = 1 has q
    // = 127.5, giving (127, 255, 0).
    float p = v * (1.0f - s);
    float q = v * (1.0f - s * f);
    float t = v * (1.0f - s * (1.0f - f));
    float rr, gg, bb;
    switch (i) {
    case 0: rr = v, gg = t, bb = p; break;
    case 1: rr = q, gg = v, bb = p; break;
    case 2: rr = p, gg = v, bb = t; break;
    case 3: rr = p, gg = q, bb = v; break;
    case 4: rr = t, gg = p, bb = v; break;
    case 5: rr = v, gg = p, bb = q; break;
    default: return;
    }
    *r = int(rr);
    *g = int(gg);
    *b = int(bb);
}

}  // namespace vintrel
