// The video BIOS, interrupt 0x10: AH = 0x00 mode set (modes 0x03, 0x0D,
// 0x10, 0x12, 0x13 and the SVGA 16-colour 0x6A; AL bit 7 keeps memory),
// AX = 0x4F02 with BX = 0x100 (VESA 640x400 in 256 colours; any other VESA
// call fails with AH = 1), AH = 0x0F mode query, AX =
// 0x1111/0x1112/0x1114 (and 0x1101/02/04) text with 28/50/25 rows, AX = 0x1130
// font information (DL = rows - 1). A mode set loads the mode's standard
// register state and default DAC contents, clears its memory and updates the
// BIOS data area (0x449 mode, 0x44A columns, 0x484 rows - 1, ...).
#pragma once

#include <cstdint>

#include "platform/vga.h"
#include "vintrel/platform.h"

namespace vintrel::pc {

class Machine;

// The standard register state of a BIOS mode, or nullptr when the BIOS does
// not know it.
const VgaModeRegisters* bios_mode_registers(int mode);

// The default DAC tables a mode set loads.
DacEntry default_dac_256(int index);  // 256-colour modes
DacEntry default_dac_ega(int index);  // 350/400/480-line 16-colour and text modes
DacEntry default_dac_cga(int index);  // 200-line 16-colour modes

inline constexpr uint32_t TEXT_MEMORY = 0xB8000;
inline constexpr uint32_t TEXT_MEMORY_BYTES = 0x8000;

class VideoBios {
public:
    explicit VideoBios(Machine& machine);

    // What int 0x10 AH = 0x00 does; false (nothing changed) for an unknown mode.
    bool set_mode(int mode);
    // What int 0x10 AX = 0x4F02 does; false (nothing changed) when refused.
    bool set_vesa_mode(int mode);
    int mode() const;
    // Text mode 3 with characters `height` scan lines tall (8, 14 or 16).
    void set_character_height(int height);

private:
    static void service(void* self, RealModeRegs& regs);

    Machine& machine_;
};

}  // namespace vintrel::pc
