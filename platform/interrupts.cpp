// The interrupt flag and the protected-mode vector table.
#include "platform/interrupts.h"

#include "platform/machine.h"

namespace vintrel::pc {

Interrupts::Interrupts(Machine& machine) : machine_(machine) {}

void Interrupts::enable() { flag_.store(true, std::memory_order_relaxed); }

void Interrupts::call(FarPtr handler) {
    if (handler.offset) reinterpret_cast<InterruptEntry>(handler.offset)();
}

}  // namespace vintrel::pc
