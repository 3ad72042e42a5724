// Hardware interrupts as a real-time signal to the main thread: the handler,
// its alternate stack, and arming (see interrupts.h).
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "platform/interrupts.h"
#include "platform/machine.h"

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

void Interrupts::arm() {
    if (armed_) return;
    armed_ = true;
    if (machine_.clock().manual()) return;
    install_signal_stack();
    install_signal_handler();
    machine_.clock().start_thread(current_thread(), irq_signal());
}

}  // namespace vintrel::pc
