// The clock thread's system services on Linux: futexes, timer slack, and a
// real-time signal to the main thread as the kick.
#include "platform/clock_os.h"

#include <linux/futex.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <ctime>

#include "platform/clock.h"

namespace vintrel::pc {

void futex_wake(std::atomic<uint32_t>* word) {
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

void futex_wait(std::atomic<uint32_t>* word, uint32_t expected, uint64_t deadline_ns) {
    timespec ts{time_t(deadline_ns / 1000000000u), long(deadline_ns % 1000000000u)};
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAIT_BITSET_PRIVATE, expected,
            deadline_ns ? &ts : nullptr, nullptr, FUTEX_BITSET_MATCH_ANY);
}

void clock_thread_tune() {
    // Wake-ups as close to the deadline as the kernel can make them.
    prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
}

void Clock::kick() const {
    if (pid_t target = target_.load()) syscall(SYS_tgkill, getpid(), target, signal_number_);
}

}  // namespace vintrel::pc
