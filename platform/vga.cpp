// The VGA register file.
#include "platform/vga.h"

#include "platform/machine.h"

namespace vintrel::pc {

Vga::Vga(Machine& machine) : machine_(machine) {
    PortHandlers h;
    h.device = this;
    h.read8 = &Vga::read_port;
    h.write8 = &Vga::write_port;
    machine_.bus().map(0x3C2, 0x3C2, h);
    machine_.bus().map(0x3CC, 0x3CC, h);
}

uint8_t Vga::read_port(void* self, uint16_t port) {
    auto* vga = static_cast<Vga*>(self);
    if (port == 0x3CC) return vga->misc_;
    return 0xFF;
}

void Vga::write_port(void* self, uint16_t port, uint8_t value) {
    auto* vga = static_cast<Vga*>(self);
    if (port == 0x3C2) vga->misc_ = value;
}

}  // namespace vintrel::pc
