// The interval-timer driver: up to 16 callbacks at their own rates from the
// timer interrupt, the BIOS tick kept at 18.2 Hz, the 70 Hz retrace counter
// (optionally locked to the VGA's real retrace), millisecond rests, and the
// eight interrupt wrappers through which the timer and keyboard hook their
// interrupt vectors.
#pragma once

#include <cstdint>

#include "vintrel/platform.h"

namespace vintrel {

// ------------------------------------------------------------ time units
// The timer's input clock runs at 1.193 MHz; all driver times are in its ticks.
inline constexpr int32_t TIMER_TICKS_PER_MS = 1193;
inline constexpr int32_t TIMER_TICKS_PER_SECOND = 1193 * 1000;
inline constexpr int32_t timer_ms_to_ticks(int32_t ms) { return ms * TIMER_TICKS_PER_MS; }
inline constexpr int32_t timer_secs_to_ticks(int32_t seconds) { return seconds * TIMER_TICKS_PER_SECOND; }

inline constexpr int TIMER_MAX_SLOTS = 16;
// 17045 ticks per retrace is 70 Hz.
inline constexpr int32_t TIMER_RETRACE_DEFAULT = 17045;
// Slowest and fastest retrace periods a measurement may give (40 and 110 Hz).
inline constexpr int32_t TIMER_RETRACE_SLOWEST = 29829;
inline constexpr int32_t TIMER_RETRACE_FASTEST = 10847;
// Every interrupt counts as this many ticks in fixed-rate mode (200 Hz).
inline constexpr int32_t TIMER_FIXED_RATE_TICKS = 5965;
// The timer is reprogrammed no sooner and no later than these.
inline constexpr int32_t TIMER_MIN_PERIOD = 1024;
inline constexpr int32_t TIMER_MAX_PERIOD = 32768;

using TimerProc = void (*)();

struct TimerSlot {
    TimerProc proc;   // null: free slot
    int32_t speed;    // interval in ticks; 0 or less: never called
    int32_t counter;  // ticks left until the next call
};

// ------------------------------------------------------------ driver state
// Shared with the interrupt: the main program reads these while the
// interrupt changes them.
extern TimerSlot timer_slots[TIMER_MAX_SLOTS];
extern volatile int32_t timer_installed;         // -1 while installed
extern volatile int32_t timer_in_handler;        // -1 during a full pass of timer_interrupt
extern volatile int32_t timer_delay;             // ticks the next interrupt accounts for
extern volatile int32_t timer_bios_countdown;    // ticks until the next chain to the BIOS
extern volatile int32_t timer_retrace_countdown; // ticks until the next retrace event
extern volatile int32_t retrace_period;          // ticks per retrace
extern volatile int32_t timer_latency;           // ticks lost by one read-and-reprogram
extern volatile int32_t pending_pel_pan;         // written at the next simulated retrace; -1: none
extern volatile int32_t timer_retrace_simulation;  // -1 while simulation is on
extern volatile int32_t retrace_counter;         // one more at every retrace event
extern void (*volatile retrace_hook)();          // called from the interrupt at every retrace event
extern volatile int32_t timer_rest_counter;      // milliseconds left in timer_rest

// ------------------------------------------------------------ operations
// 0, or -1 when already installed or no interrupt wrapper is free.
int timer_install();
void timer_remove();

// 0, or -1 when no slot (before installation: no queue entry) is free. A proc
// already present keeps its slot and takes the new interval relative to the
// time already run.
int timer_add_callback_ticks(TimerProc proc, int32_t ticks);
int timer_add_callback(TimerProc proc, int32_t milliseconds);
void timer_remove_callback(TimerProc proc);
// Slot index 0..15, or -1.
int timer_find_callback(TimerProc proc);

// Locks the retrace counter to the VGA's retrace (measuring its rate) or
// frees it to run at 70 Hz. Does nothing when the timer is not installed;
// refused (stays off) in fixed-rate mode.
void timer_set_retrace_simulation(int enable);
void timer_measure_retrace();

// Busy waits of `milliseconds`; the second calls `fn` (when not null) on
// every pass of its loop, at least once.
void timer_rest(int32_t milliseconds);
void timer_rest_callback(int32_t milliseconds, void (*fn)());

// Waits for the start of the next vertical retrace.
void wait_for_retrace();

// The interrupt handler itself (wrapper protocol: 0 = acknowledged, -1 =
// chain to the previous handler).
int timer_interrupt();

// ------------------------------------------------------ interrupt wrappers
inline constexpr int IRQ_WRAPPERS = 8;
inline constexpr int IRQ_STACK_SIZE = 8192;
// A fresh stack pointer starts this far below the top of its stack.
inline constexpr int IRQ_STACK_RESERVE = 32;

// Returns 0 when it acknowledged the interrupt controller itself, anything
// else to have the wrapper chain to the previous handler of the vector.
using IrqHandler = int (*)();

struct IrqWrapperEntry {
    IrqHandler handler;  // null: free entry
    int32_t vector;
    FarPtr previous;     // protected-mode vector found at installation
};

extern IrqWrapperEntry irq_wrappers[IRQ_WRAPPERS];
// Base of each wrapper stack (null when its allocation failed) and its stack
// pointer: base + 8160 when free, 0 while in use or never usable.
extern uint8_t* irq_stacks[IRQ_WRAPPERS];
extern volatile uintptr_t irq_stack_pointers[IRQ_WRAPPERS];

// 0, or -1 when all eight wrappers are taken.
int irq_install_handler(int vector, IrqHandler handler);
// Restores the vector found at installation; nothing when not hooked.
void irq_remove_handler(int vector);

}  // namespace vintrel
