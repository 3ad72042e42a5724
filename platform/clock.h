// The machine's master clock, counted in interval-timer input ticks
// (1193182 per second). Realtime follows CLOCK_MONOTONIC; Manual is virtual
// time for tests, advancing only at port accesses (one tick each, about an
// ISA bus cycle), idle calls, delays and explicit advance().
//
// Devices with timed events (the interval timer's output edges, and whatever
// else needs waking at a given tick) publish the tick of their next event in
// an event slot. In real time a clock thread sleeps until the earliest one
// and then signals the main thread, whose handler lets the devices catch up
// and delivers the interrupts; on the manual clock the machine steps from
// event to event instead (Interrupts::run_for).
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <thread>

namespace vintrel::pc {

inline constexpr uint64_t PIT_HZ = 1193182;
inline constexpr uint64_t CLOCK_NEVER = ~uint64_t(0);
inline constexpr int CLOCK_EVENT_SOURCES = 8;

enum class ClockMode { Realtime, Manual };

class Clock {
public:
    explicit Clock(ClockMode mode = ClockMode::Realtime);
    ~Clock();
    Clock(const Clock&) = delete;
    Clock& operator=(const Clock&) = delete;

    ClockMode mode() const { return mode_; }
    bool manual() const { return mode_ == ClockMode::Manual; }
    uint64_t now() const;

    // Virtual time only: moves the clock forward. No effect in real time.
    void advance(uint64_t ticks);
    // Virtual time only: moves the clock to `tick` unless it is already past.
    void advance_to(uint64_t tick);

    // One per port access in both modes: what poll-count-bounded protocols
    // are timed against.
    void on_port_access() {
        bus_cycles_.fetch_add(1, std::memory_order_relaxed);
        if (mode_ == ClockMode::Manual) virtual_ticks_.fetch_add(1, std::memory_order_relaxed);
    }
    uint64_t bus_cycles() const { return bus_cycles_.load(std::memory_order_relaxed); }

    // ------------------------------------------------------ timed events
    // A new event slot (set-up time, main thread); -1 when all are taken.
    // A released slot is handed out again.
    int add_event_source();
    // Gives a slot back (main thread): it never falls due until handed out again.
    void release_event_source(int source);
    // Publishes the tick of the source's next event (CLOCK_NEVER: none).
    // Safe in a signal handler: no locks, no allocation.
    void set_due(int source, uint64_t tick);
    uint64_t due(int source) const { return due_[source].load(std::memory_order_acquire); }
    // The earliest published event.
    uint64_t next_due() const;

    // Real time only: starts the thread that sends `signal_number` to thread
    // `target` whenever an event falls due (once per published event).
    void start_thread(pid_t target, int signal_number);
    void stop_thread();
    bool thread_running() const { return thread_.joinable(); }
    // Signals the main thread now (any thread): a device has something to
    // deliver that is not a timed event.
    void kick() const;
#if defined(__EMSCRIPTEN__)
    // Without signals, a kick sets this flag, which the main thread reads at
    // its next platform call.
    void set_pending_flag(std::atomic<bool>* flag) { pending_flag_.store(flag, std::memory_order_release); }
#endif

    static uint64_t ticks_from_ns(uint64_t ns) { return uint64_t((unsigned __int128)ns * PIT_HZ / 1000000000u); }
    static uint64_t ns_from_ticks(uint64_t ticks) { return uint64_t((unsigned __int128)ticks * 1000000000u / PIT_HZ); }

private:
    void thread_main();

    ClockMode mode_;
    uint64_t origin_ns_;
    std::atomic<uint64_t> virtual_ticks_{0};
    std::atomic<uint64_t> bus_cycles_{0};

    std::atomic<uint64_t> due_[CLOCK_EVENT_SOURCES];
    int sources_ = 0;                           // slots ever handed out
    bool released_[CLOCK_EVENT_SOURCES] = {};  // of those, the ones given back
    std::atomic<uint32_t> wake_{0};  // futex word: bumped to wake the thread
    // The deadline the thread sleeps towards: only an earlier event needs to
    // wake it (a wake-up is a system call, and port writes publish often).
    std::atomic<uint64_t> sleeping_until_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::atomic<pid_t> target_{0};  // read by kick() from any thread
    int signal_number_ = 0;
#if defined(__EMSCRIPTEN__)
    std::atomic<std::atomic<bool>*> pending_flag_{nullptr};
#endif
};

}  // namespace vintrel::pc
