// The eight interrupt wrappers: each hooks one protected-mode vector, finds a
// free private stack, runs its handler and either returns from the interrupt
// or chains to the vector's previous handler.
//
// The 8 KB stacks are kept as the exact bookkeeping (the scan from stack 7
// down, the pointer zeroed while in use, dismissal when none is free); the
// handler itself runs on the stack the machine delivered the interrupt on,
// since 8 KB is too small for host code with its signal frames.
#include <cstdlib>

#include "drivers/irq_section.h"
#include "vintrel/platform.h"
#include "vintrel/timer.h"

namespace vintrel {

IrqWrapperEntry irq_wrappers[IRQ_WRAPPERS] = {};
uint8_t* irq_stacks[IRQ_WRAPPERS] = {};
volatile uintptr_t irq_stack_pointers[IRQ_WRAPPERS] = {};

namespace {

bool wrappers_ready = false;

VINTREL_IRQ_CODE void run_wrapper(int index) {
    int stack = -1;
    for (int k = IRQ_WRAPPERS - 1; k >= 0; --k) {
        if (irq_stack_pointers[k]) {
            stack = k;
            break;
        }
    }
    // No free stack: dismissed, neither handled nor chained (the line stays in
    // service at the controller).
    if (stack < 0) return;

    uintptr_t saved = irq_stack_pointers[stack];
    irq_stack_pointers[stack] = 0;
    int result = irq_wrappers[index].handler ? irq_wrappers[index].handler() : 0;
    disable();
    irq_stack_pointers[stack] = saved;
    // Chaining: the previous handler runs and acknowledges. Otherwise the
    // return from the interrupt restores the interrupted program's flag (the
    // machine does that when the vector returns).
    if (result != 0) platform_call_vector(irq_wrappers[index].previous);
}

template <int I>
VINTREL_IRQ_CODE void wrapper_stub() {
    run_wrapper(I);
}

constexpr InterruptEntry wrapper_stubs[IRQ_WRAPPERS] = {
    wrapper_stub<0>, wrapper_stub<1>, wrapper_stub<2>, wrapper_stub<3>,
    wrapper_stub<4>, wrapper_stub<5>, wrapper_stub<6>, wrapper_stub<7>,
};

void prepare_wrappers() {
    platform_pin(irq_wrappers, sizeof irq_wrappers);
    platform_pin(const_cast<uintptr_t*>(irq_stack_pointers), sizeof irq_stack_pointers);
    pin_interrupt_code();
    for (auto& entry : irq_wrappers) entry = IrqWrapperEntry{};
    for (int i = 0; i < IRQ_WRAPPERS; ++i) {
        irq_stacks[i] = static_cast<uint8_t*>(std::malloc(IRQ_STACK_SIZE));
        if (!irq_stacks[i]) {
            irq_stack_pointers[i] = 0;
            continue;
        }
        platform_pin(irq_stacks[i], IRQ_STACK_SIZE);
        irq_stack_pointers[i] = reinterpret_cast<uintptr_t>(irq_stacks[i]) + IRQ_STACK_SIZE - IRQ_STACK_RESERVE;
    }
    wrappers_ready = true;
}

}  // namespace

int irq_install_handler(int vector, IrqHandler handler) {
    if (!wrappers_ready) prepare_wrappers();
    for (int i = 0; i < IRQ_WRAPPERS; ++i) {
        if (irq_wrappers[i].handler) continue;
        FarPtr previous{};
        dpmi_get_pm_vector(vector, &previous);
        irq_wrappers[i].previous = previous;
        irq_wrappers[i].vector = vector;
        irq_wrappers[i].handler = handler;
        dpmi_set_pm_vector(vector, FarPtr{platform_code_selector(), reinterpret_cast<uintptr_t>(wrapper_stubs[i])});
        return 0;
    }
    return -1;
}

void irq_remove_handler(int vector) {
    for (auto& entry : irq_wrappers) {
        if (!entry.handler || entry.vector != vector) continue;
        dpmi_set_pm_vector(vector, entry.previous);
        entry = IrqWrapperEntry{};
        return;
    }
}

}  // namespace vintrel

extern "C" {
extern const char __start_vintrel_irq_text[] __attribute__((weak));
extern const char __stop_vintrel_irq_text[] __attribute__((weak));
}

namespace vintrel {

void pin_interrupt_code() {
    if (__start_vintrel_irq_text && __stop_vintrel_irq_text)
        platform_pin_code(__start_vintrel_irq_text, __stop_vintrel_irq_text);
}

}  // namespace vintrel
