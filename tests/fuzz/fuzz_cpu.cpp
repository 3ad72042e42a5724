// The processor layer on random byte sequences: the decoder accepts or
// refuses each; what it accepts and the native translator takes runs through
// both executors, which must leave the same registers, memory and port writes.
// Run only are routines that cannot reach outside a sandbox: every memory
// operand's base register is left alone by the routine, with a displacement
// inside the sandbox, branches only go forward (so every run ends), and there
// are no row calls (their target would be a random address).
#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "platform/cpu_exec.h"
#include "platform/machine.h"
#include "platform/port_bus.h"
#include "vintrel/platform.h"

using namespace vintrel;
using pc::ExecInsn;
using pc::ExecOp;

namespace {

constexpr size_t SANDBOX = 1 << 20;
constexpr intptr_t MIDDLE = SANDBOX / 2;
constexpr int32_t REACH = 1 << 16;  // displacements kept to this, and rep counts small
alignas(64) uint8_t sandbox[SANDBOX];
alignas(64) uint8_t start_image[SANDBOX];

bool writes_register(const ExecInsn& i, int reg) {
    switch (i.op) {
    case ExecOp::MovRR: case ExecOp::AddRR: case ExecOp::OrRR: case ExecOp::AddRImm: case ExecOp::MovRImm:
    case ExecOp::Inc: case ExecOp::Dec: case ExecOp::Pop: case ExecOp::Load:
        return i.dst == reg;
    case ExecOp::CallRow: return reg == pc::R_EAX;
    case ExecOp::Movs: return reg == pc::R_ESI || reg == pc::R_EDI || (i.rep && reg == pc::R_ECX);
    default: return false;
    }
}

// Whether the routine is safe to run; `pointer` tells the registers its
// memory operands go through.
bool safe_to_run(const std::vector<ExecInsn>& code, bool pointer[8]) {
    bool movs = false;
    for (size_t n = 0; n < code.size(); ++n) {
        const ExecInsn& i = code[n];
        switch (i.op) {
        case ExecOp::CallRow: return false;
        case ExecOp::Jz: case ExecOp::Jnz: case ExecOp::Jmp:
            if (i.target <= n) return false;
            break;
        case ExecOp::Store: case ExecOp::StoreImm: case ExecOp::Load:
            if (i.disp < -REACH || i.disp > REACH) return false;
            pointer[i.base] = true;
            break;
        case ExecOp::Movs: movs = true; break;
        default: break;
        }
    }
    if (movs && (pointer[pc::R_ESI] || pointer[pc::R_EDI] || pointer[pc::R_ECX])) return false;
    for (const ExecInsn& i : code) {
        for (int reg = 0; reg < 8; ++reg)
            if (pointer[reg] && writes_register(i, reg)) return false;
        // Moves advance esi and edi themselves; nothing else may, nor change the count.
        if (movs && i.op != ExecOp::Movs &&
            (writes_register(i, pc::R_ESI) || writes_register(i, pc::R_EDI) || writes_register(i, pc::R_ECX)))
            return false;
    }
    if (movs) pointer[pc::R_ESI] = pointer[pc::R_EDI] = true;
    return true;
}

struct Outcome {
    ExecRegs regs;
    std::vector<pc::PortWrite> ports;
    std::vector<uint8_t> memory;
};

Outcome run(pc::Machine& m, const ExecRoutine* routine, const ExecRegs& start, bool interpreted) {
    std::memcpy(sandbox, start_image, SANDBOX);
    Outcome out;
    out.regs = start;
    m.bus().clear_trace();
    m.bus().set_trace(true);
    if (interpreted)
        pc::exec_run_interpreted(routine, &out.regs);
    else
        platform_exec_run(routine, &out.regs);
    m.bus().set_trace(false);
    out.ports = m.bus().trace();
    out.memory.assign(sandbox, sandbox + SANDBOX);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<ExecInsn> code;
    int depth = 0;
    const char* reason = nullptr;
    if (!pc::exec_decode(data, size, &code, &depth, &reason)) return 0;
    bool pointer[8] = {};
    if (!safe_to_run(code, pointer)) return 0;

    static pc::Machine* machine = [] {
        pc::MachineConfig config;
        config.clock = pc::ClockMode::Manual;
        auto* m = new pc::Machine(config);
        pc::make_current(m);
        return m;
    }();
    pc::exec_set_translation(true);
    ExecRoutine* routine = platform_exec_prepare(data, size);
    if (!routine) __builtin_trap();  // the decoder accepted it a moment ago

    for (size_t i = 0; i < SANDBOX; ++i) start_image[i] = uint8_t(i * 131 + size);
    const uintptr_t middle = reinterpret_cast<uintptr_t>(sandbox) + MIDDLE;
    // Registers the memory operands use point into the middle of the
    // sandbox, 0x2000 apart; the others hold numbers, ecx a small count.
    uintptr_t values[8];
    for (int reg = 0; reg < 8; ++reg)
        values[reg] = pointer[reg] ? middle + uintptr_t(intptr_t(reg - 4) * 0x2000) : 0x9E3779B9u * uint32_t(reg + size);
    values[pc::R_ECX] = pointer[pc::R_ECX] ? values[pc::R_ECX] : 1 + (size % 61);
    ExecRegs start{};
    start.eax = values[pc::R_EAX];
    start.ecx = values[pc::R_ECX];
    start.edx = values[pc::R_EDX];
    start.ebx = values[pc::R_EBX];
    start.ebp = values[pc::R_EBP];
    start.esi = values[pc::R_ESI];
    start.edi = values[pc::R_EDI];
    start.es = start.fs = platform_data_selector();

    const Outcome interpreted = run(*machine, routine, start, true);
    if (pc::exec_routine_is_native(routine)) {
        const Outcome native = run(*machine, routine, start, false);
        const ExecRegs& a = native.regs;
        const ExecRegs& b = interpreted.regs;
        if (a.eax != b.eax || a.ecx != b.ecx || a.edx != b.edx || a.ebx != b.ebx || a.ebp != b.ebp || a.esi != b.esi ||
            a.edi != b.edi || native.memory != interpreted.memory ||
            native.ports.size() != interpreted.ports.size())
            __builtin_trap();
        for (size_t i = 0; i < native.ports.size(); ++i)
            if (native.ports[i].port != interpreted.ports[i].port || native.ports[i].value != interpreted.ports[i].value ||
                native.ports[i].width != interpreted.ports[i].width)
                __builtin_trap();
    }
    platform_exec_release(routine);
    return 0;
}
