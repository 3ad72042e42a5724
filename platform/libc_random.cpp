// GNU libc's rand() sequence.
#include "platform/libc_random.h"

namespace vintrel::pc {

// Fills the 34-word ring from the seed, taking 0 as 1, repeats words 0 to 2 as 31 to 33, then
// discards 310 results so that callers start with well-mixed words.
void LibcRandom::seed(unsigned seed) {
    int32_t r[34];
    r[0] = seed == 0 ? 1 : int32_t(seed);
    for (int i = 1; i < 31; ++i) {
        // 16807 * r mod (2^31 - 1), without overflow (Schrage).
        const int32_t hi = r[i - 1] / 127773, lo = r[i - 1] % 127773;
        int32_t word = 16807 * lo - 2836 * hi;
        if (word < 0) word += 2147483647;
        r[i] = word;
    }
    for (int i = 31; i < 34; ++i) r[i] = r[i - 31];
    for (int i = 0; i < 34; ++i) state_[i] = uint32_t(r[i]);
    at_ = 0;
    for (int i = 0; i < 310; ++i) next();
}

}  // namespace vintrel::pc
