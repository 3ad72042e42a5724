// The video BIOS, interrupt 0x10: mode set (AH = 0x00) and query (AH = 0x0F).
#pragma once

#include "vintrel/platform.h"

namespace vintrel::pc {

class Machine;

class VideoBios {
public:
    explicit VideoBios(Machine& machine);

private:
    static void service(void* self, RealModeRegs& regs);

    Machine& machine_;
};

}  // namespace vintrel::pc
