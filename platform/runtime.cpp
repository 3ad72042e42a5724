// The C runtime's services: at-exit, signals, delays, the executable's path,
// console keys from the BIOS keyboard buffer, text rows, idling.
#include "platform/runtime.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/interrupts.h"
#include "platform/machine.h"
#include "vintrel/platform.h"

namespace vintrel::pc {

namespace {

std::string executable_override;
bool executable_overridden = false;
std::atomic<int> pending_raise{0};
bool heap_may_move = true;

struct RealCallbackSlot {
    RealModeCallback procedure = nullptr;
    RealModeRegs* regs = nullptr;
};
constexpr uint16_t CALLBACK_SEGMENT = 0xF000;
constexpr int CALLBACK_SLOTS = 16;
RealCallbackSlot real_callbacks[CALLBACK_SLOTS];

uint16_t bda_word(int offset) {
    uint16_t value;
    std::memcpy(&value, machine().memory().conventional(0x400 + offset), 2);
    return value;
}

void set_bda_word(int offset, uint16_t value) { std::memcpy(machine().memory().conventional(0x400 + offset), &value, 2); }

// Work the main program owes at any platform call: a quit asked for by the
// window, a signal raised at interrupt time.
void main_program_checkpoint() {
    Machine& m = machine();
    if (m.interrupts().depth() != 0) return;
    if (int sig = pending_raise.exchange(0)) ::raise(sig);
    if (m.quit_requested()) std::exit(0);
}

}  // namespace

void set_executable_path(const char* path) {
    executable_overridden = path != nullptr;
    executable_override = path ? path : "";
}

bool heap_move_forbidden() { return !heap_may_move; }

}  // namespace vintrel::pc

namespace vintrel {

using pc::machine;

void platform_forbid_moving_heap() { pc::heap_may_move = false; }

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

void platform_raise_later(int signal_number) { pc::pending_raise.store(signal_number); }

void platform_delay(unsigned milliseconds) {
    pc::Machine& m = machine();
    if (m.clock().mode() == pc::ClockMode::Manual) {
        m.interrupts().run_for(uint64_t(milliseconds) * pc::PIT_HZ / 1000);
    } else {
        timespec ts{time_t(milliseconds / 1000), long(milliseconds % 1000) * 1000000L};
        while (nanosleep(&ts, &ts) != 0) {
        }
    }
    pc::main_program_checkpoint();
}

void platform_idle() {
    pc::Machine& m = machine();
    if (m.clock().mode() != pc::ClockMode::Manual) __builtin_ia32_pause();
    // Time passes (on the manual clock) and interrupts that are due are taken.
    m.interrupts().run_for(m.clock().mode() == pc::ClockMode::Manual ? 12 : 0);
    pc::main_program_checkpoint();
}

const char* platform_executable_path() {
    if (pc::executable_overridden) return pc::executable_override.c_str();
    static std::string path;
    if (path.empty()) {
        char buffer[4096];
        ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
        path = n > 0 ? std::string(buffer, size_t(n)) : std::string();
    }
    return path.c_str();
}

int platform_console_key_waiting() { return pc::bda_word(0x1A) != pc::bda_word(0x1C); }

int platform_console_read_key() {
    uint16_t head = pc::bda_word(0x1A);
    if (head == pc::bda_word(0x1C)) return -1;
    uint16_t key = pc::bda_word(head);
    head = uint16_t(head + 2);
    if (head >= pc::bda_word(0x82)) head = pc::bda_word(0x80);
    pc::set_bda_word(0x1A, head);
    return key;
}

int platform_text_rows() { return machine().memory().conventional(0x484)[0] + 1; }

void platform_set_text_rows(int rows) {
    if (rows == 25 || rows == 28 || rows == 43 || rows == 50) machine().memory().conventional(0x484)[0] = uint8_t(rows - 1);
}

int dpmi_alloc_real_callback(RealModeCallback procedure, RealModeRegs* regs, uint16_t* segment, uint16_t* offset) {
    for (int i = 0; i < pc::CALLBACK_SLOTS; ++i) {
        if (pc::real_callbacks[i].procedure) continue;
        pc::real_callbacks[i] = pc::RealCallbackSlot{procedure, regs};
        *segment = pc::CALLBACK_SEGMENT;
        *offset = uint16_t(i * 16);
        return 0;
    }
    return -1;
}

int dpmi_free_real_callback(uint16_t segment, uint16_t offset) {
    int i = offset / 16;
    if (segment != pc::CALLBACK_SEGMENT || offset % 16 || i >= pc::CALLBACK_SLOTS || !pc::real_callbacks[i].procedure)
        return -1;
    pc::real_callbacks[i] = pc::RealCallbackSlot{};
    return 0;
}

}  // namespace vintrel

namespace vintrel::pc {

bool invoke_real_callback(uint16_t segment, uint16_t offset, const RealModeRegs& regs) {
    int i = offset / 16;
    if (segment != CALLBACK_SEGMENT || offset % 16 || i >= CALLBACK_SLOTS || !real_callbacks[i].procedure) return false;
    RealCallbackSlot slot = real_callbacks[i];
    if (slot.regs) *slot.regs = regs;
    slot.procedure(slot.regs);
    return true;
}

}  // namespace vintrel::pc
