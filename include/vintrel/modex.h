// The unchained 256-colour drivers: 'MODX' (Mode-X at 23 resolutions, with
// virtual screens, pel-precise hardware scrolling, queued scrolls and a
// split screen) and 'XTND' (VESA mode 0x100, 640x400, made unchained). Both
// draw through planar_vtable: pixel (x, y) is byte rows[y] + x / 4 of plane
// x & 3, written through the sequencer's map mask and read through the
// graphics controller's read map select.
#pragma once

#include <cstdint>

#include "vintrel/bitmap.h"
#include "vintrel/gfx.h"

namespace vintrel {

extern GfxDriver gfx_driver_modex;
extern GfxDriver gfx_driver_xtended;

// One register write of a mode program: port 0x3C0 is an attribute register
// (status read first, index | 0x20, value), 0x3C2 the miscellaneous output
// (value only), any other port index then value on port + 1.
struct VgaRegisterWrite {
    uint16_t port;  // 0 ends a list
    uint8_t index;
    uint8_t value;
};

struct ModexModeEntry {
    int32_t width, height;
    const VgaRegisterWrite* registers;  // none ends the table
    int32_t bios_mode;
    int32_t retrace_adjust;  // added to CRTC 0x04 when non-zero
    int32_t attribute_fix;   // non-zero: the 256-colour attribute set-up
    int32_t max_scan_line;   // non-zero: CRTC 0x09 = (old & 0x60) | value
};

extern const ModexModeEntry modex_mode_table[];

Bitmap* modex_init(int width, int height, int virtual_width, int virtual_height, int depth);
Bitmap* xtended_init(int width, int height, int virtual_width, int virtual_height, int depth);

// Start address and pel panning for (x, y) of the virtual screen; waits for
// the retrace (with retrace simulation on, until the timer has set the
// panning). 0.
int modex_scroll(int x, int y);
// As modex_scroll, without waiting for the panning when retrace simulation
// is on; -1 when the current driver is not 'MODX'.
int modex_queue_scroll(int x, int y);
// -1 while a queued panning change has not happened yet, else 0.
int modex_scroll_pending();
// Screen lines from `line` down show video memory from offset 0, unpanned;
// 0 (or a line outside the view) turns the split off. 'MODX' only.
void modex_split_screen(int line);

// The planar drawing table of both drivers.
extern BitmapVtable planar_vtable;

}  // namespace vintrel
