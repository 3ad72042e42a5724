// The sequence rand() gives under GNU libc on Linux (its default additive
// feedback generator: 34 words seeded by a multiplicative congruential
// generator, 310 results discarded). The browser build's C library has a
// different rand(); programs that draw random pictures there draw the same
// pictures as natively through this one.
#pragma once

#include <cstdint>

namespace vintrel::pc {

class LibcRandom {
public:
    LibcRandom() { seed(1); }
    void seed(unsigned seed);
    // 0 ... 2^31 - 1.
    int next() {
        const uint32_t value = state_[(at_ + 34 - 31) % 34] + state_[(at_ + 34 - 3) % 34];
        state_[at_] = value;
        at_ = (at_ + 1) % 34;
        return int(value >> 1);
    }

private:
    uint32_t state_[34];
    int at_ = 0;  // where the next word goes; it replaces the one 34 back
};

}  // namespace vintrel::pc
