// Colour tables and blenders: the inverse palette (RgbMap, in palette.h),
// the 256x256 translucency and lighting tables of the 8-bit modes, and the
// per-alpha pixel blenders of the 15, 16, 24 and 32-bit modes.
#pragma once

#include <cstdint>

#include "vintrel/palette.h"

namespace vintrel {

// 256 rows of 256 palette indices. A translucency map is indexed
// [colour drawn][colour already there], a light map [light level][colour].
struct ColorMap {
    uint8_t data[256][256];
};
static_assert(sizeof(ColorMap) == 65536);

// The map the 8-bit translucent and lit routines use; the program sets it.
extern ColorMap* current_color_map;

// Blends source pixel x into destination pixel y.
using BlenderFunc = uint32_t (*)(uint32_t x, uint32_t y);

// The built-in blenders, indexed by alpha 0..255.
extern const BlenderFunc (&translucent_blenders_15)[256];
extern const BlenderFunc (&translucent_blenders_16)[256];
extern const BlenderFunc (&translucent_blenders_24)[256];

// The blender selection: the current tables (none until a selection is made;
// 32-bit pixels use the 24-bit table), the blender colour as a pixel of each
// depth, and the current alpha.
extern const BlenderFunc* blender_table_15;
extern const BlenderFunc* blender_table_16;
extern const BlenderFunc* blender_table_24;
extern int32_t blender_color_15;
extern int32_t blender_color_16;
extern int32_t blender_color_24;
extern int32_t blender_color_32;
extern int blender_alpha;

// Progress callback of the table builders: called with 0..255 in order.
using ColorTableProgress = void (*)(int position);

void rgbmap_create(RgbMap* out, const Palette* pal, ColorTableProgress callback);
// r, g, b (0..255): weights of the colour drawn in each channel.
void colormap_create_translucent(ColorMap* out, const Palette* pal, int r, int g, int b,
                                 ColorTableProgress callback);
// Light map towards the 6-bit colour r, g, b (level 0 is that colour).
void colormap_create_light(ColorMap* out, const Palette* pal, int r, int g, int b,
                           ColorTableProgress callback);

void blender_set_mode(const BlenderFunc* table15, const BlenderFunc* table16,
                      const BlenderFunc* table24, int r, int g, int b, int alpha);
void blender_set_translucent(int r, int g, int b, int alpha);

}  // namespace vintrel
