// The C runtime's services: at-exit, signals, the executable's path, console
// keys from the BIOS keyboard buffer, text rows (delays and idling are in
// runtime_wait.cpp).
#include "platform/runtime.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/bios.h"
#include "platform/dos_file_system.h"
#include "platform/interrupts.h"
#include "platform/machine.h"
#include "vintrel/platform.h"

namespace vintrel::pc {

void main_program_checkpoint() {
    Machine& m = machine();
    if (m.interrupts().depth() != 0) return;
    if (int sig = m.runtime().take_pending_raise()) ::raise(sig);
    if (m.quit_requested()) std::exit(m.quit_status());
}

void set_executable_path(const char* path) { machine().runtime().set_executable_path(path); }

bool heap_move_forbidden() { return machine().runtime().heap_move_forbidden(); }

}  // namespace vintrel::pc

namespace vintrel {

using pc::machine;

void platform_forbid_moving_heap() { machine().runtime().forbid_moving_heap(); }

int platform_atexit(void (*function)()) { return std::atexit(function); }

SignalHandler platform_signal(int signal_number, SignalHandler handler) {
    if (handler == SIG_ERR) return SIG_ERR;
    struct sigaction action {}, previous {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // The handler may re-raise its own signal after reinstalling the old one.
    action.sa_flags = SA_NODEFER;
    if (sigaction(signal_number, &action, &previous) != 0) return SIG_ERR;
    return previous.sa_handler;
}

int platform_raise(int signal_number) { return ::raise(signal_number); }

void platform_raise_later(int signal_number) { machine().runtime().raise_later(signal_number); }

const char* platform_executable_path() {
    pc::Machine& m = machine();
    std::string host;
    if (const char* path = m.runtime().executable_override()) host = path;
    else host = pc::host_program_file();
    // Programs see their own file by its DOS name.
    const int saved_errno = errno;
    std::string dos;
    if (host.empty() || !m.dos_files().dos_name_of_host(host, &dos)) dos = host;
    errno = saved_errno;
    return m.runtime().keep_executable_name(dos);
}

int platform_console_key_waiting() {
    pc::Machine& m = machine();
    // Bytes the keyboard has sent meanwhile reach the BIOS first, even in a
    // program that has hooked no interrupt.
    if (m.interrupts().in_platform() == 0) m.interrupts().run_for(0);
    return m.bios().key_waiting() ? 1 : 0;
}

int platform_console_read_key() { return machine().bios().read_key(); }

int platform_text_rows() { return machine().memory().conventional(0x484)[0] + 1; }

void platform_set_text_rows(int rows) {
    if (rows == 25 || rows == 28 || rows == 43 || rows == 50) machine().memory().conventional(0x484)[0] = uint8_t(rows - 1);
}

}  // namespace vintrel
