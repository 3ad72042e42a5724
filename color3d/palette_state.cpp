// The library-wide palette and pixel-format state.
#include "vintrel/palette.h"

namespace vintrel {

// Holds the colour state that the drawing code shares: palettes, pixel maps, tables that widen 5
// and 6-bit channels to 0..255, and the bit position of each channel at 15, 16, 24 and 32 bits.
// The channel shifts start from constants and can be replaced while running. The polygon fillers
// read them as they compose pixels, so a change affects what is drawn next, while pixels already
// stored keep the old layout.
Palette palette_current;
Palette palette_black;
// The 16 base colours; start-up copies them over entries 16..255.
Palette palette_default = {
    {63, 63, 63, 0}, {63, 0, 0, 0},   {0, 63, 0, 0},   {63, 63, 0, 0},
    {0, 0, 63, 0},   {63, 0, 63, 0},  {0, 63, 63, 0},  {16, 16, 16, 0},
    {31, 31, 31, 0}, {63, 31, 31, 0}, {31, 63, 31, 0}, {63, 63, 31, 0},
    {31, 31, 63, 0}, {63, 31, 63, 0}, {31, 63, 63, 0}, {0, 0, 0, 0},
};
Palette palette_saved;

int32_t palette_pixel_map[256];
int32_t palette_pixel_map_saved[256];

// i * 255 / 31 and i * 255 / 63, integer division.
const int color_scale_5[32] = {
    0,   8,   16,  24,  32,  41,  49,  57,  65,  74,  82,  90,  98,  106, 115, 123,
    131, 139, 148, 156, 164, 172, 180, 189, 197, 205, 213, 222, 230, 238, 246, 255,
};
// The top index gives exactly 255, which a plain shift would miss (63 << 2 is 252). Index 20 gives
// 5100 / 63 = 80.
const int color_scale_6[64] = {
    0,   4,   8,   12,  16,  20,  24,  28,  32,  36,  40,  44,  48,  52,  56,  60,
    64,  68,  72,  76,  80,  85,  89,  93,  97,  101, 105, 109, 113, 117, 121, 125,
    129, 133, 137, 141, 145, 149, 153, 157, 161, 165, 170, 174, 178, 182, 186, 190,
    194, 198, 202, 206, 210, 214, 218, 222, 226, 230, 234, 238, 242, 246, 250, 255,
};

int pixel_shift_r15 = PIXEL_SHIFT_R15, pixel_shift_g15 = PIXEL_SHIFT_G15, pixel_shift_b15 = PIXEL_SHIFT_B15;
int pixel_shift_r16 = PIXEL_SHIFT_R16, pixel_shift_g16 = PIXEL_SHIFT_G16, pixel_shift_b16 = PIXEL_SHIFT_B16;
int pixel_shift_r24 = PIXEL_SHIFT_R24, pixel_shift_g24 = PIXEL_SHIFT_G24, pixel_shift_b24 = PIXEL_SHIFT_B24;
int pixel_shift_r32 = PIXEL_SHIFT_R32, pixel_shift_g32 = PIXEL_SHIFT_G32, pixel_shift_b32 = PIXEL_SHIFT_B32;

// Undoes earlier pixel_shifts_set calls for all four depths at once.
void pixel_shifts_reset() {
    pixel_shift_r15 = PIXEL_SHIFT_R15, pixel_shift_g15 = PIXEL_SHIFT_G15, pixel_shift_b15 = PIXEL_SHIFT_B15;
    pixel_shift_r16 = PIXEL_SHIFT_R16, pixel_shift_g16 = PIXEL_SHIFT_G16, pixel_shift_b16 = PIXEL_SHIFT_B16;
    pixel_shift_r24 = PIXEL_SHIFT_R24, pixel_shift_g24 = PIXEL_SHIFT_G24, pixel_shift_b24 = PIXEL_SHIFT_B24;
    pixel_shift_r32 = PIXEL_SHIFT_R32, pixel_shift_g32 = PIXEL_SHIFT_G32, pixel_shift_b32 = PIXEL_SHIFT_B32;
}

// Replaces the layout of one depth and leaves the others alone; an unlisted depth, 8 included,
// changes nothing. The values are stored as given, so the caller must pick shifts whose fields do
// not overlap.
void pixel_shifts_set(int depth, int r, int g, int b) {
    switch (depth) {
    case 15: pixel_shift_r15 = r, pixel_shift_g15 = g, pixel_shift_b15 = b; break;
    case 16: pixel_shift_r16 = r, pixel_shift_g16 = g, pixel_shift_b16 = b; break;
    case 24: pixel_shift_r24 = r, pixel_shift_g24 = g, pixel_shift_b24 = b; break;
    case 32: pixel_shift_r32 = r, pixel_shift_g32 = g, pixel_shift_b32 = b; break;
    default: break;
    }
}

// Null until an inverse palette is selected. The 8-bit compose reads it without a test, so
// poly_inputs_ready turns 8-bit GRGB polygons away while it is null.
RgbMap* current_rgb_map = nullptr;

}  // namespace vintrel
