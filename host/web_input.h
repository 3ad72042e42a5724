// The page's input, read on the program's thread: the page writes events
// into a ring in shared memory (host/input_ring.h) and every platform call
// hands them to the devices (host/page_input.h).
#pragma once

namespace vintrel::pc {

class Machine;

// Starts taking the page's input into `machine`.
void connect_page_input(Machine& machine);

// Applies what the page has sent since the last call (the program's thread).
void take_page_input();

}  // namespace vintrel::pc
