// The 8254 interval timer, channel 0 (ports 0x40 and 0x43; 0x41/0x42 are not
// connected here): modes 0 (interrupt on terminal count; the counter keeps
// counting down and wraps after it) and 2 (rate generator; 3 is treated
// alike), low/high byte access with its flip-flops, the counter-latch
// command and reads of latched counts. The count is computed from the
// machine clock, never ticked: loaded with N at t0, it reads N - (t - t0).
// Its output edges raise IRQ 0.
#pragma once

#include <cstdint>

namespace vintrel::pc {

class Machine;

class Pit {
public:
    explicit Pit(Machine& machine);

    // The channel 0 count at tick `now` (what a latch would capture).
    uint16_t count(uint64_t now) const;
    int mode() const { return mode_; }
    uint32_t reload() const { return reload_; }
    // The tick of the next output edge (IRQ 0), or NEVER.
    uint64_t next_edge() const { return next_edge_; }

    // Raises IRQ 0 for an edge due at or before `now`, and publishes the next.
    void poll(uint64_t now);

    static constexpr uint64_t NEVER = ~uint64_t(0);

private:
    static uint8_t read_port(void* self, uint16_t port);
    static void write_port(void* self, uint16_t port, uint8_t value);
    static void poll_device(void* self, uint64_t now) { static_cast<Pit*>(self)->poll(now); }
    uint8_t read_data();
    void write_control(uint8_t value);
    void write_data(uint8_t value);
    void start(uint64_t now);
    void publish();

    Machine& machine_;
    int source_ = -1;       // the clock's event slot for our edges
    int mode_ = 2;          // the BIOS leaves channel 0 as an 18.2 Hz rate generator
    int access_ = 3;        // 1 low byte, 2 high byte, 3 low then high
    uint32_t reload_ = 65536;
    uint64_t t0_ = 0;       // when the count was loaded
    bool counting_ = true;  // false between a control word and its count
    uint64_t next_edge_ = 65536;
    uint16_t frozen_ = 0;   // the count shown while not counting
    uint16_t pending_count_ = 0;
    bool write_high_next_ = false;
    bool read_high_next_ = false;
    bool latched_ = false;
    uint16_t latch_ = 0;
};

}  // namespace vintrel::pc
