// The planar table's pixel and line routines: getpixel, putpixel, vline and
// hline in every drawing mode, with the map mask set for each store.
#include <algorithm>

#include "drivers/planar_access.h"
#include "drivers/planar_slots.h"
#include "gfx/draw_clip.h"
#include "gfx/draw_pattern.h"

namespace vintrel::planar {

bool mode_reads_pixel() { return draw_mode == DRAW_MODE_XOR || draw_mode == DRAW_MODE_TRANS; }

bool mode_value(int x, int y, int color, uint8_t old, uint8_t* value) {
    switch (draw_mode) {
    case DRAW_MODE_SOLID: *value = uint8_t(color); return true;
    case DRAW_MODE_XOR: *value = uint8_t(old ^ color); return true;
    case DRAW_MODE_TRANS:
        // Nothing selected to blend with: the pixel stays.
        if (!current_color_map) return false;
        *value = current_color_map->data[color & 0xFF][old];
        return true;
    default: break;
    }
    const uint8_t* row = pattern_row(y);
    if (!row) return false;
    const uint8_t p = row[pattern_column(x)];
    if (draw_mode == DRAW_MODE_COPY_PATTERN) *value = p;
    else if (p != 0) *value = uint8_t(color);
    else if (draw_mode == DRAW_MODE_SOLID_PATTERN) *value = 0;
    else return false;
    return true;
}

int getpixel(Bitmap* b, int x, int y) {
    if (x < 0 || x >= b->width || y < 0 || y >= b->height) return -1;
    return load_pixel(b, x, y);
}

void putpixel(Bitmap* b, int x, int y, int color) {
    if (!inside_clip(b, x, y)) return;
    const int ax = absolute_x(b, x);
    uint8_t old = 0, value;
    if (mode_reads_pixel()) {
        set_read_map(ax & 3);
        old = video_load8(read_byte(b, ax, y));
    }
    if (!mode_value(x, y, color, old, &value)) return;
    set_map_mask(1 << (ax & 3));
    video_store8(write_byte(b, ax, y), value);
}

void vline(Bitmap* b, int x, int y1, int y2, int color) {
    if (y2 < y1) std::swap(y1, y2);
    for (int y = y1; y <= y2; ++y) planar::putpixel(b, x, y, color);
}

namespace {

// Partial groups: the planes of the first `count` pixels of a group ending
// at its last plane, and of one starting at plane 0.
constexpr uint8_t FIRST_GROUP[5] = {0x00, 0x08, 0x0C, 0x0E, 0x0F};
constexpr uint8_t LAST_GROUP[4] = {0x00, 0x01, 0x03, 0x07};

}  // namespace

void solid_run(Bitmap* b, int ax1, int ax2, int y, uint8_t color) {
    uint8_t* p = write_byte(b, ax1, y);
    if ((ax1 >> 2) == (ax2 >> 2)) {
        // Inside one group: the mask of its pixel count shifted right by
        // the shortfall at the group's end.
        set_map_mask(FIRST_GROUP[ax2 - ax1 + 1] >> (3 - (ax2 & 3)));
        video_store8(p, color);
        return;
    }
    if (ax1 & 3) {
        set_map_mask(FIRST_GROUP[4 - (ax1 & 3)]);
        video_store8(p++, color);
    }
    const int whole = ((ax2 + 1) >> 2) - ((ax1 + 3) >> 2);
    if (whole > 0) {
        set_map_mask(0x0F);
        video_fill(p, color, size_t(whole));
        p += whole;
    }
    const int tail = (ax2 + 1) & 3;
    if (tail) {
        set_map_mask(LAST_GROUP[tail]);
        video_store8(p, color);
    }
}

void hline(Bitmap* b, int x1, int y, int x2, int color) {
    if (x2 < x1) std::swap(x1, x2);
    if (!clip_hline(b, x1, y, x2)) return;
    if (draw_mode == DRAW_MODE_SOLID) {
        solid_run(b, absolute_x(b, x1), absolute_x(b, x2), y, uint8_t(color));
        return;
    }
    // One pass per plane, every fourth pixel.
    const bool reads = mode_reads_pixel();
    for (int first = x1; first <= std::min(x2, x1 + 3); ++first) {
        const int plane = absolute_x(b, first) & 3;
        set_map_mask(1 << plane);
        if (reads) set_read_map(plane);
        for (int x = first; x <= x2; x += 4) {
            const int ax = absolute_x(b, x);
            const uint8_t old = reads ? video_load8(read_byte(b, ax, y)) : 0;
            uint8_t value;
            if (mode_value(x, y, color, old, &value)) video_store8(write_byte(b, ax, y), value);
        }
    }
}

}  // namespace vintrel::planar
