// Folding of register increments into later displacements, for the
// translator. Generated code walks its pointers one increment at a time
// (inc edi after every store, add esi after every load); each increment is a
// step in a dependency chain the host waits on. Instead, the translator keeps
// an increment as an offset owed to its register and adds it to the
// displacement of the memory operands that use the register as a base, and
// brings the register up to date (lea, which keeps the flags) only where its
// value itself is read, where control flow joins with different offsets
// owed, and at the routine's calls and return.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/cpu_exec.h"

namespace vintrel::pc {

struct FoldStep {
    struct CatchUp {
        uint8_t reg;
        int32_t offset;  // lea reg, [reg + offset]
    };
    std::vector<CatchUp> before_label;  // on the way in from the instruction before
    std::vector<CatchUp> after_label;   // on every way in
    bool skip = false;                  // the increment itself, now owed
    int32_t disp_offset = 0;            // added to the memory operand's displacement
};

// One step per instruction. Only full-width increments whose zero flag no
// branch reads are folded.
std::vector<FoldStep> plan_offset_folding(const std::vector<ExecInsn>& insns);

}  // namespace vintrel::pc
