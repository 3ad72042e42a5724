// The host operating system's answers: the DOS multiplex interrupt 0x2F
// (0x1600 Windows check, 0x4010 OS/2 check, 0x12FF OpenDOS multitasker,
// 0x1681/0x1682 critical sections), DOS interrupt 0x21 (0x4452 DR-DOS
// version, 0x440E/0x440F logical drive map, 0x3306 true version), interrupt 0xE6 (the
// emulator's check) and the BIOS ROM date at 0xFFFF5, chosen by the host
// personality.
#pragma once

#include <cstdint>

#include "vintrel/platform.h"

namespace vintrel::pc {

class Machine;
enum class HostPersonality;

class HostServices {
public:
    HostServices(Machine& machine, HostPersonality personality);

    HostPersonality personality() const { return personality_; }
    // 0x0532 under Windows NT, else DOS 6.22.
    int true_dos_version() const;
    int critical_sections_entered() const { return critical_sections_; }

private:
    static void multiplex(void* self, RealModeRegs& regs);
    static void dos(void* self, RealModeRegs& regs);
    static void emulator(void* self, RealModeRegs& regs);

    Machine& machine_;
    HostPersonality personality_;
    int critical_sections_ = 0;
};

}  // namespace vintrel::pc
