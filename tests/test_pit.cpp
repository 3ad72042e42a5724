// The simulated 8254, channel 0: counting in modes 0 and 2, the wrap after
// terminal count, byte access modes, the latch, and the IRQ 0 edges it
// raises. Manual clock: every port access is one tick.
#include <gtest/gtest.h>

#include "platform/interrupts.h"
#include "platform/pic.h"
#include "platform/pit.h"
#include "support/fresh_machine.h"
#include "vintrel/platform.h"

using namespace vintrel;
using vintrel::test::FreshMachine;

namespace {

// Control word, then low and high byte; the count loads at the last write.
uint64_t program(uint8_t control, uint16_t count) {
    port_out8(0x43, control);
    port_out8(0x40, uint8_t(count));
    port_out8(0x40, uint8_t(count >> 8));
    return pc::machine().clock().now();
}

uint16_t latch_and_read() {
    port_out8(0x43, 0x00);
    uint16_t low = port_in8(0x40);
    return uint16_t(low | (port_in8(0x40) << 8));
}

}  // namespace

TEST(Pit, Mode0CountsDownThroughZeroAndWraps) {
    struct Case {
        uint16_t count;
        uint64_t wait;      // ticks between loading and the latch command
        uint16_t expected;  // the latch command itself is one more tick
    };
    const Case cases[] = {
        {1000, 0, 999},
        {1000, 498, 501},
        {1000, 999, 0},          // terminal count
        {1000, 1499, 65036},     // 500 past it: 0 - 500 wraps
        {0, 99, 65436},          // count 0 is 65536
        {2, 65537, 0},           // wrapped all the way round once
    };
    for (const Case& c : cases) {
        FreshMachine m;
        program(0x30, c.count);
        m->clock().advance(c.wait);
        EXPECT_EQ(latch_and_read(), c.expected) << "count " << c.count << " after " << c.wait;
    }
}

TEST(Pit, Mode2ReloadsEveryPeriod) {
    FreshMachine m;
    uint64_t t0 = program(0x34, 5965);
    m->clock().advance(5965 * 3 + 99);
    EXPECT_EQ(latch_and_read(), 5965 - 100);
    // The latch access above let the machine catch up with the edges passed.
    EXPECT_EQ(m->pit().next_edge(), t0 + 4 * 5965);
}

TEST(Pit, LatchHoldsUntilBothBytesAreReadAndASecondLatchIsIgnored) {
    FreshMachine m;
    uint64_t loaded = program(0x30, 40000);
    port_out8(0x43, 0x00);  // captures 40000 - 1
    m->clock().advance(1000);
    port_out8(0x43, 0x00);  // ignored: the first latch is still unread
    uint16_t low = port_in8(0x40);
    m->clock().advance(1000);
    uint16_t high = port_in8(0x40);
    EXPECT_EQ(low | (high << 8), 39999);

    // Released: reads follow the running counter again.
    uint8_t live_low = port_in8(0x40);
    uint64_t t_low = m->clock().now();
    uint8_t live_high = port_in8(0x40);
    uint64_t t_high = m->clock().now();
    EXPECT_EQ(live_low, uint8_t(40000 - (t_low - loaded)));
    EXPECT_EQ(live_high, uint8_t((40000 - (t_high - loaded)) >> 8));
    EXPECT_NE(live_low, uint8_t(39999));
}

TEST(Pit, SingleByteAccessModes) {
    FreshMachine m;
    // Low byte only: count 200.
    port_out8(0x43, 0x10);
    port_out8(0x40, 200);
    m->clock().advance(49);
    port_out8(0x43, 0x00);
    EXPECT_EQ(port_in8(0x40), 150);
    EXPECT_EQ(port_in8(0x40), 148) << "one read releases the latch in low-byte mode";

    // High byte only: count 0x0300.
    port_out8(0x43, 0x20);
    port_out8(0x40, 0x03);
    m->clock().advance(255);
    port_out8(0x43, 0x00);
    EXPECT_EQ(port_in8(0x40), 0x02);  // 0x300 - 256 = 0x200
}

TEST(Pit, Mode0RaisesOneEdgeAtTerminalCountOnly) {
    FreshMachine m;
    disable();  // keep the request at the controller where we can see it
    uint64_t t0 = program(0x30, 3000);
    EXPECT_EQ(m->pit().next_edge(), t0 + 3000);
    m->pit().poll(t0 + 2999);
    EXPECT_EQ(m->pic().irr() & 1, 0);
    m->pit().poll(t0 + 3000);
    EXPECT_EQ(m->pic().irr() & 1, 1);
    EXPECT_EQ(m->pit().next_edge(), pc::Pit::NEVER) << "the counter wraps but the output stays high";

    // A control word drops the output: no edge until the count is written.
    port_out8(0x43, 0x30);
    EXPECT_EQ(m->pit().next_edge(), pc::Pit::NEVER);
    port_out8(0x40, 0x00);
    EXPECT_EQ(m->pit().next_edge(), pc::Pit::NEVER) << "half a count";
    port_out8(0x40, 0x10);
    EXPECT_EQ(m->pit().next_edge(), m->clock().now() + 0x1000);
}

TEST(Pit, PowerOnStateIsTheBiosRate) {
    FreshMachine m;
    EXPECT_EQ(m->pit().mode(), 2);
    EXPECT_EQ(m->pit().reload(), 65536u);
    EXPECT_EQ(m->pit().next_edge(), 65536u);
}

TEST(Pit, AnEdgeTakenOffTheScheduleBeforeItIsDueGoesBackOnIt) {
    // The clock thread takes events off the schedule as it signals them; one
    // whose clock runs slightly ahead can do that before the edge is due
    // here, and the timer must not then fall silent.
    for (uint8_t control : {uint8_t(0x30), uint8_t(0x34)}) {
        SCOPED_TRACE(int(control));
        FreshMachine m;
        program(control, 1000);
        const uint64_t edge = m->pit().next_edge();
        ASSERT_EQ(m->clock().next_due(), edge);
        for (int source = 0; source < pc::CLOCK_EVENT_SOURCES; ++source)
            if (m->clock().due(source) == edge) m->clock().set_due(source, pc::CLOCK_NEVER);
        ASSERT_EQ(m->clock().next_due(), pc::CLOCK_NEVER);
        m->interrupts().service();
        EXPECT_EQ(m->clock().next_due(), edge);
        EXPECT_EQ(m->pit().next_edge(), edge);
    }
}
