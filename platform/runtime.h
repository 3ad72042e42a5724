// The C runtime's DOS-specific services as the simulated PC provides them
// (at-exit, signals, delays, idling, the executable's path, console keys,
// text rows), with the state they keep per machine.
#pragma once

#include <atomic>
#include <string>

namespace vintrel::pc {

class Runtime {
public:
    // platform_executable_path() reports `path` (nullptr: the real one).
    void set_executable_path(const char* path) {
        executable_overridden_ = path != nullptr;
        executable_override_ = path ? path : "";
    }
    const char* executable_override() const {
        return executable_overridden_ ? executable_override_.c_str() : nullptr;
    }

    // Keeps the name platform_executable_path() hands out.
    const char* keep_executable_name(const std::string& name) {
        executable_name_ = name;
        return executable_name_.c_str();
    }

    // A signal raised at interrupt time, for the main program to raise.
    void raise_later(int signal_number) { pending_raise_.store(signal_number); }
    int take_pending_raise() { return pending_raise_.exchange(0); }

    // The runtime's start-up flag: whether memory may move when the heap grows.
    void forbid_moving_heap() { heap_may_move_ = false; }
    bool heap_move_forbidden() const { return !heap_may_move_; }

private:
    std::string executable_override_;
    bool executable_overridden_ = false;
    std::string executable_name_;
    std::atomic<int> pending_raise_{0};
    bool heap_may_move_ = true;
};

// The same on the current machine.
void set_executable_path(const char* path);
bool heap_move_forbidden();

// Work the main program owes at any platform call: a quit asked for by the
// window, a signal raised at interrupt time.
void main_program_checkpoint();
// The host file of the running program ("" when unknown).
std::string host_program_file();

}  // namespace vintrel::pc

#include "vintrel/platform.h"

namespace vintrel::pc {

// Makes platform_code_alloc refuse, as a host that forbids executable
// memory does (for tests of the fallbacks).
void set_code_memory_refused(bool refused);
// Runs the real-mode callback at segment:offset with `regs` (how the mouse
// driver calls the library back). False when nothing is allocated there.
bool invoke_real_callback(uint16_t segment, uint16_t offset, const RealModeRegs& regs);

}  // namespace vintrel::pc
