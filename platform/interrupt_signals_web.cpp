// Hardware interrupts where there are no signals (the browser build): the
// clock thread and the input devices set the pending flag, and the main
// thread takes the interrupts at its next platform call, port access, idle
// call, enable/restore or on leaving a service (see interrupts.h).
#include "platform/interrupts.h"
#include "platform/machine.h"

namespace vintrel::pc {

int irq_signal() { return 0; }

Interrupts::~Interrupts() { machine_.clock().stop_thread(); }

void Interrupts::install_signal_stack() {}

void Interrupts::arm() {
    if (armed_) return;
    armed_ = true;
    if (machine_.clock().manual()) return;
    machine_.clock().set_pending_flag(&pending_);
    machine_.clock().start_thread(1, 0);
}

}  // namespace vintrel::pc
