// The processor of the simulated PC for code the library generates at run
// time (compiled sprites, line stretchers): a small i386 subset decoded once
// into an op list (cpu_decode.cpp), run by an interpreter on any host
// (cpu_interpret.cpp) and translated once: on x86-64 into native code in
// executable memory (cpu_translate_x64.cpp), in a WebAssembly build into
// wasm functions in the function table (cpu_translate_wasm.cpp). The
// Processor (cpu_exec.cpp)
// owns the machine's selector handlers and the translation switch and carries
// out platform_exec_prepare / run / release.
//
// Semantics shared by both executors:
// - registers are pointer-wide, so eax/esi/edi can hold host addresses;
//   mov reg, imm32 zero-extends, add reg, imm sign-extends;
// - arithmetic on a value the routine itself made a number (an immediate, a
//   load, a count, sums of those) wraps at 32 bits as on the i386, ZF from
//   the 32-bit result; arithmetic on anything that may be a host address
//   (what the caller passed, a row function's result) works on the full
//   width. The decoder works out which is which once (`wide`);
// - memory operands without a segment prefix are flat (the program's data
//   segment); ES and FS operands add that selector's base, or go to the
//   device handler registered for the selector;
// - `call reg` calls a host row function (bitmap in edx, row in eax, result
//   in eax, every other register kept);
// - `out dx, al` / `out dx, ax` go to the port bus;
// - only ZF is modelled, set by add, inc, dec, or and cmp. It is undefined
//   on entry and after a row call (ordinary host code), so the decoder
//   refuses a branch that could read it there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "vintrel/platform.h"

namespace vintrel::pc {

enum class ExecOp : uint8_t {
    MovRR,      // dst = src
    AddRR,      // dst += src
    OrRR,       // dst |= src (size 1: low bytes; size 4: full width)
    AddRImm,    // dst += sign-extended imm
    MovRImm,    // dst = zero-extended imm
    Inc,        // dst += 1
    Dec,        // dst -= 1
    CmpImm,     // ZF = (low `size` bytes of dst == imm)
    Push,       // src
    Pop,        // dst
    Store,      // [seg: base + disp] = low `size` bytes of src
    StoreImm,   // [seg: base + disp] = imm
    Load,       // low `size` bytes of dst = [seg: base + disp] (size 4: zero-extended)
    Movs,       // es:[edi] = ds:[esi], `size` bytes, once or ecx times (rep)
    Jz,         // to `target` when ZF
    Jnz,        // to `target` when not ZF
    Jmp,        // to `target`
    CallRow,    // eax = row function src(edx, eax)
    Out,        // port dx = al (size 1) or ax (size 2)
    Ret,
};

// Deepest push nesting a routine may reach.
inline constexpr int EXEC_MAX_STACK_DEPTH = 32;

inline constexpr bool exec_is_branch(ExecOp op) { return op == ExecOp::Jz || op == ExecOp::Jnz || op == ExecOp::Jmp; }

enum ExecSegment : uint8_t { SEG_FLAT = 0, SEG_ES = 1, SEG_FS = 2 };

// Register numbers as the i386 encodes them.
enum ExecReg : uint8_t { R_EAX = 0, R_ECX, R_EDX, R_EBX, R_ESP, R_EBP, R_ESI, R_EDI };

// Where each i386 register lives in the register record (esp has no place),
// and the registers a routine leaves there.
inline constexpr size_t exec_record_offset(int reg) {
    switch (reg) {
    case R_EAX: return offsetof(ExecRegs, eax);
    case R_ECX: return offsetof(ExecRegs, ecx);
    case R_EDX: return offsetof(ExecRegs, edx);
    case R_EBX: return offsetof(ExecRegs, ebx);
    case R_EBP: return offsetof(ExecRegs, ebp);
    case R_ESI: return offsetof(ExecRegs, esi);
    default: return offsetof(ExecRegs, edi);
    }
}
inline constexpr int EXEC_SAVED_REGS[] = {R_EAX, R_ECX, R_EDX, R_EBX, R_EBP, R_ESI, R_EDI};

struct ExecInsn {
    ExecOp op;
    uint8_t size = 4;          // operand bytes: 1, 2 or 4
    uint8_t segment = SEG_FLAT;
    uint8_t dst = 0;           // register (Store/StoreImm/Load/memory: the base register in `base`)
    uint8_t src = 0;
    uint8_t base = 0;
    bool rep = false;
    bool wide = false;         // arithmetic: full register width (see above)
    int32_t disp = 0;
    uint32_t imm = 0;
    uint32_t target = 0;       // instruction index of a branch target
    uint32_t offset = 0;       // byte offset of the instruction in the code
};

// A device behind a selector (the planar VGA window): stores and loads
// through ES/FS of that selector go here instead of to memory.
struct ExecSegmentHandler {
    void* device = nullptr;
    void (*write)(void* device, uintptr_t offset, uint32_t value, int size) = nullptr;
    uint32_t (*read)(void* device, uintptr_t offset, int size) = nullptr;
};

// A segment as an executor sees it: memory at `base`, or a device.
struct ExecSegmentView {
    uintptr_t base = 0;
    const ExecSegmentHandler* handler = nullptr;
};
// Accesses through a segment view (both executors use these for device
// segments).
void exec_segment_store(const ExecSegmentView* segment, uintptr_t offset, uint32_t value, int size);
uint32_t exec_segment_load(const ExecSegmentView* segment, uintptr_t offset, int size);
// es:[dst] = [src], `count` items of `size` bytes.
void exec_segment_movs(const ExecSegmentView* es, uintptr_t src, uintptr_t dst, uintptr_t count, int size);

// Decodes the routine; false (with the reason) when it leaves the subset,
// branches outside instruction boundaries, can fall off its end, or does not
// keep its stack balanced.
bool exec_decode(const uint8_t* code, size_t length, std::vector<ExecInsn>* out, int* max_depth,
                 const char** reason);

class Processor;

// Runs decoded ops from the first to a return, memory operands of device
// selectors through the processor's handlers.
void exec_interpret(const ExecInsn* code, ExecRegs* regs, const Processor& cpu);

// The native entry: FS and ES as segment bases, or (translations for device
// segments) as `const ExecSegmentView*`.
using ExecNativeEntry = void (*)(ExecRegs* regs, uintptr_t fs, uintptr_t es);

// Native translation of a decoded routine into `bytes`; false when an op has
// no translation. x86-64 only. Calls of `row_table->function` (when given)
// may become reads of the record's row table. With `device_segments`, every
// ES and FS access goes through the segment views (a device such as the
// planar window may sit behind them); otherwise they are plain memory.
bool exec_translate(const std::vector<ExecInsn>& insns, const ExecRowTable* row_table, bool device_segments,
                    std::vector<uint8_t>* bytes);

// The machine's processor: which selectors lead to devices, and whether
// routines are translated.
class PhysicalMemory;

class Processor {
public:
    // `memory` holds the VGA window: while it is a shadow of unchained video
    // memory, accesses through the conventional-memory selector go to the
    // platform's plane-aware video memory operations.
    explicit Processor(const PhysicalMemory* memory = nullptr);

    void set_segment_handler(uint16_t selector, const ExecSegmentHandler* handler);
    const ExecSegmentHandler* segment_handler(uint16_t selector) const {
        for (const SegmentEntry& e : segment_handlers_)
            if (e.selector == selector) return &e.handler;
        return video_window_handler(selector);
    }

    // Whether prepare translates (on by default where the host is x86-64 or
    // WebAssembly; off with VINTREL_CPU_EXEC=interpret). Tests switch it to
    // compare both.
    void set_translation(bool enabled);
    bool translation_enabled() const { return translation_; }

private:
    struct SegmentEntry {
        uint16_t selector;
        ExecSegmentHandler handler;
    };
    const ExecSegmentHandler* video_window_handler(uint16_t selector) const;

    std::vector<SegmentEntry> segment_handlers_;
    const PhysicalMemory* memory_ = nullptr;
    bool translation_ = false;
};

// The same on the current machine.
void exec_set_segment_handler(uint16_t selector, const ExecSegmentHandler* handler);
void exec_set_translation(bool enabled);
bool exec_translation_enabled();

bool exec_routine_is_native(const ExecRoutine* routine);
// Whether the routine has run natively with a device segment.
bool exec_routine_has_device_translation(const ExecRoutine* routine);
// Runs through the interpreter even when a translation exists.
void exec_run_interpreted(const ExecRoutine* routine, ExecRegs* regs);

}  // namespace vintrel::pc
