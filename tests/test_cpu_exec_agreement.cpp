// The generated-code processor's two executors on the line stretchers the
// library generates and on many routines made up at random from the whole decoded subset (nested conditionals, counted loops
// that branch back, code no path reaches, pushes and pops, every access
// size, runs of stores side by side, moves that overlap, port output,
// numbers that wrap at 32 bits):
// the translation must leave the registers, memory, device memory and port
// writes the interpreter leaves. The routines only reach into a sandbox:
// ebx and ebp are the memory bases and esi/edi the move pointers, which the
// routines never write themselves.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "gfx/stretch_code.h"
#include "platform/cpu_exec.h"
#include "platform/machine.h"
#include "platform/port_bus.h"
#include "support/fresh_machine.h"
#include "vintrel/palette.h"
#include "vintrel/platform.h"

using namespace vintrel;
using vintrel::test::FreshMachine;

namespace {

constexpr size_t SANDBOX = 1 << 16;
constexpr uintptr_t FLAT_BASE = 0x8000;   // ebx: flat and ES accesses
constexpr uintptr_t FS_BASE = 0x4000;     // the FS segment's base in the sandbox
constexpr uintptr_t FS_OFFSET = 0x2000;   // ebp: FS accesses
constexpr uintptr_t MOVE_SOURCE = 0xA000;  // esi; edi starts a few bytes from it
constexpr size_t DEVICE_BYTES = 4096;
alignas(64) uint8_t g_sandbox[SANDBOX];
uint8_t g_device[DEVICE_BYTES];

void device_write(void*, uintptr_t offset, uint32_t value, int size) {
    for (int i = 0; i < size; ++i) g_device[(offset + uintptr_t(i)) % DEVICE_BYTES] = uint8_t(value >> (8 * i));
}
uint32_t device_read(void*, uintptr_t offset, int size) {
    uint32_t v = 0;
    for (int i = 0; i < size; ++i) v |= uint32_t(g_device[(offset + uintptr_t(i)) % DEVICE_BYTES]) << (8 * i);
    return v;
}

enum Reg { EAX = 0, ECX, EDX, EBX, ESP, EBP, ESI, EDI };

using Code = std::vector<uint8_t>;

void append(Code& to, const Code& from) { to.insert(to.end(), from.begin(), from.end()); }
void imm(Code& to, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) to.push_back(uint8_t(v >> (8 * i)));
}

// Random statements over the number registers eax, ecx and edx.
class RoutineMaker {
public:
    explicit RoutineMaker(uint32_t seed) : rng_(seed) {}

    Code routine() {
        Code c = block({EAX, ECX, EDX}, true, 0, 14);
        c.push_back(0xC3);
        return c;
    }

private:
    int pick(int n) { return int(rng_() % uint32_t(n)); }
    bool chance(int percent) { return pick(100) < percent; }
    // Numbers near the edges of 32 bits as often as any others.
    uint32_t number() {
        static const uint32_t edges[] = {0, 1, 2, 0x7F, 0x80, 0xFF, 0xFFFF, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFE,
                                         0xFFFFFFFF};
        return chance(50) ? edges[pick(int(std::size(edges)))] : uint32_t(rng_());
    }
    int any_of(const std::vector<int>& regs) { return regs[size_t(pick(int(regs.size())))]; }
    int any_reg() {
        static const int all[] = {EAX, ECX, EDX, EBX, EBP, ESI, EDI};
        return all[pick(7)];
    }

    // A memory operand: prefix bytes, base register and displacement.
    struct Mem {
        Code prefix;
        int base;
        int32_t disp;
    };
    Mem memory() {
        Mem m;
        switch (pick(3)) {
        case 0: m.base = EBX; break;
        case 1: m.base = EBX, m.prefix = {0x26}; break;  // es:
        default: m.base = EBP, m.prefix = {0x64}; break;  // fs:
        }
        m.disp = pick(2048) - 1024;
        return m;
    }
    void modrm(Code& c, int reg, const Mem& m) {
        const bool small = m.disp >= -128 && m.disp <= 127 && chance(60);
        c.push_back(uint8_t((small ? 0x40 : 0x80) | (reg << 3) | m.base));
        imm(c, uint32_t(m.disp), small ? 1 : 4);
    }

    // One instruction that sets ZF from a register the block may write, or
    // a comparison.
    Code flag_setter(const std::vector<int>& writable) {
        Code c;
        const int r = any_of(writable);
        switch (pick(6)) {
        case 0: c = {uint8_t(0x40 + r)}; break;                                   // inc
        case 1: c = {uint8_t(0x48 + r)}; break;                                   // dec
        case 2: c = {0x01, uint8_t(0xC0 | (any_reg() << 3) | r)}; break;          // add r, r
        case 3: c = {0x83, uint8_t(0xC0 | r), uint8_t(pick(256))}; break;         // add r, imm8
        case 4: c = {0x08, uint8_t(0xC0 | (pick(4) << 3) | r)}; break;            // or r8, r8
        default:
            switch (pick(3)) {
            case 0: c = {0x3C, uint8_t(number())}; break;  // cmp al, imm8
            case 1: c = {0x66, 0x3D}, imm(c, number(), 2); break;
            default: c = {0x3D}, imm(c, number(), 4); break;
            }
        }
        return c;
    }

    Code simple(const std::vector<int>& writable, bool moves) {
        Code c;
        const int r = any_of(writable);
        const int kind = pick(moves ? 14 : 12);
        switch (kind) {
        case 0: c = {uint8_t(0xB8 + r)}, imm(c, number(), 4); break;
        case 1: c = {0x89, uint8_t(0xC0 | (any_reg() << 3) | r)}; break;  // mov r, r
        case 2: c = {0x09, uint8_t(0xC0 | (any_reg() << 3) | r)}; break;  // or r, r
        case 3: c = {0x81, uint8_t(0xC0 | r)}, imm(c, number(), 4); break;
        case 4:
        case 5: c = flag_setter(writable); break;
        case 6:  // store a register
        case 7:  // store an immediate
        case 8: {  // load into a register's low byte, low word or whole
            static const uint8_t byte_ops[] = {0x88, 0xC6, 0x8A}, wide_ops[] = {0x89, 0xC7, 0x8B};
            const int form = kind - 6, size = pick(3);
            const Mem m = memory();
            c = m.prefix;
            if (size == 1) c.push_back(0x66);
            c.push_back(size == 0 ? byte_ops[form] : wide_ops[form]);
            const int reg = form == 1 ? 0 : form == 2 ? r : size == 0 ? pick(4) : any_reg();
            modrm(c, reg, m);
            if (form == 1) imm(c, number(), size == 0 ? 1 : size == 1 ? 2 : 4);
            break;
        }
        case 9:  // push any register, a block, pop into a number
            if (depth_ < 6) {
                ++depth_;
                c = {uint8_t(0x50 + any_reg())};
                append(c, block(writable, false, nesting_ + 1, 3));
                c.push_back(uint8_t(0x58 + r));
                --depth_;
            }
            break;
        case 11: c = store_run(writable); break;
        case 10:  // out dx, al / ax to a sequencer or graphics index port
            if (contains(writable, EDX)) {
                c = {0xBA}, imm(c, pick(2) ? 0x3C4 : 0x3CE, 4);
                if (pick(2)) c.push_back(0xEE);
                else c.push_back(0x66), c.push_back(0xEF);
            }
            break;
        default: {  // movs, once or ecx times
            const int size = pick(3);
            if (pick(3)) {
                c = {0xB9}, imm(c, uint32_t(pick(13)), 4);
                c.push_back(0xF3);
            }
            if (size == 1) c.push_back(0x66);
            c.push_back(size == 0 ? 0xA4 : 0xA5);
            break;
        }
        }
        return c;
    }

    // Immediate stores of every size side by side through one base, as
    // compiled sprites make them; at times a branch skips the first few,
    // entering the run in its middle.
    Code store_run(const std::vector<int>& writable) {
        Mem m = memory();
        Code stores[2];
        const int count = 2 + pick(12), skipped = chance(30) ? 1 + pick(count - 1) : 0;
        for (int i = 0; i < count; ++i) {
            static const int sizes[] = {1, 2, 4, 4, 4};
            const int size = sizes[pick(5)];
            Code& c = stores[i >= skipped];
            append(c, m.prefix);
            if (size == 2) c.push_back(0x66);
            c.push_back(size == 1 ? 0xC6 : 0xC7);
            modrm(c, 0, m);
            imm(c, number(), size);
            m.disp += size;
        }
        Code c;
        if (skipped && stores[0].size() <= 127) {
            c = flag_setter(writable);
            c.push_back(pick(2) ? 0x74 : 0x75);
            c.push_back(uint8_t(stores[0].size()));
        }
        append(c, stores[0]);
        append(c, stores[1]);
        return c;
    }

    static bool contains(const std::vector<int>& regs, int r) {
        for (int x : regs)
            if (x == r) return true;
        return false;
    }

    // A statement sequence of at most `count` statements. Movs (which
    // write ecx) only where ecx is free and outside loops.
    Code block(const std::vector<int>& writable, bool moves, int nesting, int count) {
        Code c;
        const int n = 1 + pick(count);
        nesting_ = nesting;
        for (int i = 0; i < n; ++i) {
            Code s;
            const int kind = nesting < 3 ? pick(10) : 0;
            if (kind == 1 || kind == 2) {  // if: skip a block on ZF
                Code body = block(writable, moves, nesting + 1, 4);
                if (body.size() <= 127) {
                    s = flag_setter(writable);
                    s.push_back(pick(2) ? 0x74 : 0x75);
                    s.push_back(uint8_t(body.size()));
                    append(s, body);
                }
            } else if (kind == 3) {  // if / else
                Code then = block(writable, moves, nesting + 1, 3);
                Code other = block(writable, moves, nesting + 1, 3);
                if (then.size() + 2 <= 127 && other.size() <= 127) {
                    s = flag_setter(writable);
                    s.push_back(0x74);
                    s.push_back(uint8_t(then.size() + 2));
                    append(s, then);
                    s.push_back(0xEB);
                    s.push_back(uint8_t(other.size()));
                    append(s, other);
                }
            } else if (kind == 4 && writable.size() > 1 && depth_ < 6) {  // counted loop
                const int counter = any_of(writable);
                std::vector<int> inner;
                for (int r : writable)
                    if (r != counter) inner.push_back(r);
                ++depth_;
                Code body = block(inner, false, nesting + 1, 4);
                --depth_;
                body.push_back(uint8_t(0x48 + counter));  // dec counter
                if (body.size() + 2 <= 128) {
                    s = {uint8_t(0x50 + counter), uint8_t(0xB8 + counter)};
                    imm(s, uint32_t(1 + pick(4)), 4);
                    append(s, body);
                    s.push_back(0x75);  // jnz back to the body's start
                    s.push_back(uint8_t(-int(body.size() + 2)));
                    s.push_back(uint8_t(0x58 + counter));
                }
            } else if (kind == 5) {  // a jump over code no path reaches
                Code dead = simple(writable, false);
                if (dead.size() <= 127) {
                    s = {0xEB, uint8_t(dead.size())};
                    append(s, dead);
                }
            } else {
                s = simple(writable, moves && contains(writable, ECX));
            }
            append(c, s);
        }
        nesting_ = nesting;
        return c;
    }

    std::mt19937 rng_;
    int depth_ = 0;
    int nesting_ = 0;
};

struct Outcome {
    ExecRegs regs;
    std::vector<uint8_t> sandbox, device;
    std::vector<pc::PortWrite> ports;
};

class CpuExecAgreement : public ::testing::Test {
protected:
    void SetUp() override {
        pc::exec_set_translation(true);
        int selector = dpmi_alloc_descriptor();
        ASSERT_GE(selector, 0);
        fs_with_base_ = uint16_t(selector);
        dpmi_set_segment_base(fs_with_base_, reinterpret_cast<uintptr_t>(g_sandbox) + FS_BASE);
        pc::exec_set_segment_handler(DEVICE, &handler_);
    }
    void TearDown() override {
        pc::exec_set_segment_handler(DEVICE, nullptr);
        dpmi_free_descriptor(fs_with_base_);
    }

    ExecRegs start(uint32_t seed, bool device) const {
        std::mt19937 rng(seed);
        ExecRegs r{};
        r.eax = rng();
        r.ecx = rng() % 3 ? rng() : 0xFFFFFFFFu;
        r.edx = rng();
        const uintptr_t sandbox = reinterpret_cast<uintptr_t>(g_sandbox);
        r.ebx = sandbox + FLAT_BASE;
        r.ebp = FS_OFFSET;
        r.esi = sandbox + MOVE_SOURCE;
        r.edi = r.esi + uintptr_t(int(rng() % 33) - 16);
        r.es = device ? DEVICE : platform_data_selector();
        r.fs = device ? DEVICE : fs_with_base_;
        return r;
    }

    // `source` (when given) is written over the start of the sandbox.
    Outcome run(const ExecRoutine* routine, const ExecRegs& regs, bool interpreted,
                const std::vector<uint8_t>& source = {}) {
        for (size_t i = 0; i < SANDBOX; ++i) g_sandbox[i] = uint8_t(i * 131 + (i >> 8));
        if (!source.empty()) std::memcpy(g_sandbox, source.data(), source.size());
        for (size_t i = 0; i < DEVICE_BYTES; ++i) g_device[i] = uint8_t(i * 7 + 3);
        Outcome out;
        out.regs = regs;
        machine_->bus().clear_trace();
        machine_->bus().set_trace(true);
        if (interpreted) pc::exec_run_interpreted(routine, &out.regs);
        else platform_exec_run(routine, &out.regs);
        machine_->bus().set_trace(false);
        out.ports = machine_->bus().trace();
        out.sandbox.assign(g_sandbox, g_sandbox + SANDBOX);
        out.device.assign(g_device, g_device + DEVICE_BYTES);
        return out;
    }

    static constexpr uint16_t DEVICE = 0x7E8;
    pc::ExecSegmentHandler handler_{nullptr, device_write, device_read};
    FreshMachine machine_;
    uint16_t fs_with_base_ = 0;
};

std::string hex(const Code& code) {
    std::string s;
    static const char digits[] = "0123456789ABCDEF";
    for (uint8_t b : code) s += {digits[b >> 4], digits[b & 15], ' '};
    return s;
}

void expect_same(const Outcome& translated, const Outcome& interpreted) {
    const ExecRegs& a = translated.regs;
    const ExecRegs& b = interpreted.regs;
    EXPECT_EQ(a.eax, b.eax);
    EXPECT_EQ(a.ecx, b.ecx);
    EXPECT_EQ(a.edx, b.edx);
    EXPECT_EQ(a.ebx, b.ebx);
    EXPECT_EQ(a.ebp, b.ebp);
    EXPECT_EQ(a.esi, b.esi);
    EXPECT_EQ(a.edi, b.edi);
    for (size_t i = 0; i < SANDBOX; ++i)
        if (translated.sandbox[i] != interpreted.sandbox[i]) {
            ADD_FAILURE() << "memory differs first at sandbox byte " << i;
            break;
        }
    EXPECT_EQ(translated.device, interpreted.device);
    ASSERT_EQ(translated.ports.size(), interpreted.ports.size());
    for (size_t i = 0; i < translated.ports.size(); ++i) {
        EXPECT_EQ(translated.ports[i].port, interpreted.ports[i].port);
        EXPECT_EQ(translated.ports[i].value, interpreted.ports[i].value);
        EXPECT_EQ(translated.ports[i].width, interpreted.ports[i].width);
    }
}

}  // namespace

TEST_F(CpuExecAgreement, RandomRoutinesLeaveWhatTheInterpreterLeaves) {
#if !defined(__x86_64__) && !defined(__EMSCRIPTEN__)
    GTEST_SKIP() << "no translator for this host";
#endif
    for (uint32_t seed = 1; seed <= 500; ++seed) {
        const Code code = RoutineMaker(seed).routine();
        SCOPED_TRACE("seed " + std::to_string(seed) + ": " + hex(code));
        const char* reason = nullptr;
        std::vector<pc::ExecInsn> insns;
        ASSERT_TRUE(pc::exec_decode(code.data(), code.size(), &insns, nullptr, &reason)) << reason;
        ExecRoutine* routine = platform_exec_prepare(code.data(), code.size());
        ASSERT_NE(routine, nullptr);
        EXPECT_TRUE(pc::exec_routine_is_native(routine));
        for (bool device : {false, true}) {
            SCOPED_TRACE(device ? "device segments" : "memory segments");
            const ExecRegs regs = start(seed, device);
            const Outcome interpreted = run(routine, regs, true);
            const Outcome translated = run(routine, regs, false);
            if (device) {
                EXPECT_TRUE(pc::exec_routine_has_device_translation(routine));
            }
            expect_same(translated, interpreted);
        }
        platform_exec_release(routine);
        if (HasFailure()) break;
    }
}

// A translation may belong to the thread that made it (a wasm function is in
// that thread's function table only); on another thread the routine must
// still run, with the same effects.
TEST_F(CpuExecAgreement, RoutinesMadeOnOneThreadRunOnAnother) {
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        const Code code = RoutineMaker(seed).routine();
        SCOPED_TRACE("seed " + std::to_string(seed) + ": " + hex(code));
        ExecRoutine* routine = platform_exec_prepare(code.data(), code.size());
        ASSERT_NE(routine, nullptr);
        const ExecRegs regs = start(seed, false);
        const Outcome here = run(routine, regs, false);
        Outcome there;
        std::thread([&] { there = run(routine, regs, false); }).join();
        expect_same(there, here);
        platform_exec_release(routine);
    }
}

// The library's own line stretchers at every depth, masked or not, planar,
// at steps that shrink and grow and widths up to thousands of pixels (a
// masked line is a branch per pixel), over source bytes that often hold the
// mask colour.
TEST_F(CpuExecAgreement, LineStretchersLeaveWhatTheInterpreterLeaves) {
#if !defined(__x86_64__) && !defined(__EMSCRIPTEN__)
    GTEST_SKIP() << "no translator for this host";
#endif
    std::mt19937 rng(99);
    struct Kind {
        int depth;
        bool masked, planar;
    };
    const Kind kinds[] = {{8, false, false}, {8, true, false}, {8, false, true}, {8, true, true},
                          {15, true, false}, {16, false, false}, {16, true, false}, {24, false, false},
                          {24, true, false}, {32, false, false}, {32, true, false}};
    for (const Kind& k : kinds)
        for (int n = 0; n < 6; ++n) {
            const int bpp = k.depth == 8 ? 1 : k.depth == 24 ? 3 : k.depth == 32 ? 4 : 2;
            const int width = n == 5 ? 12000 / bpp : 1 + int(rng() % 300);
            const Fixed step = Fixed(rng() % 0x30000 + 0x1000);
            const StretcherGeometry g{k.depth, k.masked, k.planar, int(rng() % 4), Fixed(rng() % 0x10000), step,
                                      width};
            SCOPED_TRACE("depth " + std::to_string(k.depth) + (k.masked ? " masked" : "") +
                         (k.planar ? " planar" : "") + " width " + std::to_string(width) + " step " +
                         std::to_string(step));
            void* buffer = nullptr;
            int32_t capacity = 0;
            CodeBuffer out(buffer, capacity);
            stretcher_generate(out, g);
            ASSERT_FALSE(out.failed);
            ExecRoutine* routine = platform_exec_prepare(buffer, size_t(out.used));
            ASSERT_NE(routine, nullptr);
            EXPECT_TRUE(pc::exec_routine_is_native(routine));
            // Source pixels, a third of them the mask colour, then the
            // destination after them.
            const uint32_t mask = k.depth == 8 ? 0 : k.depth == 15 ? MASK_COLOR_15 : k.depth == 16 ? MASK_COLOR_16
                                  : k.depth == 24 ? MASK_COLOR_24 : MASK_COLOR_32;
            std::vector<uint8_t> source(0x9000);
            for (size_t at = 0; at + 4 <= source.size(); at += size_t(bpp)) {
                const uint32_t p = rng() % 3 ? uint32_t(rng()) : mask;
                std::memcpy(&source[at], &p, 4);
            }
            ExecRegs regs = start(n, false);
            regs.esi = reinterpret_cast<uintptr_t>(g_sandbox);
            regs.edi = reinterpret_cast<uintptr_t>(g_sandbox) + 0xC000 - 12000 - 16;
            regs.es = platform_data_selector();
            const Outcome interpreted = run(routine, regs, true, source);
            const Outcome translated = run(routine, regs, false, source);
            expect_same(translated, interpreted);
            platform_exec_release(routine);
            std::free(buffer);
        }
}
