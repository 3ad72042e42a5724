// Port-write sequences to the simulated PC (VGA, its BIOS mode sets, timer,
// interrupt controller, keyboard controller, game port, unclaimed ports),
// then the frame the VGA shows: it must stay within bounds and render.
#include <cstring>

#include "fuzz_support.h"
#include "platform/machine.h"
#include "platform/renderer.h"
#include "vintrel/platform.h"

using namespace vintrel;

namespace {

constexpr uint16_t other_ports[] = {0x20, 0x21, 0xA0, 0xA1, 0x40, 0x41, 0x42, 0x43, 0x60, 0x61, 0x64, 0x201, 0x378, 0x379, 0x80};

uint16_t port_from(uint8_t a, uint8_t b) {
    if (a & 0x80) return other_ports[b % (sizeof other_ports / sizeof other_ports[0])];
    return uint16_t(0x3B0 + b % 0x30);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pc::MachineConfig config;
    config.clock = pc::ClockMode::Manual;
    pc::Machine machine(config);
    pc::Machine* previous = pc::make_current(&machine);
    pc::Frame frame;
    for (size_t i = 0; i + 3 <= size; i += 3) {
        const uint8_t a = data[i], b = data[i + 1], value = data[i + 2];
        const uint16_t port = port_from(a, b);
        switch (a & 0x07) {
        case 0: port_in8(port); break;
        case 1: port_out16(port, uint16_t(value << 8 | (a >> 3))); break;
        case 2: {
            // A BIOS mode set, as the drivers start with.
            RealModeRegs regs{};
            regs.eax = value & 0x7F;
            platform_real_interrupt(0x10, &regs);
            break;
        }
        case 3:
            if ((value & 0x0F) == 0) pc::render_frame(machine, frame);
            [[fallthrough]];
        default: port_out8(port, value); break;
        }
    }
    pc::render_frame(machine, frame);
    if (frame.width < 1 || frame.height < 1 || frame.width > 2048 || frame.height > 1024 ||
        frame.pixels.size() != size_t(frame.width) * size_t(frame.height))
        __builtin_trap();
    uint32_t sum = 0;
    for (uint32_t p : frame.pixels) sum += p;
    (void)sum;
    pc::make_current(previous);
    return 0;
}
