// What the planar routines know about unchained video memory: pixel (x, y)
// of a planar bitmap is byte rows[y] + x / 4 of plane x & 3 (counted from
// the root bitmap's left edge, so a sub-bitmap's own plane offset is its
// origin & 3); stores reach the planes of the sequencer's map mask, loads
// the plane of the graphics controller's read map select. Every access goes
// through the platform's video memory operations.
#pragma once

#include <cstdint>

#include "drivers/vga_registers.h"
#include "vintrel/bitmap.h"
#include "vintrel/colortable.h"
#include "vintrel/platform.h"

namespace vintrel::planar {

using vga_regs::set_map_mask;
using vga_regs::set_read_map;

// x counted from the root bitmap's plane 0.
inline int absolute_x(const Bitmap* b, int x) { return x + (b->origin_x & 3); }
inline uint8_t* write_byte(Bitmap* b, int ax, int y) { return b->line_for_write(b, y) + (ax >> 2); }
inline uint8_t* read_byte(Bitmap* b, int ax, int y) { return b->line_for_read(b, y) + (ax >> 2); }

// One pixel, already clipped.
inline uint8_t load_pixel(Bitmap* b, int x, int y) {
    const int ax = absolute_x(b, x);
    set_read_map(ax & 3);
    return video_load8(read_byte(b, ax, y));
}
inline void store_pixel(Bitmap* b, int x, int y, uint8_t value) {
    const int ax = absolute_x(b, x);
    set_map_mask(1 << (ax & 3));
    video_store8(write_byte(b, ax, y), value);
}

inline bool inside_clip(const Bitmap* b, int x, int y) {
    return !b->clip_on || (x >= b->clip_left && x < b->clip_right && y >= b->clip_top && y < b->clip_bottom);
}

// The value the drawing mode stores at (x, y) for colour c over `old` (read
// only when the mode needs it); false when the pixel is left alone.
bool mode_value(int x, int y, int color, uint8_t old, uint8_t* value);
// Solid pixels ax1..ax2 (absolute x) of row y: partial groups with their
// planes, whole groups with all four planes enabled, one byte per group.
void solid_run(Bitmap* b, int ax1, int ax2, int y, uint8_t color);
// Whether the current mode combines with the pixel already there.
bool mode_reads_pixel();

}  // namespace vintrel::planar
