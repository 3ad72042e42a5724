// The I/O port bus.
#include "platform/port_bus.h"

namespace vintrel::pc {

// Routes emulated port reads and writes through a table with one slot for each uint16_t value, so
// a lookup needs no range check. When tracing is on, a write is recorded before its handler runs,
// and also when the port has none.
PortBus::PortBus() : table_(65536) {}

void PortBus::map(uint16_t first, uint16_t last, const PortHandlers& handlers) {
    // The 32-bit counter lets the loop end when last is 0xFFFF; a 16-bit one would wrap to 0.
    for (uint32_t port = first; port <= last; ++port) table_[port] = handlers;
}

void PortBus::unmap(uint16_t first, uint16_t last) {
    for (uint32_t port = first; port <= last; ++port) table_[port] = PortHandlers{};
}

uint8_t PortBus::in8(uint16_t port) {
    const PortHandlers& h = table_[port];
    if (!h.read8) {
        ++unhandled_reads_;
        return 0xFF;
    }
    return h.read8(h.device, port);
}

uint16_t PortBus::in16(uint16_t port) {
    const PortHandlers& h = table_[port];
    if (h.read16) return h.read16(h.device, port);
    uint8_t low = in8(port);
    uint8_t high = in8(uint16_t(port + 1));
    return uint16_t(low | (high << 8));
}

void PortBus::out8(uint16_t port, uint8_t value) {
    if (tracing_) trace_.push_back(PortWrite{port, value, 8});
    const PortHandlers& h = table_[port];
    if (h.write8) h.write8(h.device, port, value);
}

void PortBus::out16(uint16_t port, uint16_t value) {
    const PortHandlers& h = table_[port];
    if (h.write16) {
        if (tracing_) trace_.push_back(PortWrite{port, value, 16});
        h.write16(h.device, port, value);
        return;
    }
    // Without a word handler the trace gets two 8-bit records instead of one.
    out8(port, uint8_t(value & 0xFF));
    out8(uint16_t(port + 1), uint8_t(value >> 8));
}

void PortBus::set_trace(bool on) { tracing_ = on; }

}  // namespace vintrel::pc
