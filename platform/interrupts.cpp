// The interrupt flag, the protected-mode vector table and interrupt delivery.
#include "platform/interrupts.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/machine.h"
#include "platform/memory.h"
#include "platform/pic.h"

namespace vintrel::pc {

namespace {

void irq_signal_handler(int) {
    int saved_errno = errno;
    if (has_current_machine()) machine().interrupts().on_signal();
    errno = saved_errno;
}

// Process-wide and idempotent: the handler only forwards to the current
// machine.
void install_signal_handler() {
    struct sigaction action {};
    action.sa_handler = irq_signal_handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_ONSTACK | SA_NODEFER | SA_RESTART;
    sigaction(irq_signal(), &action, nullptr);
}

pid_t current_thread() { return pid_t(syscall(SYS_gettid)); }

}  // namespace

int irq_signal() { return SIGRTMIN + 4; }

Interrupts::Interrupts(Machine& machine) : machine_(machine) {}

Interrupts::~Interrupts() {
    machine_.clock().stop_thread();
    if (!signal_stack_) return;
    // The stack can go only once its thread no longer uses it; from another
    // thread it is left in place.
    if (signal_stack_thread_ != current_thread()) return;
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && current.ss_sp == signal_stack_) {
        if (current.ss_flags & SS_ONSTACK) return;
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
    }
    munmap(signal_stack_, IRQ_SIGNAL_STACK_BYTES);
}

void Interrupts::install_signal_stack() {
    pid_t self = current_thread();
    if (signal_stack_ && signal_stack_thread_ == self) return;
    // Interrupt-time code is ordinary host code, so the stack must hold
    // C++ frames (and sanitizer frames), nested interrupts included.
    void* stack = signal_stack_;
    if (!stack) {
        stack = mmap(nullptr, IRQ_SIGNAL_STACK_BYTES, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
        if (stack == MAP_FAILED) return;
    }
    stack_t ss{};
    ss.ss_sp = stack;
    ss.ss_size = IRQ_SIGNAL_STACK_BYTES;
    if (sigaltstack(&ss, nullptr) != 0) {
        if (!signal_stack_) munmap(stack, IRQ_SIGNAL_STACK_BYTES);
        return;
    }
    signal_stack_ = stack;
    signal_stack_thread_ = self;
}

void Interrupts::enable() {
    bool was = flag_.exchange(true, std::memory_order_relaxed);
    if (was) return;
    if (machine_.pic().deliverable() >= 0) note_pending();
    if (in_platform() == 0 && should_service()) service();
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

void Interrupts::arm() {
    if (armed_) return;
    armed_ = true;
    if (machine_.clock().manual()) return;
    install_signal_stack();
    install_signal_handler();
    machine_.clock().start_thread(current_thread(), irq_signal());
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
