// Register access shared by the VGA, Mode-X and Xtended drivers.
#include "drivers/vga_registers.h"

#include "vintrel/timer.h"

namespace vintrel::vga_regs {

// Below 0x100 the number fits AL and AH stays 0, the plain BIOS mode set; higher numbers need the
// VBE call.
uint32_t bios_set_mode(int mode) {
    RealModeRegs regs{};
    if (mode < 0x100) {
        regs.eax = uint32_t(mode);
    } else {
        regs.eax = 0x4F02;
        regs.ebx = uint32_t(mode);
    }
    platform_real_interrupt(0x10, &regs);
    return regs.eax;
}

void attribute_fix() {
    modify_indexed(GRAPHICS, 0x05, 0x60, 0x40);
    // This read resets the attribute port, so the next write is taken as an index.
    port_in8(STATUS);
    port_out8(ATTRIBUTE, 0x30);
    port_out8(ATTRIBUTE, uint8_t(port_in8(0x3C1) | 0x40));
    // Maps each of the 16 palette entries to itself. These indices lack bit 0x20, which blanks the
    // display until the last write sets it.
    for (uint8_t i = 0; i < 16; ++i) {
        port_out8(ATTRIBUTE, i);
        port_out8(ATTRIBUTE, i);
    }
    port_out8(ATTRIBUTE, 0x20);
}

void wait_display_on(uint16_t status_port) {
    while (port_in8(status_port) & STATUS_DISPLAY_OFF) platform_idle();
}

// Returns at once if retrace is already under way, except in simulation, which waits for the next
// count.
void wait_retrace_started(uint16_t status_port) {
    if (timer_retrace_simulation) {
        const int32_t counter = retrace_counter;
        while (retrace_counter == counter) platform_idle();
        return;
    }
    while (!(port_in8(status_port) & STATUS_RETRACE)) platform_idle();
}

}  // namespace vintrel::vga_regs
