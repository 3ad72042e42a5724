// The host operating system's answers to the detection and DOS services.
#include "platform/host_services.h"

#include <cstring>

#include "platform/dos_file_system.h"
#include "platform/machine.h"

namespace vintrel::pc {

namespace {

// Replaces the low 16 bits and keeps the upper half: EAX 0x12341600 with ax 0x0A03 becomes
// 0x12340A03.
void set_ax(RealModeRegs& regs, uint16_t ax) { regs.eax = (regs.eax & 0xFFFF0000u) | ax; }
void set_bx(RealModeRegs& regs, uint16_t bx) { regs.ebx = (regs.ebx & 0xFFFF0000u) | bx; }
uint16_t ax_of(const RealModeRegs& regs) { return uint16_t(regs.eax); }

}  // namespace

// The hooks carry this object's address as their context, so it must stay in place for as long as
// they can be called.
HostServices::HostServices(Machine& machine, HostPersonality personality)
    : machine_(machine), personality_(personality) {
    const char* date = personality == HostPersonality::Dosemu ? "02/25/93" : "07/14/95";
    // Exactly eight characters go to 0xFFFF5 through 0xFFFFC, without the literal's terminator;
    // the next line writes the zero at 0xFFFFD.
    std::memcpy(machine_.memory().conventional(0xFFFF5), date, 8);
    machine_.memory().conventional(0xFFFF5)[8] = 0;
    machine_.hook_real_interrupt(0x2F, RealService{&HostServices::multiplex, this});
    machine_.hook_real_interrupt(0x21, RealService{&HostServices::dos, this});
    machine_.hook_real_interrupt(0xE6, RealService{&HostServices::emulator, this});
}

// Major version in the high byte, minor in the low byte: 0x0616 is 6 and 22, 0x0532 is 5 and 50.
int HostServices::true_dos_version() const {
    return personality_ == HostPersonality::WindowsNt ? 0x0532 : 0x0616;
}

// A function or personality with no answer here leaves the registers as they came, so the caller
// sees its own AX again.
void HostServices::multiplex(void* self_pointer, RealModeRegs& regs) {
    auto* self = static_cast<HostServices*>(self_pointer);
    HostPersonality p = self->personality_;
    switch (ax_of(regs)) {
    // 0x0A03 reads as AL 3, AH 10 (3.10), and 0x0004 as 4.0. Windows NT falls in the last branch
    // and reports 0.
    case 0x1600:
        // AL = major, AH = minor of Windows in enhanced mode; AL 0 elsewhere.
        if (p == HostPersonality::Windows3) set_ax(regs, 0x0A03);
        else if (p == HostPersonality::Windows95) set_ax(regs, 0x0004);
        else set_ax(regs, 0x0000);
        break;
    case 0x1681:
    case 0x1682:
        // Keeps a running balance, enters minus leaves, and does not touch AX.
        if (p == HostPersonality::Windows3 || p == HostPersonality::Windows95 || p == HostPersonality::WindowsNt)
            self->critical_sections_ += ax_of(regs) == 0x1681 ? 1 : -1;
        break;
    case 0x4010:
        if (p == HostPersonality::Os2Warp) set_ax(regs, 0x0000);
        else if (p == HostPersonality::Os2) set_ax(regs, 0x0001);
        break;
    case 0x12FF:
        if (p == HostPersonality::OpenDosMultitasker && uint16_t(regs.ebx) == 0x0106) {
            set_ax(regs, 0x0000);
            set_bx(regs, 0xEDC0);
        }
        break;
    default: break;
    }
}

void HostServices::dos(void* self_pointer, RealModeRegs& regs) {
    auto* self = static_cast<HostServices*>(self_pointer);
    HostPersonality p = self->personality_;
    switch (ax_of(regs)) {
    case 0x4452:
        // Carry clear marks the call as supported; the other personalities get carry set with AX
        // unchanged.
        if (p == HostPersonality::OpenDos || p == HostPersonality::OpenDosMultitasker) {
            set_ax(regs, 0x1072);
            regs.flags &= uint16_t(~FLAG_CARRY);
        } else {
            regs.flags |= FLAG_CARRY;
        }
        break;
    case 0x440E:
    case 0x440F: {
        // Logical drive map: AL = the letter (1 = A) the drive of BL's
        // physical drive answers to now, 0 when it has one letter only (A:
        // and B: over one directory are one floppy drive with two letters).
        // 0x440F makes BL's letter the one it answers to.
        DosFileSystem& files = self->machine_.dos_files();
        // BL 0 means the current drive; otherwise BL counts from 1, so 2 becomes drive index 1
        // (B:).
        const int drive = (regs.ebx & 0xFF) ? int(regs.ebx & 0xFF) - 1 : files.current_drive();
        int letter = 0;
        if (files.shares_floppy(drive)) {
            // The letter is set before it is read back, so 0x440F reports the state after the
            // change.
            if (ax_of(regs) == 0x440F) files.set_floppy_letter(drive);
            letter = files.floppy_letter() + 1;
        }
        regs.eax = (regs.eax & 0xFFFFFF00u) | uint32_t(letter);
        regs.flags &= uint16_t(~FLAG_CARRY);
        break;
    }
    case 0x3306: {
        int version = self->true_dos_version();
        // Swaps the bytes, since the caller expects the major version in BL: 0x0616 becomes
        // 0x1606, BL 6 and BH 22.
        set_bx(regs, uint16_t(((version & 0xFF) << 8) | (version >> 8)));
        regs.flags &= uint16_t(~FLAG_CARRY);
        break;
    }
    default: break;
    }
}

void HostServices::emulator(void* self_pointer, RealModeRegs& regs) {
    auto* self = static_cast<HostServices*>(self_pointer);
    // Answers only when AX is 0 on entry; under other personalities AX stays 0.
    if (self->personality_ == HostPersonality::Dosemu && ax_of(regs) == 0) set_ax(regs, 0xAA55);
}

}  // namespace vintrel::pc
