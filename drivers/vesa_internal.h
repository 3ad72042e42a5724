// State the VESA driver files share: the transfer buffer, the copied
// protected-mode interface and its entry points, the display position.
#pragma once

#include <cstdint>

#include "vintrel/platform.h"
#include "vintrel/vesa.h"

namespace vintrel::vesa {

// The real-mode transfer buffer (512 bytes and more), allocated once.
uint8_t* transfer_buffer();
uint16_t transfer_segment();

// Interrupt 0x10 with AX = 0x4F00 | function; true when AH came back 0.
bool call(RealModeRegs& regs);

// The copied protected-mode table and its three entries (none when absent).
extern void* pm_table;
extern const void* pm_set_window;
extern const void* pm_set_display_start;
extern const void* pm_set_primary_palette;
// Fetches and copies the protected-mode interface (VBE 2.0 and later),
// mapping its memory-mapped register range; -1 when there is none.
int get_pm_interface();
// Releases the copy and the register mapping.
void release_pm_interface();

// Readies the banked row functions for a new screen: window A at physical
// `physical`, seen at `host`, moving in steps of `step` bytes (call after
// setting vesa_window_b_offset).
void prepare_bank_windows(uint32_t physical, uint8_t* host, int32_t step);

// Bytes per pixel of the mode set, and the last display position.
extern int32_t bytes_per_pixel_set;
extern int32_t scroll_x, scroll_y;

// The selector the protected-mode entries get in ES or DS.
inline uint16_t pm_segment() { return vesa_pm_selector ? vesa_pm_selector : platform_data_selector(); }

}  // namespace vintrel::vesa
