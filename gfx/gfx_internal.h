// Mode-switcher internals shared between the gfx files and their tests.
#pragma once

#include <cstdint>

#include "vintrel/gfx.h"

namespace vintrel {

// The records of the driver table. Drivers not built yet are placeholders
// (gfx/driver_placeholders.cpp) whose start-up fails with a message.
extern GfxDriver gfx_driver_vbeaf;
extern GfxDriver gfx_driver_vga;
extern GfxDriver gfx_driver_modex;
extern GfxDriver gfx_driver_vesa3;
extern GfxDriver gfx_driver_vesa2l;
extern GfxDriver gfx_driver_vesa2b;
extern GfxDriver gfx_driver_xtended;
extern GfxDriver gfx_driver_vesa1;

// How the switcher reads the "gfx_card" keys: gfx_config_card, or a test's
// own lookup.
extern uint32_t (*gfx_card_lookup)(int index);

// The physical address of a host pointer into conventional memory (the VGA
// window), or 0 for memory elsewhere, whose driver records it itself.
uint32_t physical_address_of(const uint8_t* address);

// Fills a bitmap header as a fresh linear bitmap: the whole area as clip
// rectangle (clipping on), the row table lookup as row functions, no
// identity, origin or driver data. The rows are the caller's.
void bitmap_init_linear_header(Bitmap* b, int width, int height, BitmapVtable* ops, uint8_t* pixels,
                               uint16_t selector);

}  // namespace vintrel
