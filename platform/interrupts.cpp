// The interrupt flag, the protected-mode vector table and interrupt delivery.
#include "platform/interrupts.h"

#include "platform/machine.h"
#include "platform/pic.h"

namespace vintrel::pc {

Interrupts::Interrupts(Machine& machine) : machine_(machine) {}

void Interrupts::enable() {
    bool was = flag_.exchange(true, std::memory_order_relaxed);
    if (was) return;
    if (machine_.pic().deliverable() >= 0) note_pending();
    if (in_platform() != 0) return;
    poll_host();
    if (should_service()) service();
}

void Interrupts::set_vector(int number, FarPtr handler) {
    {
        PlatformCall call(*this);
        vectors_[number & 0xFF] = handler;
    }
    int base = machine_.pic().vector_base();
    if (number >= base && number < base + 8) arm();
}

void Interrupts::call(FarPtr handler) {
    if (handler.offset) reinterpret_cast<InterruptEntry>(handler.offset)();
}

void Interrupts::add_poller(void* device, Poller poll) {
    if (poller_count_ < int(sizeof pollers_ / sizeof pollers_[0])) pollers_[poller_count_++] = PollerEntry{device, poll};
}

void Interrupts::remove_poller(void* device) {
    PlatformCall call(*this);
    int kept = 0;
    for (int i = 0; i < poller_count_; ++i)
        if (pollers_[i].device != device) pollers_[kept++] = pollers_[i];
    poller_count_ = kept;
}

void Interrupts::kick() {
    if (machine_.clock().manual()) note_pending();
    else machine_.clock().kick();
}

bool Interrupts::should_service() const {
    if (pending_.load(std::memory_order_relaxed)) return true;
    const Clock& clock = machine_.clock();
    return clock.manual() && clock.now() >= clock.next_due();
}

void Interrupts::poll_devices(uint64_t now) {
    for (int i = 0; i < poller_count_; ++i) pollers_[i].poll(pollers_[i].device, now);
}

void Interrupts::service() {
    Pic& pic = machine_.pic();
    for (;;) {
        enter_platform();
        pending_.store(false, std::memory_order_relaxed);
        poll_devices(machine_.clock().now());
        int irq = enabled() ? pic.acknowledge() : -1;
        // The processor takes the interrupt with the flag cleared in the same
        // step, so nothing slips in before the handler starts.
        if (irq >= 0) flag_.store(false, std::memory_order_relaxed);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        in_platform_.store(in_platform_.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        if (irq < 0) {
            // A signal that came while we polled may have found something new.
            if (!pending_.load(std::memory_order_relaxed)) return;
            if (!enabled()) return;
            continue;
        }
        deliver(irq);
    }
}

void Interrupts::deliver(int irq) {
    delivered_[irq]++;
    FarPtr handler = vectors_[(machine_.pic().vector_base() + irq) & 0xFF];
    // The handler starts with the flag clear (service cleared it); the return
    // from the interrupt restores the interrupted program's flag (set, or we
    // would not be here).
    enter_handler();
    call(handler);
    leave_handler();
    flag_.store(true, std::memory_order_relaxed);
}

void Interrupts::run_for(uint64_t ticks) {
    Clock& clock = machine_.clock();
    if (!clock.manual()) {
        if (in_platform() == 0 && (should_service() || (enabled() && machine_.pic().deliverable() >= 0))) service();
        return;
    }
    uint64_t target = clock.now() + ticks;
    for (;;) {
        uint64_t due = clock.next_due();
        if (due > target) break;
        clock.advance_to(due);
        uint64_t before = clock.next_due();
        if (in_platform() != 0) break;
        service();
        // An event its device does not move on (nothing consumed it) must not
        // stall the clock.
        if (clock.next_due() == before && before <= clock.now()) break;
    }
    clock.advance_to(target);
    if (in_platform() == 0) service();
}

void Interrupts::on_signal() {
    if (in_platform() > 0) {
        note_pending();
        return;
    }
    service();
}

}  // namespace vintrel::pc
