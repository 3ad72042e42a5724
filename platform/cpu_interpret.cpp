// The interpreter of the generated-code processor: the reference executor,
// on any host. Memory operands of device selectors (the planar window) go to
// the selector's handler, one access at a time.
#include <cstring>

#include "platform/cpu_exec.h"

namespace vintrel {
struct Bitmap;
}

namespace vintrel::pc {

namespace {

using RowFunc = uint8_t* (*)(Bitmap* bitmap, int row);

struct SegmentView {
    uintptr_t base = 0;
    const ExecSegmentHandler* handler = nullptr;
};

SegmentView segment_view(const Processor& cpu, uint16_t selector) {
    SegmentView v;
    v.handler = cpu.segment_handler(selector);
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

}  // namespace

void exec_interpret(const ExecInsn* code, ExecRegs* regs, const Processor& cpu) {
    uintptr_t r[8] = {regs->eax, regs->ecx, regs->edx, regs->ebx, 0, regs->ebp, regs->esi, regs->edi};
    SegmentView segs[3] = {SegmentView{}, segment_view(cpu, regs->es), segment_view(cpu, regs->fs)};
    uintptr_t stack[EXEC_MAX_STACK_DEPTH + 1];
    int sp = 0;
    bool zf = false;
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

}  // namespace vintrel::pc
