// The standard VGA driver ('VGA '): BIOS mode 13h, 320x200 in 256 colours,
// drawn by the linear 8-bit routines through the window at 0xA0000.
#pragma once

#include "vintrel/gfx.h"

namespace vintrel {

extern GfxDriver gfx_driver_vga;

// The driver's hook_init: the screen bitmap, or none with lib_error_text set.
Bitmap* vga_init(int width, int height, int virtual_width, int virtual_height, int depth);

}  // namespace vintrel
