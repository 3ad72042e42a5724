// The processor's interrupt flag, the protected-mode interrupt vector table
// (DPMI 0x0204 / 0x0205) and hardware interrupt delivery. A vector's offset
// is the address of a host function of no arguments.
//
// Delivery: a device raises a line at the PIC; the interrupt is taken when
// the virtual interrupt flag is set and the main thread is not inside a
// platform service (the "in-platform" count), otherwise it is held and
// taken by enable/restore or on leaving the service. In real time the clock
// thread signals the main thread with IRQ_SIGNAL, whose handler (on an
// alternate stack, SA_NODEFER so interrupts nest after EOI and enable) runs
// the vector; on the manual clock interrupts are taken at port accesses,
// idle calls, delays and run_for(), on the current stack. Where there are no
// signals (the browser build, interrupt_signals_web.cpp) the clock thread
// only sets the pending flag, and the main thread takes the interrupts at its
// next port access, idle call, delay slice, enable or end of a service.
//
// Device state (PIC, PIT, ...) belongs to the main thread. A device fed by
// another thread (keyboard, mouse) queues its input lock-free, calls kick(),
// and raises its line from a poller, which runs on the main thread before
// interrupts are taken. A device with timed events publishes them through
// Clock::add_event_source / set_due and raises its line from its poller.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>

#include "platform/host_poll.h"
#include "vintrel/platform.h"

namespace vintrel::pc {

class Machine;

// The real-time signal that carries hardware interrupts to the main thread
// (none of the eight fatal signals the library hooks).
int irq_signal();
inline constexpr size_t IRQ_SIGNAL_STACK_BYTES = 1u << 20;

class Interrupts {
public:
    explicit Interrupts(Machine& machine);
    ~Interrupts();

    bool enabled() const { return flag_.load(std::memory_order_relaxed); }
    // Returns whether interrupts were enabled.
    bool disable() { return flag_.exchange(false, std::memory_order_relaxed); }
    void enable();
    void restore(bool was_enabled) {
        if (was_enabled) enable();
        else disable();
    }

    // Depth of interrupt handlers running now (0: the main program).
    int depth() const { return depth_.load(std::memory_order_relaxed); }
    void enter_handler() { depth_.fetch_add(1, std::memory_order_relaxed); }
    void leave_handler() { depth_.fetch_sub(1, std::memory_order_relaxed); }

    FarPtr vector(int number) const { return vectors_[number & 0xFF]; }
    void set_vector(int number, FarPtr handler);
    // What a vector holds before the program runs (the BIOS handlers).
    void set_power_on_vector(int number, FarPtr handler) { vectors_[number & 0xFF] = handler; }
    void call(FarPtr handler);

    // ------------------------------------------------------ platform calls
    // Brackets device-model work of the main thread: no interrupt is taken
    // inside; one that arrives meanwhile is taken on leaving.
    void enter_platform() {
        in_platform_.store(in_platform_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        std::atomic_signal_fence(std::memory_order_seq_cst);
    }
    void leave_platform() {
        std::atomic_signal_fence(std::memory_order_seq_cst);
        int n = in_platform_.load(std::memory_order_relaxed) - 1;
        in_platform_.store(n, std::memory_order_relaxed);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        if (n != 0) return;
        poll_host();
        if (should_service()) service();
    }
    int in_platform() const { return in_platform_.load(std::memory_order_relaxed); }

    // A device has a request the processor may take at the next chance.
    void note_pending() { pending_.store(true, std::memory_order_relaxed); }

    // Devices whose state depends on time catch up here before interrupts are
    // taken (the interval timer raises the edges that are due).
    using Poller = void (*)(void* device, uint64_t now);
    void add_poller(void* device, Poller poll);
    // A device that goes before the machine takes its poller away.
    void remove_poller(void* device);

    // Lets devices raise interrupts from now on: in real time installs the
    // signal handler and its stack on the calling (main) thread and starts
    // the clock thread. Called when the program hooks a hardware vector or
    // programs the timer.
    void arm();
    bool armed() const { return armed_; }
    // Any thread: asks the main thread to take pending interrupts.
    void kick();

    // Takes every interrupt that can be taken now (main thread).
    void service();
    // Manual clock: lets `ticks` pass, stopping at each timed event to take
    // its interrupts. In real time it only takes what is pending.
    void run_for(uint64_t ticks);

    // From the signal handler.
    void on_signal();

    // How many interrupts were taken, per line (for tests).
    uint64_t delivered(int irq) const { return delivered_[irq & 7]; }

private:
    bool should_service() const;
    void install_signal_stack();
    void poll_devices(uint64_t now);
    void deliver(int irq);

    Machine& machine_;
    std::atomic<bool> flag_{true};
    std::atomic<int> depth_{0};
    std::atomic<int> in_platform_{0};
    std::atomic<bool> pending_{false};
    FarPtr vectors_[256] = {};
    struct PollerEntry {
        void* device;
        Poller poll;
    };
    PollerEntry pollers_[8] = {};
    int poller_count_ = 0;
    bool armed_ = false;
    uint64_t delivered_[8] = {};
    // The alternate signal stack installed for the main thread, and which
    // thread it belongs to.
    void* signal_stack_ = nullptr;
    pid_t signal_stack_thread_ = 0;
};

// A platform service as seen by interrupt delivery (see enter_platform).
class PlatformCall {
public:
    explicit PlatformCall(Interrupts& interrupts) : interrupts_(interrupts) { interrupts_.enter_platform(); }
    ~PlatformCall() { interrupts_.leave_platform(); }
    PlatformCall(const PlatformCall&) = delete;
    PlatformCall& operator=(const PlatformCall&) = delete;

private:
    Interrupts& interrupts_;
};

}  // namespace vintrel::pc
