// The VESA drivers: 'VBE1' (VESA 1.x, banked), 'VB2B' (VESA 2.0 banked),
// 'VB2L' (VESA 2.0 linear) and 'VBE3' (VESA 3.0, linear when the mode has a
// linear frame buffer, else banked), sharing one mode setter. Banked screens
// draw with the ordinary linear tables; only their row functions differ:
// they move the video window to the row's bank first.
#pragma once

#include <cstdint>

#include "vintrel/gfx.h"
#include "vintrel/palette.h"

namespace vintrel {

extern GfxDriver gfx_driver_vesa1;
extern GfxDriver gfx_driver_vesa2b;
extern GfxDriver gfx_driver_vesa2l;
extern GfxDriver gfx_driver_vesa3;

// The drivers' hook_init: the screen bitmap, or none with lib_error_text set.
Bitmap* vesa1_init(int width, int height, int virtual_width, int virtual_height, int depth);
Bitmap* vesa2b_init(int width, int height, int virtual_width, int virtual_height, int depth);
Bitmap* vesa2l_init(int width, int height, int virtual_width, int virtual_height, int depth);
Bitmap* vesa3_init(int width, int height, int virtual_width, int virtual_height, int depth);
void vesa_exit(Bitmap* screen);

// Display start at pixel (x, y) of the screen, waiting for the retrace; 0,
// or -1 on a VBE error. vesa_vsync repeats the last position.
int vesa_scroll(int x, int y);
void vesa_vsync();
void vesa_set_palette(const Palette* palette, int from, int to, int vsync);
// Hardware triple buffering (VBE 3.0): the display start (x, y) from the
// next retrace on; -1 from vesa_scroll_pending while that has not happened.
int vesa_queue_scroll(int x, int y);
int vesa_scroll_pending();
// `bytes`, capped at the video memory the VESA BIOS reports when there is one.
int vesa_memory_limit(int bytes);

// The banked row functions: windows A and B, through the real-mode BIOS
// (VBE 1.x), the protected-mode SetWindow entry, or that entry with the
// card's memory-mapped registers in ES.
uint8_t* vesa_bank_rm_a(Bitmap* bitmap, int row);
uint8_t* vesa_bank_rm_b(Bitmap* bitmap, int row);
uint8_t* vesa_bank_pm_a(Bitmap* bitmap, int row);
uint8_t* vesa_bank_pm_b(Bitmap* bitmap, int row);
uint8_t* vesa_bank_mmio_a(Bitmap* bitmap, int row);
uint8_t* vesa_bank_mmio_b(Bitmap* bitmap, int row);

// The controller and mode information blocks of the last mode set.
extern uint8_t vbe_info[512];
extern uint8_t vbe_mode_info[256];
// Window B's address minus window A's; the selector of the card's
// memory-mapped registers (0: none).
extern int32_t vesa_window_b_offset;
extern uint16_t vesa_pm_selector;

}  // namespace vintrel
