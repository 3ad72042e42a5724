// The timer driver on the manual clock: callback slots and the pre-install
// queue, the interrupt's scheduling and catch-up, re-entry, BIOS chaining,
// retrace counting, measurement and simulation, rests, removal, and the
// interrupt wrappers.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/host_services.h"
#include "platform/interrupts.h"
#include "platform/pic.h"
#include "platform/pit.h"
#include "support/fresh_machine.h"
#include "vintrel/core.h"
#include "vintrel/platform.h"
#include "vintrel/timer.h"

using namespace vintrel;
using vintrel::test::FreshMachine;

namespace {

// Sixteen distinct callbacks, each counting its calls.
int calls[TIMER_MAX_SLOTS + 1];
// Each instantiation is a separate function with its own address, so the timer can tell the
// callbacks apart by pointer alone while they share one body.
template <int N>
void counting() {
    calls[N]++;
}
// Expands the pack in order, so element i points to counting<i> and its calls land in calls[i].
// The tests rely on that match.
template <int... N>
constexpr TimerProc procs_of[] = {counting<N>...};
// Index 16 is one callback more than the slot table or the queue takes. It exists to be refused,
// and calls has an extra element for it.
constexpr const TimerProc* procs = procs_of<0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16>;

// Reads the BIOS tick count at 0x46C in low memory. The BIOS timer handler raises it by one per
// run, so a difference of two readings counts how often the interrupt was chained.
uint32_t bios_ticks() {
    uint32_t ticks;
    std::memcpy(&ticks, platform_conventional(0x46C), 4);
    return ticks;
}

class Timer : public ::testing::Test {
protected:
    // The counts are globals and outlive a test, while gtest builds a new fixture, and with it a
    // new machine, for each one.
    void SetUp() override { std::memset(calls, 0, sizeof calls); }
    void run(uint64_t ticks) { m->interrupts().run_for(ticks); }
    FreshMachine m;
};

}  // namespace

// An interval is changed by moving the counter by the difference of the speeds, not by starting
// over. Of 11930 ticks, 8930 have run when 3000 are left; the new interval of 23860 less those
// 8930 gives 14930, which is 3000 + 11930.
TEST_F(Timer, ChangedIntervalCountsFromTheTimeAlreadyRun) {
    ASSERT_EQ(timer_install(), 0);
    ASSERT_EQ(timer_add_callback(procs[0], 10), 0);
    int slot = timer_find_callback(procs[0]);
    ASSERT_GE(slot, 0);
    // Milliseconds are converted at 1193 ticks each, so 10 ms is 11930.
    EXPECT_EQ(timer_slots[slot].speed, 11930);
    EXPECT_EQ(timer_slots[slot].counter, 11930);

    timer_slots[slot].counter = 3000;  // 3000 ticks left
    ASSERT_EQ(timer_add_callback(procs[0], 20), 0);
    EXPECT_EQ(timer_find_callback(procs[0]), slot) << "same slot";
    EXPECT_EQ(timer_slots[slot].speed, 23860);
    EXPECT_EQ(timer_slots[slot].counter, 3000 + 11930);
}

TEST_F(Timer, SeventeenthCallbackIsRefusedButAPresentOneMayChange) {
    ASSERT_EQ(timer_install(), 0);
    for (int i = 0; i < 16; ++i) ASSERT_EQ(timer_add_callback_ticks(procs[i], 5000 + i), 0) << i;
    EXPECT_EQ(timer_add_callback_ticks(procs[16], 5000), -1);
    EXPECT_EQ(timer_find_callback(procs[16]), -1);
    // The table is full here, but a callback that already has a slot is changed in place and needs
    // no free one.
    EXPECT_EQ(timer_add_callback_ticks(procs[7], 9000), 0);
    EXPECT_EQ(timer_slots[7].speed, 9000);

    // Removal frees the slot for the refused one; removing an absent proc
    // changes nothing.
    timer_remove_callback(procs[16]);
    timer_remove_callback(procs[3]);
    EXPECT_EQ(timer_slots[3].proc, nullptr);
    EXPECT_EQ(timer_slots[3].speed, 0);
    EXPECT_EQ(timer_add_callback_ticks(procs[16], 5000), 0);
    // The new callback lands in the gap at index 3, the only free slot, so slots are not packed
    // together after a removal.
    EXPECT_EQ(timer_find_callback(procs[16]), 3);
}

TEST_F(Timer, QueuedCallbacksAreReplayedInOrderAndRunAfterInstall) {
    ASSERT_EQ(timer_add_callback(procs[2], 10), 0);
    ASSERT_EQ(timer_add_callback(procs[0], 5), 0);
    ASSERT_EQ(timer_add_callback(procs[1], 20), 0);
    // Three entries are queued already and these thirteen fill the queue. An interval of zero
    // takes up a place without adding calls to the counts below.
    for (int i = 3; i < 16; ++i) ASSERT_EQ(timer_add_callback_ticks(procs[i], 0), 0);
    EXPECT_EQ(timer_add_callback_ticks(procs[16], 1000), -1) << "the queue holds sixteen";
    run(100000);
    EXPECT_EQ(calls[0] + calls[1] + calls[2], 0) << "nothing runs before installation";

    ASSERT_EQ(timer_install(), 0);
    // Slots follow the order of queueing (2, 0, 1), not the number of the callback or the length
    // of its interval.
    EXPECT_EQ(timer_slots[0].proc, procs[2]);
    EXPECT_EQ(timer_slots[1].proc, procs[0]);
    EXPECT_EQ(timer_slots[2].proc, procs[1]);
    EXPECT_EQ(timer_slots[1].speed, 5965);

    // 1193182 ticks hold 100 intervals of 11930, 200 of 5965 and 50 of 23860. The first interrupt
    // comes late, yet the missed calls are made up, so the totals still fit within one call.
    run(1193182);  // one second
    EXPECT_NEAR(calls[2], 100, 1);
    EXPECT_NEAR(calls[0], 200, 1);
    EXPECT_NEAR(calls[1], 50, 1);

    // The queue was emptied: a reinstall starts with empty slots.
    timer_remove();
    // Installation is what clears the slots, since removal leaves them filled. Entries still
    // queued would be replayed here and put procs[2] back in a slot.
    ASSERT_EQ(timer_install(), 0);
    EXPECT_EQ(timer_find_callback(procs[2]), -1);
}

TEST_F(Timer, IntervalOfZeroOrLessHoldsASlotButIsNeverCalled) {
    ASSERT_EQ(timer_install(), 0);
    ASSERT_EQ(timer_add_callback_ticks(procs[0], 0), 0);
    ASSERT_EQ(timer_add_callback_ticks(procs[1], -500), 0);
    ASSERT_EQ(timer_add_callback_ticks(procs[2], 2000), 0);
    // A quarter of a second is 298295 ticks, about 149 calls at 2000 ticks each, so the working
    // callback proves that passes did take place while the other two stayed silent.
    run(1193182 / 4);
    EXPECT_EQ(calls[0], 0);
    EXPECT_EQ(calls[1], 0);
    EXPECT_GT(calls[2], 100);
    EXPECT_EQ(timer_find_callback(procs[0]), 0);
    EXPECT_EQ(timer_find_callback(procs[1]), 1);
}

namespace {

constexpr int32_t SPEED = 10000;
// Holds the number of IRQ 0 deliveries at the time of each call. Two calls with equal numbers were
// therefore made by the same interrupt.
uint64_t pass_of_call[64];
int calls_seen = 0;
uint64_t last_call_tick = 0;

void stamping() {
    pc::Machine& m = pc::machine();
    // Calls past the 64th are still counted but no longer stamped, which keeps the index inside
    // the array.
    if (calls_seen < 64) pass_of_call[calls_seen] = m.interrupts().delivered(0);
    calls_seen++;
    last_call_tick = m.clock().now();
}

}  // namespace

TEST_F(Timer, SlotTwoAndAHalfIntervalsOverdueIsCalledThreeTimesInOnePass) {
    calls_seen = 0;
    last_call_tick = 0;
    ASSERT_EQ(timer_install(), 0);
    ASSERT_EQ(timer_add_callback_ticks(stamping, SPEED), 0);
    // About 20 calls are made in this run, so the late ones examined below still fit in the 64
    // stamps.
    run(200000);  // well past the first, long interval
    ASSERT_GT(calls_seen, 3);

    // Hold interrupts while the callback falls 2.5 intervals behind.
    int slot = timer_find_callback(stamping);
    // After a pass the counter holds the ticks left to the next call, so adding it to the time of
    // the last call gives the next due time.
    uint64_t due = last_call_tick + uint64_t(timer_slots[slot].counter);
    // With interrupts off the clock can move past the due time while the timer interrupt only
    // stays pending. Otherwise the calls would be made one by one as they fall due.
    disable();
    // The clock stops 25000 ticks after the due time. Calls are then owed for 0, 10000 and 20000
    // ticks past it, three in all, and the next one lies about 5000 ticks ahead.
    m->clock().advance_to(due + SPEED * 5 / 2);
    int before = calls_seen;
    // The pending interrupt is delivered inside this call, so the count can be checked straight
    // after it.
    enable();
    ASSERT_EQ(calls_seen - before, 3);
    EXPECT_EQ(pass_of_call[before], pass_of_call[before + 2]) << "all three in the same interrupt";
    // Catching up goes on until the counter is positive again. A zero or negative value would mean
    // a call still owed, and more than SPEED one call too many.
    EXPECT_GT(timer_slots[slot].counter, 0);
    EXPECT_LE(timer_slots[slot].counter, SPEED);
}

TEST_F(Timer, ProgrammedCountsStayBetween1024And32768) {
    ASSERT_EQ(timer_install(), 0);
    ASSERT_EQ(timer_add_callback_ticks(procs[0], 300), 0);  // wants more than the timer gives
    // Gets past the first interval of 65536 ticks, which would break the upper limit checked
    // below, before tracing starts.
    run(70000);
    m->bus().set_trace(true);
    run(200000);
    m->bus().set_trace(false);

    std::vector<int> counts;
    const auto& trace = m->bus().trace();
    for (size_t i = 0; i + 2 < trace.size(); ++i) {
        // Command 0x30 selects channel 0, low byte then high byte, mode 0. The two writes to port
        // 0x40 that follow carry the count in that order, so the three together are one
        // programming of the timer.
        if (trace[i].port == 0x43 && trace[i].value == 0x30 && trace[i + 1].port == 0x40 && trace[i + 2].port == 0x40)
            counts.push_back(trace[i + 1].value | (trace[i + 2].value << 8));
    }
    int periods = 0, at_minimum = 0;
    for (int c : counts) {
        if (c == 0) continue;  // the hold count written during each pass
        periods++;
        EXPECT_GE(c, 1024);
        EXPECT_LE(c, 32768);
        if (c == 1024) at_minimum++;
    }
    // At 1024 ticks a pass, 200000 ticks give at most about 195 periods, so a hundred is a loose
    // lower bound that guards against an empty trace passing the checks.
    EXPECT_GT(periods, 100);
    EXPECT_GT(at_minimum, periods / 2);
    // A 300-tick callback is then called three or four times a pass, keeping
    // its long-run rate.
    int before = calls[0];
    run(300000);
    // 300000 / 300 is 1000 calls, although the interrupts are at least 1024 ticks apart.
    EXPECT_NEAR(calls[0] - before, 1000, 2);
}

TEST_F(Timer, LatencyMeasuredFromTwelveLatchAndReadSequences) {
    ASSERT_EQ(timer_install(), 0);
    // c1 and c2 are twelve sequences of three port accesses apart, one tick
    // each: d = 36, latency = 9 * 36 / 30.
    EXPECT_EQ(timer_latency, 10);
    EXPECT_EQ(timer_delay, 65536);
    // Mode 0 counts down once and does not reload, so each pass has to program the next interval
    // itself.
    EXPECT_EQ(m->pit().mode(), 0);
    EXPECT_EQ(m->pit().reload(), 65536u);
}

// The program loses the processor for 20000 ticks in the middle of the first
// measurement (between its counts c1 and c2): the latency is still the
// twelve sequences' own time, not the stall added to every interrupt.
TEST_F(Timer, LatencyIgnoresAStallInOneMeasurement) {
    // Stands between the bus and the timer chip: it forwards each access to the original handlers
    // and adds one jump of the clock.
    struct Stall {
        pc::PortHandlers pit;
        pc::Machine* machine;
        int reads = 0;
        static uint8_t read(void* self, uint16_t port) {
            auto* s = static_cast<Stall*>(self);
            // The jump comes before the tenth read of the counter is forwarded, and only once,
            // since the count of reads goes on rising.
            if (port == 0x40 && ++s->reads == 10) s->machine->clock().advance(20000);
            // The original handler must get its own device pointer. The self passed in here is the
            // Stall.
            return s->pit.read8(s->pit.device, port);
        }
        static void write(void* self, uint16_t port, uint8_t value) {
            auto* s = static_cast<Stall*>(self);
            s->pit.write8(s->pit.device, port, value);
        }
    };
    // The chip's handlers are copied before the map call below replaces them. Taken afterwards,
    // they would be the wrapper's own and each access would call itself without end.
    Stall stall{m->bus().handlers(0x40), &*m};
    pc::PortHandlers wrapped;
    wrapped.device = &stall;
    wrapped.read8 = &Stall::read;
    wrapped.write8 = &Stall::write;
    m->bus().map(0x40, 0x43, wrapped);
    ASSERT_EQ(timer_install(), 0);
    // Makes sure the stall really happened; with fewer than ten reads the latency check would
    // prove nothing.
    EXPECT_GT(stall.reads, 10);
    // A distance that included the stall would be about 20036 ticks and give a latency of 6010.
    EXPECT_EQ(timer_latency, 10);
    // The fixture's machine outlives this local object, so the bus must not keep handlers that
    // point to it.
    m->bus().map(0x40, 0x43, stall.pit);
}

TEST_F(Timer, BiosIsChainedOncePer65536TicksInTheLongRun) {
    struct Case {
        const char* name;
        int32_t fixed_rate;
        int32_t callback_ticks;
    };
    const Case cases[] = {
        {"variable rate, no callbacks", 0, 0},
        {"variable rate, 10 ms callback", 0, 11930},
        {"variable rate, fast callback", 0, 1500},
        {"fixed rate", -1, 11930},
    };
    for (const Case& c : cases) {
        FreshMachine fresh;
        timer_fixed_rate = c.fixed_rate;
        ASSERT_EQ(timer_install(), 0) << c.name;
        if (c.callback_ticks) timer_add_callback_ticks(procs[0], c.callback_ticks);
        uint32_t start = bios_ticks();
        // Sixty full BIOS periods, so sixty chained calls are expected whatever rate the timer
        // itself runs at.
        fresh->interrupts().run_for(65536ull * 60);
        EXPECT_NEAR(double(bios_ticks() - start), 60, 1) << c.name;
        EXPECT_EQ(fresh->pic().isr(), 0) << c.name << ": every interrupt acknowledged";
        if (c.fixed_rate) {
            EXPECT_EQ(fresh->pit().mode(), 2);
            // The fixed period is 5 ms at 1193 ticks, half the callback's 11930. Over the run that
            // makes 3932160 / 5965, about 659 interrupts.
            EXPECT_EQ(fresh->pit().reload(), 5965u);
            // About 200 interrupts a second, each counted as 5965 ticks.
            EXPECT_NEAR(double(fresh->interrupts().delivered(0)), 65536.0 * 60 / 5965, 2);
        }
        timer_remove();
        // The rate setting is a global and would otherwise still select the fixed mode after the
        // last case.
        timer_fixed_rate = 0;
    }
}

namespace {

int slow_runs = 0;
int reentries = 0;

// Runs for 4000 ticks with interrupts enabled, so the faster callback's
// interrupt arrives while it runs.
void slow_callback() {
    pc::Machine& m = pc::machine();
    slow_runs++;
    uint64_t before = m.interrupts().delivered(0);
    uint64_t until = m.clock().now() + 4000;
    while (m.clock().now() < until) platform_idle();
    // Only deliveries made while this function was running are added, which are the interrupts
    // nested inside the pass that called it.
    reentries += int(m.interrupts().delivered(0) - before);
}

}  // namespace

TEST_F(Timer, ReentryAccumulatesTheTimeForTheNextPass) {
    ASSERT_EQ(timer_install(), 0);
    ASSERT_EQ(timer_add_callback_ticks(slow_callback, 11930), 0);
    // At 1500 ticks this callback falls due two or three times during each 4000-tick run of the
    // slow one.
    ASSERT_EQ(timer_add_callback_ticks(procs[0], 1500), 0);
    run(100000);
    // Baselines are taken after the first long interval and its burst of catch-up calls, so that
    // only steady running is measured.
    int fast_before = calls[0], slow_before = slow_runs;
    run(1193182);
    EXPECT_GT(reentries, 50) << "interrupts arrived inside the callback pass";
    // Time spent in re-entered interrupts was charged, not lost.
    EXPECT_NEAR(calls[0] - fast_before, 1193182 / 1500, 3);
    EXPECT_NEAR(slow_runs - slow_before, 100, 1);
}

TEST_F(Timer, RetraceCounterRunsAt70HzAndCallsTheHook) {
    static int hooks;
    hooks = 0;
    ASSERT_EQ(timer_install(), 0);
    // The hook is a plain function pointer, which a lambda converts to only without captures. That
    // is why the counter is static and is reset by hand.
    retrace_hook = [] { hooks++; };
    run(1193182);
    // One second divided by the default period of 17045 ticks gives 70 retraces.
    EXPECT_NEAR(retrace_counter, 70, 1);
    EXPECT_EQ(hooks, retrace_counter);
}

namespace {

// A display whose vertical retrace comes every `period` ticks and lasts 1000.
struct FakeRetrace {
    uint64_t period;
    // Shifts the retrace against the clock. With phase 0 a retrace starts at each multiple of the
    // period, so the clock modulo the period tells whether one is on.
    uint64_t phase;
    static uint8_t read(void* self, uint16_t) {
        auto* r = static_cast<FakeRetrace*>(self);
        uint64_t t = pc::machine().clock().now() + r->phase;
        // Imitates the VGA input status register at 0x3DA: bit 3 is set during vertical retrace
        // and bit 0 while the display is not being drawn.
        return (t % r->period) < 1000 ? 0x09 : 0x00;
    }
};

}  // namespace

TEST_F(Timer, RetraceMeasurementKeepsPlausibleRatesOnly) {
    struct Case {
        uint64_t period;
        int32_t expected;
    };
    // The rate is 1193182 / period, so 17000 ticks is 70.2 Hz and 11000 is 108.5 Hz, just inside
    // the limit. A rejected measurement leaves the default of 17045.
    const Case cases[] = {
        {17000, 17000},
        {11000, 11000},
        {30000, 17045},  // 39.8 Hz: slower than 40 Hz
        {10000, 17045},  // 119 Hz: faster than 110 Hz
    };
    for (const Case& c : cases) {
        FreshMachine fresh;
        FakeRetrace display{c.period, 123};
        fresh->bus().map(0x3DA, 0x3DA, pc::PortHandlers{&display, &FakeRetrace::read, nullptr});
        ASSERT_EQ(timer_install(), 0);
        timer_set_retrace_simulation(1);
        // Polling costs a tick or two per retrace edge.
        EXPECT_NEAR(retrace_period, c.expected, 8) << c.period;
        // Simulation is switched on even when the measured rate was rejected; it then runs with
        // the default period.
        EXPECT_EQ(timer_retrace_simulation, -1);
        timer_remove();
        EXPECT_EQ(timer_retrace_simulation, 0);
    }
}

TEST_F(Timer, RetraceSimulationWaitsForTheRealRetraceAndWritesThePanning) {
    FakeRetrace display{17000, 0};
    m->bus().map(0x3DA, 0x3DA, pc::PortHandlers{&display, &FakeRetrace::read, nullptr});
    ASSERT_EQ(timer_install(), 0);
    static uint64_t hook_ticks[8];
    static int hooks;
    hooks = 0;
    retrace_hook = [] {
        if (hooks < 8) hook_ticks[hooks] = pc::machine().clock().now();
        hooks++;
    };
    timer_set_retrace_simulation(1);
    // The schedule resumes with the install's first 65536-tick interval.
    run(65536 + 17000 * 3);
    m->bus().set_trace(true);
    // The value waits here until the retrace code writes it to the display and sets the variable
    // back to -1, meaning nothing is pending.
    pending_pel_pan = 5;
    int count = retrace_counter;
    while (retrace_counter == count) platform_idle();
    m->bus().set_trace(false);
    EXPECT_EQ(pending_pel_pan, -1);
    const auto& trace = m->bus().trace();
    bool written = false;
    // Port 0x3C0 takes an index and then its data. 0x33 is register 0x13, horizontal panning, with
    // bit 5 set to keep the display on, so the two writes must be adjacent.
    for (size_t i = 0; i + 1 < trace.size(); ++i)
        if (trace[i].port == 0x3C0 && trace[i].value == 0x33 && trace[i + 1].port == 0x3C0 && trace[i + 1].value == 5)
            written = true;
    EXPECT_TRUE(written);
    ASSERT_GE(hooks, 3);
    for (int i = 0; i < hooks && i < 8; ++i) EXPECT_LT(hook_ticks[i] % 17000, 1000u) << "hook inside the retrace, " << i;

    // wait_for_retrace returns at a retrace with simulation on and off.
    wait_for_retrace();
    EXPECT_LT(m->clock().now() % 17000, 1000u);
    timer_set_retrace_simulation(0);
    EXPECT_EQ(retrace_period, 17045);
    // The clock may still be inside the retrace just found. The wait has to let that one end and
    // return at the next start, hence the limit of 3 ticks instead of 1000.
    m->clock().advance(500);
    wait_for_retrace();
    EXPECT_LT(m->clock().now() % 17000, 3u) << "at the start of the next retrace";
}

TEST_F(Timer, RetraceSimulationRefusedInFixedRateModeAndBeforeInstall) {
    timer_set_retrace_simulation(1);
    EXPECT_EQ(timer_retrace_simulation, 0);
    timer_fixed_rate = -1;
    ASSERT_EQ(timer_install(), 0);
    // An odd value planted to show that a refused request still puts the default period back.
    retrace_period = 12345;
    timer_set_retrace_simulation(1);
    EXPECT_EQ(timer_retrace_simulation, 0);
    EXPECT_EQ(retrace_period, 17045);
}

TEST_F(Timer, RestWaitsWithAndWithoutTheTimer) {
    uint64_t t = m->clock().now();
    timer_rest(100);
    EXPECT_GE(m->clock().now() - t, 100u * 1193);
    EXPECT_LE(m->clock().now() - t, 101u * 1193);

    ASSERT_EQ(timer_install(), 0);
    t = m->clock().now();
    timer_rest(100);
    // With the timer installed the rest is counted by a callback, and the bound allows it to end
    // up to one millisecond early.
    EXPECT_GE(m->clock().now() - t, 99u * 1193);
    EXPECT_LE(m->clock().now() - t, 101u * 1193);
    for (const TimerSlot& slot : timer_slots) EXPECT_EQ(slot.proc, nullptr) << "the rest callback is gone";

    static int passes;
    passes = 0;
    timer_rest_callback(0, [] { passes++; });
    EXPECT_EQ(passes, 1) << "the function runs at least once";
    timer_rest_callback(20, [] { passes++; });
    EXPECT_GT(passes, 10);

    // No slot for the rest counter: back at once.
    for (int i = 0; i < 16; ++i) timer_add_callback_ticks(procs[i], 0);
    t = m->clock().now();
    timer_rest(100);
    EXPECT_LT(m->clock().now() - t, 1193u);
}

TEST_F(Timer, SecondInstallFailsAndRemovalRestoresTheBios) {
    FarPtr bios{};
    dpmi_get_pm_vector(8, &bios);
    ASSERT_EQ(timer_install(), 0);
    FarPtr hooked{};
    dpmi_get_pm_vector(8, &hooked);
    EXPECT_NE(hooked.offset, bios.offset);
    // Installation registers the removal as an exit function, which is how lib_exit below unhooks
    // the timer without a direct call.
    EXPECT_EQ(lib_exit_functions[0], timer_remove);

    timer_add_callback_ticks(procs[0], 3000);
    EXPECT_EQ(timer_install(), -1);
    EXPECT_EQ(timer_slots[0].proc, procs[0]) << "the failed install changed nothing";

    lib_exit();
    EXPECT_EQ(timer_installed, 0);
    FarPtr after{};
    dpmi_get_pm_vector(8, &after);
    EXPECT_EQ(after.offset, bios.offset);
    EXPECT_EQ(after.selector, bios.selector);
    // Mode 2 with a full reload of 65536 is the periodic setting the BIOS clock counts on. Left in
    // mode 0, the chip would interrupt once and stop.
    EXPECT_EQ(m->pit().mode(), 2);
    EXPECT_EQ(m->pit().reload(), 65536u);
    EXPECT_EQ(lib_exit_functions[0], nullptr);
    EXPECT_EQ(timer_slots[0].proc, procs[0]) << "removal keeps the slots";

    // Back at the BIOS rate: 18.2 ticks a second, no callbacks.
    uint32_t start = bios_ticks();
    int before = calls[0];
    run(65536 * 10);
    EXPECT_NEAR(double(bios_ticks() - start), 10, 1);
    EXPECT_EQ(calls[0], before);
}

// ------------------------------------------------------- interrupt wrappers

namespace {

int handled = 0;
int handler_result = 0;
// A result of zero says the interrupt is finished, so the handler must send the end-of-interrupt
// command (0x20 to port 0x20) itself. Any other result passes the interrupt on, and the previous
// handler acknowledges it.
int acknowledging_handler() {
    handled++;
    if (handler_result == 0) port_out8(0x20, 0x20);
    return handler_result;
}
// Only fills wrappers; its vectors are never raised in these tests, so it needs no
// acknowledgement.
int other_handler() { return 0; }

}  // namespace

TEST_F(Timer, WrapperChainsToThePreviousHandlerWhenAsked) {
    port_out8(0x43, 0x30);  // quiet timer
    port_out8(0x40, 0);
    port_out8(0x40, 0);
    ASSERT_EQ(irq_install_handler(8, acknowledging_handler), 0);
    handled = 0;
    uint32_t start = bios_ticks();

    handler_result = 0;
    m->pic().raise(0);
    m->interrupts().service();
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(bios_ticks(), start) << "acknowledged itself: no chaining";

    handler_result = 1;
    m->pic().raise(0);
    m->interrupts().service();
    EXPECT_EQ(handled, 2);
    EXPECT_EQ(bios_ticks(), start + 1) << "the BIOS handler ran";
    EXPECT_EQ(m->pic().isr(), 0) << "and acknowledged";
    EXPECT_TRUE(interrupts_enabled());
    // A free stack is marked by its initial pointer, 8160 bytes above its base. A different value
    // would mean the wrapper had not returned the stack it used.
    for (int i = 0; i < IRQ_WRAPPERS; ++i)
        EXPECT_EQ(irq_stack_pointers[i], reinterpret_cast<uintptr_t>(irq_stacks[i]) + 8160) << "stack " << i << " given back";
}

TEST_F(Timer, EightWrappersAtMostAndRemovalRestoresTheVector) {
    FarPtr original[IRQ_WRAPPERS];
    for (int i = 0; i < IRQ_WRAPPERS; ++i) {
        dpmi_get_pm_vector(0x60 + i, &original[i]);
        ASSERT_EQ(irq_install_handler(0x60 + i, other_handler), 0) << i;
    }
    EXPECT_EQ(irq_install_handler(0x70, other_handler), -1);
    // The timer hooks its interrupt through the same table of wrappers, so a full table makes its
    // installation fail too.
    EXPECT_EQ(timer_install(), -1) << "no wrapper left for the timer";

    irq_remove_handler(0x63);
    FarPtr v{};
    dpmi_get_pm_vector(0x63, &v);
    EXPECT_EQ(v.offset, original[3].offset);
    EXPECT_EQ(irq_wrappers[3].handler, nullptr);
    EXPECT_EQ(timer_install(), 0);
    // The timer took over the entry freed by vector 0x63, so a wrapper's index has no fixed
    // relation to its vector.
    EXPECT_EQ(irq_wrappers[3].vector, 8);
}

TEST_F(Timer, InterruptWithAllStacksBusyIsDismissedAndItsLineStaysInService) {
    port_out8(0x43, 0x30);
    port_out8(0x40, 0);
    port_out8(0x40, 0);
    ASSERT_EQ(irq_install_handler(8, acknowledging_handler), 0);
    handled = 0;
    handler_result = 0;
    uintptr_t saved[IRQ_WRAPPERS];
    for (int i = 0; i < IRQ_WRAPPERS; ++i) {
        saved[i] = irq_stack_pointers[i];
        // A pointer of zero marks a stack as in use, so this looks to the wrapper like eight
        // nested interrupts.
        irq_stack_pointers[i] = 0;
    }
    uint32_t start = bios_ticks();
    m->pic().raise(0);
    m->interrupts().service();
    EXPECT_EQ(handled, 0);
    EXPECT_EQ(bios_ticks(), start) << "not chained either";
    EXPECT_EQ(m->pic().isr() & 1, 1) << "no EOI: IRQ 0 stays in service";

    for (int i = 0; i < IRQ_WRAPPERS; ++i) irq_stack_pointers[i] = saved[i];
    irq_stack_pointers[7] = 0;  // only stack 7 busy: the scan takes stack 6
    // IRQ 0 is still in service from the dismissed interrupt, so the controller holds this request
    // back.
    m->pic().raise(0);
    m->interrupts().service();
    EXPECT_EQ(handled, 0) << "the line is blocked until someone acknowledges";
    // The acknowledgement ends the earlier service and the waiting request is delivered within
    // this port write, so the handler has run by the next line.
    port_out8(0x20, 0x20);
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(irq_stack_pointers[6], saved[6]);
}

TEST_F(Timer, RetraceMeasuredOnTheVgaInMode13h) {
    RealModeRegs regs{};
    // Function 0 in the high byte sets the video mode, here 13h.
    regs.eax = 0x0013;
    platform_real_interrupt(0x10, &regs);
    ASSERT_EQ(timer_install(), 0);
    timer_set_retrace_simulation(1);
    // 800 dots by 449 lines at 25.175 MHz.
    const double frame_ticks = 800.0 * 449 / 25175000.0 * 1193182.0;
    EXPECT_NEAR(retrace_period, frame_ticks, 8);
}

namespace {

// Samples the depth of critical sections at each read of the retrace status, that is, while the
// measurement is polling, and keeps the greatest value seen.
struct WatchingRetrace {
    FakeRetrace display{17000, 0};
    int deepest_section = 0;
    static uint8_t read(void* self, uint16_t port) {
        auto* w = static_cast<WatchingRetrace*>(self);
        int entered = pc::machine().host_services().critical_sections_entered();
        if (entered > w->deepest_section) w->deepest_section = entered;
        return FakeRetrace::read(&w->display, port);
    }
};

}  // namespace

// Uses no fixture because each case needs a machine configured for its own host.
TEST(TimerHosts, MeasurementRunsInsideWindowsCriticalSections) {
    struct Case {
        pc::HostPersonality host;
        int32_t version;
        int expected_depth;
    };
    const Case cases[] = {
        {pc::HostPersonality::Windows95, 4, 1},
        {pc::HostPersonality::Windows3, 3, 1},
        {pc::HostPersonality::Dos, 0, 0},
    };
    for (const Case& c : cases) {
        FreshMachine m(FreshMachine::manual_config(c.host));
        WatchingRetrace watch;
        m->bus().map(0x3DA, 0x3DA, pc::PortHandlers{&watch, &WatchingRetrace::read, nullptr});
        // Set by hand before the measurement to match the host of the case.
        host_version = c.version;
        ASSERT_EQ(timer_install(), 0);
        timer_measure_retrace();
        EXPECT_EQ(watch.deepest_section, c.expected_depth) << int(c.host);
        EXPECT_EQ(m->host_services().critical_sections_entered(), 0) << "every section left";
        EXPECT_NEAR(retrace_period, 17000, 8);
        timer_remove();
    }
    host_version = 0;
}

namespace {

int victim_calls = 0;
void victim() { victim_calls++; }
// Due in the same pass as the victim, in an earlier slot: removes it.
void remover() { timer_remove_callback(victim); }

}  // namespace

TEST_F(Timer, CallbackRemovedDuringAPassIsNotCalled) {
    ASSERT_EQ(timer_install(), 0);
    // The order of these two calls matters: slots are served from the lowest, and the remover must
    // come before its victim.
    ASSERT_EQ(timer_add_callback_ticks(remover, 5000), 0);
    ASSERT_EQ(timer_add_callback_ticks(victim, 5000), 0);
    // The first pass comes 65536 ticks after installation, with both
    // overdue: the remover runs first and takes the victim out before its
    // calls; a slot emptied in mid-pass is skipped, not called through null.
    run(70000);
    // By the first pass, 65536 ticks in, the victim is owed 13 calls at 5000 ticks each, so even
    // one call made after its removal would show here.
    EXPECT_EQ(victim_calls, 0);
    EXPECT_EQ(timer_find_callback(victim), -1);
}
