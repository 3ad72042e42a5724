// The host's poll hook (host_poll.h).
#include "platform/host_poll.h"

namespace vintrel::pc {

namespace detail {

std::atomic<HostPoll> host_poll_hook{nullptr};

void run_host_poll(HostPoll poll) {
    // The hook's own platform calls come back here.
    thread_local bool polling = false;
    if (polling) return;
    polling = true;
    poll();
    polling = false;
}

}  // namespace detail

void set_host_poll(HostPoll poll) { detail::host_poll_hook.store(poll, std::memory_order_relaxed); }

}  // namespace vintrel::pc
