// Register access shared by the VGA, Mode-X and Xtended drivers: indexed
// CRTC, sequencer and graphics-controller reads and writes, the attribute
// fix of the tweaked 256-colour modes, BIOS mode sets and the waits on the
// input status register.
#pragma once

#include <cstdint>

#include "vintrel/gfx.h"
#include "vintrel/palette.h"
#include "vintrel/platform.h"
#include "vintrel/timer.h"

namespace vintrel::vga_regs {

inline constexpr uint16_t CRTC = 0x3D4;  // mode setting always uses the colour address
inline constexpr uint16_t SEQUENCER = 0x3C4;
inline constexpr uint16_t GRAPHICS = 0x3CE;
inline constexpr uint16_t ATTRIBUTE = 0x3C0;
inline constexpr uint16_t MISC_WRITE = 0x3C2;
inline constexpr uint16_t MISC_READ = 0x3CC;
inline constexpr uint16_t STATUS = 0x3DA;
inline constexpr uint8_t STATUS_DISPLAY_OFF = 0x01;
inline constexpr uint8_t STATUS_RETRACE = 0x08;

inline uint8_t read_indexed(uint16_t port, uint8_t index) {
    port_out8(port, index);
    return port_in8(uint16_t(port + 1));
}
inline void write_indexed(uint16_t port, uint8_t index, uint8_t value) {
    port_out8(port, index);
    port_out8(uint16_t(port + 1), value);
}
// register = (old & keep) | set
inline void modify_indexed(uint16_t port, uint8_t index, uint8_t keep, uint8_t set) {
    write_indexed(port, index, uint8_t((read_indexed(port, index) & keep) | set));
}

inline void set_map_mask(int mask) { port_out16(SEQUENCER, uint16_t((mask & 0x0F) << 8 | 0x02)); }
inline void set_read_map(int plane) { port_out16(GRAPHICS, uint16_t((plane & 3) << 8 | 0x04)); }

// What the three VGA drivers' records share: the retrace wait, the DAC
// palette loader, no banking (is_linear), 8-bit colour; the rest is theirs.
constexpr GfxDriver vga_family_driver(uint32_t tag, const char* title, const char* description,
                                      Bitmap* (*init)(int, int, int, int, int), int view_width, int view_height,
                                      int video_memory) {
    GfxDriver d{};
    d.tag = tag;
    d.title = title;
    d.description = description;
    d.hook_init = init;
    d.hook_vsync = wait_for_retrace;
    d.hook_set_palette = vga_palette_load;
    d.view_width = view_width;
    d.view_height = view_height;
    d.is_linear = -1;
    d.video_memory = video_memory;
    return d;
}

// Video interrupt 0x10: AX = mode below 256, else VESA AX = 0x4F02, BX =
// mode. Returns AX after the call.
uint32_t bios_set_mode(int mode);
// 256-colour attribute set-up: graphics controller shift, identity palette
// registers, display on.
void attribute_fix();
// Waits while the display is off (bit 0 of the input status register).
void wait_display_on(uint16_t status_port);
// Waits until the next retrace begins: by the timer's counter while retrace
// simulation is on, else by bit 3 of the input status register.
void wait_retrace_started(uint16_t status_port);

}  // namespace vintrel::vga_regs
