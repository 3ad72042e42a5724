// The generated-code processor: each routine runs through the interpreter
// and through the native translation, and both must leave the memory image
// and the registers worked out by hand.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/cpu_exec.h"
#include "platform/machine.h"
#include "support/fresh_machine.h"
#include "vintrel/platform.h"

using namespace vintrel;
using vintrel::test::FreshMachine;

namespace vintrel {
struct Bitmap;
}

namespace {

constexpr int ROW_BYTES = 64;
constexpr int MEM_BYTES = 4096;
alignas(16) uint8_t g_mem[MEM_BYTES];
alignas(16) uint8_t g_src[256];
Bitmap* g_row_bitmap = nullptr;
std::vector<int> g_rows_asked;

// The host row function the routines call: rows of 64 bytes in g_mem.
uint8_t* test_row(Bitmap* bitmap, int row) {
    g_row_bitmap = bitmap;
    g_rows_asked.push_back(row);
    return g_mem + row * ROW_BYTES;
}

Bitmap* const FAKE_BITMAP = reinterpret_cast<Bitmap*>(uintptr_t(0x1234560));

struct Patch {
    int offset;
    std::vector<uint8_t> bytes;
};

struct RunCase {
    const char* name;
    std::vector<uint8_t> code;
    // Registers before the run (addresses filled in by the test).
    enum class Setup { CompiledRow, Stretch, PlanePass, SegmentBase } setup;
    uintptr_t edi, ecx;
    std::vector<Patch> expected;  // bytes of g_mem that change
    std::vector<int> rows;        // rows the routine asks for
    intptr_t esi_moves = 0, edi_moves = 0;  // Stretch: how far esi and edi move
};

std::vector<uint8_t> le32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }

std::vector<uint8_t> cat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

const std::vector<uint8_t> MASKED_PIXEL = {0x8A, 0x06, 0x46, 0x08, 0xC0, 0x74, 0x03, 0x26, 0x88, 0x07, 0x47};
// A 16-bit pixel skipped when it equals 0x1312.
const std::vector<uint8_t> MASKED_WORD = {0x66, 0x8B, 0x06, 0x83, 0xC6, 0x02, 0x66, 0x3D, 0x12, 0x13, 0x74,
                                          0x04, 0x66, 0x26, 0x89, 0x07, 0x83, 0xC7, 0x02};

std::vector<RunCase> run_cases() {
    return {
        {"RowOfThreePixels",
         {0x89, 0xF8, 0xFF, 0xD6, 0x01, 0xC8, 0x66, 0x64, 0xC7, 0x40, 0x00, 0x01, 0x02, 0x64, 0xC6, 0x40, 0x02, 0x03,
          0xC3},
         RunCase::Setup::CompiledRow, 2, 5, {{2 * 64 + 5, {1, 2, 3}}}, {2}},
        {"TwoRowsWideOffsets",
         cat({{0x89, 0xF8, 0xFF, 0xD6, 0x01, 0xC8, 0x64, 0xC7, 0x80}, le32(130), le32(0xDDCCBBAA),
              {0x47, 0x89, 0xF8, 0xFF, 0xD6, 0x01, 0xC8, 0x64, 0xC6, 0x40, 0x7F, 0x5A, 0x66, 0x64, 0xC7, 0x40, 0x10,
               0x34, 0x12, 0xC3}}),
         // row 3 at x offset 1: 130 bytes on lies in row 5, byte 3
         RunCase::Setup::CompiledRow, 3, 1,
         {{5 * 64 + 3, {0xAA, 0xBB, 0xCC, 0xDD}}, {4 * 64 + 1 + 127, {0x5A}}, {4 * 64 + 17, {0x34, 0x12}}},
         {3, 4}},
        {"RepMovsbThroughEs", cat({{0xB9}, le32(6), {0xF2, 0xA4, 0xC3}}), RunCase::Setup::Stretch, 10, 0,
         {{10, {0x10, 0x00, 0x12, 0x13, 0x00, 0x15}}}, {}, 6, 6},
        {"MaskedPixelsSkipZero", cat({MASKED_PIXEL, MASKED_PIXEL, MASKED_PIXEL, MASKED_PIXEL, {0xC3}}),
         RunCase::Setup::Stretch, 20, 0, {{20, {0x10}}, {22, {0x12, 0x13}}}, {}, 4, 4},
        {"MaskedWordsSkipTheMask", cat({MASKED_WORD, MASKED_WORD, MASKED_WORD, {0xC3}}), RunCase::Setup::Stretch, 30,
         0, {{30, {0x10}}, {35, {0x15}}}, {}, 6, 6},
        // ecx = 3; loop: es:[edi] = 0xAA, inc edi, dec ecx, jnz loop
        {"CountedLoop", cat({{0xB9}, le32(3), {0x26, 0xC6, 0x07, 0xAA, 0x47, 0x49, 0x75, 0xF8, 0xC3}}),
         RunCase::Setup::Stretch, 50, 0, {{50, {0xAA, 0xAA, 0xAA}}}, {}, 0, 3},
        // rep movsw of 2, rep movsd of 1, a jump over a store, then a
        // 32-bit load and store with displacements.
        {"WordAndDwordMovesAndAJump",
         cat({{0xB9}, le32(2), {0x66, 0xF3, 0xA5, 0xB9}, le32(1),
              {0xF3, 0xA5, 0xEB, 0x04, 0x26, 0xC6, 0x07, 0xFF, 0x8B, 0x46, 0x08, 0x26, 0x89, 0x47, 0x08, 0xC3}}),
         RunCase::Setup::Stretch, 60, 0,
         {{60, {0x10, 0x00, 0x12, 0x13, 0x00, 0x15, 0x16, 0x17}}, {76, {0x20, 0x21, 0x22, 0x23}}}, {}, 8, 8},
        {"PlanePassKeepsRegisters",
         cat({{0x56, 0x57, 0xB8}, le32((256 << 2) | 2), {0xBA}, le32(0x3C4),
              {0x66, 0xEF, 0x8A, 0x06, 0x26, 0x88, 0x07, 0x5F, 0x5E, 0x81, 0xC6}, le32(3),
              {0x8A, 0x06, 0x26, 0x88, 0x47, 0x01, 0xC3}}),
         RunCase::Setup::PlanePass, 40, 0, {{40, {0x10, 0x13}}}, {}},
        // Two dword stores side by side, the second also a branch target:
        // the translator may merge them only where no branch enters between.
        {"AdjacentDwordStoresBothRun",
         {0x8A, 0x06, 0x08, 0xC0, 0x74, 0x08, 0x26, 0xC7, 0x47, 0x00, 0xAA, 0xBB, 0xCC, 0xDD, 0x26, 0xC7, 0x47, 0x04,
          0x11, 0x22, 0x33, 0x44, 0xC3},
         RunCase::Setup::Stretch, 80, 0, {{80, {0xAA, 0xBB, 0xCC, 0xDD, 0x11, 0x22, 0x33, 0x44}}}, {}, 0, 0},
        {"BranchToTheSecondOfTwoAdjacentStores",
         {0x46, 0x8A, 0x06, 0x08, 0xC0, 0x74, 0x08, 0x26, 0xC7, 0x47, 0x00, 0xAA, 0xBB, 0xCC, 0xDD, 0x26, 0xC7, 0x47,
          0x04, 0x11, 0x22, 0x33, 0x44, 0xC3},
         RunCase::Setup::Stretch, 80, 0, {{84, {0x11, 0x22, 0x33, 0x44}}}, {}, 1, 0},
        // A counter the routine made wraps at 32 bits: -1 + 1 is 0 (ZF set,
        // the first store skipped), 0 - 1 + 1 is 0 again (ZF set, jnz falls
        // through to the second store).
        {"CounterWrapsAt32Bits",
         {0xB9, 0xFF, 0xFF, 0xFF, 0xFF, 0x41, 0x74, 0x04, 0x26, 0xC6, 0x07, 0xFF, 0x49, 0x41, 0x75, 0x05, 0x26, 0xC6,
          0x47, 0x01, 0x11, 0xC3},
         RunCase::Setup::Stretch, 90, 0, {{91, {0x11}}}, {}, 0, 0},
        // Increments the translator may fold into later addresses: the two
        // ways into a join owe edi different amounts, and a register read
        // as a value must have all its increments.
        {"JoinAfterASkippedIncrementTaken", {0x46, 0x8A, 0x06, 0x08, 0xC0, 0x74, 0x01, 0x47, 0x26, 0xC6, 0x07, 0x77, 0xC3},
         RunCase::Setup::Stretch, 90, 0, {{90, {0x77}}}, {}, 1, 0},
        {"JoinAfterASkippedIncrementNotTaken", {0x8A, 0x06, 0x08, 0xC0, 0x74, 0x01, 0x47, 0x26, 0xC6, 0x07, 0x77, 0xC3},
         RunCase::Setup::Stretch, 90, 0, {{91, {0x77}}}, {}, 0, 1},
        {"IncrementsBeforeTheRegisterIsCopied", {0x47, 0x47, 0x89, 0xF8, 0x26, 0xC6, 0x00, 0x99, 0x47, 0xC3},
         RunCase::Setup::Stretch, 100, 0, {{102, {0x99}}}, {}, 0, 3},
        {"StoresThroughASelectorBase",
         {0x64, 0xC7, 0x40, 0x04, 0x11, 0x22, 0x33, 0x44, 0x64, 0xC6, 0x80, 0x00, 0x01, 0x00, 0x00, 0x77, 0xC3},
         RunCase::Setup::SegmentBase, 0, 0, {{512 + 4, {0x11, 0x22, 0x33, 0x44}}, {512 + 256, {0x77}}}, {}},
    };
}

class CpuExec : public ::testing::TestWithParam<bool> {};

void reset_memory() {
    std::memset(g_mem, 0, sizeof g_mem);
    for (int i = 0; i < 256; ++i) g_src[i] = uint8_t(0x10 + i);
    g_src[1] = 0;
    g_src[4] = 0;
    g_row_bitmap = nullptr;
    g_rows_asked.clear();
}

}  // namespace

TEST_P(CpuExec, RoutinesLeaveTheHandComputedImage) {
    FreshMachine m;
    const bool translate = GetParam();
    pc::exec_set_translation(translate);
    for (const RunCase& c : run_cases()) {
        SCOPED_TRACE(c.name);
        reset_memory();
        ExecRoutine* routine = platform_exec_prepare(c.code.data(), c.code.size());
        ASSERT_NE(routine, nullptr);
#if defined(__x86_64__) || defined(__EMSCRIPTEN__)
        EXPECT_EQ(pc::exec_routine_is_native(routine), translate);
#endif
        ExecRegs regs{};
        regs.fs = platform_data_selector();
        regs.es = platform_data_selector();
        regs.ebx = 0x5151;
        regs.ebp = 0x6161;
        int selector = -1;
        switch (c.setup) {
        case RunCase::Setup::CompiledRow:
            regs.edi = c.edi;
            regs.ecx = c.ecx;
            regs.esi = reinterpret_cast<uintptr_t>(&test_row);
            regs.edx = reinterpret_cast<uintptr_t>(FAKE_BITMAP);
            break;
        case RunCase::Setup::Stretch:
        case RunCase::Setup::PlanePass:
            regs.esi = reinterpret_cast<uintptr_t>(g_src);
            regs.edi = reinterpret_cast<uintptr_t>(g_mem + c.edi);
            break;
        case RunCase::Setup::SegmentBase:
            selector = dpmi_alloc_descriptor();
            ASSERT_GE(selector, 0);
            dpmi_set_segment_base(uint16_t(selector), reinterpret_cast<uintptr_t>(g_mem + 512));
            regs.fs = uint16_t(selector);
            regs.eax = 0;
            break;
        }
        m->bus().set_trace(true);
        m->bus().clear_trace();
        ExecRegs before = regs;
        platform_exec_run(routine, &regs);
        m->bus().set_trace(false);

        std::vector<uint8_t> expected(MEM_BYTES, 0);
        for (const Patch& p : c.expected) std::memcpy(&expected[size_t(p.offset)], p.bytes.data(), p.bytes.size());
        for (int i = 0; i < MEM_BYTES; ++i)
            ASSERT_EQ(g_mem[i], expected[size_t(i)]) << "first difference at byte " << i;
        EXPECT_EQ(regs.ebx, before.ebx);
        EXPECT_EQ(regs.ebp, before.ebp);

        switch (c.setup) {
        case RunCase::Setup::CompiledRow:
            EXPECT_EQ(g_rows_asked, c.rows);
            EXPECT_EQ(g_row_bitmap, FAKE_BITMAP);
            // eax is the last row's address plus the x offset; the other
            // registers survive the calls.
            EXPECT_EQ(regs.eax, reinterpret_cast<uintptr_t>(g_mem + c.rows.back() * ROW_BYTES) + c.ecx);
            EXPECT_EQ(regs.ecx, before.ecx);
            EXPECT_EQ(regs.edx, before.edx);
            EXPECT_EQ(regs.esi, before.esi);
            EXPECT_EQ(regs.edi, before.edi + c.rows.size() - 1);
            break;
        case RunCase::Setup::Stretch:
            EXPECT_EQ(intptr_t(regs.esi - before.esi), c.esi_moves);
            EXPECT_EQ(intptr_t(regs.edi - before.edi), c.edi_moves);
            break;
        case RunCase::Setup::PlanePass: {
            // One word write, or the two byte writes it splits into when
            // the device takes bytes only.
            std::vector<std::pair<int, int>> bytes;
            for (const auto& w : m->bus().trace()) {
                bytes.emplace_back(w.port, w.value & 0xFF);
                if (w.width == 16) bytes.emplace_back(w.port + 1, w.value >> 8);
            }
            const std::vector<std::pair<int, int>> want = {{0x3C4, 2}, {0x3C5, 4}};
            EXPECT_EQ(bytes, want);
            // pushed esi/edi came back, then esi moved on by 3
            EXPECT_EQ(regs.esi, before.esi + 3);
            EXPECT_EQ(regs.edi, before.edi);
            break;
        }
        case RunCase::Setup::SegmentBase:
            dpmi_free_descriptor(uint16_t(selector));
            break;
        }
        platform_exec_release(routine);
    }
}

INSTANTIATE_TEST_SUITE_P(Executors, CpuExec, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Translated" : "Interpreted"; });

TEST(CpuExecDecode, RejectsCodeOutsideTheSubsetOrUnsafeToRun) {
    struct Bad {
        const char* name;
        std::vector<uint8_t> code;
    };
    const Bad cases[] = {
        {"UnknownOpcode", {0x90, 0xC3}},
        {"FallsOffTheEnd", {0x47}},
        {"ReturnsWithAPushedValue", {0x56, 0xC3}},
        {"PopsAnEmptyStack", {0x5E, 0xC3}},
        {"BranchIntoAnInstruction", {0x74, 0x01, 0xB8, 0, 0, 0, 0, 0xC3}},
        {"BranchPastTheEnd", {0x74, 0x05, 0xC3}},
        {"SibAddressing", {0x64, 0xC7, 0x04, 0x24, 1, 2, 3, 4, 0xC3}},
        {"TruncatedImmediate", {0x64, 0xC7, 0x40, 0x00, 0x01}},
        {"StackDiffersAtAJoin", {0x08, 0xC0, 0x74, 0x01, 0x56, 0x5E, 0xC3}},
        {"HighByteRegisterStore", {0x26, 0x88, 0x27, 0xC3}},
        // ZF is undefined on entry and after a row call (host code).
        {"BranchOnTheEntryFlags", {0x75, 0x00, 0xC3}},
        {"BranchOnTheFlagsOfARowCall", {0x08, 0xC0, 0xFF, 0xD6, 0x74, 0x00, 0xC3}},
    };
    FreshMachine m;
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<pc::ExecInsn> insns;
        const char* reason = nullptr;
        EXPECT_FALSE(pc::exec_decode(c.code.data(), c.code.size(), &insns, nullptr, &reason));
        EXPECT_NE(reason, nullptr);
        EXPECT_EQ(platform_exec_prepare(c.code.data(), c.code.size()), nullptr);
    }
}

TEST(CpuExecDecode, DecodesTheRowPrologueAndStores) {
    const uint8_t code[] = {0x89, 0xF8, 0xFF, 0xD6, 0x01, 0xC8, 0x66, 0x64, 0xC7, 0x40, 0x00,
                            0x01, 0x02, 0x64, 0xC6, 0x40, 0x02, 0x03, 0xC3};
    std::vector<pc::ExecInsn> insns;
    ASSERT_TRUE(pc::exec_decode(code, sizeof code, &insns, nullptr, nullptr));
    ASSERT_EQ(insns.size(), 6u);
    EXPECT_EQ(insns[0].op, pc::ExecOp::MovRR);
    EXPECT_EQ(insns[0].dst, pc::R_EAX);
    EXPECT_EQ(insns[0].src, pc::R_EDI);
    EXPECT_EQ(insns[1].op, pc::ExecOp::CallRow);
    EXPECT_EQ(insns[1].src, pc::R_ESI);
    EXPECT_EQ(insns[2].op, pc::ExecOp::AddRR);
    EXPECT_EQ(insns[3].op, pc::ExecOp::StoreImm);
    EXPECT_EQ(insns[3].size, 2);
    EXPECT_EQ(insns[3].segment, pc::SEG_FS);
    EXPECT_EQ(insns[3].imm, 0x0201u);
    EXPECT_EQ(insns[4].size, 1);
    EXPECT_EQ(insns[4].disp, 2);
    EXPECT_EQ(insns[5].op, pc::ExecOp::Ret);
}

namespace {

// A device behind a selector: byte-addressed registers in g_dev.
uint8_t g_dev[128];
void device_write(void*, uintptr_t offset, uint32_t value, int size) {
    for (int i = 0; i < size; ++i) g_dev[(offset + uintptr_t(i)) % sizeof g_dev] = uint8_t(value >> (8 * i));
}
uint32_t device_read(void*, uintptr_t offset, int size) {
    uint32_t v = 0;
    for (int i = 0; i < size; ++i) v |= uint32_t(g_dev[(offset + uintptr_t(i)) % sizeof g_dev]) << (8 * i);
    return v;
}

}  // namespace

TEST_P(CpuExec, DeviceSegmentsTakeEveryAccess) {
    FreshMachine m;
    pc::exec_set_translation(GetParam());
    constexpr uint16_t DEVICE = 0x7F0;
    pc::ExecSegmentHandler handler{nullptr, device_write, device_read};
    pc::exec_set_segment_handler(DEVICE, &handler);
    const std::vector<uint8_t> code = {
        0xB9, 4, 0, 0, 0,                          // mov ecx, 4
        0xF3, 0xA4,                                // rep movsb
        0x64, 0xC7, 0x43, 0x10, 0xAA, 0xBB, 0xCC, 0xDD,  // mov dword fs:[ebx+0x10], imm
        0x64, 0x8B, 0x43, 0x10,                    // mov eax, fs:[ebx+0x10]
        0x64, 0x89, 0x43, 0x20,                    // mov fs:[ebx+0x20], eax
        0x64, 0x8A, 0x4B, 0x11,                    // mov cl, fs:[ebx+0x11]
        0x64, 0x88, 0x4B, 0x30,                    // mov fs:[ebx+0x30], cl
        0xA5,                                      // movsd
        0xC3,
    };
    reset_memory();
    std::memset(g_dev, 0, sizeof g_dev);
    ExecRoutine* routine = platform_exec_prepare(code.data(), code.size());
    ASSERT_NE(routine, nullptr);
    ExecRegs regs{};
    regs.es = regs.fs = DEVICE;
    regs.esi = reinterpret_cast<uintptr_t>(g_src + 8);
    regs.edi = 0x40;
    const ExecRegs before = regs;
    platform_exec_run(routine, &regs);
#if defined(__x86_64__) || defined(__EMSCRIPTEN__)
    EXPECT_EQ(pc::exec_routine_has_device_translation(routine), GetParam());
#endif
    platform_exec_release(routine);
    pc::exec_set_segment_handler(DEVICE, nullptr);

    std::vector<uint8_t> want(sizeof g_dev, 0);
    for (int i = 0; i < 8; ++i) want[size_t(0x40 + i)] = g_src[8 + i];
    for (int at : {0x10, 0x20}) {
        const uint8_t bytes[] = {0xAA, 0xBB, 0xCC, 0xDD};
        std::memcpy(&want[size_t(at)], bytes, 4);
    }
    want[0x30] = 0xBB;
    EXPECT_EQ(std::vector<uint8_t>(g_dev, g_dev + sizeof g_dev), want);
    EXPECT_EQ(regs.eax, 0xDDCCBBAAu);
    EXPECT_EQ(regs.ecx, 0xBBu);
    EXPECT_EQ(regs.esi, before.esi + 8);
    EXPECT_EQ(regs.edi, before.edi + 8);
}
