// The interval-timer driver: channel 0 of the 8254 reprogrammed at every
// interrupt for the nearest due event (a callback, the retrace, the BIOS
// tick), with the time spent in the handler charged to the next interval.
#include "vintrel/timer.h"

#include "drivers/irq_section.h"
#include "vintrel/core.h"
#include "vintrel/platform.h"

namespace vintrel {

// Turns the PC timer interrupt into periodic callbacks, an optional simulated retrace and a BIOS
// tick at its usual rate. timer_install sets the state, hooks the interrupt, starts the counter
// and then adds the callbacks queued before it. A full pass of timer_interrupt takes the elapsed
// ticks in timer_delay off the retrace, slot and BIOS countdowns, programs the counter for the
// nearest one, and only then runs the due callbacks. Program code and the interrupt share this
// state, so the order of writes matters.
TimerSlot timer_slots[TIMER_MAX_SLOTS] = {};
volatile int32_t timer_installed = 0;
volatile int32_t timer_in_handler = 0;
// Ticks the next pass charges to the countdowns: the programmed interval plus the time spent in
// the handler. A tick is about 0.84 microseconds, so 65536 of them last about 55 milliseconds.
volatile int32_t timer_delay = 65536;
volatile int32_t timer_bios_countdown = 65536;
volatile int32_t timer_retrace_countdown = TIMER_RETRACE_DEFAULT;
volatile int32_t retrace_period = TIMER_RETRACE_DEFAULT;
// Ticks added per pass for the cost of reading and reprogramming the counter; measured in
// timer_install.
volatile int32_t timer_latency = 0;
// Panning value to write at the next simulated retrace, or -1 when none is waiting.
volatile int32_t pending_pel_pan = -1;
volatile int32_t timer_retrace_simulation = 0;
volatile int32_t retrace_counter = 0;
void (*volatile retrace_hook)() = nullptr;
volatile int32_t timer_rest_counter = 0;

namespace {

constexpr uint16_t PIT_DATA = 0x40;
constexpr uint16_t PIT_CONTROL = 0x43;
constexpr uint8_t PIT_LATCH = 0x00;
constexpr uint8_t PIT_MODE0 = 0x30;  // channel 0, low then high byte, interrupt on terminal count
constexpr uint8_t PIT_MODE2 = 0x34;  // channel 0, low then high byte, rate generator
constexpr uint16_t PIC_COMMAND = 0x20;
constexpr uint8_t PIC_EOI = 0x20;
constexpr uint16_t VGA_STATUS = 0x3DA;
constexpr uint16_t VGA_ATTRIBUTE = 0x3C0;
constexpr uint8_t VGA_RETRACE = 0x08;
constexpr int32_t REENTRY_TICKS = 2500;

struct QueuedCallback {
    TimerProc proc;
    int32_t ticks;
};
// As large as the slot table, so the replay in timer_install cannot run out of slots.
QueuedCallback callback_queue[TIMER_MAX_SLOTS] = {};
int callback_queue_count = 0;

// The control byte must come first, then the low and the high byte. A count of 65536 sends two
// zero bytes, as 0 does, and the 8254 takes that as 65536.
VINTREL_IRQ_CODE void program_timer(uint8_t mode, int32_t count) {
    port_out8(PIT_CONTROL, mode);
    port_out8(PIT_DATA, uint8_t(count & 0xFF));
    port_out8(PIT_DATA, uint8_t((count >> 8) & 0xFF));
}

// Latches channel 0 and reads the count: the ticks since the terminal count
// (mode 0 keeps counting down through zero).
VINTREL_IRQ_CODE int32_t ticks_since_terminal_count() {
    // The latch freezes the value, so the two bytes read next belong to the same count.
    port_out8(PIT_CONTROL, PIT_LATCH);
    int32_t low = port_in8(PIT_DATA);
    int32_t high = port_in8(PIT_DATA);
    int32_t count = low | (high << 8);
    // A count of 65436 means 100 ticks have passed; the remainder turns a count of 0 into 0 rather
    // than 65536.
    return (65536 - count) % 65536;
}

// The ticks twelve latch-and-read sequences take. The smallest of a few
// measurements: the program can lose the processor in the middle of one
// (another process, a browser worker descheduled), and a latency taken from
// that stall would be added to every interrupt, running the callbacks fast.
int32_t measured_read_time() {
    // Larger than any difference the loop can produce, so the first measurement always replaces
    // it.
    int32_t best = 65536;
    for (int attempt = 0; attempt < 3; ++attempt) {
        ticks_since_terminal_count();
        int32_t e1 = ticks_since_terminal_count();
        // Eleven reads here and the one that yields e2 make the twelve.
        for (int i = 0; i < 11; ++i) ticks_since_terminal_count();
        int32_t e2 = ticks_since_terminal_count();
        int32_t d = e2 - e1;
        // The count wrapped between the readings: e1 = 65500 and e2 = 100 give -65400, corrected
        // to 136.
        if (d < 0) d += 65536;
        if (d < best) best = d;
    }
    return best;
}

VINTREL_IRQ_CODE void rest_tick() { timer_rest_counter = timer_rest_counter - 1; }

// With simulation on, it polls for the real retrace, so the countdown is set short by
// TIMER_MIN_PERIOD to bring the next pass in ahead of it. Otherwise the period is added to what
// remains, so lateness does not accumulate.
VINTREL_IRQ_CODE void retrace_event() {
    if (timer_retrace_simulation) {
        while (!(port_in8(VGA_STATUS) & VGA_RETRACE)) {
        }
        if (pending_pel_pan >= 0) {
            // The attribute port takes index and data through one address, so the flip-flop must
            // be reset before the pair is written.
            port_in8(VGA_STATUS);  // resets the attribute flip-flop
            port_out8(VGA_ATTRIBUTE, 0x33);
            port_out8(VGA_ATTRIBUTE, uint8_t(pending_pel_pan));
            pending_pel_pan = -1;
        }
        retrace_counter = retrace_counter + 1;
        // Works on a copy of the pointer, so the value tested is the value called.
        if (auto hook = retrace_hook) hook();
        timer_retrace_countdown = retrace_period - TIMER_MIN_PERIOD;
    } else {
        timer_retrace_countdown = timer_retrace_countdown + retrace_period;
        retrace_counter = retrace_counter + 1;
        if (auto hook = retrace_hook) hook();
    }
}

// Pins the data the interrupt works on, as well as its code. A variable newly used there belongs
// in this list. The callback queue is absent because only program code touches it.
void lock_driver() {
    platform_pin(timer_slots, sizeof timer_slots);
    platform_pin(const_cast<int32_t*>(&timer_installed), sizeof timer_installed);
    platform_pin(const_cast<int32_t*>(&timer_in_handler), sizeof timer_in_handler);
    platform_pin(const_cast<int32_t*>(&timer_delay), sizeof timer_delay);
    platform_pin(const_cast<int32_t*>(&timer_bios_countdown), sizeof timer_bios_countdown);
    platform_pin(const_cast<int32_t*>(&timer_retrace_countdown), sizeof timer_retrace_countdown);
    platform_pin(const_cast<int32_t*>(&retrace_period), sizeof retrace_period);
    platform_pin(const_cast<int32_t*>(&timer_latency), sizeof timer_latency);
    platform_pin(const_cast<int32_t*>(&pending_pel_pan), sizeof pending_pel_pan);
    platform_pin(const_cast<int32_t*>(&timer_retrace_simulation), sizeof timer_retrace_simulation);
    platform_pin(const_cast<int32_t*>(&retrace_counter), sizeof retrace_counter);
    platform_pin(const_cast<void (**)()>(&retrace_hook), sizeof retrace_hook);
    platform_pin(const_cast<int32_t*>(&timer_rest_counter), sizeof timer_rest_counter);
    platform_pin(const_cast<int32_t*>(&timer_fixed_rate), sizeof timer_fixed_rate);
    pin_interrupt_code();
}

}  // namespace

// Returns -1 when the BIOS tick is due, and 0 otherwise. In the -1 case no end-of-interrupt is
// sent here and interrupts are not enabled around the callbacks.
VINTREL_IRQ_CODE int timer_interrupt() {
    // A pass is still running its callbacks: only account for the time and
    // come back soon; the running pass or the next one does the work.
    if (timer_in_handler) {
        if (timer_fixed_rate) {
            timer_delay = timer_delay + TIMER_FIXED_RATE_TICKS;
        } else {
            timer_delay = timer_delay + REENTRY_TICKS + ticks_since_terminal_count();
            program_timer(PIT_MODE0, REENTRY_TICKS - timer_latency / 2);
        }
        port_out8(PIC_COMMAND, PIC_EOI);
        return 0;
    }
    timer_in_handler = -1;

    timer_retrace_countdown = timer_retrace_countdown - timer_delay;
    if (timer_retrace_countdown <= 0) retrace_event();
    int32_t next = timer_retrace_countdown < TIMER_MAX_PERIOD ? timer_retrace_countdown : TIMER_MAX_PERIOD;

    if (!timer_fixed_rate) {
        // Adds the time since the counter ran out, before the restart below loses it. The slots
        // and the BIOS countdown are charged with this sum.
        timer_delay = timer_delay + ticks_since_terminal_count() + timer_latency;
        program_timer(PIT_MODE0, 0);  // no interrupt while this pass runs
    }

    int32_t calls[TIMER_MAX_SLOTS];
    for (int i = 0; i < TIMER_MAX_SLOTS; ++i) {
        calls[i] = 0;
        TimerSlot& slot = timer_slots[i];
        // A speed of zero or less would keep the loop below from ever ending.
        if (slot.proc && slot.speed > 0) {
            slot.counter -= timer_delay;
            // Catches up on missed periods: speed 1000, counter 300 and a delay of 2500 give
            // -2200, then three calls and a counter of 800.
            while (slot.counter <= 0) {
                slot.counter += slot.speed;
                calls[i]++;
            }
            if (slot.counter < next) next = slot.counter;
        }
    }

    bool chaining = false;
    timer_bios_countdown = timer_bios_countdown - timer_delay;
    if (timer_bios_countdown <= 0) {
        // Adding instead of resetting keeps the overshoot, so the BIOS clock does not drift.
        timer_bios_countdown = timer_bios_countdown + 65536;
        chaining = true;
    }
    if (timer_bios_countdown < next) next = timer_bios_countdown;

    if (next < TIMER_MIN_PERIOD) next = TIMER_MIN_PERIOD;

    if (timer_fixed_rate) {
        timer_delay = TIMER_FIXED_RATE_TICKS;
    } else {
        // Read before reprogramming, which restarts the count; the time is charged to the next
        // interval.
        int32_t spent = ticks_since_terminal_count();
        program_timer(PIT_MODE0, next);
        timer_delay = next + spent;
    }

    if (!chaining) {
        port_out8(PIC_COMMAND, PIC_EOI);
        // Callbacks run with interrupts on, so a slow one can be interrupted by the timer itself.
        // timer_in_handler then sends that interrupt down the short path above.
        enable();
    }
    for (int i = 0; i < TIMER_MAX_SLOTS; ++i) {
        for (int32_t n = 0; n < calls[i]; ++n) {
            // Re-read: a callback may remove itself or another one.
            if (TimerProc proc = timer_slots[i].proc) proc();
        }
    }
    // Interrupts go off before the flag is cleared, so no new pass starts while this one is
    // leaving.
    if (!chaining) disable();

    timer_in_handler = 0;
    return chaining ? -1 : 0;
}

int timer_add_callback_ticks(TimerProc proc, int32_t ticks) {
    if (!timer_installed) {
        if (callback_queue_count >= TIMER_MAX_SLOTS) return -1;
        callback_queue[callback_queue_count++] = QueuedCallback{proc, ticks};
        return 0;
    }
    int slot = timer_find_callback(proc);
    // Removed and unused slots have a null procedure, so searching for null finds a free one.
    if (slot < 0) slot = timer_find_callback(nullptr);
    if (slot < 0) return -1;
    TimerSlot& s = timer_slots[slot];
    if (s.proc == proc) {
        // Keeps the time already waited when the speed changes: counter 400 of 1000, changed to
        // 1500, becomes 900, with 600 ticks still counted as passed.
        s.counter += ticks - s.speed;
    } else {
        s.counter = ticks;
        s.proc = proc;
    }
    // A free slot has speed 0 and is ignored by the interrupt, so this last write makes it live.
    s.speed = ticks;
    return 0;
}

int timer_add_callback(TimerProc proc, int32_t milliseconds) {
    return timer_add_callback_ticks(proc, timer_ms_to_ticks(milliseconds));
}

void timer_remove_callback(TimerProc proc) {
    int slot = timer_find_callback(proc);
    // A null argument would match a free slot, so it is turned away here.
    if (slot < 0 || !proc) return;
    timer_slots[slot] = TimerSlot{nullptr, 0, 0};
}

int timer_find_callback(TimerProc proc) {
    for (int i = 0; i < TIMER_MAX_SLOTS; ++i)
        if (timer_slots[i].proc == proc) return i;
    return -1;
}

int timer_install() {
    if (timer_installed) return -1;

    for (auto& slot : timer_slots) slot = TimerSlot{nullptr, 0, 0};
    lock_driver();

    retrace_hook = nullptr;
    timer_retrace_simulation = 0;
    pending_pel_pan = -1;
    retrace_period = TIMER_RETRACE_DEFAULT;
    timer_retrace_countdown = TIMER_RETRACE_DEFAULT;
    timer_bios_countdown = 65536;
    timer_delay = timer_fixed_rate ? TIMER_FIXED_RATE_TICKS : 65536;

    if (irq_install_handler(8, timer_interrupt) != 0) return -1;

    disable();
    for (int i = 0; i < 4; ++i) program_timer(timer_fixed_rate ? PIT_MODE2 : PIT_MODE0, timer_delay);

    // The measurement covers twelve reads, so this is the cost of 3.6 of them: 60 ticks give 540 /
    // 30 = 18.
    if (!timer_fixed_rate) timer_latency = 9 * measured_read_time() / 30;

    enable();
    lib_add_exit_function(timer_remove);
    // Must be set before the replay, or the callbacks would go back into the queue.
    timer_installed = -1;

    int queued = callback_queue_count;
    callback_queue_count = 0;
    for (int i = 0; i < queued; ++i) timer_add_callback_ticks(callback_queue[i].proc, callback_queue[i].ticks);
    return 0;
}

void timer_remove() {
    if (!timer_installed) return;
    timer_retrace_simulation = 0;
    disable();
    // Count 0 in the rate generator mode restores the BIOS rate of about 18.2 interrupts a second.
    program_timer(PIT_MODE2, 0);
    irq_remove_handler(8);
    program_timer(PIT_MODE2, 0);
    enable();
    lib_remove_exit_function(timer_remove);
    timer_installed = 0;
}

void wait_for_retrace() {
    // Lets a retrace already in progress finish, so the caller resumes near the start of a new
    // one.
    while (port_in8(VGA_STATUS) & VGA_RETRACE) {
    }
    if (timer_retrace_simulation) {
        int32_t seen = retrace_counter;
        while (retrace_counter == seen) platform_idle();
    } else {
        while (!(port_in8(VGA_STATUS) & VGA_RETRACE)) {
        }
    }
}

void timer_measure_retrace() {
    if (!timer_installed) return;
    int32_t simulation = timer_retrace_simulation;
    // Interrupts are off during the measurement, so waiting for the simulated counter would never
    // end; this makes wait_for_retrace poll the port.
    timer_retrace_simulation = 0;
    retrace_period = 0;
    int32_t sum = 0;
    for (int round = 0; round < 4; ++round) {
        bool critical = host_version > 2;
        if (critical) {
            RealModeRegs regs{};
            // Interrupt 2Fh functions 1681h and 1682h begin and end a critical section under
            // Windows, which keeps a task switch out of the measurement.
            regs.eax = 0x1681;
            platform_real_interrupt(0x2F, &regs);
        }
        disable();
        wait_for_retrace();
        // Started at one retrace and read at the next, the counter gives the period; 70 Hz comes
        // to about 17045 ticks.
        program_timer(PIT_MODE0, 0);
        wait_for_retrace();
        sum += ticks_since_terminal_count();
        if (critical) {
            RealModeRegs regs{};
            regs.eax = 0x1682;
            platform_real_interrupt(0x2F, &regs);
        }
        enable();
    }
    program_timer(PIT_MODE0, timer_delay);
    int32_t period = sum / 4;
    // A result outside the plausible range is replaced by the default instead of being used.
    if (period < TIMER_RETRACE_FASTEST || period > TIMER_RETRACE_SLOWEST) period = TIMER_RETRACE_DEFAULT;
    retrace_period = period;
    timer_retrace_countdown = period;
    timer_retrace_simulation = simulation;
}

void timer_set_retrace_simulation(int enable) {
    if (!timer_installed) return;
    // With a fixed rate the counter cannot be aimed at the retrace, so the request falls through
    // to the default period.
    if (enable && !timer_fixed_rate) {
        timer_measure_retrace();
        timer_retrace_simulation = -1;
    } else {
        timer_retrace_simulation = 0;
        retrace_period = TIMER_RETRACE_DEFAULT;
        timer_retrace_countdown = TIMER_RETRACE_DEFAULT;
    }
}

void timer_rest(int32_t milliseconds) { timer_rest_callback(milliseconds, nullptr); }

void timer_rest_callback(int32_t milliseconds, void (*fn)()) {
    if (!timer_installed) {
        if (milliseconds > 0) platform_delay(unsigned(milliseconds));
        return;
    }
    timer_rest_counter = milliseconds;
    if (timer_add_callback(rest_tick, 1) != 0) return;
    // The body runs before the test, so fn is called at least once even for a rest of zero.
    do {
        if (fn) fn();
        platform_idle();
    } while (timer_rest_counter > 0);
    timer_remove_callback(rest_tick);
}

}  // namespace vintrel
