// The timer driver against host time: callback rates and rests measured with
// CLOCK_MONOTONIC. Bounds are generous for a loaded machine.
#include <gtest/gtest.h>

#include <time.h>

#include <cstring>
#include <string>

#include "platform/interrupts.h"
#include "platform/pit.h"
#include "support/fresh_machine.h"
#include "vintrel/core.h"
#include "vintrel/platform.h"
#include "vintrel/timer.h"

using namespace vintrel;
using vintrel::test::FreshMachine;
using vintrel::test::host_ms;
using vintrel::test::realtime;

namespace {

volatile int ticks = 0;
void tick() { ticks = ticks + 1; }

}  // namespace

TEST(RealtimeTimer, TenMillisecondCallbackRunsAHundredTimesASecond) {
    FreshMachine m(realtime());
    ticks = 0;
    ASSERT_EQ(timer_install(), 0);
    ASSERT_EQ(timer_add_callback(tick, 10), 0);
    // Let the first, long interval pass.
    double start = host_ms();
    while (host_ms() - start < 100) platform_idle();
    int first = ticks;
    start = host_ms();
    while (host_ms() - start < 1000) platform_idle();
    int counted = ticks - first;
    EXPECT_NEAR(counted, 100, 3);
    timer_remove();
}

TEST(RealtimeTimer, RestLastsItsTimeWithAndWithoutTheTimer) {
    FreshMachine m(realtime());
    // Never shorter than asked; longer by what a busy host takes to wake
    // the program up again.
    auto expect_lasted_100ms = [](double since, const char* how) {
        const double took = host_ms() - since;
        EXPECT_GE(took, 95) << how;
        EXPECT_LE(took, 250) << how;
    };
    double start = host_ms();
    timer_rest(100);
    expect_lasted_100ms(start, "runtime delay");

    ASSERT_EQ(timer_install(), 0);
    start = host_ms();
    timer_rest(100);
    expect_lasted_100ms(start, "timer installed");
    timer_remove();
}

namespace {

void set_mode_13h() {
    RealModeRegs regs{};
    regs.eax = 0x0013;
    platform_real_interrupt(0x10, &regs);
}

}  // namespace

TEST(RealtimeTimer, MeasuredRetraceInMode13hIsSeventyHertz) {
    FreshMachine m(realtime());
    set_mode_13h();
    ASSERT_EQ(timer_install(), 0);
    // A measurement polls for a 64 us retrace; when the host preempts the
    // program across one, that round counts two frames, and a busy host does
    // that often. So measurements for up to ten seconds, and one must land
    // within 1% of 70 Hz.
    std::string seen;
    bool close = false;
    const double start = host_ms();
    while (!close && host_ms() - start < 10000) {
        timer_set_retrace_simulation(1);
        ASSERT_EQ(timer_retrace_simulation, -1);
        double hz = 1193182.0 / retrace_period;
        seen += std::to_string(retrace_period) + " ";
        close = hz > 69.3 && hz < 70.7;
    }
    EXPECT_TRUE(close) << "periods measured: " << seen;
    timer_remove();
}

TEST(RealtimeTimer, LibExitRestoresTheBiosRateAndVector) {
    FreshMachine m(realtime());
    ticks = 0;
    lib_init();
    FarPtr bios{};
    dpmi_get_pm_vector(8, &bios);
    ASSERT_EQ(timer_install(), 0);
    ASSERT_EQ(timer_add_callback(tick, 10), 0);
    const double start = host_ms();
    while (ticks < 5 && host_ms() - start < 2000) platform_idle();
    ASSERT_GE(ticks, 5) << "the timer never ran";

    lib_exit();
    FarPtr after{};
    dpmi_get_pm_vector(8, &after);
    EXPECT_EQ(after.offset, bios.offset);
    EXPECT_EQ(after.selector, bios.selector);
    EXPECT_EQ(m->pit().mode(), 2);
    EXPECT_EQ(m->pit().reload(), 65536u);
    // The BIOS count goes on at 18.2 Hz and the callback has stopped.
    const int stopped_at = ticks;
    uint32_t count0;
    std::memcpy(&count0, platform_conventional(0x46C), 4);
    const double wait = host_ms();
    while (host_ms() - wait < 250) platform_idle();
    uint32_t count1;
    std::memcpy(&count1, platform_conventional(0x46C), 4);
    EXPECT_EQ(ticks, stopped_at);
    EXPECT_NEAR(double(count1 - count0), 4.5, 2.0);
}
