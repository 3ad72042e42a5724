// The parallel ports and the SNES pad adapter.
#include "platform/parallel_ports.h"

#include <algorithm>

#include "platform/machine.h"

namespace vintrel::pc {

namespace {

constexpr uint8_t CLOCK = 0x01;
constexpr uint8_t LATCH = 0x02;
constexpr int PAD_BITS = 12;

}  // namespace

// `pads` is forced into 1 to 4, so the loops over pads stay inside the arrays. With `adapter_port`
// at -1 no port index matches, so status reads give 0xFF and data writes are only stored.
ParallelPorts::ParallelPorts(Machine& machine, int adapter_port, int pads)
    : machine_(machine), adapter_(adapter_port), pads_(std::clamp(pads, 1, MAX_PADS)) {
    for (auto& p : pressed_) p.store(0);
    PortHandlers h;
    h.device = this;
    h.read8 = &ParallelPorts::read_port;
    h.write8 = &ParallelPorts::write_port;
    for (uint16_t base : BASES) machine_.bus().map(base, uint16_t(base + 2), h);
}

int ParallelPorts::index_of(uint16_t port) {
    for (int i = 0; i < PORTS; ++i)
        if (port >= BASES[i] && port <= BASES[i] + 2) return i;
    return 0;
}

uint8_t ParallelPorts::read_port(void* self_pointer, uint16_t port) {
    auto* self = static_cast<ParallelPorts*>(self_pointer);
    const int i = index_of(port);
    const int reg = port - BASES[i];
    if (reg == 0) return self->data_[i];
    if (reg != 1 || i != self->adapter_) return 0xFF;
    uint8_t status = 0xFF;
    for (int pad = 0; pad < self->pads_; ++pad) {
        // After 12 shifts no bit is left and the lines read 1. With shift_ at 3, Start held on pad
        // 1 clears bit 5, giving 0xDF.
        const bool pressed = self->shift_ < PAD_BITS && ((self->latched_[pad] >> self->shift_) & 1);
        if (pressed) status &= uint8_t(~(1u << (6 - pad)));
    }
    return status;
}

void ParallelPorts::write_port(void* self_pointer, uint16_t port, uint8_t value) {
    auto* self = static_cast<ParallelPorts*>(self_pointer);
    const int i = index_of(port);
    if (port != BASES[i]) return;
    // Kept before the store because a shift needs a rising edge: writing 0x01 twice shifts once.
    const uint8_t old = self->data_[i];
    self->data_[i] = value;
    if (i != self->adapter_) return;
    if (value & LATCH) {
        // A snapshot, so a set_pad from another thread cannot change the bits midway through a
        // read-out.
        for (int pad = 0; pad < MAX_PADS; ++pad) self->latched_[pad] = self->pressed_[pad].load();
        self->shift_ = 0;
    } else if ((value & CLOCK) && !(old & CLOCK) && self->shift_ < PAD_BITS) {
        ++self->shift_;
    }
}

}  // namespace vintrel::pc
