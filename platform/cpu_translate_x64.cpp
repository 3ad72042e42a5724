// The translator of the generated-code processor: decoded i386 routines into
// x86-64 code. The i386 registers
// keep their numbers (eax..edi are rax..rdi, widened to 64 bits); r15 holds
// the register record, r13 the FS base and r14 the ES base (or their segment
// views, for device segments), r12 the stack
// pointer across calls out of the routine. The native entry is
// ExecNativeEntry(regs, fs_base, es_base).
#include <cstddef>
#include <initializer_list>

#include "platform/cpu_exec.h"
#include "platform/cpu_translate_offsets.h"

namespace vintrel::pc {

#if defined(__x86_64__)

namespace {

class Emitter {
public:
    explicit Emitter(std::vector<uint8_t>* out) : out_(out) {}
    void b(uint8_t v) { out_->push_back(v); }
    void bytes(std::initializer_list<uint8_t> list) { out_->insert(out_->end(), list); }
    void imm(uint64_t v, int n) {
        for (int i = 0; i < n; ++i) b(uint8_t(v >> (8 * i)));
    }
    size_t size() const { return out_->size(); }
    void patch32(size_t at, int32_t v) {
        for (int i = 0; i < 4; ++i) (*out_)[at + size_t(i)] = uint8_t(uint32_t(v) >> (8 * i));
    }

private:
    std::vector<uint8_t>* out_;
};

constexpr uint8_t modrm_rr(int reg, int rm) { return uint8_t(0xC0 | (reg << 3) | rm); }


// opcode with a [base + segment base + disp32] operand and `reg` in ModRM.
// `reg` above 7 names r8..r15.
void emit_mem(Emitter& e, int size, bool rex_w, std::initializer_list<uint8_t> opcode, int reg, int base,
              int segment, int32_t disp) {
    if (size == 2) e.b(0x66);
    uint8_t rex = uint8_t(0x40 | (rex_w ? 8 : 0) | (reg > 7 ? 4 : 0) | (segment != SEG_FLAT ? 2 : 0));
    reg &= 7;
    if (rex != 0x40) e.b(rex);
    for (uint8_t op : opcode) e.b(op);
    if (segment == SEG_FLAT) {
        e.b(uint8_t(0x80 | (reg << 3) | base));
    } else {
        int index = segment == SEG_FS ? 13 : 14;
        e.b(uint8_t(0x84 | (reg << 3)));
        e.b(uint8_t(((index & 7) << 3) | base));
    }
    e.imm(uint32_t(disp), 4);
}

// Calls out of the routine keep the flags and realign the stack.
void emit_call_prologue(Emitter& e, std::initializer_list<uint8_t> saved_pushes) {
    e.b(0x9C);  // pushfq
    for (uint8_t p : saved_pushes) e.b(p);
}
void emit_aligned_call_r11(Emitter& e) {
    e.bytes({0x49, 0x89, 0xE4});        // mov r12, rsp
    e.bytes({0x48, 0x83, 0xE4, 0xF0});  // and rsp, -16
    e.bytes({0x41, 0xFF, 0xD3});        // call r11
    e.bytes({0x4C, 0x89, 0xE4});        // mov rsp, r12
}

// ------------------------------------------------ device segment accesses
// Each goes through the segment view in r13 (FS) or r14 (ES), by a call that
// keeps the flags and every i386 register but the loaded one. r8-r10 are
// scratch.

constexpr int SCRATCH_R9 = 9, SCRATCH_R10 = 10;

void emit_call_helper(Emitter& e, uint64_t helper) {
    e.bytes({0x49, 0xBB});  // mov r11, imm64
    e.imm(helper, 8);
    emit_aligned_call_r11(e);
}
void emit_save_i386_scratch(Emitter& e) { emit_call_prologue(e, {0x50, 0x51, 0x52, 0x56, 0x57}); }
void emit_restore_i386_scratch(Emitter& e) { e.bytes({0x5F, 0x5E, 0x5A, 0x59, 0x58}); }

// mov rdi, r13 (FS view) or r14 (ES view)
void emit_view_argument(Emitter& e, int segment) { e.bytes({0x4C, 0x89, uint8_t(segment == SEG_FS ? 0xEF : 0xF7)}); }

// lea r10, [base + disp32]
void emit_offset_to_r10(Emitter& e, int base, int32_t disp) {
    e.bytes({0x4C, 0x8D, uint8_t(0x80 | (SCRATCH_R10 & 7) << 3 | base)});
    e.imm(uint32_t(disp), 4);
}

void emit_device_store(Emitter& e, const ExecInsn& in) {
    emit_save_i386_scratch(e);
    emit_offset_to_r10(e, in.base, in.disp);
    if (in.op == ExecOp::Store) e.bytes({0x49, 0x89, uint8_t(0xC0 | in.src << 3 | (SCRATCH_R9 & 7))});  // mov r9, src
    emit_view_argument(e, in.segment);
    e.bytes({0x4C, 0x89, 0xD6});  // mov rsi, r10
    if (in.op == ExecOp::Store) {
        e.bytes({0x44, 0x89, 0xCA});  // mov edx, r9d
    } else {
        e.b(0xBA);  // mov edx, imm32
        e.imm(in.imm, 4);
    }
    e.b(0xB9);  // mov ecx, size
    e.imm(in.size, 4);
    void (*store)(const ExecSegmentView*, uintptr_t, uint32_t, int) = exec_segment_store;
    emit_call_helper(e, reinterpret_cast<uint64_t>(store));
    emit_restore_i386_scratch(e);
    e.b(0x9D);  // popfq
}

void emit_device_load(Emitter& e, const ExecInsn& in) {
    emit_save_i386_scratch(e);
    emit_offset_to_r10(e, in.base, in.disp);
    emit_view_argument(e, in.segment);
    e.bytes({0x4C, 0x89, 0xD6});  // mov rsi, r10
    e.b(0xBA);                    // mov edx, size
    e.imm(in.size, 4);
    uint32_t (*load)(const ExecSegmentView*, uintptr_t, int) = exec_segment_load;
    emit_call_helper(e, reinterpret_cast<uint64_t>(load));
    e.bytes({0x49, 0x89, 0xC1});  // mov r9, rax
    emit_restore_i386_scratch(e);
    // The loaded bytes replace the low part of dst, as a load does (a
    // dword zero-extends).
    if (in.size == 2) e.b(0x66);
    e.bytes({0x44, uint8_t(in.size == 1 ? 0x88 : 0x89), uint8_t(0xC8 | in.dst)});
    e.b(0x9D);  // popfq
}

void emit_device_movs(Emitter& e, const ExecInsn& in) {
    emit_save_i386_scratch(e);
    if (in.rep) {
        e.bytes({0x49, 0x89, 0xC8});  // mov r8, rcx
    } else {
        e.bytes({0x41, 0xB8});  // mov r8d, 1
        e.imm(1, 4);
    }
    e.bytes({0x48, 0x89, 0xFA});  // mov rdx, rdi
    emit_view_argument(e, SEG_ES);
    e.bytes({0x4C, 0x89, 0xC1});  // mov rcx, r8
    e.bytes({0x41, 0xB8});        // mov r8d, size
    e.imm(in.size, 4);
    void (*movs)(const ExecSegmentView*, uintptr_t, uintptr_t, uintptr_t, int) = exec_segment_movs;
    emit_call_helper(e, reinterpret_cast<uint64_t>(movs));
    emit_restore_i386_scratch(e);
    if (in.rep) {
        const uint8_t scale = uint8_t(in.size == 1 ? 0 : in.size == 2 ? 1 : 2) << 6;
        e.bytes({0x48, 0x8D, 0x34, uint8_t(scale | 0x0E)});  // lea rsi, [rsi + rcx*size]
        e.bytes({0x48, 0x8D, 0x3C, uint8_t(scale | 0x0F)});  // lea rdi, [rdi + rcx*size]
        e.bytes({0x31, 0xC9});                              // xor ecx, ecx
    } else {
        e.bytes({0x48, 0x8D, 0x76, in.size});  // lea rsi, [rsi + size]
        e.bytes({0x48, 0x8D, 0x7F, in.size});  // lea rdi, [rdi + size]
    }
    e.b(0x9D);  // popfq
}

// lea reg, [reg + offset]: the register brought up to date, flags kept.
void emit_catch_up(Emitter& e, const FoldStep::CatchUp& c) {
    if (c.offset >= -128 && c.offset <= 127) {
        e.bytes({0x48, 0x8D, uint8_t(0x40 | (c.reg << 3) | c.reg), uint8_t(c.offset)});
        return;
    }
    e.bytes({0x48, 0x8D, uint8_t(0x80 | (c.reg << 3) | c.reg)});
    e.imm(uint32_t(c.offset), 4);
}

// An immediate dword store followed by one to the next four bytes of the
// same segment and base, which no branch enters between and before which no
// register is brought up to date.
bool pairs_with_next(const std::vector<ExecInsn>& insns, size_t i, const std::vector<bool>& branch_target,
                     const std::vector<FoldStep>& fold) {
    if (i + 1 >= insns.size() || branch_target[i + 1] || !fold[i + 1].after_label.empty()) return false;
    const ExecInsn& a = insns[i];
    const ExecInsn& b = insns[i + 1];
    return a.op == ExecOp::StoreImm && b.op == ExecOp::StoreImm && a.size == 4 && b.size == 4 &&
           a.segment == b.segment && a.base == b.base && int64_t(b.disp) == int64_t(a.disp) + 4;
}

}  // namespace

bool exec_translate(const std::vector<ExecInsn>& insns, const ExecRowTable* row_table, bool device_segments,
                    std::vector<uint8_t>* bytes) {
    bytes->clear();
    Emitter e(bytes);
    // Prologue: keep the callee-saved registers, take the arguments, load
    // the i386 registers from the record.
    e.bytes({0x53, 0x55, 0x41, 0x54, 0x41, 0x55, 0x41, 0x56, 0x41, 0x57});
    e.bytes({0x48, 0x83, 0xEC, 0x08});  // sub rsp, 8
    e.bytes({0x49, 0x89, 0xFF});        // mov r15, rdi
    e.bytes({0x49, 0x89, 0xF5});        // mov r13, rsi
    e.bytes({0x49, 0x89, 0xD6});        // mov r14, rdx
    for (int r : EXEC_SAVED_REGS) {
        e.bytes({0x49, 0x8B, uint8_t(0x47 | (r << 3))});  // mov r, [r15 + off]
        e.b(uint8_t(exec_record_offset(r)));
    }

    std::vector<bool> branch_target(insns.size(), false);
    for (const ExecInsn& in : insns)
        if (exec_is_branch(in.op) && in.target < insns.size())
            branch_target[in.target] = true;

    const std::vector<FoldStep> fold = plan_offset_folding(insns);
    std::vector<size_t> start(insns.size());
    struct Fixup {
        size_t at;
        uint32_t target;
    };
    std::vector<Fixup> fixups;
    for (size_t i = 0; i < insns.size(); ++i) {
        const FoldStep& step = fold[i];
        for (const FoldStep::CatchUp& c : step.before_label) emit_catch_up(e, c);
        start[i] = e.size();
        for (const FoldStep::CatchUp& c : step.after_label) emit_catch_up(e, c);
        if (step.skip) continue;
        ExecInsn in = insns[i];
        in.disp += step.disp_offset;
        if (device_segments && (in.op == ExecOp::Movs || ((in.op == ExecOp::Store || in.op == ExecOp::StoreImm ||
                                                            in.op == ExecOp::Load) &&
                                                           in.segment != SEG_FLAT))) {
            if (in.op == ExecOp::Movs) emit_device_movs(e, in);
            else if (in.op == ExecOp::Load) emit_device_load(e, in);
            else emit_device_store(e, in);
            continue;
        }
        switch (in.op) {
        case ExecOp::MovRR: e.bytes({0x48, 0x89, modrm_rr(in.src, in.dst)}); break;
        // Wide values take the 64-bit forms; numbers the 32-bit ones, which
        // wrap and set ZF as the i386 does and zero the upper half.
        case ExecOp::AddRR:
            if (in.wide) e.b(0x48);
            e.bytes({0x01, modrm_rr(in.src, in.dst)});
            break;
        case ExecOp::OrRR:
            if (in.size == 1) {
                e.bytes({0x08, modrm_rr(in.src, in.dst)});
                break;
            }
            if (in.wide) e.b(0x48);
            e.bytes({0x09, modrm_rr(in.src, in.dst)});
            break;
        case ExecOp::AddRImm:
            if (in.wide) e.b(0x48);
            e.bytes({0x81, modrm_rr(0, in.dst)});
            e.imm(in.imm, 4);
            break;
        case ExecOp::MovRImm:
            e.b(uint8_t(0xB8 + in.dst));
            e.imm(in.imm, 4);
            break;
        case ExecOp::Inc:
        case ExecOp::Dec:
            if (in.wide) e.b(0x48);
            e.bytes({0xFF, modrm_rr(in.op == ExecOp::Inc ? 0 : 1, in.dst)});
            break;
        case ExecOp::CmpImm:
            if (in.size == 1) e.b(0x3C);
            else if (in.size == 2) e.bytes({0x66, 0x3D});
            else e.b(0x3D);
            e.imm(in.imm, in.size);
            break;
        case ExecOp::Push: e.b(uint8_t(0x50 + in.src)); break;
        case ExecOp::Pop: e.b(uint8_t(0x58 + in.dst)); break;
        case ExecOp::Store:
            emit_mem(e, in.size, false, {uint8_t(in.size == 1 ? 0x88 : 0x89)}, in.src, in.base, in.segment, in.disp);
            break;
        case ExecOp::StoreImm:
            if (pairs_with_next(insns, i, branch_target, fold)) {
                // Two dword stores side by side become one qword store: half
                // the stores, the same bytes.
                const ExecInsn& next = insns[i + 1];
                e.bytes({0x49, 0xBA});  // mov r10, imm64
                e.imm(uint64_t(in.imm) | (uint64_t(next.imm) << 32), 8);
                emit_mem(e, 4, true, {0x89}, 10, in.base, in.segment, in.disp);
                start[i + 1] = start[i];
                ++i;
                break;
            }
            emit_mem(e, in.size, false, {uint8_t(in.size == 1 ? 0xC6 : 0xC7)}, 0, in.base, in.segment, in.disp);
            e.imm(in.imm, in.size);
            break;
        case ExecOp::Load:
            emit_mem(e, in.size, false, {uint8_t(in.size == 1 ? 0x8A : 0x8B)}, in.dst, in.base, in.segment, in.disp);
            break;
        case ExecOp::Movs:
            e.b(0x9C);                    // pushfq
            e.bytes({0x4C, 0x01, 0xF7});  // add rdi, r14
            if (in.size == 2) e.b(0x66);
            if (in.rep) e.b(0xF3);
            e.b(in.size == 1 ? 0xA4 : 0xA5);
            e.bytes({0x4C, 0x29, 0xF7});  // sub rdi, r14
            e.b(0x9D);                    // popfq
            break;
        case ExecOp::Jz:
        case ExecOp::Jnz:
        case ExecOp::Jmp:
            if (in.op == ExecOp::Jmp) e.b(0xE9);
            else e.bytes({0x0F, uint8_t(in.op == ExecOp::Jz ? 0x84 : 0x85)});
            fixups.push_back(Fixup{e.size(), in.target});
            e.imm(0, 4);
            break;
        case ExecOp::CallRow: {
            // eax = function(bitmap = edx, row = eax); all else kept. The
            // flags are not: the row function is ordinary code that changes
            // them, on the i386 as here, and restoring them (popfq) would cost
            // more than the rest of a row's stores.
            size_t skip_call = 0, skip_table = 0;
            if (row_table && row_table->function && row_table->table_offset <= 0x7FFFFFFF) {
                // The known table function: read rows[row] instead of calling.
                e.bytes({0x49, 0xBA});  // mov r10, imm64
                e.imm(reinterpret_cast<uintptr_t>(row_table->function), 8);
                e.bytes({0x4C, 0x39, modrm_rr(2, in.src)});  // cmp src, r10
                e.bytes({0x0F, 0x85});                       // jne call
                skip_table = e.size();
                e.imm(0, 4);
                e.bytes({0x48, 0x63, 0xC0});        // movsxd rax, eax
                e.bytes({0x48, 0x8B, 0x84, 0xC2});  // mov rax, [rdx + rax*8 + disp32]
                e.imm(uint32_t(row_table->table_offset), 4);
                e.b(0xE9);  // jmp done
                skip_call = e.size();
                e.imm(0, 4);
                e.patch32(skip_table, int32_t(e.size() - (skip_table + 4)));
            }
            e.bytes({0x51, 0x52, 0x56, 0x57});
            e.bytes({0x49, 0x89, modrm_rr(in.src, 3)});  // mov r11, src
            e.bytes({0x48, 0x89, 0xD7});                 // mov rdi, rdx
            e.bytes({0x89, 0xC6});                       // mov esi, eax
            emit_aligned_call_r11(e);
            e.bytes({0x5F, 0x5E, 0x5A, 0x59});
            if (skip_call) e.patch32(skip_call, int32_t(e.size() - (skip_call + 4)));
            break;
        }
        case ExecOp::Out: {
            emit_call_prologue(e, {0x50, 0x51, 0x52, 0x56, 0x57});
            e.bytes({0x0F, 0xB7, 0xFA});  // movzx edi, dx
            if (in.size == 1) e.bytes({0x0F, 0xB6, 0xF0});  // movzx esi, al
            else e.bytes({0x0F, 0xB7, 0xF0});               // movzx esi, ax
            void (*target)(uint16_t, uint16_t) = port_out16;
            uint64_t address = reinterpret_cast<uint64_t>(target);
            if (in.size == 1) {
                void (*target8)(uint16_t, uint8_t) = port_out8;
                address = reinterpret_cast<uint64_t>(target8);
            }
            e.bytes({0x49, 0xBB});  // mov r11, imm64
            e.imm(address, 8);
            emit_aligned_call_r11(e);
            e.bytes({0x5F, 0x5E, 0x5A, 0x59, 0x58, 0x9D});
            break;
        }
        case ExecOp::Ret:
            for (int r : EXEC_SAVED_REGS) {
                e.bytes({0x49, 0x89, uint8_t(0x47 | (r << 3))});  // mov [r15 + off], r
                e.b(uint8_t(exec_record_offset(r)));
            }
            e.bytes({0x48, 0x83, 0xC4, 0x08});  // add rsp, 8
            e.bytes({0x41, 0x5F, 0x41, 0x5E, 0x41, 0x5D, 0x41, 0x5C, 0x5D, 0x5B, 0xC3});
            break;
        default:
            return false;
        }
    }
    for (const Fixup& f : fixups) e.patch32(f.at, int32_t(int64_t(start[f.target]) - int64_t(f.at + 4)));
    return true;
}

#else

bool exec_translate(const std::vector<ExecInsn>&, const ExecRowTable*, bool, std::vector<uint8_t>*) { return false; }

#endif

}  // namespace vintrel::pc
