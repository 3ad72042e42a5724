#include "support/library_state.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

#include "vintrel/core.h"

extern "C" {
extern unsigned char vintrel_state_begin[];
extern unsigned char vintrel_state_end[];
}

namespace vintrel::test {

namespace {

// The fatal signals lib_init takes over; the simulated PC's own signals are
// left alone.
constexpr int library_signals[] = {SIGABRT, SIGFPE, SIGILL, SIGSEGV, SIGTERM, SIGINT, SIGQUIT};

std::vector<unsigned char> initial_state;
// The words of the library's variables that earlier cases changed, kept
// reachable: memory the library still owned then is not reported as leaked.
// Never destroyed, so they are still there when the leak check runs at exit.
std::vector<uintptr_t>& retired_words = *new std::vector<uintptr_t>;
struct sigaction initial_actions[std::size(library_signals)];

// A plain byte copy: the range holds the sanitizer's red zones between the
// variables, which a checked copy would report.
__attribute__((no_sanitize("address"))) void copy_bytes(unsigned char* to, const unsigned char* from, size_t size) {
    volatile unsigned char* out = to;
    for (size_t i = 0; i < size; ++i) out[i] = from[i];
}

size_t state_size() { return size_t(vintrel_state_end - vintrel_state_begin); }

__attribute__((no_sanitize("address"))) void retire_changed_words() {
    const size_t words = initial_state.size() / sizeof(uintptr_t);
    const volatile uintptr_t* now = reinterpret_cast<const uintptr_t*>(vintrel_state_begin);
    const uintptr_t* then = reinterpret_cast<const uintptr_t*>(initial_state.data());
    for (size_t i = 0; i < words; ++i)
        if (now[i] != then[i]) retired_words.push_back(uintptr_t(now[i]));
}

void record() {
    initial_state.resize(state_size());
    copy_bytes(initial_state.data(), vintrel_state_begin, initial_state.size());
    for (size_t i = 0; i < std::size(library_signals); ++i) sigaction(library_signals[i], nullptr, &initial_actions[i]);
}

class RestoreBeforeEachCase : public ::testing::EmptyTestEventListener {
    void OnTestProgramStart(const ::testing::UnitTest&) override { record(); }
    void OnTestStart(const ::testing::TestInfo&) override { restore_library_state(); }
};

const bool registered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new RestoreBeforeEachCase);
    return true;
}();

}  // namespace

void shut_down_library() { lib_exit(); }

void restore_library_state() {
    if (initial_state.size() != state_size()) return;
    retire_changed_words();
    copy_bytes(vintrel_state_begin, initial_state.data(), initial_state.size());
    for (size_t i = 0; i < std::size(library_signals); ++i) sigaction(library_signals[i], &initial_actions[i], nullptr);
}

}  // namespace vintrel::test
