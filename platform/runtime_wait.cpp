// Delays and idling: the main program's waits, during which time passes (on
// the manual clock) and interrupts are taken.
#include <time.h>

#include "platform/interrupts.h"
#include "platform/machine.h"
#include "platform/runtime.h"
#include "vintrel/platform.h"

namespace vintrel {

using pc::machine;

void platform_delay(unsigned milliseconds) {
    pc::Machine& m = machine();
    if (m.clock().mode() == pc::ClockMode::Manual) {
        m.interrupts().run_for(uint64_t(milliseconds) * pc::PIT_HZ / 1000);
    } else {
        timespec ts{time_t(milliseconds / 1000), long(milliseconds % 1000) * 1000000L};
        while (nanosleep(&ts, &ts) != 0) {
        }
    }
    pc::main_program_checkpoint();
}

void platform_idle() {
    pc::Machine& m = machine();
    if (m.clock().mode() != pc::ClockMode::Manual) __builtin_ia32_pause();
    // Time passes (on the manual clock) and interrupts that are due are taken.
    m.interrupts().run_for(m.clock().mode() == pc::ClockMode::Manual ? 12 : 0);
    pc::main_program_checkpoint();
}

}  // namespace vintrel
