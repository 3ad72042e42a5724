// The host's poll hook: a function the host sets (the browser host reads the
// page's input ring in it) that the main thread calls at platform calls,
// before pending interrupts are taken: on leaving a platform service (every
// port access), at idle points and delays, and when interrupts are enabled.
// Where the host has threads of its own that feed the devices (the native
// build) there is no hook and the call compiles to nothing.
//
// The hook runs on the main thread with no platform service active and may
// itself make platform calls (feed the keyboard controller, move the mouse):
// it is not called again from inside itself. Keep it cheap when there is
// nothing new: it runs at every port access.
#pragma once

#if defined(__EMSCRIPTEN__)
#include <atomic>
#endif

namespace vintrel::pc {

using HostPoll = void (*)();

#if defined(__EMSCRIPTEN__)
// Installs the hook (nullptr: none).
void set_host_poll(HostPoll poll);

namespace detail {
extern std::atomic<HostPoll> host_poll_hook;
void run_host_poll(HostPoll poll);
}  // namespace detail

inline void poll_host() {
    if (HostPoll poll = detail::host_poll_hook.load(std::memory_order_relaxed)) detail::run_host_poll(poll);
}
#else
inline void poll_host() {}
#endif

}  // namespace vintrel::pc
