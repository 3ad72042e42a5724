// The video BIOS, interrupt 0x10: mode set, mode query, font information.
#include "platform/video_bios.h"

#include <algorithm>
#include <cstring>

#include "platform/machine.h"

namespace vintrel::pc {

namespace {

// The standard VGA parameter values of each mode: misc, sequencer 0-4, CRTC
// 0x00-0x18, graphics controller 0-8, attribute 0x00-0x14.
struct BiosMode {
    int number;
    // Graphics modes count columns of 8 pixels, so the 800-pixel mode 0x6A has 800 / 8 = 100.
    int columns;
    // Whole character rows only. Mode 0x6A fits 37 rows of 16 lines, 592 of its 600 lines; the
    // last 8 lines belong to no row.
    int rows;
    int char_height;
    // load_mode only asks whether this is Text: that decides how memory is cleared and the page
    // size and cursor shape put in the BIOS data area. The two graphics kinds are treated alike
    // there.
    enum Memory { Text, Planar16, Chained256 } memory;
    // Picks the default DAC table. Ega and Cga fill the first 64 entries and leave the rest black;
    // Full256 fills all 256.
    enum Dac { Ega, Cga, Full256 } dac;
    VgaModeRegisters regs;
};

// Searched by number in find_mode. Numbers here must stay below 0x80, because set_mode uses bit 7
// as the keep-memory flag and masks it off before the search.
constexpr BiosMode MODES[] = {
    {.number = 0x03,
     .columns = 80,
     .rows = 25,
     .char_height = 16,
     .memory = BiosMode::Text,
     .dac = BiosMode::Ega,
     .regs = {.misc = 0x67,
              .seq = {0x03, 0x00, 0x03, 0x00, 0x02},
              .crtc = {0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0x4F, 0x0D, 0x0E, 0x00,
                       0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF},
              .gc = {0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x0E, 0x00, 0xFF},
              .attr = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F,
                       0x0C, 0x00, 0x0F, 0x08, 0x00}}},
    {.number = 0x0D,
     .columns = 40,
     .rows = 25,
     .char_height = 8,
     .memory = BiosMode::Planar16,
     .dac = BiosMode::Cga,
     .regs = {.misc = 0x63,
              .seq = {0x03, 0x09, 0x0F, 0x00, 0x06},
              .crtc = {0x2D, 0x27, 0x28, 0x90, 0x2B, 0x80, 0xBF, 0x1F, 0x00, 0xC0, 0x00, 0x00, 0x00,
                       0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x14, 0x00, 0x96, 0xB9, 0xE3, 0xFF},
              .gc = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x0F, 0xFF},
              .attr = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17,
                       0x01, 0x00, 0x0F, 0x00, 0x00}}},
    {.number = 0x10,
     .columns = 80,
     .rows = 25,
     .char_height = 14,
     .memory = BiosMode::Planar16,
     .dac = BiosMode::Ega,
     .regs = {.misc = 0xA3,
              .seq = {0x03, 0x01, 0x0F, 0x00, 0x06},
              .crtc = {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00, 0x40, 0x00, 0x00, 0x00,
                       0x00, 0x00, 0x00, 0x83, 0x85, 0x5D, 0x28, 0x0F, 0x63, 0xBA, 0xE3, 0xFF},
              .gc = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x0F, 0xFF},
              .attr = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F,
                       0x01, 0x00, 0x0F, 0x00, 0x00}}},
    {.number = 0x12,
     .columns = 80,
     .rows = 30,
     .char_height = 16,
     .memory = BiosMode::Planar16,
     .dac = BiosMode::Ega,
     .regs = {.misc = 0xE3,
              .seq = {0x03, 0x01, 0x0F, 0x00, 0x06},
              .crtc = {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0x0B, 0x3E, 0x00, 0x40, 0x00, 0x00, 0x00,
                       0x00, 0x00, 0x00, 0xEA, 0x8C, 0xDF, 0x28, 0x00, 0xE7, 0x04, 0xE3, 0xFF},
              .gc = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x0F, 0xFF},
              .attr = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F,
                       0x01, 0x00, 0x0F, 0x00, 0x00}}},
    // 800x600 in 16 colours on the card's 36 MHz clock (56 Hz).
    {.number = 0x6A,
     .columns = 100,
     .rows = 37,
     .char_height = 16,
     .memory = BiosMode::Planar16,
     .dac = BiosMode::Ega,
     .regs = {.misc = 0x2B,
              .seq = {0x03, 0x01, 0x0F, 0x00, 0x06},
              .crtc = {0x7B, 0x63, 0x64, 0x9E, 0x67, 0x90, 0x70, 0xF0, 0x00, 0x60, 0x00, 0x00, 0x00,
                       0x00, 0x00, 0x00, 0x5B, 0x8C, 0x57, 0x32, 0x00, 0x58, 0x70, 0xE3, 0xFF},
              .gc = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x0F, 0xFF},
              .attr = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F,
                       0x01, 0x00, 0x0F, 0x00, 0x00}}},
    {.number = 0x13,
     .columns = 40,
     .rows = 25,
     .char_height = 8,
     .memory = BiosMode::Chained256,
     .dac = BiosMode::Full256,
     .regs = {.misc = 0x63,
              .seq = {0x03, 0x01, 0x0F, 0x00, 0x0E},
              .crtc = {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00, 0x41, 0x00, 0x00, 0x00,
                       0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x40, 0x96, 0xB9, 0xA3, 0xFF},
              .gc = {0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x05, 0x0F, 0xFF},
              .attr = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F,
                       0x41, 0x00, 0x0F, 0x00, 0x00}}},
};

// VESA mode 0x100: 640x400 in 256 colours, packed (chain-4, one pixel per
// dot), the 400-line timing of mode 0x13 without its double scan.
constexpr BiosMode VESA_640x400 = {
    .number = 0x100,
    .columns = 80,
    .rows = 25,
    .char_height = 16,
    .memory = BiosMode::Chained256,
    .dac = BiosMode::Full256,
    .regs = {.misc = 0x63,
             .seq = {0x03, 0x01, 0x0F, 0x00, 0x0E},
             .crtc = {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00, 0x40, 0x00, 0x00, 0x00,
                      0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x50, 0x00, 0x96, 0xB9, 0xE3, 0xFF},
             .gc = {0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x05, 0x0F, 0xFF},
             .attr = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F,
                      0x41, 0x00, 0x0F, 0x00, 0x00},
             .svga_pixel_per_dot = 1}};

// The result points into constant tables, so it stays valid for the whole run and nobody frees it.
const BiosMode* find_mode(int number) {
    if (number == VESA_640x400.number) return &VESA_640x400;
    for (const BiosMode& mode : MODES)
        if (mode.number == number) return &mode;
    // load_mode turns this into false before it touches any state.
    return nullptr;
}

// Copies bytes because some BIOS data area words lie at odd addresses (0x463, 0x485). The value
// goes out in the host's byte order, which is the guest's only on a little-endian host.
void put_word(uint8_t* at, uint16_t value) { std::memcpy(at, &value, 2); }

// One step of the 256-colour table's hue circle: 24 hues from blue through
// magenta, red, yellow, green and cyan back to blue, each component one of
// five levels (0 = lowest, 4 = highest).
struct Hue {
    // Indices into a row of HUE_LEVELS, not DAC values.
    uint8_t r, g, b;
};
constexpr Hue HUES[24] = {
    {0, 0, 4}, {1, 0, 4}, {2, 0, 4}, {3, 0, 4}, {4, 0, 4}, {4, 0, 3}, {4, 0, 2}, {4, 0, 1},
    {4, 0, 0}, {4, 1, 0}, {4, 2, 0}, {4, 3, 0}, {4, 4, 0}, {3, 4, 0}, {2, 4, 0}, {1, 4, 0},
    {0, 4, 0}, {0, 4, 1}, {0, 4, 2}, {0, 4, 3}, {0, 4, 4}, {0, 3, 4}, {0, 2, 4}, {0, 1, 4},
};
// Levels of the nine hue blocks: three brightnesses, three saturations each.
constexpr uint8_t HUE_LEVELS[9][5] = {
    {0, 16, 31, 47, 63},  {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
    {0, 7, 14, 21, 28},   {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
    {0, 4, 8, 12, 16},    {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16},
};
// The grey ramp of entries 16 to 31, black to full white in the DAC's 6-bit range.
constexpr uint8_t GREYS[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};

// The sixteen colours of a colour text screen: dark and bright halves, with
// colour 6 brown rather than dark yellow.
DacEntry sixteen(int i) {
    // The intensity bit adds a third of full scale (21 of 63) to both levels: 42 becomes 63 and 0
    // becomes 21.
    const uint8_t on = (i & 8) ? 63 : 42, off = (i & 8) ? 21 : 0;
    DacEntry e{(i & 4) ? on : off, (i & 2) ? on : off, (i & 1) ? on : off};
    // Colour 6 would be (42, 42, 0); halving green gives (42, 21, 0). Its bright partner, 14, is
    // left as yellow (63, 63, 21).
    if (i == 6) e.g = 21;
    return e;
}

// Declared here because the constructor and both mode setters use it before its body, which stands
// in a later unnamed namespace; within one source file these are the same namespace.
bool load_mode(Machine& machine, const BiosMode* mode, bool keep_memory);

}  // namespace

// The number is looked up as given, without the masking that set_mode does: 0x13 is found, 0x93 is
// not, and 0x100 gives the VESA mode.
const VgaModeRegisters* bios_mode_registers(int mode) {
    const BiosMode* m = find_mode(mode);
    return m ? &m->regs : nullptr;
}

DacEntry default_dac_256(int index) {
    // Out-of-range indices wrap: 256 gives entry 0 and -1 gives entry 255.
    index &= 0xFF;
    if (index < 16) return sixteen(index);
    if (index < 32) {
        uint8_t v = GREYS[index - 16];
        return DacEntry{v, v, v};
    }
    // The nine blocks of 24 hues end at 32 + 9 * 24 = 248; the last eight entries are black. The
    // test also keeps the block number below within HUE_LEVELS.
    if (index >= 248) return DacEntry{0, 0, 0};
    // Index 40 is block 0, hue 8, which is {4, 0, 0}: full red (63, 0, 0). Index 104 is block 3,
    // hue 0, which is {0, 0, 4}: the darker blue (0, 0, 28).
    const int block = (index - 32) / 24, hue = (index - 32) % 24;
    const uint8_t* level = HUE_LEVELS[block];
    return DacEntry{level[HUES[hue].r], level[HUES[hue].g], level[HUES[hue].b]};
}

DacEntry default_dac_ega(int index) {
    // Six colour bits: bits 0-2 the two-thirds blue/green/red, bits 3-5 the
    // one-third ones.
    index &= 0x3F;
    // Index 0x14 has bits 2 and 4 set: red 42, green 21, blue 0. That is brown, and is why the Ega
    // modes' attribute register 6 holds 0x14 rather than 6. Index 0x38 has the three one-third
    // bits and gives dark grey (21, 21, 21).
    auto level = [index](int high, int low) {
        return uint8_t(((index >> high) & 1) * 42 + ((index >> low) & 1) * 21);
    };
    return DacEntry{level(2, 5), level(1, 4), level(0, 3)};
}

DacEntry default_dac_cga(int index) {
    // Bit 4 is the intensity bit of the 200-line modes' attribute values.
    index &= 0x3F;
    // Index 0x16 becomes colour 14, yellow, while 0x06 becomes colour 6, brown. Bits 3 and 5 are
    // ignored, so the sixteen colours repeat through the 64 entries.
    return sixteen((index & 7) | ((index & 0x10) ? 8 : 0));
}

VideoBios::VideoBios(Machine& machine) : machine_(machine) {
    // The machine is given a raw pointer to this object, so the object must stay at its address
    // for as long as interrupt 0x10 can be raised.
    machine_.hook_real_interrupt(0x10, RealService{&VideoBios::service, this});
    // Power on: the BIOS leaves the machine in colour text mode.
    set_mode(0x03);
}

// The mode is not kept in this class but read from the BIOS data area, so a program that writes
// 0x449 changes the answer. After a set of VESA mode 0x100 it is 0x13.
int VideoBios::mode() const { return machine_.memory().conventional(0x449)[0]; }

bool VideoBios::set_mode(int requested) {
    // A request of 0x93 sets mode 0x13 and leaves video memory as it was.
    const bool keep_memory = (requested & 0x80) != 0;
    return load_mode(machine_, find_mode(requested & 0x7F), keep_memory);
}

bool VideoBios::set_vesa_mode(int requested) {
    // Bit 15 keeps memory; bit 14 (linear frame buffer) is not offered.
    if (requested & 0x4000) return false;
    // A request of 0x8100 has bit 15 set and masks to 0x100: the VESA mode with memory kept.
    return load_mode(machine_, find_mode(requested & 0x1FF), (requested & 0x8000) != 0);
}

namespace {

bool load_mode(Machine& machine, const BiosMode* mode, bool keep_memory) {
    // Tested before anything is changed, so a refused request leaves the old mode running whole.
    if (!mode) return false;

    Vga& vga = machine.vga();
    PhysicalMemory& memory = machine.memory();
    // Comes first because chained() and crtc_port() below must answer for the new mode, not the
    // one being left.
    vga.load_mode(mode->regs);
    // Any mode set returns the window to the VGA's own view of VRAM.
    if (vga.chained() || mode->memory == BiosMode::Text) memory.map_window(0);

    // All 256 entries are written, even for modes that use 64, so no colour of the previous mode
    // survives. Keeping memory does not keep the palette.
    for (int i = 0; i < 256; ++i) {
        DacEntry e{0, 0, 0};
        if (mode->dac == BiosMode::Full256) e = default_dac_256(i);
        else if (i < 64) e = mode->dac == BiosMode::Ega ? default_dac_ega(i) : default_dac_cga(i);
        vga.set_dac_entry(i, e);
    }

    if (!keep_memory) {
        if (mode->memory == BiosMode::Text) {
            uint8_t* text = memory.conventional(TEXT_MEMORY);
            // Each cell is a character byte and then an attribute byte: 0x0720 is a space (0x20)
            // in light grey on black (0x07).
            for (uint32_t i = 0; i < TEXT_MEMORY_BYTES; i += 2) put_word(text + i, 0x0720);
        } else {
            // A named object, so that it lives to the end of the block and spans the memset; an
            // unnamed temporary would be gone before it.
            DeviceVideoWrite clear(memory);
            // The minimum keeps the clear inside a small card's memory. On a larger card, what
            // lies beyond the four planes is left alone.
            std::memset(memory.vram(), 0, std::min<uint32_t>(memory.vram_size(), 4 * VGA_PLANE_BYTES));
        }
    }

    // Offsets from here are added to 0x400: bda[0x49] is address 0x449.
    uint8_t* bda = memory.conventional(0x400);
    // The field is one byte and cannot hold 0x100, so the VESA mode is recorded as 0x13.
    bda[0x49] = uint8_t(mode->number < 0x100 ? mode->number : 0x13);
    put_word(bda + 0x4A, uint16_t(mode->columns));
    // A text page is 80 * 25 * 2 = 4000 bytes, rounded up to 4096.
    const uint16_t page_bytes = mode->memory == BiosMode::Text ? 0x1000 : 0x0000;
    put_word(bda + 0x4C, page_bytes);
    put_word(bda + 0x4E, 0);
    std::memset(bda + 0x50, 0, 16);  // cursor positions of the eight pages
    // Cursor start line in the high byte, end line in the low byte: 13 and 14, the same as CRTC
    // registers 0x0A and 0x0B in the mode 0x03 table.
    put_word(bda + 0x60, mode->memory == BiosMode::Text ? 0x0D0E : 0x0000);
    bda[0x62] = 0;
    put_word(bda + 0x63, vga.crtc_port());
    bda[0x84] = uint8_t(mode->rows - 1);
    put_word(bda + 0x85, uint16_t(mode->char_height));
    // Bit 7 records whether memory was kept; the other seven bits are not the mode set's to
    // change.
    bda[0x87] = uint8_t((bda[0x87] & 0x7F) | (keep_memory ? 0x80 : 0x00));
    return true;
}

}  // namespace

// Changes only the row layout: text memory and the mode byte stay. `height` is a divisor here and
// the cursor starts at height - 3, so it must be at least 3.
void VideoBios::set_character_height(int height) {
    uint8_t* bda = machine_.memory().conventional(0x400);
    if (bda[0x49] != 0x03) return;
    PortBus& bus = machine_.bus();
    // The index port selects the register that the next data write goes to, so the order of the
    // two writes matters.
    auto crtc = [&bus](uint8_t index, uint8_t value) {
        bus.out8(0x3D4, index);
        bus.out8(0x3D5, value);
    };
    // The top three bits of this register have other uses and are kept; the low five hold height -
    // 1. From 0x4F, a height of 8 gives 0x47.
    crtc(0x09, uint8_t((machine_.vga().crtc(0x09) & 0xE0) | (height - 1)));
    crtc(0x0A, uint8_t(height - 3));
    crtc(0x0B, uint8_t(height - 2));
    // 400 scan lines give 25 rows at 16, 50 at 8 and 28 at 14, where 8 lines are left over.
    const int rows = 400 / height;
    bda[0x84] = uint8_t(rows - 1);
    put_word(bda + 0x85, uint16_t(height));
    // Page size rounded up to a multiple of 256: 4000 becomes 4096 for 25 rows, 4480 becomes 4608
    // for 28, and 8000 becomes 8192 for 50.
    put_word(bda + 0x4C, uint16_t((80 * rows * 2 + 0xFF) & ~0xFF));
    put_word(bda + 0x60, uint16_t((height - 3) << 8 | (height - 2)));
}

// Static, because the hook takes a plain function; the object comes back through the pointer
// registered in the constructor.
void VideoBios::service(void* self_pointer, RealModeRegs& regs) {
    auto* self = static_cast<VideoBios*>(self_pointer);
    const uint8_t ah = uint8_t(regs.eax >> 8), al = uint8_t(regs.eax);
    const uint8_t* bda = self->machine_.memory().conventional(0x400);
    switch (ah) {
    case 0x00:
        // The result is dropped: an unknown mode leaves the screen and the registers as they were.
        self->set_mode(al);
        break;
    // AL = 0x4F in both answers tells the caller that the function is known; AH carries success or
    // failure. The upper half of EAX is kept.
    case 0x4F:
        // Only VESA's mode set, of mode 0x100; AH = 1 (failed) otherwise.
        if (al == 0x02 && self->set_vesa_mode(int(regs.ebx & 0xFFFF))) regs.eax = (regs.eax & 0xFFFF0000u) | 0x004F;
        else regs.eax = (regs.eax & 0xFFFF0000u) | 0x014F;
        break;
    // After mode 0x03 this gives AX = 0x5003: 80 columns and mode 3.
    case 0x0F:
        // AL = mode, AH = columns, BH = active page.
        regs.eax = (regs.eax & 0xFFFF0000u) | uint32_t(bda[0x4A]) << 8 | bda[0x49];
        regs.ebx = (regs.ebx & 0xFFFF00FFu) | uint32_t(bda[0x62]) << 8;
        break;
    case 0x11:
        // The 0x0n and 0x1n forms differ only in the high digit, which is masked off: 0x12 and
        // 0x02 both become 2, the 8-line font.
        if (al == 0x11 || al == 0x12 || al == 0x14 || al == 0x01 || al == 0x02 || al == 0x04) {
            // Load the 8x14, 8x8 or 8x16 character set: 28, 50 or 25 rows.
            const int function = al & 0x0F;
            self->set_character_height(function == 1 ? 14 : function == 2 ? 8 : 16);
        } else if (al == 0x30) {
            // Font information: CX = character height, DL = rows - 1.
            regs.ecx = (regs.ecx & 0xFFFF0000u) | bda[0x85];
            regs.edx = (regs.edx & 0xFFFFFF00u) | bda[0x84];
        }
        break;
    default:
        break;
    }
}

}  // namespace vintrel::pc
