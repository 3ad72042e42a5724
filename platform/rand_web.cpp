// rand() and srand() of the browser build give GNU libc's sequence
// (libc_random.h), in place of its own C library's.
#include "platform/libc_random.h"

namespace {

vintrel::pc::LibcRandom& generator() {
    static vintrel::pc::LibcRandom random;
    return random;
}

}  // namespace

extern "C" int rand(void) { return generator().next(); }
extern "C" void srand(unsigned seed) { generator().seed(seed); }
