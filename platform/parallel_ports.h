// The three parallel ports, data at 0x378, 0x278 and 0x3BC and status at
// data + 1, and the SNES pad adapter that can sit on one of them. The data
// register keeps what is written. Without an adapter the status lines read
// 1. With one, each of up to four pads is a 12-bit shift register (B, Y,
// Select, Start, up, down, left, right, A, X, L, R): data bit 1 high loads
// it, each rising edge of data bit 0 shifts it, and its current bit shows
// on status bit 6 - pad (0 while that button is pressed).
#pragma once

#include <atomic>
#include <cstdint>

namespace vintrel::pc {

class Machine;

class ParallelPorts {
public:
    static constexpr int PORTS = 3;
    static constexpr int MAX_PADS = 4;
    static constexpr uint16_t BASES[PORTS] = {0x378, 0x278, 0x3BC};

    // `adapter_port`: 0-2 for the port with the SNES adapter, -1 for none.
    ParallelPorts(Machine& machine, int adapter_port = -1, int pads = 4);
    ParallelPorts(const ParallelPorts&) = delete;
    ParallelPorts& operator=(const ParallelPorts&) = delete;

    int adapter_port() const { return adapter_; }
    int pads() const { return pads_; }

    // Any thread: pad `pad`'s buttons held, bit n = shift-register bit n.
    void set_pad(int pad, uint16_t pressed) { pressed_[pad & 3].store(uint16_t(pressed & 0xFFF)); }
    uint16_t pad(int pad) const { return pressed_[pad & 3].load(); }

private:
    static uint8_t read_port(void* self, uint16_t port);
    static void write_port(void* self, uint16_t port, uint8_t value);
    static int index_of(uint16_t port);

    Machine& machine_;
    int adapter_;
    int pads_;
    std::atomic<uint16_t> pressed_[MAX_PADS];

    // Main thread.
    uint8_t data_[PORTS] = {};
    uint16_t latched_[MAX_PADS] = {};
    int shift_ = 0;
};

}  // namespace vintrel::pc
