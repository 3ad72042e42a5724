// The clock thread's system services in the browser: emscripten's futexes on
// shared memory, and as the kick a flag the main thread reads at its next
// platform call (there are no signals).
#include <emscripten/emscripten.h>
#include <emscripten/threading.h>

#include <cmath>
#include <ctime>

#include "platform/clock.h"
#include "platform/clock_os.h"

// Each worker's performance.now() counts from its own start (and the C
// library's monotonic clock corrects that only by a message's delay), but
// performance.timeOrigin + performance.now() is one time line for all.
EM_JS(double, vintrel_shared_now_ms, (), { return performance.timeOrigin + performance.now(); });

namespace vintrel::pc {

uint64_t monotonic_ns() { return uint64_t(vintrel_shared_now_ms() * 1e6); }

void futex_wake(std::atomic<uint32_t>* word) { emscripten_futex_wake(word, 1); }

namespace {

// A worker's timed wait wakes 50-200 us late, more than the lead the
// library's timer gives itself on a retrace: the last stretch before a
// deadline is spun instead.
constexpr uint64_t SPIN_NS = 250000;

}  // namespace

void futex_wait(std::atomic<uint32_t>* word, uint32_t expected, uint64_t deadline_ns) {
    if (!deadline_ns) {
        emscripten_futex_wait(word, expected, INFINITY);
        return;
    }
    const uint64_t now = monotonic_ns();
    if (deadline_ns <= now) return;
    if (deadline_ns - now > SPIN_NS) {
        // Back in the caller's loop early; the next call spins the rest.
        emscripten_futex_wait(word, expected, double(deadline_ns - SPIN_NS - now) / 1e6);
        return;
    }
    while (word->load(std::memory_order_acquire) == expected && monotonic_ns() < deadline_ns) {
    }
}

void clock_thread_tune() {}

void Clock::kick() const {
    if (std::atomic<bool>* flag = pending_flag_.load(std::memory_order_acquire))
        flag->store(true, std::memory_order_release);
}

}  // namespace vintrel::pc
