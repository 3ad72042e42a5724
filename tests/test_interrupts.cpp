// Interrupt delivery on the manual clock: the virtual interrupt flag holds
// requests, enable and restore deliver them, platform services defer them,
// handlers nest after EOI and enable, and DPMI 0x0204/0x0205 swap vectors.
#include <gtest/gtest.h>

#include <vector>

#include "platform/bios.h"
#include "platform/interrupts.h"
#include "platform/pic.h"
#include "support/fresh_machine.h"
#include "vintrel/platform.h"

using namespace vintrel;
using vintrel::test::FreshMachine;

namespace {

int entries = 0;
int deepest = 0;
bool flag_inside = true;

void plain_handler() {
    entries++;
    flag_inside = interrupts_enabled();
    port_out8(0x20, 0x20);
}

void install(InterruptEntry entry) {
    ASSERT_EQ(dpmi_set_pm_vector(8, FarPtr{platform_code_selector(), reinterpret_cast<uintptr_t>(entry)}), 0);
}

// The timer as a 2000-tick rate generator.
void rate_generator(uint16_t count) {
    port_out8(0x43, 0x34);
    port_out8(0x40, uint8_t(count));
    port_out8(0x40, uint8_t(count >> 8));
}

int nested_entries = 0;

class Delivery : public ::testing::Test {
protected:
    void SetUp() override {
        entries = 0;
        deepest = 0;
        nested_entries = 0;
        flag_inside = true;
    }
    FreshMachine m;
};

}  // namespace

TEST_F(Delivery, Dpmi0204ReturnsThePreviousVector) {
    FarPtr bios{};
    ASSERT_EQ(dpmi_get_pm_vector(8, &bios), 0);
    EXPECT_EQ(bios.offset, reinterpret_cast<uintptr_t>(&pc::bios_timer_interrupt));
    install(plain_handler);
    FarPtr now{};
    dpmi_get_pm_vector(8, &now);
    EXPECT_EQ(now.offset, reinterpret_cast<uintptr_t>(&plain_handler));
    EXPECT_EQ(dpmi_get_pm_vector(256, &now), -1);
    EXPECT_EQ(dpmi_set_pm_vector(-1, bios), -1);

    m->interrupts().run_for(65536 + 10);
    EXPECT_EQ(entries, 1);
    EXPECT_FALSE(flag_inside) << "a handler starts with interrupts disabled";
    EXPECT_TRUE(interrupts_enabled()) << "and the return restores the flag";
}

TEST_F(Delivery, ClearFlagHoldsTheInterruptUntilEnableOrRestore) {
    install(plain_handler);
    rate_generator(2000);
    for (int how = 0; how < 2; ++how) {
        int before = entries;
        int was = disable();
        EXPECT_EQ(was, 1);
        EXPECT_EQ(disable(), 0) << "already disabled";
        m->interrupts().run_for(10000);  // five edges pass: one request
        EXPECT_EQ(entries, before);
        EXPECT_EQ(m->pic().irr() & 1, 1);
        if (how == 0) enable();
        else interrupts_restore(was);
        EXPECT_EQ(entries, before + 1) << (how ? "restore" : "enable");
    }
    // Restoring a disabled state delivers nothing.
    disable();
    int was = disable();
    m->interrupts().run_for(3000);
    interrupts_restore(was);
    EXPECT_EQ(m->pic().irr() & 1, 1);
    EXPECT_FALSE(interrupts_enabled());
}

TEST_F(Delivery, PortAccessesLetTimePassAndInterruptsArriveBetweenThem) {
    install(plain_handler);
    rate_generator(2000);
    // Polling a port for 10000 accesses is 10000 ticks: five interrupts.
    for (int i = 0; i < 10000; ++i) port_in8(0x3CC);
    EXPECT_EQ(entries, 5);
}

TEST_F(Delivery, PlatformServiceDefersTheInterruptToItsEnd) {
    install(plain_handler);
    rate_generator(2000);
    {
        pc::PlatformCall call(m->interrupts());
        m->clock().advance(2500);
        m->interrupts().on_signal();  // as if the clock thread signalled now
        EXPECT_EQ(entries, 0);
    }
    EXPECT_EQ(entries, 1);
}

namespace {


// Acknowledges, enables and then spends 5000 ticks: with a 2000-tick timer
// the next interrupts arrive inside it.
void nesting_handler() {
    pc::Machine& m = pc::machine();
    int depth = m.interrupts().depth();
    if (depth > deepest) deepest = depth;
    entries++;
    if (depth > 1) {
        nested_entries++;
        port_out8(0x20, 0x20);
        return;
    }
    port_out8(0x20, 0x20);
    enable();
    uint64_t until = m.clock().now() + 5000;
    while (m.clock().now() < until) platform_idle();
    disable();
}

}  // namespace

TEST_F(Delivery, HandlersNestAfterEoiAndEnable) {
    install(nesting_handler);
    rate_generator(2000);
    m->interrupts().run_for(2100);
    EXPECT_EQ(deepest, 2);
    EXPECT_EQ(nested_entries, 2) << "2000-tick edges inside a 5000-tick handler";
    EXPECT_EQ(m->interrupts().depth(), 0);
    EXPECT_EQ(m->pic().isr(), 0);
}

TEST_F(Delivery, WithoutEoiNoFurtherTimerInterrupt) {
    static int blocked_entries;
    blocked_entries = 0;
    install([] { blocked_entries++; });
    rate_generator(2000);
    m->interrupts().run_for(20000);
    EXPECT_EQ(blocked_entries, 1);
    EXPECT_EQ(m->pic().isr() & 1, 1);
    port_out8(0x20, 0x20);
    EXPECT_EQ(blocked_entries, 2) << "the held request comes at the EOI";
}
