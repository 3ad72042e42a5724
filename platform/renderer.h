// The renderer: the RGB frame the VGA scans out, computed from a snapshot of
// its registers and from video memory (text mode from 0xB8000). Honoured:
// the resolution from the CRTC timing registers (characters per line, shown
// scan lines), start address (latched at the vertical retrace), offset, maximum scan line, double scan, line
// compare split, pel panning, chain-4 / unchained byte, word and dword
// addressing, the attribute palette, the DAC mask and its 6-bit colours;
// the SVGA engine's packed modes (8 bits through the DAC, 15 to 32 bits by
// their field layout) from its display start with its pitch.
// Callable from any thread while the program draws.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/vga.h"

namespace vintrel::pc {

class Machine;

struct Frame {
    int width = 0;        // frame pixels per row
    int height = 0;       // frame rows
    int dot_width = 1;    // monitor dots per frame pixel (2 in 256-colour modes)
    int line_height = 1;  // scan lines per frame row (2 in mode 13h)
    double refresh_hz = 70.0;
    int bits_per_pixel = 8;  // of the mode shown (SVGA direct-colour modes: 15 to 32)
    std::vector<uint32_t> pixels;  // 0x00RRGGBB, row after row

    uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// What the renderer reads besides the registers.
struct ScanoutMemory {
    const uint8_t* vram = nullptr;
    uint32_t vram_size = 0;
    const uint8_t* text = nullptr;  // 32 KB at 0xB8000
};

// Renders the registers as they are (start address included).
void render_frame(const VgaRegisters& regs, const ScanoutMemory& memory, Frame& frame);
// Renders what `machine`'s VGA shows now: a start address written since the
// last vertical retrace began is not shown yet.
void render_frame(Machine& machine, Frame& frame);

// A 6-bit DAC component widened to 8 bits (63 -> 255).
inline uint8_t dac_to_8bit(uint8_t v) { return uint8_t((v << 2) | (v >> 4)); }

}  // namespace vintrel::pc
