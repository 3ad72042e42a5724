// The standard VGA driver ('VGA '): BIOS mode 13h, 320x200 in 256 colours,
// and the 320x100, 160x120 and 80x80 tweaks, drawn by the linear 8-bit
// routines through the window at 0xA0000.
#pragma once

#include "vintrel/gfx.h"

namespace vintrel {

extern GfxDriver gfx_driver_vga;

// The driver's hook_init: the screen bitmap, or none with lib_error_text set.
Bitmap* vga_init(int width, int height, int virtual_width, int virtual_height, int depth);
// Hardware scrolling by the CRTC start address (no pel panning: x moves in
// steps of four pixels in the chained modes); waits for the retrace. 0.
int vga_scroll(int x, int y);

}  // namespace vintrel
