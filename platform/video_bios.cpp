// The video BIOS, interrupt 0x10.
#include "platform/video_bios.h"

#include "platform/machine.h"

namespace vintrel::pc {

VideoBios::VideoBios(Machine& machine) : machine_(machine) {
    machine_.memory().conventional(0x449)[0] = 0x03;
    machine_.hook_real_interrupt(0x10, RealService{&VideoBios::service, this});
}

void VideoBios::service(void* self_pointer, RealModeRegs& regs) {
    auto* self = static_cast<VideoBios*>(self_pointer);
    uint8_t ah = uint8_t(regs.eax >> 8);
    uint8_t* bda_mode = self->machine_.memory().conventional(0x449);
    if (ah == 0x00) {
        *bda_mode = uint8_t(regs.eax & 0x7F);
    } else if (ah == 0x0F) {
        regs.eax = (regs.eax & 0xFFFF0000u) | (80u << 8) | *bda_mode;
    }
}

}  // namespace vintrel::pc
