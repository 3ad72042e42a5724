// Library-wide state put back to what it was at program start, before every
// test case: the library's variables (gathered by library_state.ld) and the
// process's signal dispositions, which lib_init changes. So a test binary
// run directly with all its cases in one process gives each case the state a
// process of its own would.
#pragma once

namespace vintrel::test {

// Shuts down whatever the library installed on the current machine (while it
// is still current), as the program's exit would.
void shut_down_library();

// Restores the library's variables and the signal dispositions recorded when
// the test program started. Called before each case by a test listener.
void restore_library_state();

}  // namespace vintrel::test
