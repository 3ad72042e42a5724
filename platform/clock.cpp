// The machine's master clock and the clock thread.
#include "platform/clock.h"

#include <signal.h>

#include <cerrno>
#include <ctime>

#include "platform/clock_os.h"

namespace vintrel::pc {

Clock::Clock(ClockMode mode) : mode_(mode), origin_ns_(monotonic_ns()) {
    // A slot left at 0 would count as due from the very first tick, so every slot starts empty.
    for (auto& d : due_) d.store(CLOCK_NEVER, std::memory_order_relaxed);
}

// Destroying a std::thread that is still joinable ends the process, so the thread is joined first.
Clock::~Clock() { stop_thread(); }

uint64_t Clock::now() const {
    if (mode_ == ClockMode::Manual) return virtual_ticks_.load(std::memory_order_relaxed);
    return ticks_from_ns(monotonic_ns() - origin_ns_);
}

void Clock::advance(uint64_t ticks) {
    if (mode_ == ClockMode::Manual) virtual_ticks_.fetch_add(ticks, std::memory_order_relaxed);
}

void Clock::advance_to(uint64_t tick) {
    if (mode_ != ClockMode::Manual) return;
    uint64_t now = virtual_ticks_.load(std::memory_order_relaxed);
    // A failed exchange reloads `now`, so the loop also ends when another thread has already moved
    // the clock to or past `tick`; time never steps back.
    while (now < tick && !virtual_ticks_.compare_exchange_weak(now, tick, std::memory_order_relaxed)) {
    }
}

// Reuses released slots before extending the range; `sources_` never shrinks, so scans up to it
// cover every slot handed out.
int Clock::add_event_source() {
    for (int i = 0; i < sources_; ++i) {
        if (released_[i]) {
            released_[i] = false;
            return i;
        }
    }
    if (sources_ >= CLOCK_EVENT_SOURCES) return -1;
    return sources_++;
}

void Clock::release_event_source(int source) {
    if (source < 0 || source >= sources_ || released_[source]) return;
    due_[source].store(CLOCK_NEVER, std::memory_order_seq_cst);
    released_[source] = true;
}

void Clock::set_due(int source, uint64_t tick) {
    if (source < 0 || source >= CLOCK_EVENT_SOURCES) return;
    due_[source].store(tick, std::memory_order_seq_cst);
    // With the thread sleeping towards 5000, publishing 8000 costs no system call, while 3000
    // wakes it.
    if (thread_running() && tick < sleeping_until_.load(std::memory_order_seq_cst)) {
        // The word changes before the wake call, so a thread that has read `seen` but is not yet
        // asleep returns from its wait at once.
        wake_.fetch_add(1, std::memory_order_release);
        futex_wake(&wake_);
    }
}

uint64_t Clock::next_due() const {
    uint64_t earliest = CLOCK_NEVER;
    for (int i = 0; i < sources_; ++i) {
        uint64_t d = due_[i].load(std::memory_order_acquire);
        if (d < earliest) earliest = d;
    }
    return earliest;
}

void Clock::start_thread(pid_t target, int signal_number) {
    if (mode_ == ClockMode::Manual || thread_.joinable()) return;
    signal_number_ = signal_number;
    target_.store(target);
    stop_.store(false);
    // The thread takes none of the process's asynchronous signals.
    sigset_t all, previous;
    sigfillset(&all);
    // A new thread inherits its creator's mask, so blocking around the creation leaves no moment
    // when it could take a signal.
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    thread_ = std::thread([this] { thread_main(); });
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

void Clock::stop_thread() {
    if (!thread_.joinable()) return;
    stop_.store(true);
    sleeping_until_.store(0);
    wake_.fetch_add(1, std::memory_order_release);
    futex_wake(&wake_);
    thread_.join();
}

void Clock::thread_main() {
    clock_thread_tune();
    while (!stop_.load()) {
        uint32_t seen = wake_.load(std::memory_order_acquire);
        // Announce the deadline before reading the schedule: an event
        // published after this either is seen below or wakes us.
        sleeping_until_.store(0, std::memory_order_seq_cst);
        uint64_t due = next_due();
        sleeping_until_.store(due, std::memory_order_seq_cst);
        // While 0 was announced, `set_due` sent no wake-up; this second scan catches an earlier
        // event published meanwhile.
        if (next_due() < due) continue;
        if (due == CLOCK_NEVER) {
            futex_wait(&wake_, seen, 0);
            continue;
        }
        uint64_t now = this->now();
        if (due > now) {
            // The first nanosecond at which the tick count reaches `due`.
            uint64_t ns = uint64_t(((unsigned __int128)due * 1000000000u + PIT_HZ - 1) / PIT_HZ);
            futex_wait(&wake_, seen, origin_ns_ + ns);
            continue;
        }
        // Due: take the events off the schedule (their devices publish the
        // next ones when the main thread has caught up) and signal once.
        for (int i = 0; i < sources_; ++i) {
            uint64_t d = due_[i].load(std::memory_order_acquire);
            // If a device republishes between the load and the exchange, the exchange fails and
            // the new tick stays.
            if (d <= now) due_[i].compare_exchange_strong(d, CLOCK_NEVER, std::memory_order_acq_rel);
        }
        kick();
    }
}

}  // namespace vintrel::pc
