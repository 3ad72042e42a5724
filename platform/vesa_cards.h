// SVGA card profiles: what the simulated card's VESA BIOS offers (VBE
// version, windows, linear frame buffer, protected-mode interface, triple
// buffering, quirks) and the mode list it builds from that and the video
// memory size. Chosen by the machine configuration (VINTREL_CARD).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vintrel::pc {

struct CardProfile {
    uint16_t version = 0x0300;  // BCD major.minor; 0: no VESA BIOS at all
    uint16_t granularity_kb = 64;
    // Window A read-only at 0xA0000 and window B write-only at 0xB0000
    // (else one read/write window A).
    bool split_windows = false;
    bool linear = true;       // linear frame buffer (VBE 2.0 and later)
    bool banked = true;       // banked windows
    bool set_line_length = true;  // function 0x4F06
    bool pm_interface = true;     // function 0x4F0A (VBE 2.0 and later)
    bool pm_registers = false;    // ... with a memory-mapped register range
    bool triple_buffer = true;    // scheduled display start (VBE 3.0)
    // VBE 3.0: linear modes have their own line length (a multiple of 256
    // bytes) and, at 24 and 32 bits, blue-green-red fields.
    bool separate_linear = true;
    // The mode list leaves out 0x103 (800x600, 8 bits), which 0x4F01 and
    // 0x4F02 still answer; 16-bit modes report memory model 4 and 15-bit
    // modes 16 bits per pixel, as some BIOSes do.
    bool quirks = false;
};

// A profile name as VINTREL_CARD takes it: a base ("none", "vbe1", "vbe2",
// "vbe3") followed by options, each after a '+': win4k, win16k, win64k,
// split, no4f06, nolfb, nobanked, nopm, mmio, notriple, quirks. False (and
// the reason in `error`) when the name is not one.
bool parse_card_profile(const std::string& name, CardProfile* profile, std::string* error);

// The text VINTREL_CARD takes for the default profile.
inline constexpr const char* DEFAULT_CARD = "vbe3";

struct VesaMode {
    uint16_t number;
    uint16_t width, height;
    uint8_t depth;  // 8, 15, 16, 24, 32
    bool listed;    // in the mode list (0x4F00) as well as answered by 0x4F01
};

// Every mode of the card, whether it fits `video_memory` or not (0x4F01 and
// 0x4F02 refuse the ones that do not).
const std::vector<VesaMode>& vesa_modes();

// Bytes per pixel, and the line lengths a mode starts with: banked (and
// VBE 1/2 linear) and VBE 3.0 linear.
inline uint32_t vesa_bytes_per_pixel(int depth) { return uint32_t(depth + 7) / 8; }
uint32_t vesa_bank_line_bytes(const VesaMode& mode);
uint32_t vesa_linear_line_bytes(const CardProfile& card, const VesaMode& mode);

// Whether the mode fits in `video_memory` at its starting line length.
bool vesa_mode_fits(const CardProfile& card, const VesaMode& mode, uint32_t video_memory);

}  // namespace vintrel::pc
