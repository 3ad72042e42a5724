// The simulated PC's core: the port bus, physical memory and the DPMI memory
// services, real-mode interrupt dispatch.
#include <gtest/gtest.h>

#include <cstring>
#include <unistd.h>

#include "platform/runtime.h"
#include "support/fresh_machine.h"
#include "vintrel/core.h"
#include "vintrel/platform.h"

using namespace vintrel;
using vintrel::test::FreshMachine;

namespace {

// Drives the simulated PC through free functions for port access, conventional memory, DPMI
// services and real-mode interrupts, and checks the outcome through the machine object m or the
// values returned. Each test builds a FreshMachine before its first such call, and the calls reach
// it without being passed a machine. ByteDevice is a port device for the bus: its address is
// mapped beside two static functions and comes back to them as self. The last test ends the
// program, so it runs as a death test in a child process.
struct ByteDevice {
    uint8_t last_port_low = 0;
    uint8_t values[4] = {};
    // The low two bits of the port choose the cell, so port 0x302 uses values[2] and the index
    // stays within the array.
    static uint8_t read(void* self, uint16_t port) { return static_cast<ByteDevice*>(self)->values[port & 3]; }
    static void write(void* self, uint16_t port, uint8_t v) { static_cast<ByteDevice*>(self)->values[port & 3] = v; }
};

}  // namespace

TEST(PortBus, UnhandledReadsGiveFFAndAreCounted) {
    FreshMachine m;
    uint64_t before = m->bus().unhandled_reads();
    EXPECT_EQ(port_in8(0x1234), 0xFF);
    EXPECT_EQ(port_in16(0x1234), 0xFFFF);
    // The byte read counts once and the word read twice, once for each of its bytes, which makes
    // 3.
    EXPECT_EQ(m->bus().unhandled_reads(), before + 3);
}

TEST(PortBus, WordAccessWithoutWordHandlerSplitsIntoTwoBytes) {
    FreshMachine m;
    ByteDevice device;
    m->bus().map(0x300, 0x303, pc::PortHandlers{&device, &ByteDevice::read, &ByteDevice::write});
    m->bus().set_trace(true);
    // The low byte goes to the lower port: 0xBEEF puts 0xEF at 0x301 and 0xBE at 0x302.
    port_out16(0x301, 0xBEEF);
    EXPECT_EQ(device.values[1], 0xEF);
    EXPECT_EQ(device.values[2], 0xBE);
    EXPECT_EQ(port_in16(0x301), 0xBEEF);
    ASSERT_EQ(m->bus().trace().size(), 2u);
    EXPECT_EQ(m->bus().trace()[0].port, 0x301);
    EXPECT_EQ(m->bus().trace()[1].port, 0x302);
    EXPECT_EQ(m->bus().trace()[1].value, 0xBE);
}

TEST(PortBus, PortAccessesAdvanceTheManualClockAndBusCycles) {
    FreshMachine m;
    uint64_t t0 = m->clock().now(), c0 = m->clock().bus_cycles();
    for (int i = 0; i < 10; ++i) port_in8(0x80);
    EXPECT_EQ(m->clock().now() - t0, 10u);
    EXPECT_EQ(m->clock().bus_cycles() - c0, 10u);
}

TEST(Memory, WindowShowsVideoMemoryAtTheMappedOffset) {
    FreshMachine m;
    uint8_t* window = platform_conventional(0xA0000);
    ASSERT_NE(window, nullptr);
    window[5] = 0x42;
    EXPECT_EQ(m->memory().vram()[5], 0x42);
    // The host pointer stays the same while the video memory behind it moves: window[7] now shows
    // video byte 0x10007.
    ASSERT_TRUE(m->memory().map_window(0x10000));
    m->memory().vram()[0x10000 + 7] = 0x99;
    EXPECT_EQ(window[7], 0x99);
    EXPECT_FALSE(m->memory().map_window(0x123));  // not page-aligned
    // From here the window is detached from video memory, so writing 1 to window[7] must leave
    // 0x99 at 0x10007.
    m->memory().map_window_shadow();
    window[7] = 1;
    EXPECT_EQ(m->memory().vram()[0x10000 + 7], 0x99);
    ASSERT_TRUE(m->memory().map_window(0));
    EXPECT_EQ(window[5], 0x42);
}

TEST(Memory, ConventionalMemoryHoldsTheBiosDateAndIsBelow4GB) {
    FreshMachine m;
    // A DPMI descriptor has a 32-bit base, so a selector can describe host memory only if it lies
    // below 4 GB.
    EXPECT_LT(reinterpret_cast<uintptr_t>(platform_conventional(0)), uintptr_t(1) << 32);
    EXPECT_EQ(platform_conventional(0x100000), nullptr);
    char date[9] = {};
    std::memcpy(date, platform_conventional(0xFFFF5), 8);
    // A BIOS date "MM/DD/YY", not the emulator's.
    for (int i : {0, 1, 3, 4, 6, 7}) EXPECT_TRUE(date[i] >= '0' && date[i] <= '9') << date;
    EXPECT_EQ(date[2], '/');
    EXPECT_EQ(date[5], '/');
    EXPECT_STRNE(date, "02/25/93");
    EXPECT_EQ(platform_conventional(0xFFFF5)[8], 0);
}

TEST(Dpmi, DosBlocksDoNotOverlapAndAreReusedAfterFree) {
    FreshMachine m;
    DosBlock a{}, b{}, c{};
    ASSERT_EQ(dpmi_dos_alloc(0x100, &a), 0);
    ASSERT_EQ(dpmi_dos_alloc(0x10, &b), 0);
    // Sizes are in 16-byte paragraphs, the unit of a segment number: a takes 0x100 of them, so b
    // starts at least 0x100 segments higher.
    EXPECT_GE(b.segment, a.segment + 0x100);
    EXPECT_EQ(a.host, platform_conventional(uint32_t(a.segment) * 16));
    EXPECT_EQ(dpmi_segment_base(a.selector), reinterpret_cast<uintptr_t>(a.host));
    EXPECT_EQ(dpmi_dos_free(a.selector), 0);
    EXPECT_EQ(dpmi_dos_free(a.selector), -1);
    // b is still held, so freeing a leaves a hole of 0x100 paragraphs; a request for 0x80 fits and
    // must get its start.
    ASSERT_EQ(dpmi_dos_alloc(0x80, &c), 0);
    EXPECT_EQ(c.segment, a.segment);
    EXPECT_EQ(dpmi_dos_alloc(0xFFFF, &c), -1);  // more than conventional memory holds
    EXPECT_LT(uint32_t(b.segment) * 16 + 0x100, 0xA0000u);
}

TEST(Dpmi, DescriptorsAndPhysicalMapping) {
    FreshMachine m;
    int sel = dpmi_alloc_descriptor();
    ASSERT_GT(sel, 0);
    EXPECT_EQ(dpmi_set_segment_base(uint16_t(sel), 0x1234000), 0);
    EXPECT_EQ(dpmi_set_segment_limit(uint16_t(sel), 0xFFFF), 0);
    EXPECT_EQ(dpmi_segment_base(uint16_t(sel)), 0x1234000u);
    EXPECT_EQ(dpmi_free_descriptor(uint16_t(sel)), 0);
    EXPECT_EQ(dpmi_set_segment_base(uint16_t(sel), 0), -1);
    EXPECT_EQ(dpmi_segment_base(platform_data_selector()), 0u);

    EXPECT_EQ(dpmi_map_physical(0xF0000000u, 4096), nullptr);  // nothing there
    m->memory().register_physical(0xF0000000u, m->memory().vram_size(), m->memory().vram());
    EXPECT_EQ(dpmi_map_physical(0xF0001000u, 4096), m->memory().vram() + 0x1000);
    EXPECT_EQ(dpmi_map_physical(0xA0000, 0x10000), platform_conventional(0xA0000));

    DpmiFreeInfo info;
    EXPECT_EQ(dpmi_free_memory_info(&info), 0);
    EXPECT_GT(info.largest_free_block, 0u);
    EXPECT_LE(info.free_pages, info.total_physical_pages);
}

TEST(RealInterrupts, UnknownInterruptLeavesRegistersAndHookChains) {
    FreshMachine m;
    RealModeRegs regs{};
    regs.eax = 0x1234;
    regs.ebx = 0x5678;
    platform_real_interrupt(0x77, &regs);
    EXPECT_EQ(regs.eax, 0x1234u);
    EXPECT_EQ(regs.ebx, 0x5678u);

    static pc::RealService previous;
    // The lambda captures nothing, so the service it replaces is kept in a static. Passing the
    // call on needs the check, because the earlier service may have no function.
    previous = m->hook_real_interrupt(0x77, pc::RealService{[](void*, RealModeRegs& r) {
                                                               r.ebx = 1;
                                                               if (previous.function) previous.function(previous.device, r);
                                                           },
                                                           nullptr});
    platform_real_interrupt(0x77, &regs);
    EXPECT_EQ(regs.ebx, 1u);
}

TEST(RealInterrupts, RealModeCallbacksAreHandles) {
    FreshMachine m;
    static int seen_ax = 0;
    RealModeRegs record{};
    uint16_t segment = 0, offset = 0;
    ASSERT_EQ(dpmi_alloc_real_callback([](RealModeRegs* r) { seen_ax = int(r->eax); }, &record, &segment, &offset), 0);
    RealModeRegs event{};
    event.eax = 3;
    // record starts zeroed, so the 3 seen by the callback must have come from event.
    EXPECT_TRUE(pc::invoke_real_callback(segment, offset, event));
    EXPECT_EQ(seen_ax, 3);
    EXPECT_EQ(dpmi_free_real_callback(segment, offset), 0);
    EXPECT_FALSE(pc::invoke_real_callback(segment, offset, event));
}

// If a thousand idle calls do not end the program, _Exit(3) does, without running exit functions,
// so the exit code and the note would both be wrong.
TEST(QuitRequest, EndsTheProgramThroughItsExitFunctions) {
    // What closing the window does: the main program leaves through exit()
    // at its next wait, so the library's exit-function list runs.
    EXPECT_EXIT(
        {
            FreshMachine m;
            lib_init();
            lib_add_exit_function([] {
                // The death test matches text on standard error, descriptor 2; sizeof note - 1
                // leaves out the terminator.
                static const char note[] = "exit function ran\n";
                (void)!::write(2, note, sizeof note - 1);
            });
            m->request_quit();
            for (int i = 0; i < 1000; ++i) platform_idle();
            std::_Exit(3);
        },
        ::testing::ExitedWithCode(0), "exit function ran");
}
