// The renderer: VGA scan-out to an RGB frame.
#include "platform/renderer.h"

#include "platform/accel_card.h"

#include <algorithm>

#include "platform/accel_card.h"
#include "platform/machine.h"
#include "platform/text_font.h"
#include "platform/video_bios.h"

namespace vintrel::pc {

namespace {

constexpr uint32_t CHAINED_WRAP = 0xFFFF;  // the 16-bit memory address counter

uint32_t rgb_of(const VgaRegisters& regs, uint8_t index) {
    const DacEntry& e = regs.dac[index & regs.dac_mask];
    return uint32_t(dac_to_8bit(e.r)) << 16 | uint32_t(dac_to_8bit(e.g)) << 8 | dac_to_8bit(e.b);
}

struct Layout {
    uint32_t start;         // start address (character clocks)
    uint32_t row_advance;   // character clocks per memory row
    uint32_t line_compare;  // last scan line before the split
    uint32_t scan_lines;    // shown scan lines
    uint32_t cell_lines;    // scan lines per memory row (text: per character row)
    bool pan_split;         // pel panning also below the split
};

Layout layout_of(const VgaRegisters& r, const VgaTiming& t) {
    Layout l{};
    l.start = uint32_t(r.crtc[0x0C]) << 8 | r.crtc[0x0D];
    l.row_advance = uint32_t(r.crtc[0x13]) * 2;
    l.line_compare = r.crtc[0x18] | ((r.crtc[0x07] >> 4) & 1u) << 8 | ((r.crtc[0x09] >> 6) & 1u) << 9;
    l.scan_lines = std::clamp<uint32_t>(t.v_visible, 1, 1024);
    l.cell_lines = (r.crtc[0x09] & 0x1F) + 1u;
    l.pan_split = (r.attr[0x10] & 0x20) == 0;
    return l;
}

// Where scan line `s` fetches from: the row base address and the scan line
// within the memory row sequence, after the line-compare split.
struct LineSource {
    uint32_t base;
    uint32_t local;
    bool below_split;
};

LineSource line_source(const Layout& l, uint32_t s) {
    if (s > l.line_compare) return LineSource{0, s - (l.line_compare + 1), true};
    return LineSource{l.start, s, false};
}

void render_256(const VgaRegisters& r, const ScanoutMemory& m, const VgaTiming& t, Frame& f) {
    const Layout l = layout_of(r, t);
    const uint32_t repeat = l.cell_lines * ((r.crtc[0x09] & 0x80) ? 2 : 1);
    // A standard VGA builds each 8-bit pixel from two dots (four with the
    // dot clock halved); the SVGA extension shows one per dot.
    const int dots_per_pixel = r.svga_pixel_per_dot ? 1 : 2;
    f.width = std::clamp<int>(int(t.h_visible / uint32_t(t.char_width)), 1, 256) * 8 / dots_per_pixel;
    f.height = int((l.scan_lines + repeat - 1) / repeat);
    f.dot_width = dots_per_pixel * ((r.seq[1] & 0x08) ? 2 : 1);
    f.line_height = int(repeat);
    f.pixels.assign(size_t(f.width) * size_t(f.height), 0);

    const bool chained = (r.seq[4] & 0x08) != 0;
    // Unchained: character clock MA addresses plane offset MA x 4 (dword),
    // x 2 (word) or x 1 (byte mode).
    const uint32_t step = (r.crtc[0x14] & 0x40) ? 4 : (r.crtc[0x17] & 0x40) ? 1 : 2;
    const uint32_t pan = (r.attr[0x13] & 0x07) >> 1;

    uint32_t palette[256];
    for (int v = 0; v < 256; ++v) {
        // Each half of the pixel goes through the attribute palette.
        uint8_t mapped = uint8_t((r.attr[v >> 4] & 0x0F) << 4 | (r.attr[v & 0x0F] & 0x0F));
        palette[v] = rgb_of(r, mapped);
    }

    for (int y = 0; y < f.height; ++y) {
        const LineSource src = line_source(l, uint32_t(y) * repeat);
        const uint32_t row = src.base + (src.local / repeat) * l.row_advance;
        const uint32_t shift = (src.below_split && !l.pan_split) ? 0 : pan;
        uint32_t* out = &f.pixels[size_t(y) * size_t(f.width)];
        for (int x = 0; x < f.width; ++x) {
            const uint32_t p = uint32_t(x) + shift;
            const uint32_t ma = (row + p / 4) & CHAINED_WRAP;
            const uint32_t offset = chained ? ma : (ma * step) & (VGA_PLANE_BYTES - 1);
            const uint32_t byte = 4 * offset + (p & 3);
            out[x] = byte < m.vram_size ? palette[m.vram[byte]] : 0;
        }
    }
}

void render_text(const VgaRegisters& r, const ScanoutMemory& m, const VgaTiming& t, Frame& f) {
    const Layout l = layout_of(r, t);
    const int columns = std::clamp<int>(int(t.h_visible / t.char_width), 1, 256);
    f.width = columns * 8;
    f.height = int(l.scan_lines);
    f.dot_width = 1;
    f.line_height = 1;
    f.pixels.assign(size_t(f.width) * size_t(f.height), 0);
    if (!m.text) return;

    uint32_t colours[16];
    for (int c = 0; c < 16; ++c) {
        uint8_t index = r.attr[c] & 0x3F;
        if (r.attr[0x10] & 0x80) index = uint8_t((index & 0x0F) | (r.attr[0x14] & 0x03) << 4);
        index = uint8_t(index | (r.attr[0x14] & 0x0C) << 4);
        colours[c] = rgb_of(r, index);
    }
    const bool blink_attribute = (r.attr[0x10] & 0x08) != 0;
    const uint32_t cursor = uint32_t(r.crtc[0x0E]) << 8 | r.crtc[0x0F];
    const bool cursor_on = (r.crtc[0x0A] & 0x20) == 0;
    const uint32_t cursor_first = r.crtc[0x0A] & 0x1F, cursor_last = r.crtc[0x0B] & 0x1F;
    const uint32_t preset = r.crtc[0x08] & 0x1F;

    for (int y = 0; y < f.height; ++y) {
        const LineSource src = line_source(l, uint32_t(y));
        const uint32_t local = src.local + preset;
        const uint32_t char_row = local / l.cell_lines, line = local % l.cell_lines;
        const uint32_t row = src.base + char_row * l.row_advance;
        uint32_t* out = &f.pixels[size_t(y) * size_t(f.width)];
        for (int col = 0; col < columns; ++col) {
            const uint32_t ma = (row + uint32_t(col)) & CHAINED_WRAP;
            const uint32_t address = (ma * 2) & (TEXT_MEMORY_BYTES - 1);
            const uint8_t ch = m.text[address], at = m.text[address + 1];
            // Character cells of other heights show the 8x16 set scaled.
            const uint32_t glyph_line = line * uint32_t(TEXT_FONT_HEIGHT) / l.cell_lines;
            uint8_t bits = text_font_glyph(ch)[glyph_line];
            if (cursor_on && ma == cursor && line >= cursor_first && line <= cursor_last) bits = 0xFF;
            const uint32_t fg = colours[at & 0x0F];
            const uint32_t bg = colours[blink_attribute ? (at >> 4) & 0x07 : at >> 4];
            for (int i = 0; i < 8; ++i) out[col * 8 + i] = (bits & (0x80 >> i)) ? fg : bg;
        }
    }
}

// A colour field of `size` bits widened to 8 bits.
uint32_t widen(uint32_t value, uint8_t position, uint8_t size) {
    if (size == 0) return 0;
    value = (value >> position) & ((1u << size) - 1);
    if (size >= 8) return value >> (size - 8);
    uint32_t wide = value << (8 - size);
    // The top bits repeated below, so that full scale is 255.
    for (int have = size; have < 8; have *= 2) wide |= wide >> have;
    return wide & 0xFF;
}

void render_svga(const VgaRegisters& r, const ScanoutMemory& m, uint32_t start, Frame& f) {
    const SvgaState& s = r.svga;
    f.width = std::max<int>(s.width, 1);
    f.height = std::max<int>(s.height, 1);
    f.dot_width = 1;
    f.line_height = 1;
    f.bits_per_pixel = s.bits;
    f.pixels.assign(size_t(f.width) * size_t(f.height), 0);
    const uint32_t bytes = (s.bits + 7u) / 8u;
    uint32_t palette[256];
    for (int v = 0; v < 256; ++v) palette[v] = rgb_of(r, uint8_t(v));
    for (int y = 0; y < s.height; ++y) {
        const uint64_t row = uint64_t(start) + uint64_t(y) * s.pitch;
        uint32_t* out = &f.pixels[size_t(y) * size_t(f.width)];
        for (int x = 0; x < s.width; ++x) {
            const uint64_t at = row + uint64_t(x) * bytes;
            if (at + bytes > m.vram_size) break;
            const uint8_t* p = m.vram + at;
            uint32_t v = p[0];
            if (bytes > 1) v |= uint32_t(p[1]) << 8;
            if (bytes > 2) v |= uint32_t(p[2]) << 16;
            if (bytes > 3) v |= uint32_t(p[3]) << 24;
            out[x] = bytes == 1 ? palette[v]
                                : widen(v, s.red_position, s.red_size) << 16 |
                                      widen(v, s.green_position, s.green_size) << 8 |
                                      widen(v, s.blue_position, s.blue_size);
        }
    }
}

}  // namespace

void render_frame(const VgaRegisters& regs, const ScanoutMemory& memory, Frame& frame) {
    const VgaTiming timing = vga_timing(regs);
    frame.refresh_hz = timing.refresh_hz();
    frame.bits_per_pixel = 8;
    if (regs.svga.active && (regs.seq[4] & 0x08)) {
        render_svga(regs, memory, regs.svga.start, frame);
        if (!(regs.attr_index & 0x20)) std::fill(frame.pixels.begin(), frame.pixels.end(), 0);
        return;
    }
    const bool graphics = (regs.attr[0x10] & 0x01) != 0;
    const bool colour256 = (regs.attr[0x10] & 0x40) != 0 || (regs.gc[5] & 0x40) != 0;
    if (graphics && colour256) {
        render_256(regs, memory, timing, frame);
    } else if (!graphics) {
        render_text(regs, memory, timing, frame);
    } else {
        // 16-colour planar graphics are only passed through on the way to a
        // 256-colour tweak: shown black at their size.
        const uint32_t repeat = ((regs.crtc[0x09] & 0x1F) + 1u) * ((regs.crtc[0x09] & 0x80) ? 2 : 1);
        frame.width = int(timing.h_visible / timing.char_width) * 8;
        frame.height = int((std::clamp<uint32_t>(timing.v_visible, 1, 1024) + repeat - 1) / repeat);
        frame.dot_width = 1;
        frame.line_height = int(repeat);
        frame.pixels.assign(size_t(frame.width) * size_t(frame.height), 0);
    }
    // The palette address source bit clear blanks the screen.
    if (!(regs.attr_index & 0x20)) std::fill(frame.pixels.begin(), frame.pixels.end(), 0);
}

void render_frame(Machine& machine, Frame& frame) {
    // What the program drew through a copied window is on the screen too.
    machine.memory().window_store();
    // A mode set through the accelerator's driver file is the card's picture.
    if (machine.accel().display_active()) {
        machine.accel().render(frame);
        return;
    }
    VgaRegisters regs = machine.vga().snapshot();
    const uint16_t start = vga_displayed_start(regs, machine.clock().now());
    regs.crtc[0x0C] = uint8_t(start >> 8);
    regs.crtc[0x0D] = uint8_t(start);
    regs.svga.start = svga_displayed_start(regs, machine.clock().now());
    if (machine.memory().window_is_shadow()) machine.vga().merge_shadow(regs.seq[2]);
    ScanoutMemory memory;
    memory.vram = machine.memory().vram();
    memory.vram_size = machine.memory().vram_size();
    memory.text = machine.memory().conventional(TEXT_MEMORY);
    render_frame(regs, memory, frame);
}

}  // namespace vintrel::pc
