// The generated-code processor: decoding the i386 subset, the interpreter
// (the reference executor), and the prepare/run/release operations that pick
// the native translation when there is one.
#include "platform/cpu_exec.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

namespace vintrel {
struct Bitmap;
}

namespace vintrel::pc {

namespace {

constexpr int MAX_STACK_DEPTH = 32;

struct SegmentEntry {
    uint16_t selector;
    ExecSegmentHandler handler;
};
std::vector<SegmentEntry>& segment_handlers() {
    static std::vector<SegmentEntry> handlers;
    return handlers;
}

const ExecSegmentHandler* find_segment_handler(uint16_t selector) {
    for (const SegmentEntry& e : segment_handlers())
        if (e.selector == selector) return &e.handler;
    return nullptr;
}

bool default_translation() {
#if defined(__x86_64__)
    const char* mode = std::getenv("VINTREL_CPU_EXEC");
    return !(mode && std::string_view(mode) == "interpret");
#else
    return false;
#endif
}

bool translation_on = default_translation();

// ------------------------------------------------------------------ decoding

struct Decoder {
    const uint8_t* code;
    size_t length;
    size_t pos = 0;
    const char* error = nullptr;

    bool fail(const char* why) {
        if (!error) error = why;
        return false;
    }
    bool byte(uint8_t* b) {
        if (pos >= length) return fail("truncated instruction");
        *b = code[pos++];
        return true;
    }
    bool imm(int bytes, uint32_t* v) {
        if (pos + size_t(bytes) > length) return fail("truncated immediate");
        uint32_t r = 0;
        for (int i = 0; i < bytes; ++i) r |= uint32_t(code[pos + i]) << (8 * i);
        pos += size_t(bytes);
        *v = r;
        return true;
    }
    // A ModRM byte with its displacement. Memory operands are [reg + disp];
    // SIB forms and absolute addresses are outside the subset.
    bool modrm(uint8_t* mod, uint8_t* reg, uint8_t* rm, int32_t* disp) {
        uint8_t m;
        if (!byte(&m)) return false;
        *mod = m >> 6;
        *reg = (m >> 3) & 7;
        *rm = m & 7;
        *disp = 0;
        if (*mod == 3) return true;
        if (*rm == R_ESP) return fail("SIB addressing");
        if (*mod == 0 && *rm == R_EBP) return fail("absolute addressing");
        uint32_t d = 0;
        if (*mod == 1) {
            if (!imm(1, &d)) return false;
            *disp = int8_t(d);
        } else if (*mod == 2) {
            if (!imm(4, &d)) return false;
            *disp = int32_t(d);
        }
        return true;
    }
};

int operand_size(bool opsize16) { return opsize16 ? 2 : 4; }

bool decode_one(Decoder& d, ExecInsn* in, int32_t* branch_rel) {
    in->offset = uint32_t(d.pos);
    bool opsize16 = false, rep = false, seg_given = false;
    uint8_t seg = SEG_FLAT;
    uint8_t b;
    for (;;) {
        if (!d.byte(&b)) return false;
        if (b == 0x66) opsize16 = true;
        else if (b == 0x26) seg = SEG_ES, seg_given = true;
        else if (b == 0x64) seg = SEG_FS, seg_given = true;
        else if (b == 0x2E || b == 0x36 || b == 0x3E) seg = SEG_FLAT, seg_given = true;
        else if (b == 0xF2 || b == 0xF3) rep = true;
        else break;
    }
    in->segment = seg;
    auto plain = [&]() { return !opsize16 && !rep && !seg_given; };
    uint8_t mod, reg, rm;
    int32_t disp;
    uint32_t v;
    switch (b) {
    case 0x01:  // add r/m32, r32 (registers only)
    case 0x89:  // mov r/m32, r32
    case 0x09:  // or r/m32, r32 (registers only)
        if (!d.modrm(&mod, &reg, &rm, &disp)) return false;
        if (mod == 3) {
            if (!plain()) return d.fail("prefix on a register operation");
            if (reg == R_ESP || rm == R_ESP) return d.fail("esp operand");
            in->op = b == 0x01 ? ExecOp::AddRR : b == 0x09 ? ExecOp::OrRR : ExecOp::MovRR;
            in->dst = rm;
            in->src = reg;
            return true;
        }
        if (b != 0x89 || rep) return d.fail("memory operand");
        in->op = ExecOp::Store;
        in->size = uint8_t(operand_size(opsize16));
        in->base = rm;
        in->src = reg;
        in->disp = disp;
        return reg != R_ESP || d.fail("esp operand");
    case 0x08:  // or r/m8, r8 (registers al..bl only)
        if (!d.modrm(&mod, &reg, &rm, &disp)) return false;
        if (mod != 3 || !plain() || reg > 3 || rm > 3) return d.fail("unsupported or r/m8");
        in->op = ExecOp::OrRR;
        in->size = 1;
        in->dst = rm;
        in->src = reg;
        return true;
    case 0x88:  // mov r/m8, r8
    case 0x8A:  // mov r8, r/m8
    case 0x8B:  // mov r32, r/m32
        if (!d.modrm(&mod, &reg, &rm, &disp)) return false;
        if (mod == 3 || rep) return d.fail("register form of a memory move");
        if (b != 0x8B && reg > 3) return d.fail("high byte register");
        if (reg == R_ESP) return d.fail("esp operand");
        in->op = b == 0x88 ? ExecOp::Store : ExecOp::Load;
        in->size = b == 0x8B ? uint8_t(operand_size(opsize16)) : 1;
        in->base = rm;
        in->disp = disp;
        (b == 0x88 ? in->src : in->dst) = reg;
        return true;
    case 0xC6:  // mov r/m8, imm8
    case 0xC7:  // mov r/m32 (r/m16), imm32 (imm16)
        if (!d.modrm(&mod, &reg, &rm, &disp)) return false;
        if (mod == 3 || reg != 0 || rep) return d.fail("unsupported immediate move");
        in->op = ExecOp::StoreImm;
        in->size = b == 0xC6 ? 1 : uint8_t(operand_size(opsize16));
        in->base = rm;
        in->disp = disp;
        return d.imm(in->size, &in->imm);
    case 0x81:  // add r32, imm32
    case 0x83:  // add r32, imm8
        if (!d.modrm(&mod, &reg, &rm, &disp)) return false;
        if (mod != 3 || reg != 0 || !plain() || rm == R_ESP) return d.fail("unsupported group-1 operation");
        in->op = ExecOp::AddRImm;
        in->dst = rm;
        if (!d.imm(b == 0x81 ? 4 : 1, &v)) return false;
        in->imm = b == 0x81 ? v : uint32_t(int32_t(int8_t(v)));
        return true;
    case 0x3C:  // cmp al, imm8
    case 0x3D:  // cmp eax (ax), imm32 (imm16)
        if (rep || seg_given) return d.fail("prefix on cmp");
        in->op = ExecOp::CmpImm;
        in->dst = R_EAX;
        in->size = b == 0x3C ? 1 : uint8_t(operand_size(opsize16));
        return d.imm(in->size, &in->imm);
    case 0x74:
    case 0x75:
    case 0xEB:
        if (!plain()) return d.fail("prefix on a branch");
        in->op = b == 0x74 ? ExecOp::Jz : b == 0x75 ? ExecOp::Jnz : ExecOp::Jmp;
        if (!d.imm(1, &v)) return false;
        *branch_rel = int8_t(v);
        return true;
    case 0xA4:  // movsb
    case 0xA5:  // movsd / movsw
        if (seg_given) return d.fail("segment override on movs");
        in->op = ExecOp::Movs;
        in->rep = rep;
        in->size = b == 0xA4 ? 1 : uint8_t(operand_size(opsize16));
        in->segment = SEG_ES;
        return true;
    case 0xC3:
        if (!plain()) return d.fail("prefix on ret");
        in->op = ExecOp::Ret;
        return true;
    case 0xEE:  // out dx, al
    case 0xEF:  // out dx, ax (only with the operand-size prefix)
        if (rep || seg_given || (b == 0xEF && !opsize16) || (b == 0xEE && opsize16))
            return d.fail("unsupported out");
        in->op = ExecOp::Out;
        in->size = b == 0xEE ? 1 : 2;
        return true;
    case 0xFF:  // call r32
        if (!d.modrm(&mod, &reg, &rm, &disp)) return false;
        if (mod != 3 || reg != 2 || !plain() || rm == R_ESP) return d.fail("unsupported FF form");
        in->op = ExecOp::CallRow;
        in->src = rm;
        return true;
    default:
        break;
    }
    if (!plain()) return d.fail("prefix on a one-byte operation");
    uint8_t r = b & 7;
    if (b >= 0xB8 && b <= 0xBF) {
        if (r == R_ESP) return d.fail("esp operand");
        in->op = ExecOp::MovRImm;
        in->dst = r;
        return d.imm(4, &in->imm);
    }
    if (b >= 0x40 && b <= 0x5F && r == R_ESP) return d.fail("esp operand");
    if (b >= 0x40 && b <= 0x47) in->op = ExecOp::Inc, in->dst = r;
    else if (b >= 0x48 && b <= 0x4F) in->op = ExecOp::Dec, in->dst = r;
    else if (b >= 0x50 && b <= 0x57) in->op = ExecOp::Push, in->src = r;
    else if (b >= 0x58 && b <= 0x5F) in->op = ExecOp::Pop, in->dst = r;
    else return d.fail("opcode outside the subset");
    return true;
}

}  // namespace

bool exec_decode(const uint8_t* code, size_t length, std::vector<ExecInsn>* out, int* max_depth,
                 const char** reason) {
    out->clear();
    Decoder d{code, length};
    std::vector<int64_t> branch_to;  // byte offset of each branch target, -1 for none
    while (d.pos < length) {
        ExecInsn in{};
        int32_t rel = 0;
        bool branch = false;
        if (!decode_one(d, &in, &rel)) break;
        branch = in.op == ExecOp::Jz || in.op == ExecOp::Jnz || in.op == ExecOp::Jmp;
        branch_to.push_back(branch ? int64_t(d.pos) + rel : -1);
        out->push_back(in);
    }
    auto fail = [&](const char* why) {
        if (reason) *reason = why;
        out->clear();
        return false;
    };
    if (d.error) return fail(d.error);
    if (out->empty()) return fail("empty routine");

    // Branch targets must be instruction starts.
    std::vector<int64_t> starts;
    for (const ExecInsn& in : *out) starts.push_back(in.offset);
    for (size_t i = 0; i < out->size(); ++i) {
        if (branch_to[i] < 0) continue;
        size_t lo = 0, hi = starts.size();
        while (lo < hi) {
            size_t mid = (lo + hi) / 2;
            if (starts[mid] < branch_to[i]) lo = mid + 1;
            else hi = mid;
        }
        if (lo == starts.size() || starts[lo] != branch_to[i]) return fail("branch into an instruction");
        (*out)[i].target = uint32_t(lo);
    }

    // Stack depth along every path: the same at every join, never negative,
    // zero at each return, and no path may run past the last instruction.
    std::vector<int> depth(out->size(), -1);
    std::vector<uint32_t> work{0};
    depth[0] = 0;
    int deepest = 0;
    auto reach = [&](size_t next, int dep) {
        if (next >= out->size()) return false;
        if (depth[next] < 0) {
            depth[next] = dep;
            work.push_back(uint32_t(next));
        } else if (depth[next] != dep) {
            return false;
        }
        return true;
    };
    while (!work.empty()) {
        uint32_t i = work.back();
        work.pop_back();
        const ExecInsn& in = (*out)[i];
        int dep = depth[i];
        if (in.op == ExecOp::Push) ++dep;
        if (in.op == ExecOp::Pop) --dep;
        if (dep < 0) return fail("pop from an empty stack");
        if (dep > MAX_STACK_DEPTH) return fail("stack too deep");
        if (dep > deepest) deepest = dep;
        if (in.op == ExecOp::Ret) {
            if (dep != 0) return fail("return with values on the stack");
            continue;
        }
        if (in.op == ExecOp::Jz || in.op == ExecOp::Jnz || in.op == ExecOp::Jmp)
            if (!reach(in.target, dep)) return fail("inconsistent stack at a branch target");
        if (in.op != ExecOp::Jmp && !reach(i + 1, dep))
            return fail(i + 1 >= out->size() ? "runs past its end" : "inconsistent stack at a join");
    }
    if (max_depth) *max_depth = deepest;
    return true;
}

void exec_set_segment_handler(uint16_t selector, const ExecSegmentHandler* handler) {
    auto& list = segment_handlers();
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].selector == selector) {
            list.erase(list.begin() + long(i));
            break;
        }
    if (handler) list.push_back(SegmentEntry{selector, *handler});
}

void exec_set_translation(bool enabled) {
#if defined(__x86_64__)
    translation_on = enabled;
#else
    (void)enabled;
#endif
}
bool exec_translation_enabled() { return translation_on; }

}  // namespace vintrel::pc

// -------------------------------------------------------------- the routine

struct vintrel::ExecRoutine {
    std::vector<pc::ExecInsn> insns;
    int max_depth = 0;
    void* native = nullptr;
    size_t native_size = 0;
};

namespace vintrel::pc {

namespace {

using RowFunc = uint8_t* (*)(Bitmap* bitmap, int row);

struct SegmentView {
    uintptr_t base = 0;
    const ExecSegmentHandler* handler = nullptr;
};

SegmentView segment_view(uint16_t selector) {
    SegmentView v;
    v.handler = find_segment_handler(selector);
    if (!v.handler) v.base = dpmi_segment_base(selector);
    return v;
}

uint32_t low_bits(uintptr_t v, int size) {
    return size == 4 ? uint32_t(v) : size == 2 ? uint32_t(v & 0xFFFF) : uint32_t(v & 0xFF);
}

uintptr_t merge_low(uintptr_t reg, uint32_t value, int size) {
    if (size == 4) return value;  // 32-bit loads replace the register
    uintptr_t mask = size == 2 ? 0xFFFF : 0xFF;
    return (reg & ~mask) | (value & mask);
}

void mem_write(const SegmentView& seg, uintptr_t address, uint32_t value, int size) {
    if (seg.handler) {
        seg.handler->write(seg.handler->device, address, value, size);
        return;
    }
    std::memcpy(reinterpret_cast<void*>(seg.base + address), &value, size_t(size));
}

uint32_t mem_read(const SegmentView& seg, uintptr_t address, int size) {
    if (seg.handler) return seg.handler->read(seg.handler->device, address, size);
    uint32_t value = 0;
    std::memcpy(&value, reinterpret_cast<const void*>(seg.base + address), size_t(size));
    return value;
}

void interpret(const ExecRoutine* routine, ExecRegs* regs) {
    uintptr_t r[8] = {regs->eax, regs->ecx, regs->edx, regs->ebx, 0, regs->ebp, regs->esi, regs->edi};
    SegmentView segs[3] = {SegmentView{}, segment_view(regs->es), segment_view(regs->fs)};
    uintptr_t stack[MAX_STACK_DEPTH + 1];
    int sp = 0;
    bool zf = false;
    const ExecInsn* code = routine->insns.data();
    size_t pc = 0;
    for (;;) {
        const ExecInsn& in = code[pc++];
        switch (in.op) {
        case ExecOp::MovRR: r[in.dst] = r[in.src]; break;
        case ExecOp::AddRR: zf = (r[in.dst] += r[in.src]) == 0; break;
        case ExecOp::OrRR:
            if (in.size == 1) {
                uint8_t v = uint8_t(r[in.dst] | r[in.src]);
                r[in.dst] = merge_low(r[in.dst], v, 1);
                zf = v == 0;
            } else {
                zf = (r[in.dst] |= r[in.src]) == 0;
            }
            break;
        case ExecOp::AddRImm: zf = (r[in.dst] += uintptr_t(intptr_t(int32_t(in.imm)))) == 0; break;
        case ExecOp::MovRImm: r[in.dst] = in.imm; break;
        case ExecOp::Inc: zf = ++r[in.dst] == 0; break;
        case ExecOp::Dec: zf = --r[in.dst] == 0; break;
        case ExecOp::CmpImm: zf = low_bits(r[in.dst], in.size) == in.imm; break;
        case ExecOp::Push: stack[sp++] = r[in.src]; break;
        case ExecOp::Pop: r[in.dst] = stack[--sp]; break;
        case ExecOp::Store:
            mem_write(segs[in.segment], r[in.base] + uintptr_t(intptr_t(in.disp)), low_bits(r[in.src], in.size),
                      in.size);
            break;
        case ExecOp::StoreImm:
            mem_write(segs[in.segment], r[in.base] + uintptr_t(intptr_t(in.disp)), in.imm, in.size);
            break;
        case ExecOp::Load:
            r[in.dst] = merge_low(r[in.dst],
                                  mem_read(segs[in.segment], r[in.base] + uintptr_t(intptr_t(in.disp)), in.size),
                                  in.size);
            break;
        case ExecOp::Movs: {
            uintptr_t count = in.rep ? r[R_ECX] : 1;
            for (; count; --count) {
                mem_write(segs[SEG_ES], r[R_EDI], mem_read(segs[SEG_FLAT], r[R_ESI], in.size), in.size);
                r[R_ESI] += in.size;
                r[R_EDI] += in.size;
            }
            if (in.rep) r[R_ECX] = 0;
            break;
        }
        case ExecOp::Jz:
            if (zf) pc = in.target;
            break;
        case ExecOp::Jnz:
            if (!zf) pc = in.target;
            break;
        case ExecOp::Jmp: pc = in.target; break;
        case ExecOp::CallRow: {
            RowFunc f = reinterpret_cast<RowFunc>(r[in.src]);
            r[R_EAX] = reinterpret_cast<uintptr_t>(f(reinterpret_cast<Bitmap*>(r[R_EDX]), int(uint32_t(r[R_EAX]))));
            break;
        }
        case ExecOp::Out:
            if (in.size == 1) port_out8(uint16_t(r[R_EDX]), uint8_t(r[R_EAX]));
            else port_out16(uint16_t(r[R_EDX]), uint16_t(r[R_EAX]));
            break;
        case ExecOp::Ret:
            regs->eax = r[R_EAX];
            regs->ecx = r[R_ECX];
            regs->edx = r[R_EDX];
            regs->ebx = r[R_EBX];
            regs->ebp = r[R_EBP];
            regs->esi = r[R_ESI];
            regs->edi = r[R_EDI];
            return;
        }
    }
}

}  // namespace

bool exec_routine_is_native(const ExecRoutine* routine) { return routine && routine->native; }

void exec_run_interpreted(const ExecRoutine* routine, ExecRegs* regs) { interpret(routine, regs); }

}  // namespace vintrel::pc

namespace vintrel {

ExecRoutine* platform_exec_prepare(const void* code, size_t length) {
    if (!code || length == 0) return nullptr;
    auto* routine = new (std::nothrow) ExecRoutine;
    if (!routine) return nullptr;
    if (!pc::exec_decode(static_cast<const uint8_t*>(code), length, &routine->insns, &routine->max_depth,
                         nullptr)) {
        delete routine;
        return nullptr;
    }
    std::vector<uint8_t> native;
    // Where executable memory is refused the routine stays interpreted.
    if (pc::exec_translation_enabled() && pc::exec_translate(routine->insns, &native)) {
        void* block = platform_code_alloc(native.size());
        if (block) {
            std::memcpy(block, native.data(), native.size());
            if (platform_code_seal(block, native.size()) == 0) {
                routine->native = block;
                routine->native_size = native.size();
            } else {
                platform_code_free(block, native.size());
            }
        }
    }
    return routine;
}

void platform_exec_run(const ExecRoutine* routine, ExecRegs* regs) {
    if (!routine) return;
    if (routine->native) {
        // The program's own segment is flat memory at base 0: nothing to look up.
        const uint16_t data = platform_data_selector();
        if (regs->fs == data && regs->es == data) {
            reinterpret_cast<pc::ExecNativeEntry>(routine->native)(regs, 0, 0);
            return;
        }
        const pc::ExecSegmentHandler* fs = pc::find_segment_handler(regs->fs);
        const pc::ExecSegmentHandler* es = pc::find_segment_handler(regs->es);
        // Device segments need the interpreter's per-store dispatch.
        if (!fs && !es) {
            auto entry = reinterpret_cast<pc::ExecNativeEntry>(routine->native);
            entry(regs, dpmi_segment_base(regs->fs), dpmi_segment_base(regs->es));
            return;
        }
    }
    pc::interpret(routine, regs);
}

namespace pc {
namespace {
ExecRowTableFunction known_row_table_function;
}
ExecRowTableFunction exec_row_table_function() { return known_row_table_function; }
}  // namespace pc

void platform_exec_row_table_function(const void* function, size_t row_table_offset) {
    pc::known_row_table_function = pc::ExecRowTableFunction{reinterpret_cast<uintptr_t>(function), row_table_offset};
}

void platform_exec_release(ExecRoutine* routine) {
    if (!routine) return;
    if (routine->native) platform_code_free(routine->native, routine->native_size);
    delete routine;
}

}  // namespace vintrel
