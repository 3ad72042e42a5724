// The browser build's rand(): the same sequence as the native C library's,
// so random test pictures are the same in both.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/libc_random.h"

namespace {

TEST(LibcRandom, GivesTheNativeCLibrarysSequenceForEverySeed) {
    const unsigned seeds[] = {1, 0, 2, 42, 12345, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu};
    for (unsigned seed : seeds) {
        SCOPED_TRACE(seed);
        std::srand(seed);
        vintrel::pc::LibcRandom random;
        random.seed(seed);
        for (int i = 0; i < 2000; ++i) ASSERT_EQ(random.next(), std::rand()) << "result " << i;
    }
}

TEST(LibcRandom, UnseededStartsAsSeedOne) {
    vintrel::pc::LibcRandom unseeded, one;
    one.seed(1);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(unseeded.next(), one.next());
}

}  // namespace
