// The 8-bit translucency and lighting tables.
#include "vintrel/colortable.h"

namespace vintrel {

ColorMap* current_color_map = nullptr;

namespace {

// The palette index for a 6-bit colour: one lookup with an inverse palette
// installed, else a search of `pal`.
int nearest(const Palette* pal, int r, int g, int b) {
    if (current_rgb_map) return current_rgb_map->data[(r >> 1) * 1024 + (g >> 1) * 32 + (b >> 1)];
    return palette_find_best_fit(pal, r, g, b);
}

}  // namespace

void colormap_create_translucent(ColorMap* out, const Palette* pal, int r, int g, int b,
                                 ColorTableProgress callback) {
    const RgbColor* p = *pal;
    // What remains of the colour already there, per channel.
    uint8_t rest[256][3];
    for (int x = 0; x < 256; ++x) {
        rest[x][0] = uint8_t((255 - r) * p[x].r / 255);
        rest[x][1] = uint8_t((255 - g) * p[x].g / 255);
        rest[x][2] = uint8_t((255 - b) * p[x].b / 255);
    }

    // Colour 0 drawn over anything leaves it.
    for (int x = 0; x < 256; ++x) out->data[0][x] = uint8_t(x);
    if (callback) callback(0);

    for (int i = 1; i < 256; ++i) {
        int tr = p[i].r * r / 255, tg = p[i].g * g / 255, tb = p[i].b * b / 255;
        for (int x = 0; x < 256; ++x)
            out->data[i][x] = uint8_t(nearest(pal, tr + rest[x][0], tg + rest[x][1], tb + rest[x][2]));
        if (callback) callback(i);
    }
}

void colormap_create_light(ColorMap* out, const Palette* pal, int r, int g, int b,
                           ColorTableProgress callback) {
    const RgbColor* p = *pal;
    // x * 0x10101 >> 24 stands in for x / 255.
    auto part = [](uint32_t component, uint32_t weight) { return (component * weight * 0x10101u) >> 24; };
    for (int i = 0; i < 256; ++i) {
        uint32_t lr = part(uint32_t(r), 255 - i), lg = part(uint32_t(g), 255 - i), lb = part(uint32_t(b), 255 - i);
        for (int x = 0; x < 256; ++x) {
            int cr = int(lr + part(p[x].r, uint32_t(i)));
            int cg = int(lg + part(p[x].g, uint32_t(i)));
            int cb = int(lb + part(p[x].b, uint32_t(i)));
            out->data[i][x] = uint8_t(nearest(pal, cr, cg, cb));
        }
        if (callback) callback(i);
    }
}

}  // namespace vintrel
