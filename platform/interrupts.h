// The processor's interrupt flag and the protected-mode interrupt vector
// table (DPMI 0x0204 / 0x0205). A vector's offset is the address of a host
// function of no arguments.
#pragma once

#include <atomic>

#include "vintrel/platform.h"

namespace vintrel::pc {

class Machine;

class Interrupts {
public:
    explicit Interrupts(Machine& machine);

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
    void set_vector(int number, FarPtr handler) { vectors_[number & 0xFF] = handler; }
    void call(FarPtr handler);

private:
    Machine& machine_;
    std::atomic<bool> flag_{true};
    std::atomic<int> depth_{0};
    FarPtr vectors_[256] = {};
};

}  // namespace vintrel::pc
