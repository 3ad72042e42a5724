// Loading, reading and selecting palettes, interpolation and fades, and the
// VGA DAC loader.
#include <cstring>

#include "vintrel/gfx.h"
#include "vintrel/palette.h"
#include "vintrel/platform.h"
#include "vintrel/timer.h"

namespace vintrel {

namespace {

constexpr uint16_t VGA_DAC_WRITE_INDEX = 0x3C8;
constexpr uint16_t VGA_DAC_DATA = 0x3C9;
constexpr uint16_t VGA_INPUT_STATUS = 0x3DA;
constexpr uint8_t STATUS_VERTICAL_RETRACE = 0x08;

// Keeps a range inside the 256 entries; false when nothing of it is left.
// Out-of-range indices would otherwise run past the palettes.
bool clamp_range(int& from, int& to) {
    if (from < 0) from = 0;
    if (to > 255) to = 255;
    return from <= to;
}

int32_t pixel_for_entry(const RgbColor& e) {
    return color_make(color_scale_6[e.r], color_scale_6[e.g], color_scale_6[e.b]);
}

// Leaves a retrace in progress, then waits for the next one to begin: seen by
// the timer's retrace counter when it is locked to the retrace, otherwise by
// polling the status register.
void wait_for_retrace_start() {
    while (port_in8(VGA_INPUT_STATUS) & STATUS_VERTICAL_RETRACE) platform_idle();
    if (timer_retrace_simulation) {
        int32_t seen = retrace_counter;
        while (retrace_counter == seen) platform_idle();
    } else {
        while (!(port_in8(VGA_INPUT_STATUS) & STATUS_VERTICAL_RETRACE)) platform_idle();
    }
}

}  // namespace

void vga_palette_load(const Palette* p, int from, int to, int vsync) {
    if (!clamp_range(from, to)) return;
    if (vsync) wait_for_retrace_start();
    const RgbColor* pal = *p;
    port_out8(VGA_DAC_WRITE_INDEX, uint8_t(from));
    for (int i = from; i <= to; ++i) {
        port_out8(VGA_DAC_DATA, pal[i].r);
        port_out8(VGA_DAC_DATA, pal[i].g);
        port_out8(VGA_DAC_DATA, pal[i].b);
    }
}

void palette_set_range(const Palette* p, int from, int to, int vsync) {
    if (!clamp_range(from, to)) return;
    gfx_prepare();
    if (gfx_current_driver) {
        // Only an 8-bit screen has a hardware palette to load.
        if (screen_bitmap && screen_bitmap->ops->depth == 8 && gfx_current_driver->hook_set_palette)
            gfx_current_driver->hook_set_palette(p, from, to, vsync);
    } else {
        vga_palette_load(p, from, to, vsync);
    }
    const RgbColor* pal = *p;
    for (int i = from; i <= to; ++i) {
        palette_current[i] = pal[i];
        if (gfx_color_depth != 8) palette_pixel_map[i] = pixel_for_entry(pal[i]);
    }
}

void palette_set(const Palette* p) { palette_set_range(p, 0, 255, 1); }

void palette_set_color(int index, const RgbColor* c) {
    index &= 255;
    // Only entry `index` of this palette is ever read.
    Palette one;
    one[index] = *c;
    palette_set_range(&one, index, index, 0);
}

void palette_get_range(Palette* p, int from, int to) {
    if (!clamp_range(from, to)) return;
    gfx_prepare();
    RgbColor* out = *p;
    for (int i = from; i <= to; ++i) out[i] = palette_current[i];
}

void palette_get(Palette* p) { palette_get_range(p, 0, 255); }

void palette_get_color(int index, RgbColor* c) { *c = palette_current[index & 255]; }

void palette_select(const Palette* p) {
    const RgbColor* pal = *p;
    for (int i = 0; i < 256; ++i) {
        palette_saved[i] = palette_current[i];
        palette_pixel_map_saved[i] = palette_pixel_map[i];
        palette_current[i] = pal[i];
        if (gfx_color_depth != 8) palette_pixel_map[i] = pixel_for_entry(pal[i]);
    }
}

void palette_unselect() {
    std::memcpy(palette_current, palette_saved, sizeof(Palette));
    if (gfx_color_depth != 8) std::memcpy(palette_pixel_map, palette_pixel_map_saved, sizeof palette_pixel_map);
}

void palette_interpolate(const Palette* src, const Palette* dst, Palette* out, int pos, int from, int to) {
    if (!clamp_range(from, to)) return;
    const RgbColor* s = *src;
    const RgbColor* d = *dst;
    RgbColor* o = *out;
    for (int i = from; i <= to; ++i) {
        o[i].r = uint8_t((s[i].r * (63 - pos) + d[i].r * pos) / 64);
        o[i].g = uint8_t((s[i].g * (63 - pos) + d[i].g * pos) / 64);
        o[i].b = uint8_t((s[i].b * (63 - pos) + d[i].b * pos) / 64);
    }
}

void palette_fade_from_range(const Palette* src, const Palette* dst, int speed, int from, int to) {
    if (speed < 1) speed = 1;  // a step of 0 would never reach the end
    Palette working;
    std::memcpy(working, *src, sizeof(Palette));
    for (int pos = 0;; pos += speed) {
        palette_interpolate(src, dst, &working, pos, from, to);
        // Two loads per step: each step lasts two retraces.
        palette_set_range(&working, from, to, 1);
        palette_set_range(&working, from, to, 1);
        if (pos > 63 - speed) break;  // the next step would pass 63
    }
    palette_set_range(dst, from, to, 1);
}

void palette_fade_from(const Palette* src, const Palette* dst, int speed) {
    palette_fade_from_range(src, dst, speed, 0, 255);
}

void palette_fade_in_range(const Palette* p, int speed, int from, int to) {
    palette_fade_from_range(&palette_black, p, speed, from, to);
}

void palette_fade_in(const Palette* p, int speed) { palette_fade_from_range(&palette_black, p, speed, 0, 255); }

void palette_fade_out_range(int speed, int from, int to) {
    Palette current;
    palette_get(&current);
    palette_fade_from_range(&current, &palette_black, speed, from, to);
}

void palette_fade_out(int speed) { palette_fade_out_range(speed, 0, 255); }

}  // namespace vintrel
