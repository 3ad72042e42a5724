// The machine's master clock.
#include "platform/clock.h"

#include <ctime>

namespace vintrel::pc {

namespace {
uint64_t monotonic_ns() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000000u + uint64_t(ts.tv_nsec);
}
}  // namespace

Clock::Clock(ClockMode mode) : mode_(mode), origin_ns_(monotonic_ns()) {}

uint64_t Clock::now() const {
    if (mode_ == ClockMode::Manual) return virtual_ticks_.load(std::memory_order_relaxed);
    return ticks_from_ns(monotonic_ns() - origin_ns_);
}

void Clock::advance(uint64_t ticks) {
    if (mode_ == ClockMode::Manual) virtual_ticks_.fetch_add(ticks, std::memory_order_relaxed);
}

}  // namespace vintrel::pc
