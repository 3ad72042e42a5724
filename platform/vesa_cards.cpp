// SVGA card profiles and the card's mode list.
#include "platform/vesa_cards.h"

#include <cstring>

namespace vintrel::pc {

namespace {

// Compares the BCD version as a plain number, which keeps release order (0x0102 < 0x0200 <
// 0x0300). Version 0 gets every flag set here off; fields not set here, such as the 64 KB
// granularity and banked windows, keep their CardProfile defaults.
CardProfile base_profile(uint16_t version) {
    CardProfile p;
    p.version = version;
    const bool two = version >= 0x0200, three = version >= 0x0300;
    p.linear = two;
    p.pm_interface = two;
    p.triple_buffer = three;
    p.separate_linear = three;
    return p;
}

}  // namespace

// Works on a local copy, so `profile` is written only on success and `error` only on failure.
// Options apply from left to right: of several granularities the last one wins.
bool parse_card_profile(const std::string& name, CardProfile* profile, std::string* error) {
    size_t end = name.find('+');
    const std::string base = name.substr(0, end);
    CardProfile p;
    if (base == "none") p = base_profile(0);
    else if (base == "vbe1") p = base_profile(0x0102);
    else if (base == "vbe2") p = base_profile(0x0200);
    else if (base == "vbe3") p = base_profile(0x0300);
    else {
        *error = "the card is none of none, vbe1, vbe2, vbe3";
        return false;
    }
    // Each pass takes the text between two plus signs. In "vbe2+win4k+split" `end` is 4 and `next`
    // 10, so five characters from 5 give "win4k". A trailing plus yields an empty option, which is
    // refused.
    while (end != std::string::npos) {
        const size_t next = name.find('+', end + 1);
        const std::string option = name.substr(end + 1, next == std::string::npos ? std::string::npos : next - end - 1);
        end = next;
        if (option == "win4k") p.granularity_kb = 4;
        else if (option == "win16k") p.granularity_kb = 16;
        else if (option == "win64k") p.granularity_kb = 64;
        else if (option == "split") p.split_windows = true;
        else if (option == "no4f06") p.set_line_length = false;
        else if (option == "nolfb") p.linear = false;
        else if (option == "nobanked") p.banked = false;
        else if (option == "nopm") p.pm_interface = false;
        else if (option == "mmio") p.pm_registers = true;
        else if (option == "notriple") p.triple_buffer = false;
        else if (option == "quirks") p.quirks = true;
        else {
            *error = "option \"" + option + "\" is none of win4k, win16k, win64k, split, no4f06, nolfb, nobanked, "
                                             "nopm, mmio, notriple, quirks";
            return false;
        }
    }
    // Checked after all options, so their order does not matter. Version 0 falls under this too:
    // "none+nobanked" is refused.
    if (p.version < 0x0200 && (p.linear || p.pm_interface || p.pm_registers || !p.banked)) {
        if (!p.banked) *error = "a VBE 1.2 card has only banked modes";
        else *error = "a VBE 1.2 card has no linear frame buffer or protected-mode interface";
        return false;
    }
    if (!p.banked && !p.linear) {
        *error = "a card needs banked or linear modes";
        return false;
    }
    if (p.pm_registers && !p.pm_interface) {
        *error = "mmio needs the protected-mode interface";
        return false;
    }
    if (p.version < 0x0300) p.triple_buffer = p.separate_linear = false;
    *profile = p;
    return true;
}

// Built on the first call and never changed afterwards, so pointers to its elements stay valid.
const std::vector<VesaMode>& vesa_modes() {
    static const std::vector<VesaMode> modes = [] {
        struct Size {
            uint16_t w, h;
            uint16_t numbers[5];  // 8, 15, 16, 24, 32 bits; 0: a number of the card's own
        };
        // The standard numbers where the standard has them.
        constexpr Size sizes[] = {
            {320, 200, {0, 0x10D, 0x10E, 0x10F, 0}},     {640, 400, {0x100, 0, 0, 0, 0}},
            {640, 480, {0x101, 0x110, 0x111, 0x112, 0}}, {800, 600, {0x103, 0x113, 0x114, 0x115, 0}},
            {1024, 768, {0x105, 0x116, 0x117, 0x118, 0}}, {1280, 1024, {0x107, 0x119, 0x11A, 0x11B, 0}},
        };
        constexpr uint8_t depths[5] = {8, 15, 16, 24, 32};
        std::vector<VesaMode> list;
        // Handed out in table order, above the highest standard number used (0x11B): 320x200 gets
        // 0x120 at 8 bits and 0x121 at 32. Inserting or reordering rows renumbers the modes after
        // them.
        uint16_t own = 0x120;
        for (const Size& s : sizes)
            for (int d = 0; d < 5; ++d) {
                const uint16_t number = s.numbers[d] ? s.numbers[d] : own++;
                list.push_back(VesaMode{number, s.w, s.h, depths[d], true});
            }
        return list;
    }();
    return modes;
}

uint32_t vesa_bank_line_bytes(const VesaMode& mode) { return uint32_t(mode.width) * vesa_bytes_per_pixel(mode.depth); }

// Rounds up to a multiple of 256: 800 pixels at 24 bits take 2400 bytes, which become 2560.
uint32_t vesa_linear_line_bytes(const CardProfile& card, const VesaMode& mode) {
    const uint32_t natural = vesa_bank_line_bytes(mode);
    return card.separate_linear ? (natural + 255) / 256 * 256 : natural;
}

// With banked windows the unrounded line decides, even if linear modes exist too: 800x600 at 24
// bits counts as 1,440,000 bytes, not 1,536,000.
bool vesa_mode_fits(const CardProfile& card, const VesaMode& mode, uint32_t video_memory) {
    const uint32_t line = card.banked ? vesa_bank_line_bytes(mode) : vesa_linear_line_bytes(card, mode);
    return uint64_t(line) * mode.height <= video_memory;
}

}  // namespace vintrel::pc
