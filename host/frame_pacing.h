// When a display takes its next picture of the simulated screen.
#pragma once

#include <cstdint>

namespace vintrel::pc {

class Machine;

// Host nanoseconds from machine tick `now` until the simulated VGA starts
// scanning out a new frame: a program that copies its frame during the
// retrace (as after wait_for_retrace) has finished by then, so no picture
// shows half of one frame and half of the next. On the manual clock, one
// frame of `refresh_hz` in host time. At most 50 ms, so a display looks at
// its stop flag now and then.
uint64_t ns_until_next_picture(Machine& machine, uint64_t now, double refresh_hz);

}  // namespace vintrel::pc
