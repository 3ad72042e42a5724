// Host detection: which operating system runs the program (plain DOS, or a
// multitasking host that virtualises the timer and display).
#include "core/host_detect.h"

#include <cstring>

#include "vintrel/core.h"
#include "vintrel/platform.h"

namespace vintrel {

namespace {

// The other registers and the flags start at zero, so leftovers cannot affect a call.
RealModeRegs registers_with_ax(uint16_t ax) {
    RealModeRegs regs{};
    regs.eax = ax;
    return regs;
}

bool detect_windows() {
    RealModeRegs regs = registers_with_ax(0x1600);
    platform_real_interrupt(0x2F, &regs);
    uint8_t al = regs.eax & 0xFF;
    uint8_t ah = (regs.eax >> 8) & 0xFF;
    // If AX comes back unchanged, AL is still 0, which counts as no Windows.
    if (al == 0x00 || al == 0x01 || al == 0x80 || al == 0xFF) return false;
    host_kind = al == 4 ? HOST_W95 : HOST_WIN3;
    // An AX of 0x0A04 gives version 4 and revision 10.
    host_version = al;
    host_revision = ah;
    timer_fixed_rate = -1;
    return true;
}

bool detect_nt() {
    if (platform_true_dos_version() != 0x0532) return false;
    host_kind = HOST_NT;
    host_version = 256;
    host_revision = 0;
    timer_fixed_rate = -1;
    return true;
}

bool detect_os2() {
    RealModeRegs regs = registers_with_ax(0x4010);
    platform_real_interrupt(0x2F, &regs);
    uint16_t ax = regs.eax & 0xFFFF;
    // An unchanged AX means that nothing answered the call.
    if (ax == 0x4010) return false;
    host_kind = ax == 0 ? HOST_WARP : HOST_OS2;
    timer_fixed_rate = -1;
    return true;
}

void detect_emulator_or_opendos() {
    // A null ROM pointer leaves the text empty, which does not match the date below.
    char date[10] = {};
    if (const uint8_t* rom = platform_conventional(0xFFFF5)) std::memcpy(date, rom, sizeof date);
    date[8] = '\0';

    if (std::strcmp(date, "02/25/93") == 0) {
        RealModeRegs regs = registers_with_ax(0);
        platform_real_interrupt(0xE6, &regs);
        if ((regs.eax & 0xFFFF) == 0xAA55) {
            host_kind = HOST_DOSEMU;
            host_version = -1;
            host_revision = -1;
            timer_fixed_rate = -1;
        }
        // A matching date ends detection here, whatever the interrupt returned.
        return;
    }

    RealModeRegs regs = registers_with_ax(0x4452);
    // Carry is set beforehand so that a call which leaves the flags alone reads as unsupported.
    regs.flags = FLAG_CARRY;
    platform_real_interrupt(0x21, &regs);
    if ((regs.flags & FLAG_CARRY) || (regs.eax & 0xFFFF) < 0x1072) return;
    host_kind = HOST_OPENDOS;

    regs = registers_with_ax(0x12FF);
    regs.ebx = 0x0106;
    platform_real_interrupt(0x2F, &regs);
    if ((regs.eax & 0xFFFF) == 0 && (regs.ebx & 0xFFFF) == 0xEDC0) timer_fixed_rate = -1;
}

}  // namespace

// The first probe that succeeds ends the search. If none does, host_kind keeps the zero that
// lib_init stored just before the call.
void detect_host() {
    if (detect_windows()) return;
    if (detect_nt()) return;
    if (detect_os2()) return;
    detect_emulator_or_opendos();
}

}  // namespace vintrel
