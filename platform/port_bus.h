// The I/O port bus: a 65536-entry dispatch table from port numbers to device
// handlers. Unhandled reads return 0xFF (and are counted); unhandled writes
// are dropped. Word accesses go to a device's word handler, or fall back to
// two byte accesses (low byte at the port, high byte at port + 1).
#pragma once

#include <cstdint>
#include <vector>

namespace vintrel::pc {

struct PortHandlers {
    void* device = nullptr;
    uint8_t (*read8)(void* device, uint16_t port) = nullptr;
    void (*write8)(void* device, uint16_t port, uint8_t value) = nullptr;
    uint16_t (*read16)(void* device, uint16_t port) = nullptr;
    void (*write16)(void* device, uint16_t port, uint16_t value) = nullptr;
};

struct PortWrite {
    uint16_t port;
    uint16_t value;
    uint8_t width;  // 8 or 16
};

class PortBus {
public:
    PortBus();

    // Gives ports first..last to one device.
    void map(uint16_t first, uint16_t last, const PortHandlers& handlers);
    void unmap(uint16_t first, uint16_t last);
    // The handlers a port has now (so a test can wrap a device).
    const PortHandlers& handlers(uint16_t port) const { return table_[port]; }

    uint8_t in8(uint16_t port);
    uint16_t in16(uint16_t port);
    void out8(uint16_t port, uint8_t value);
    void out16(uint16_t port, uint16_t value);

    uint64_t unhandled_reads() const { return unhandled_reads_; }

    // Records every write while on (for tests).
    void set_trace(bool on);
    const std::vector<PortWrite>& trace() const { return trace_; }
    void clear_trace() { trace_.clear(); }

private:
    std::vector<PortHandlers> table_;
    uint64_t unhandled_reads_ = 0;
    bool tracing_ = false;
    std::vector<PortWrite> trace_;
};

}  // namespace vintrel::pc
