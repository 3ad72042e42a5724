// Delays and idling where interrupts come only at platform calls (the
// browser build): a real-time delay sleeps in short slices and takes the
// interrupts that fell due after each, as a signal would have interrupted
// the sleep; both read the host's input first.
#include <time.h>

#include <algorithm>

#include "platform/clock_os.h"
#include "platform/host_poll.h"
#include "platform/interrupts.h"
#include "platform/machine.h"
#include "platform/runtime.h"
#include "vintrel/platform.h"

namespace vintrel {

using pc::machine;
using pc::monotonic_ns;

namespace {

// Longest stretch an interrupt waits during a delay.
constexpr uint64_t DELAY_SLICE_NS = 500000;

void take_interrupts(pc::Machine& m) {
    if (m.interrupts().in_platform() != 0) return;
    pc::poll_host();
    m.interrupts().run_for(0);
}

}  // namespace

void platform_delay(unsigned milliseconds) {
    pc::Machine& m = machine();
    if (m.clock().mode() == pc::ClockMode::Manual) {
        m.interrupts().run_for(uint64_t(milliseconds) * pc::PIT_HZ / 1000);
    } else {
        const uint64_t end = monotonic_ns() + uint64_t(milliseconds) * 1000000u;
        for (uint64_t now = monotonic_ns(); now < end; now = monotonic_ns()) {
            const uint64_t slice = std::min(end - now, DELAY_SLICE_NS);
            timespec ts{time_t(slice / 1000000000u), long(slice % 1000000000u)};
            nanosleep(&ts, nullptr);
            take_interrupts(m);
        }
    }
    pc::main_program_checkpoint();
}

void platform_idle() {
    pc::Machine& m = machine();
    if (m.clock().mode() == pc::ClockMode::Manual) {
        m.interrupts().run_for(12);
    } else {
        take_interrupts(m);
    }
    pc::main_program_checkpoint();
}

}  // namespace vintrel
