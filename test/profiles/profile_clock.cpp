/*
 * Makes the keyboard check drive the manual clock: while an active object lives, each call of the
 * hook runs the machine's interrupts for a millisecond and then asks the saved hook. A nested
 * object finds the hook in place and stays inactive, so only the outer one restores it.
 */
#include "test/profiles/profile_clock.h"

#include "platform/clock.h"
#include "platform/interrupts.h"
#include "platform/machine.h"
#include "vintrel/keyboard.h"

namespace vintrel {

namespace {

KeyInputHook saved_hook = nullptr;

int let_a_millisecond_pass() {
    pc::machine().interrupts().run_for(pc::PIT_HZ / 1000);
    return saved_hook ? saved_hook() : 0;
}

}  // namespace

ProfileClockStep::ProfileClockStep() {
    if (!pc::machine().clock().manual() || key_pressed_hook == let_a_millisecond_pass) return;
    saved_hook = key_pressed_hook;
    key_pressed_hook = let_a_millisecond_pass;
    active_ = true;
}

ProfileClockStep::~ProfileClockStep() {
    if (!active_) return;
    key_pressed_hook = saved_hook;
    saved_hook = nullptr;
}

}  // namespace vintrel
