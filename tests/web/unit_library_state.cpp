// The browser unit tests' library state. The native tests gather the
// library's variables into a section of their own with a linker script and
// put them back before every case; the browser build's linker takes no
// script, so here nothing is put back: the processor tests run here set up
// all they use through their fixtures (a fresh machine, the library shut
// down at its end) and pass with every case in one process.
#include "support/library_state.h"

#include "vintrel/core.h"

namespace vintrel::test {

void shut_down_library() { lib_exit(); }

void restore_library_state() {}

}  // namespace vintrel::test
