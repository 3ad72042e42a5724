// The machine's master clock, counted in interval-timer input ticks
// (1193182 per second). Realtime follows CLOCK_MONOTONIC; Manual is virtual
// time for tests, advancing only at port accesses (one tick each, about an
// ISA bus cycle), idle calls, delays and explicit advance().
#pragma once

#include <atomic>
#include <cstdint>

namespace vintrel::pc {

inline constexpr uint64_t PIT_HZ = 1193182;

enum class ClockMode { Realtime, Manual };

class Clock {
public:
    explicit Clock(ClockMode mode = ClockMode::Realtime);

    ClockMode mode() const { return mode_; }
    uint64_t now() const;

    // Virtual time only: moves the clock forward. No effect in real time.
    void advance(uint64_t ticks);

    // One per port access in both modes: what poll-count-bounded protocols
    // are timed against.
    void on_port_access() {
        bus_cycles_.fetch_add(1, std::memory_order_relaxed);
        if (mode_ == ClockMode::Manual) virtual_ticks_.fetch_add(1, std::memory_order_relaxed);
    }
    uint64_t bus_cycles() const { return bus_cycles_.load(std::memory_order_relaxed); }

    static uint64_t ticks_from_ns(uint64_t ns) { return uint64_t((unsigned __int128)ns * PIT_HZ / 1000000000u); }
    static uint64_t ns_from_ticks(uint64_t ticks) { return uint64_t((unsigned __int128)ticks * 1000000000u / PIT_HZ); }

private:
    ClockMode mode_;
    uint64_t origin_ns_;
    std::atomic<uint64_t> virtual_ticks_{0};
    std::atomic<uint64_t> bus_cycles_{0};
};

}  // namespace vintrel::pc
