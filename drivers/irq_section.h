// Interrupt-time code lives in its own section so that one pin covers all of
// it: the linker delimits the section with __start_/__stop_ symbols.
#pragma once

#define VINTREL_IRQ_CODE __attribute__((section("vintrel_irq_text"), noinline))

namespace vintrel {

// Pins the whole interrupt-time code section (the wrappers, the timer
// interrupt, the rest-counter callback).
void pin_interrupt_code();

}  // namespace vintrel
