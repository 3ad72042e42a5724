// The platform operations of include/vintrel/platform.h that reach the port
// bus, the real-mode interrupt services and the interrupt flag of the
// current machine (the DPMI host's own are in dpmi_host.cpp, the runtime's
// in runtime.cpp).
#include <cstdint>

#include "platform/host_services.h"
#include "platform/interrupts.h"
#include "platform/machine.h"

namespace vintrel {

using pc::machine;

namespace {

// Window moves that a row function made for drawing through a view are
// made on the windows themselves at the next port access or interrupt, so
// that code which goes on to use a window directly finds the bank chosen
// last. (Video BIOS calls decide for themselves: a row function's own
// switch must stay cheap.)
void catch_up_windows(pc::Machine& m) {
    if (m.memory().windows_deferred()) m.memory().bring_windows_up_to_date();
}

}  // namespace

uint8_t port_in8(uint16_t port) {
    pc::Machine& m = machine();
    pc::PlatformCall call(m.interrupts());
    catch_up_windows(m);
    m.clock().on_port_access();
    return m.bus().in8(port);
}

uint16_t port_in16(uint16_t port) {
    pc::Machine& m = machine();
    pc::PlatformCall call(m.interrupts());
    catch_up_windows(m);
    m.clock().on_port_access();
    return m.bus().in16(port);
}

void port_out8(uint16_t port, uint8_t value) {
    pc::Machine& m = machine();
    pc::PlatformCall call(m.interrupts());
    catch_up_windows(m);
    m.clock().on_port_access();
    m.bus().out8(port, value);
}

void port_out16(uint16_t port, uint16_t value) {
    pc::Machine& m = machine();
    pc::PlatformCall call(m.interrupts());
    catch_up_windows(m);
    m.clock().on_port_access();
    m.bus().out16(port, value);
}

void platform_real_interrupt(int number, RealModeRegs* regs) {
    regs->sp = 0;
    regs->ss = 0;
    pc::Machine& m = machine();
    pc::PlatformCall call(m.interrupts());
    if (number != 0x10) catch_up_windows(m);
    m.real_interrupt(number, *regs);
}

int platform_call_real_procedure(RealModeRegs*) { return -1; }

uint8_t* platform_conventional(uint32_t physical) { return machine().memory().conventional_seen(physical); }

void platform_call_vector(FarPtr handler) { machine().interrupts().call(handler); }

int disable() { return machine().interrupts().disable() ? 1 : 0; }
void enable() { machine().interrupts().enable(); }
void interrupts_restore(int was_enabled) { machine().interrupts().restore(was_enabled != 0); }
bool interrupts_enabled() { return machine().interrupts().enabled(); }

int platform_true_dos_version() { return machine().host_services().true_dos_version(); }

}  // namespace vintrel
