// Palettes and pixel formats: the 256-entry palette with 6-bit components,
// the library-wide palette state, loading palettes into the hardware (with
// optional retrace synchronisation), fades, the 3-3-2 palette, the nearest
// colour search and colour composition/decomposition at every depth.
#pragma once

#include <cstdint>

namespace vintrel {

struct RgbColor {
    uint8_t r, g, b;  // 0..63
    uint8_t filler;   // copied with the entry, never sent to the hardware
};
static_assert(sizeof(RgbColor) == 4);

// Palettes are passed by pointer: `const Palette* p`, entries (*p)[i].
using Palette = RgbColor[256];
static_assert(sizeof(Palette) == 1024);

// The inverse palette: a palette index for every 5-bit red, green and blue,
// at r5 * 1024 + g5 * 32 + b5. Cell (r5, g5, b5) stands for the 6-bit colour
// (2 r5, 2 g5, 2 b5). Built by rgbmap_create (colortable.h).
struct RgbMap {
    uint8_t data[32768];
};
static_assert(sizeof(RgbMap) == 32768);

// ------------------------------------------------------------- state
extern Palette palette_current;   // the palette most recently set or selected
extern Palette palette_black;     // all zero (filled at start-up)
extern Palette palette_default;   // 16 base colours repeated (start-up)
extern Palette palette_saved;     // copy taken by palette_select
// Pixel value each palette index stands for at the current depth.
extern int32_t palette_pixel_map[256];
extern int32_t palette_pixel_map_saved[256];

extern const int color_scale_5[32];  // 5-bit component to 8 bits
extern const int color_scale_6[64];  // 6-bit component to 8 bits

// Field positions of the packed pixel formats; mode sets reset them with
// pixel_shifts_reset and drivers may then change them.
extern int pixel_shift_r15, pixel_shift_g15, pixel_shift_b15;
extern int pixel_shift_r16, pixel_shift_g16, pixel_shift_b16;
extern int pixel_shift_r24, pixel_shift_g24, pixel_shift_b24;
extern int pixel_shift_r32, pixel_shift_g32, pixel_shift_b32;

inline constexpr int PIXEL_SHIFT_R15 = 10, PIXEL_SHIFT_G15 = 5, PIXEL_SHIFT_B15 = 0;
inline constexpr int PIXEL_SHIFT_R16 = 11, PIXEL_SHIFT_G16 = 5, PIXEL_SHIFT_B16 = 0;
inline constexpr int PIXEL_SHIFT_R24 = 16, PIXEL_SHIFT_G24 = 8, PIXEL_SHIFT_B24 = 0;
inline constexpr int PIXEL_SHIFT_R32 = 16, PIXEL_SHIFT_G32 = 8, PIXEL_SHIFT_B32 = 0;

// Transparent ("mask") pixel of each depth; fixed, independent of the shifts.
inline constexpr int32_t MASK_COLOR_8 = 0;
inline constexpr int32_t MASK_COLOR_15 = 0x7C1F;
inline constexpr int32_t MASK_COLOR_16 = 0xF81F;
inline constexpr int32_t MASK_COLOR_24 = 0xFF00FF;
inline constexpr int32_t MASK_COLOR_32 = 0xFF00FF;

// Puts the twelve shift variables back to their defaults.
void pixel_shifts_reset();
// Sets the three shifts of one packed depth (15, 16, 24 or 32); other
// depths have none and are ignored.
void pixel_shifts_set(int depth, int r, int g, int b);

// When set, 8-bit composition is a lookup in this table.
extern RgbMap* current_rgb_map;

// ---------------------------------------------- loading and reading
// The shape of a palette loader (the driver palette hook, vga_palette_load).
using PaletteLoader = void (*)(const Palette* p, int from, int to, int vsync);

void palette_set_range(const Palette* p, int from, int to, int vsync);
void palette_set(const Palette* p);
void palette_set_color(int index, const RgbColor* c);  // never waits
void palette_get_range(Palette* p, int from, int to);
void palette_get(Palette* p);
void palette_get_color(int index, RgbColor* c);
void palette_select(const Palette* p);
void palette_unselect();

// Loads entries from..to of `p` into the VGA DAC, after waiting for the start
// of a vertical retrace when vsync is true.
void vga_palette_load(const Palette* p, int from, int to, int vsync);

// ----------------------------------------------------------- fades
void palette_interpolate(const Palette* src, const Palette* dst, Palette* out, int pos, int from,
                         int to);
void palette_fade_from_range(const Palette* src, const Palette* dst, int speed, int from, int to);
void palette_fade_from(const Palette* src, const Palette* dst, int speed);
void palette_fade_in_range(const Palette* p, int speed, int from, int to);
void palette_fade_in(const Palette* p, int speed);
void palette_fade_out_range(int speed, int from, int to);
void palette_fade_out(int speed);

// ------------------------------------------ construction and search
void palette_generate_332(Palette* p);
// Index of the entry of `p` nearest to the 6-bit colour (r, g, b).
int palette_find_best_fit(const Palette* p, int r, int g, int b);
void color_hsv_to_rgb(float h, float s, float v, int* r, int* g, int* b);

// The weighted-square distance tables (green 59², red 30², blue 11²), 128
// entries each, indexed by (a - b) & 127 of two 6-bit components. Built on
// first use; the colour-table builders share them.
extern int color_weight_red[128];
extern int color_weight_green[128];
extern int color_weight_blue[128];
void color_weights_prepare();

// -------------------------------- composition and decomposition
int color_make(int r, int g, int b);
int color_make_depth(int depth, int r, int g, int b);
int color_make_8(int r, int g, int b);
int color_make_15(int r, int g, int b);
int color_make_16(int r, int g, int b);
int color_make_24(int r, int g, int b);
int color_make_32(int r, int g, int b);

int color_get_red(int c);
int color_get_green(int c);
int color_get_blue(int c);
int color_get_red_depth(int depth, int c);
int color_get_green_depth(int depth, int c);
int color_get_blue_depth(int depth, int c);

}  // namespace vintrel
