// The interpreter of the generated-code processor: the reference executor,
// on any host. Memory operands of device selectors (the planar window) go to
// the selector's handler, one access at a time.
#include <cstring>

#include "platform/cpu_exec.h"

namespace vintrel {
// Executes a decoded op list on a private copy of the register record. exec_interpret turns the ES
// and FS selectors into views once, then steps through the ops with its own stack and zero flag,
// and copies the registers back when it reaches Ret. It relies on what exec_decode has already
// established: branch targets inside the list, a balanced stack of limited depth and no running
// off the end. The exec_segment functions wrap the same load and store helpers, so a translation
// working on device segments touches memory and devices exactly as the interpreter does.
struct Bitmap;
}

namespace vintrel::pc {

namespace {

using RowFunc = uint8_t* (*)(Bitmap* bitmap, int row);

// A handler takes precedence over memory. The base then stays 0 and the device receives the offset
// within the segment, not a host address.
ExecSegmentView segment_view(const Processor& cpu, uint16_t selector) {
    ExecSegmentView v;
    v.handler = cpu.segment_handler(selector);
    if (!v.handler) v.base = dpmi_segment_base(selector);
    return v;
}

// The result of an arithmetic op: the full register for a wide value, else
// the 32-bit result (zero-extended, as a 32-bit operation leaves it). ZF.
bool arith(uintptr_t& reg, uintptr_t result, bool wide) {
    // With a 64-bit register, 0xFFFFFFFF + 1 is 0x100000000: a narrow value is cut to 0 and sets
    // ZF, while a wide one keeps all the bits and leaves ZF clear.
    reg = wide ? result : uintptr_t(uint32_t(result));
    return reg == 0;
}

uint32_t low_bits(uintptr_t v, int size) {
    return size == 4 ? uint32_t(v) : size == 2 ? uint32_t(v & 0xFFFF) : uint32_t(v & 0xFF);
}

// Byte and word results keep the rest of the register: 0x12345678 with byte 0xAB becomes
// 0x123456AB.
uintptr_t merge_low(uintptr_t reg, uint32_t value, int size) {
    if (size == 4) return value;  // 32-bit loads replace the register
    uintptr_t mask = size == 2 ? 0xFFFF : 0xFF;
    return (reg & ~mask) | (value & mask);
}

// The accesses, inline in the interpreter's loop.
inline void store_to(const ExecSegmentView& segment, uintptr_t offset, uint32_t value, int size) {
    if (segment.handler) {
        segment.handler->write(segment.handler->device, offset, value, size);
        return;
    }
    // Copying the first bytes of value stores its low part on a little-endian host, and memcpy
    // allows any alignment.
    std::memcpy(reinterpret_cast<void*>(segment.base + offset), &value, size_t(size));
}

inline uint32_t load_from(const ExecSegmentView& segment, uintptr_t offset, int size) {
    if (segment.handler) return segment.handler->read(segment.handler->device, offset, size);
    // Cleared first because a 1 or 2 byte load fills only part of it.
    uint32_t value = 0;
    std::memcpy(&value, reinterpret_cast<const void*>(segment.base + offset), size_t(size));
    return value;
}

}  // namespace

void exec_segment_store(const ExecSegmentView* segment, uintptr_t offset, uint32_t value, int size) {
    store_to(*segment, offset, value, size);
}

uint32_t exec_segment_load(const ExecSegmentView* segment, uintptr_t offset, int size) {
    return load_from(*segment, offset, size);
}

void exec_segment_movs(const ExecSegmentView* es, uintptr_t src, uintptr_t dst, uintptr_t count, int size) {
    // One item after the other, as the processor copies: overlapping runs
    // repeat a pattern.
    const ExecSegmentView flat{};
    // With size 1, src 100, dst 101 and count 3, the byte at 100 ends up in 101, 102 and 103; a
    // block move would not do that. A count of 0 copies nothing.
    for (; count; --count, src += uintptr_t(size), dst += uintptr_t(size))
        store_to(*es, dst, load_from(flat, src, size), size);
}

void exec_interpret(const ExecInsn* code, ExecRegs* regs, const Processor& cpu) {
    // The order follows the ExecReg numbers, so operands index the array directly; slot 4 stands
    // for esp, which the record lacks.
    uintptr_t r[8] = {regs->eax, regs->ecx, regs->edx, regs->ebx, 0, regs->ebp, regs->esi, regs->edi};
    // Indexed by ExecSegment. The views hold pointers into the processor's handler list, so
    // handlers must not be registered or removed while a routine runs.
    const ExecSegmentView segs[3] = {ExecSegmentView{}, segment_view(cpu, regs->es), segment_view(cpu, regs->fs)};
    uintptr_t stack[EXEC_MAX_STACK_DEPTH + 1];
    int sp = 0;
    bool zf = false;
    size_t pc = 0;
    for (;;) {
        // pc already points at the next op here, so an untaken branch simply falls through and a
        // taken one overwrites pc with an absolute index.
        const ExecInsn& in = code[pc++];
        switch (in.op) {
        case ExecOp::MovRR: r[in.dst] = r[in.src]; break;
        case ExecOp::AddRR: zf = arith(r[in.dst], r[in.dst] + r[in.src], in.wide); break;
        case ExecOp::OrRR:
            if (in.size == 1) {
                // ZF comes from the low byte alone: 0x100 | 0 sets it although the register is not
                // zero.
                uint8_t v = uint8_t(r[in.dst] | r[in.src]);
                r[in.dst] = merge_low(r[in.dst], v, 1);
                zf = v == 0;
            } else {
                zf = arith(r[in.dst], r[in.dst] | r[in.src], in.wide);
            }
            break;
        // The immediate is signed, so 0xFFFFFFFF moves a wide host address down by one.
        case ExecOp::AddRImm: zf = arith(r[in.dst], r[in.dst] + uintptr_t(intptr_t(int32_t(in.imm))), in.wide); break;
        case ExecOp::MovRImm: r[in.dst] = in.imm; break;
        case ExecOp::Inc: zf = arith(r[in.dst], r[in.dst] + 1, in.wide); break;
        case ExecOp::Dec: zf = arith(r[in.dst], r[in.dst] - 1, in.wide); break;
        case ExecOp::CmpImm: zf = low_bits(r[in.dst], in.size) == in.imm; break;
        case ExecOp::Push: stack[sp++] = r[in.src]; break;
        case ExecOp::Pop: r[in.dst] = stack[--sp]; break;
        case ExecOp::Store:
            store_to(segs[in.segment], r[in.base] + uintptr_t(intptr_t(in.disp)), low_bits(r[in.src], in.size),
                      in.size);
            break;
        case ExecOp::StoreImm:
            store_to(segs[in.segment], r[in.base] + uintptr_t(intptr_t(in.disp)), in.imm, in.size);
            break;
        case ExecOp::Load:
            r[in.dst] = merge_low(r[in.dst],
                                  load_from(segs[in.segment], r[in.base] + uintptr_t(intptr_t(in.disp)), in.size),
                                  in.size);
            break;
        case ExecOp::Movs: {
            // Without rep, ecx is neither read nor changed. With it, a count of 3 at size 4
            // advances esi and edi by 12 and leaves ecx at 0; ZF is untouched.
            uintptr_t count = in.rep ? r[R_ECX] : 1;
            exec_segment_movs(&segs[SEG_ES], r[R_ESI], r[R_EDI], count, in.size);
            r[R_ESI] += count * in.size;
            r[R_EDI] += count * in.size;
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
            // The row is taken from the low 32 bits, so a zero-extended 0xFFFFFFFF arrives as -1.
            // The returned pointer is kept at full width.
            r[R_EAX] = reinterpret_cast<uintptr_t>(f(reinterpret_cast<Bitmap*>(r[R_EDX]), int(uint32_t(r[R_EAX]))));
            break;
        }
        case ExecOp::Out:
            if (in.size == 1) port_out8(uint16_t(r[R_EDX]), uint8_t(r[R_EAX]));
            else port_out16(uint16_t(r[R_EDX]), uint16_t(r[R_EAX]));
            break;
        case ExecOp::Ret:
            // The caller's record changes only here, so row functions and device handlers called
            // earlier still see the entry values in it.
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

}  // namespace vintrel::pc
