// Interrupt delivery in real time: the clock thread signals the main thread,
// whose handler runs the vector on the alternate signal stack; requests wait
// while the flag is clear.
#include <gtest/gtest.h>

#include <signal.h>
#include <time.h>

#include "platform/interrupts.h"
#include "platform/pic.h"
#include "support/fresh_machine.h"
#include "vintrel/platform.h"

using namespace vintrel;
using vintrel::test::FreshMachine;
using vintrel::test::host_ms;
using vintrel::test::realtime;

namespace {

volatile int entries = 0;
volatile int on_alternate_stack = 0;

void handler() {
    stack_t ss;
    if (sigaltstack(nullptr, &ss) == 0 && (ss.ss_flags & SS_ONSTACK)) on_alternate_stack = on_alternate_stack + 1;
    entries = entries + 1;
    port_out8(0x20, 0x20);
}

}  // namespace

TEST(RealtimeInterrupts, TimerInterruptsArriveAsSignalsOnTheAlternateStack) {
    FreshMachine m(realtime());
    entries = 0;
    on_alternate_stack = 0;
    dpmi_set_pm_vector(8, FarPtr{platform_code_selector(), reinterpret_cast<uintptr_t>(&handler)});
    // 1193 ticks: a 1 ms rate generator.
    port_out8(0x43, 0x34);
    port_out8(0x40, 1193 & 0xFF);
    port_out8(0x40, 1193 >> 8);
    double start = host_ms();
    // A plain loop, no platform calls: the interrupts preempt it.
    while (host_ms() - start < 200) {
    }
    // Counted with interrupts held, so none lands between the two reads.
    disable();
    // A busy host that leaves the program unscheduled for a while merges the
    // edges of that time into one interrupt, so only a fraction is certain.
    EXPECT_GE(entries, 20);
    EXPECT_LE(entries, 202);
    EXPECT_EQ(on_alternate_stack, entries);

    // Held while the flag is clear, delivered once when it is set again. A
    // one-shot count (mode 0, about 4 ms) so no later edge can follow.
    port_out8(0x43, 0x30);
    port_out8(0x40, 5000 & 0xFF);
    port_out8(0x40, 5000 >> 8);
    int before = entries;
    start = host_ms();
    while (host_ms() - start < 20) {
    }
    EXPECT_EQ(entries, before);
    EXPECT_EQ(m->pic().irr() & 1, 1);
    enable();
    EXPECT_EQ(entries, before + 1);
}

namespace {

volatile int deepest = 0;
volatile int nested_on_alternate_stack = 0;

// Acknowledges, enables and spins 3 ms: the next 1 ms interrupts arrive
// inside it, as further signals on the same alternate stack.
void nesting_handler() {
    int depth = pc::machine().interrupts().depth();
    if (depth > deepest) deepest = depth;
    port_out8(0x20, 0x20);
    if (depth > 1) {
        stack_t ss;
        if (sigaltstack(nullptr, &ss) == 0 && (ss.ss_flags & SS_ONSTACK))
            nested_on_alternate_stack = nested_on_alternate_stack + 1;
        return;
    }
    enable();
    double start = host_ms();
    while (host_ms() - start < 3) {
    }
    disable();
}

}  // namespace

TEST(RealtimeInterrupts, HandlersNestAndPlatformServicesDefer) {
    FreshMachine m(realtime());
    deepest = 0;
    nested_on_alternate_stack = 0;
    dpmi_set_pm_vector(8, FarPtr{platform_code_selector(), reinterpret_cast<uintptr_t>(&nesting_handler)});
    port_out8(0x43, 0x34);
    port_out8(0x40, 1193 & 0xFF);
    port_out8(0x40, 1193 >> 8);
    double start = host_ms();
    while (host_ms() - start < 50) {
    }
    EXPECT_EQ(deepest, 2);
    EXPECT_GT(nested_on_alternate_stack, 0);

    // Inside a platform service nothing is taken; leaving it takes what came.
    dpmi_set_pm_vector(8, FarPtr{platform_code_selector(), reinterpret_cast<uintptr_t>(&handler)});
    int before;
    {
        pc::PlatformCall call(m->interrupts());
        before = entries;
        start = host_ms();
        while (host_ms() - start < 10) {
        }
        EXPECT_EQ(entries, before);
    }
    EXPECT_GE(entries, before + 1);
}
