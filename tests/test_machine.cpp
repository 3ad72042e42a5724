// The machine object: everything the simulated PC keeps belongs to one
// Machine, so a machine made after another starts clean, and two machines
// side by side keep their processors apart.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <vector>

#include "platform/bios.h"
#include "platform/cpu_exec.h"
#include "platform/dpmi_host.h"
#include "platform/interrupts.h"
#include "platform/machine.h"
#include "platform/runtime.h"
#include "support/fresh_machine.h"
#include "vintrel/platform.h"

using namespace vintrel;
using vintrel::test::FreshMachine;

namespace {

// These two do nothing when run; the test needs them for their addresses, to register as a
// callback and as an interrupt vector.
void ignore_callback(RealModeRegs*) {}
void own_timer_handler() {}

// Counts stores that reach the device handler. It is shared by all machines, so it is set to zero
// just before the run that is measured.
uint32_t device_writes = 0;
void count_write(void*, uintptr_t, uint32_t, int) { ++device_writes; }
uint32_t read_nothing(void*, uintptr_t, int) { return 0; }

constexpr uint16_t DEVICE_SELECTOR = 0x7F8;

// What a first machine leaves behind in every service that keeps state.
struct FirstMachineFootprint {
    int descriptor = -1;
    uint16_t dos_segment = 0;
    uint16_t callback_segment = 0, callback_offset = 0;
};

// Works partly through free functions that act on the current machine and partly through m, so m
// has to be the current machine. It returns the numbers handed out, which a new machine should
// hand out again.
FirstMachineFootprint dirty_every_service(pc::Machine& m) {
    FirstMachineFootprint seen;
    pc::set_executable_path("/nowhere/program.exe");
    platform_raise_later(SIGUSR2);
    platform_forbid_moving_heap();
    pc::set_code_memory_refused(true);
    // Flips the setting instead of choosing a value, so the result differs from the default
    // whichever way the default stands.
    pc::exec_set_translation(!pc::exec_translation_enabled());
    pc::ExecSegmentHandler handler{nullptr, count_write, read_nothing};
    pc::exec_set_segment_handler(DEVICE_SELECTOR, &handler);
    seen.descriptor = dpmi_alloc_descriptor();
    DosBlock block{};
    EXPECT_EQ(dpmi_dos_alloc(64, &block), 0);
    seen.dos_segment = block.segment;
    // Static so that the record outlives this call, since the callback is registered with its
    // address.
    static RealModeRegs record;
    EXPECT_EQ(dpmi_alloc_real_callback(ignore_callback, &record, &seen.callback_segment, &seen.callback_offset), 0);
    platform_pin(&record, sizeof record);
    // Scan code 0x1E with character 0x61, the letter a. It is left unread so that a leaked
    // keyboard buffer would show.
    m.bios().put_key(0x1E61);
    m.interrupts().set_power_on_vector(8, FarPtr{platform_code_selector(), reinterpret_cast<uintptr_t>(&own_timer_handler)});
    m.interrupts().disable();
    return seen;
}

}  // namespace

TEST(Machine, ASecondMachineStartsClean) {
    FirstMachineFootprint first;
    bool first_translation = false;
    {
        // The inner block destroys the first machine before the second is made; what the checks
        // need from it is kept in the two variables outside.
        FreshMachine m;
        first = dirty_every_service(*m);
        first_translation = pc::exec_translation_enabled();
        // The pending signal must not fire here: it belongs to this machine.
        (void)m->runtime().take_pending_raise();
    }
    FreshMachine m;
    EXPECT_STRNE(platform_executable_path(), "/nowhere/program.exe");
    EXPECT_EQ(m->runtime().take_pending_raise(), 0);
    EXPECT_FALSE(pc::heap_move_forbidden());
    // Code memory was refused on the first machine, so a successful allocation shows that the
    // refusal ended with it.
    void* code = platform_code_alloc(64);
    EXPECT_NE(code, nullptr);
    platform_code_free(code, 64);
#if defined(__x86_64__) || defined(__EMSCRIPTEN__)
    // The first machine ended with the default flipped, so a second machine back at the default
    // must differ from it.
    EXPECT_NE(pc::exec_translation_enabled(), first_translation);
#endif
    EXPECT_EQ(m->processor().segment_handler(DEVICE_SELECTOR), nullptr);
    // Descriptors, DOS blocks and callbacks are handed out from the start.
    EXPECT_EQ(dpmi_alloc_descriptor(), first.descriptor);
    DosBlock block{};
    ASSERT_EQ(dpmi_dos_alloc(64, &block), 0);
    EXPECT_EQ(block.segment, first.dos_segment);
    // The address comes from the first machine. No callback has been allocated on this one, so the
    // call must find nothing to run.
    EXPECT_FALSE(pc::invoke_real_callback(first.callback_segment, first.callback_offset, RealModeRegs{}));
    EXPECT_EQ(m->dpmi().pinned_ranges(), 0u);
    EXPECT_FALSE(m->bios().key_waiting());
    // The power-on vector was replaced on the first machine and must be the BIOS timer routine
    // again.
    EXPECT_EQ(m->interrupts().vector(8).offset, reinterpret_cast<uintptr_t>(&pc::bios_timer_interrupt));
    EXPECT_TRUE(m->interrupts().enabled());
}

namespace {

// dword store through ES, inc edi, a 32-bit counter loop: exercises memory,
// the selector lookup and flags.
const std::vector<uint8_t> FILL_THREE = {0xB9, 3,    0,    0,    0,    0x26, 0xC6, 0x07, 0x5A,
                                         0x47, 0x49, 0x75, 0xF8, 0xC3};

struct RunResult {
    bool native = false;
    std::vector<uint8_t> memory;
    uintptr_t edi_moves = 0;
};

// Prepares, runs and releases the routine on whichever machine is current, so callers choose the
// processor with make_current first. ES decides whether the stores land in the local area or go to
// a device handler.
RunResult run_fill(uint16_t es) {
    static uint8_t area[16];
    std::memset(area, 0, sizeof area);
    ExecRoutine* routine = platform_exec_prepare(FILL_THREE.data(), FILL_THREE.size());
    EXPECT_NE(routine, nullptr);
    RunResult result;
    // EXPECT does not stop the function, and ASSERT cannot be used where a value is returned, so a
    // null routine has to be turned away by hand.
    if (!routine) return result;
    result.native = pc::exec_routine_is_native(routine);
    ExecRegs regs{};
    regs.es = es;
    regs.fs = platform_data_selector();
    // With the data selector the offset is the real address of the area. A device selector has no
    // such memory behind it, so its offsets start at 0.
    regs.edi = es == platform_data_selector() ? reinterpret_cast<uintptr_t>(area) : 0;
    uintptr_t start = regs.edi;
    platform_exec_run(routine, &regs);
    platform_exec_release(routine);
    result.memory.assign(area, area + sizeof area);
    // A distance rather than an address, so runs with different starting points compare equal:
    // three stores give 3.
    result.edi_moves = regs.edi - start;
    return result;
}

}  // namespace

TEST(Machine, TwoMachinesKeepTheirOwnProcessor) {
    pc::Machine interpreting(vintrel::test::manual_config());
    pc::Machine translating(vintrel::test::manual_config());
    // Remembers the machine that was current, so it can be put back before the two local machines
    // are destroyed.
    pc::Machine* previous = pc::make_current(&interpreting);
    pc::exec_set_translation(false);
    pc::ExecSegmentHandler handler{nullptr, count_write, read_nothing};
    pc::exec_set_segment_handler(DEVICE_SELECTOR, &handler);

    pc::make_current(&translating);
    pc::exec_set_translation(true);
    const RunResult native = run_fill(platform_data_selector());

    // Translation was switched on for the other machine in between. This run must still be
    // interpreted, which shows that the setting belongs to the machine.
    pc::make_current(&interpreting);
    const RunResult interpreted = run_fill(platform_data_selector());
    device_writes = 0;
    const RunResult to_device = run_fill(DEVICE_SELECTOR);

    pc::make_current(&translating);
    EXPECT_EQ(translating.processor().segment_handler(DEVICE_SELECTOR), nullptr);
    pc::make_current(previous);

#if defined(__x86_64__) || defined(__EMSCRIPTEN__)
    EXPECT_TRUE(native.native);
#endif
    EXPECT_FALSE(interpreted.native);
    // Three bytes filled and thirteen untouched, so a loop that runs once too often is caught as
    // well.
    const std::vector<uint8_t> want = {0x5A, 0x5A, 0x5A, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(native.memory, want);
    EXPECT_EQ(interpreted.memory, want);
    EXPECT_EQ(native.edi_moves, 3u);
    EXPECT_EQ(interpreted.edi_moves, 3u);
    // The device selector of the first machine leads to its handler.
    EXPECT_EQ(device_writes, 3u);
    EXPECT_EQ(to_device.edi_moves, 3u);
}
