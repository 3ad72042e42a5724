// What the clock thread needs of the operating system: one monotonic time
// for all threads, sleeping on a word until it changes or a deadline passes,
// waking such a sleeper, and its own scheduling. (Clock::kick, which tells the main thread, is defined beside
// these.)
#pragma once

#include <time.h>

#include <atomic>
#include <cstdint>

namespace vintrel::pc {

// Monotonic time in nanoseconds, the same time line in every thread.
#if defined(__EMSCRIPTEN__)
uint64_t monotonic_ns();
#else
inline uint64_t monotonic_ns() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000000u + uint64_t(ts.tv_nsec);
}
#endif

// Wakes one thread sleeping in futex_wait on `word`.
void futex_wake(std::atomic<uint32_t>* word);
// Sleeps while *word == expected, until the absolute CLOCK_MONOTONIC time
// `deadline_ns` (0: no deadline).
void futex_wait(std::atomic<uint32_t>* word, uint32_t expected, uint64_t deadline_ns);
// Called by the clock thread as it starts.
void clock_thread_tune();

}  // namespace vintrel::pc
