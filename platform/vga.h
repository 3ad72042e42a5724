// The VGA: miscellaneous output, sequencer, CRT controller, graphics and
// attribute controllers, DAC, input status (ports 0x3B4-0x3DA) and the video
// memory behind the window at 0xA0000.
#pragma once

#include <cstdint>

namespace vintrel::pc {

class Machine;

class Vga {
public:
    explicit Vga(Machine& machine);

    uint8_t misc_output() const { return misc_; }

private:
    static uint8_t read_port(void* self, uint16_t port);
    static void write_port(void* self, uint16_t port, uint8_t value);

    Machine& machine_;
    uint8_t misc_ = 0x67;  // colour emulation: CRTC at 0x3D4
};

}  // namespace vintrel::pc
