// The decoder of the generated-code processor: i386 bytes to the op list
// both executors run. The subset: mov, add, or between registers; add and
// mov with immediates; cmp al/ax/eax, imm; inc, dec, push, pop of a
// register; loads and stores of 8, 16 and 32 bits at [reg + disp] with
// ES/FS overrides; movs (rep); jz, jnz, jmp rel8; call reg; out dx, al/ax;
// ret. Every routine is checked once here: branch targets, stack balance,
// no path off the end.
#include "platform/cpu_exec.h"

namespace vintrel::pc {

namespace {

constexpr int MAX_STACK_DEPTH = EXEC_MAX_STACK_DEPTH;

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

// What the decoder knows of a value: made by the routine as a 32-bit number,
// or possibly a host address (anything the caller passed or a row function
// returned), which arithmetic must keep whole.
enum Kind : uint8_t { NUMBER = 0, WIDE = 1 };

struct Facts {
    uint8_t kind[8];
    uint8_t stack[MAX_STACK_DEPTH + 1];
    int depth;
    bool zf_set;
};

bool merge(Facts& into, const Facts& from) {
    bool changed = false;
    for (int r = 0; r < 8; ++r)
        if (from.kind[r] > into.kind[r]) into.kind[r] = from.kind[r], changed = true;
    for (int s = 0; s < from.depth; ++s)
        if (from.stack[s] > into.stack[s]) into.stack[s] = from.stack[s], changed = true;
    if (into.zf_set && !from.zf_set) into.zf_set = false, changed = true;
    return changed;
}

// The facts after `in`, given those before it (the stack checks have run).
Facts after(const ExecInsn& in, Facts f) {
    auto wide = [&](int r) { return f.kind[r] == WIDE; };
    switch (in.op) {
    case ExecOp::MovRR: f.kind[in.dst] = f.kind[in.src]; break;
    case ExecOp::AddRR:
        f.kind[in.dst] = uint8_t(wide(in.dst) || wide(in.src));
        f.zf_set = true;
        break;
    case ExecOp::OrRR:
        if (in.size == 4) f.kind[in.dst] = uint8_t(wide(in.dst) || wide(in.src));
        f.zf_set = true;
        break;
    case ExecOp::AddRImm:
    case ExecOp::Inc:
    case ExecOp::Dec:
    case ExecOp::CmpImm: f.zf_set = true; break;
    case ExecOp::MovRImm: f.kind[in.dst] = NUMBER; break;
    case ExecOp::Load:
        if (in.size == 4) f.kind[in.dst] = NUMBER;
        break;
    case ExecOp::Push: f.stack[f.depth++] = f.kind[in.src]; break;
    case ExecOp::Pop: f.kind[in.dst] = f.stack[--f.depth]; break;
    case ExecOp::Movs:
        if (in.rep) f.kind[R_ECX] = NUMBER;
        break;
    case ExecOp::CallRow:
        f.kind[R_EAX] = WIDE;
        f.zf_set = false;
        break;
    default: break;
    }
    return f;
}

// Marks each arithmetic op wide or 32-bit and checks that no conditional
// branch can read a ZF nothing set. Runs over a routine whose control flow
// and stack the caller has checked.
const char* analyse_values(std::vector<ExecInsn>& insns) {
    std::vector<Facts> before(insns.size());
    std::vector<bool> reached(insns.size(), false);
    Facts entry{};
    for (uint8_t& k : entry.kind) k = WIDE;
    entry.depth = 0;
    entry.zf_set = false;
    before[0] = entry;
    reached[0] = true;
    std::vector<uint32_t> work{0};
    auto flow = [&](size_t next, const Facts& f) {
        if (!reached[next]) {
            before[next] = f;
            reached[next] = true;
            work.push_back(uint32_t(next));
        } else if (merge(before[next], f)) {
            work.push_back(uint32_t(next));
        }
    };
    while (!work.empty()) {
        uint32_t i = work.back();
        work.pop_back();
        const ExecInsn& in = insns[i];
        if (in.op == ExecOp::Ret) continue;
        Facts f = after(in, before[i]);
        if (exec_is_branch(in.op)) flow(in.target, f);
        if (in.op != ExecOp::Jmp) flow(i + 1, f);
    }
    for (size_t i = 0; i < insns.size(); ++i) {
        if (!reached[i]) continue;
        ExecInsn& in = insns[i];
        const Facts& f = before[i];
        if ((in.op == ExecOp::Jz || in.op == ExecOp::Jnz) && !f.zf_set)
            return "branch on a flag nothing set (on entry or after a row call)";
        in.wide = f.kind[in.dst] == WIDE || ((in.op == ExecOp::AddRR || in.op == ExecOp::OrRR) && f.kind[in.src] == WIDE);
    }
    return nullptr;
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
        branch = exec_is_branch(in.op);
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
        if (exec_is_branch(in.op))
            if (!reach(in.target, dep)) return fail("inconsistent stack at a branch target");
        if (in.op != ExecOp::Jmp && !reach(i + 1, dep))
            return fail(i + 1 >= out->size() ? "runs past its end" : "inconsistent stack at a join");
    }
    if (const char* why = analyse_values(*out)) return fail(why);
    if (max_depth) *max_depth = deepest;
    return true;
}


}  // namespace vintrel::pc
