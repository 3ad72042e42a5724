// The plan of which register increments the translator folds into later
// displacements (see cpu_translate_offsets.h). The offsets owed at each
// instruction are found by walking the routine in order; a branch target
// where the ways in owe different offsets (or any backward branch) gets the
// registers brought up to date on every way in, and the walk is repeated
// until no new such place turns up.
#include "platform/cpu_translate_offsets.h"

#include <array>
#include <optional>

namespace vintrel::pc {

namespace {

using Owed = std::array<int64_t, 8>;
constexpr int64_t OWED_LIMIT = int64_t(1) << 30;

bool writes_zf(ExecOp op) {
    switch (op) {
    case ExecOp::AddRR:
    case ExecOp::OrRR:
    case ExecOp::AddRImm:
    case ExecOp::Inc:
    case ExecOp::Dec:
    case ExecOp::CmpImm:
    case ExecOp::CallRow:  // the translated call does not keep the flags
        return true;
    default:
        return false;
    }
}

// Whether a conditional branch may read the zero flag that instruction i sets.
bool zf_read_after(const std::vector<ExecInsn>& insns, size_t i) {
    size_t j = i + 1;
    for (size_t steps = 0; j < insns.size() && steps <= insns.size(); ++steps) {
        const ExecOp op = insns[j].op;
        if (op == ExecOp::Jz || op == ExecOp::Jnz) return true;
        if (op == ExecOp::Ret || writes_zf(op)) return false;
        j = op == ExecOp::Jmp ? insns[j].target : j + 1;
    }
    return true;
}

struct Marks {
    std::vector<bool> flush_label;   // registers brought up to date at the target
    std::vector<bool> flush_branch;  // ... and before the branch
};

// One walk with the current marks; true when it added marks.
bool walk(const std::vector<ExecInsn>& insns, const std::vector<bool>& foldable, Marks& marks,
          std::vector<FoldStep>* steps) {
    const size_t n = insns.size();
    std::vector<bool> target(n, false);
    for (const ExecInsn& in : insns)
        if (exec_is_branch(in.op) && in.target < n) target[in.target] = true;
    std::vector<std::optional<Owed>> incoming(n);
    std::vector<bool> conflict(n, false);
    bool changed = false;
    Owed owed{};
    bool reachable = true;  // from the instruction before
    for (size_t i = 0; i < n; ++i) {
        const ExecInsn& in = insns[i];
        FoldStep step;
        auto catch_up_all = [&](std::vector<FoldStep::CatchUp>& list) {
            for (int r = 0; r < 8; ++r)
                if (owed[r]) list.push_back({uint8_t(r), int32_t(owed[r])});
            owed = Owed{};
        };
        if (target[i]) {
            bool flush = marks.flush_label[i] || conflict[i] ||
                         (reachable && incoming[i] && *incoming[i] != owed);
            if (flush) {
                if (!marks.flush_label[i]) {
                    marks.flush_label[i] = true;
                    changed = true;
                }
                if (reachable) catch_up_all(step.before_label);
                owed = Owed{};
            } else if (!reachable) {
                owed = incoming[i] ? *incoming[i] : Owed{};
            }
        }
        auto exact = [&](int r) {
            if (owed[r]) step.after_label.push_back({uint8_t(r), int32_t(owed[r])});
            owed[r] = 0;
        };
        auto address = [&](int base) {
            const int64_t disp = int64_t(in.disp) + owed[base];
            if (disp < INT32_MIN || disp > INT32_MAX) exact(base);
            step.disp_offset = int32_t(owed[base]);
        };
        switch (in.op) {
        case ExecOp::MovRR:
            exact(in.src);
            owed[in.dst] = 0;
            break;
        case ExecOp::AddRR:
        case ExecOp::OrRR:
            exact(in.src);
            exact(in.dst);
            break;
        case ExecOp::AddRImm:
        case ExecOp::Inc:
        case ExecOp::Dec: {
            const int64_t delta = in.op == ExecOp::Inc ? 1 : in.op == ExecOp::Dec ? -1 : int64_t(int32_t(in.imm));
            const int64_t sum = owed[in.dst] + delta;
            if (foldable[i] && sum > -OWED_LIMIT && sum < OWED_LIMIT) {
                owed[in.dst] = sum;
                step.skip = true;
            } else {
                exact(in.dst);
            }
            break;
        }
        case ExecOp::MovRImm:
        case ExecOp::Pop: owed[in.dst] = 0; break;
        case ExecOp::CmpImm: exact(in.dst); break;
        case ExecOp::Push: exact(in.src); break;
        case ExecOp::Store:
            exact(in.src);
            address(in.base);
            break;
        case ExecOp::StoreImm: address(in.base); break;
        case ExecOp::Load:
            if (in.size < 4) exact(in.dst);
            address(in.base);
            if (in.size == 4) owed[in.dst] = 0;
            break;
        case ExecOp::Movs:
            exact(R_ESI);
            exact(R_EDI);
            exact(R_ECX);
            break;
        case ExecOp::Jz:
        case ExecOp::Jnz:
        case ExecOp::Jmp:
            if (in.target <= i && !marks.flush_label[in.target]) {
                marks.flush_label[in.target] = true;
                changed = true;
            }
            if (marks.flush_label[in.target] && !marks.flush_branch[i]) {
                marks.flush_branch[i] = true;
                changed = true;
            }
            if (marks.flush_branch[i]) catch_up_all(step.after_label);
            if (in.target > i) {
                if (incoming[in.target] && *incoming[in.target] != owed) conflict[in.target] = true;
                incoming[in.target] = owed;
            }
            break;
        default:  // calls, port output, return: every register as it is
            catch_up_all(step.after_label);
            break;
        }
        reachable = in.op != ExecOp::Jmp && in.op != ExecOp::Ret;
        if (steps) (*steps)[i] = std::move(step);
    }
    return changed;
}

}  // namespace

std::vector<FoldStep> plan_offset_folding(const std::vector<ExecInsn>& insns) {
    std::vector<bool> foldable(insns.size(), false);
    for (size_t i = 0; i < insns.size(); ++i) {
        const ExecOp op = insns[i].op;
        // Numbers wrap at 32 bits; only full-width (address) registers are
        // owed increments, which lea then applies at full width.
        foldable[i] = (op == ExecOp::Inc || op == ExecOp::Dec || op == ExecOp::AddRImm) && insns[i].wide &&
                      !zf_read_after(insns, i);
    }
    Marks marks{std::vector<bool>(insns.size(), false), std::vector<bool>(insns.size(), false)};
    while (walk(insns, foldable, marks, nullptr)) {
    }
    std::vector<FoldStep> steps(insns.size());
    walk(insns, foldable, marks, &steps);
    return steps;
}

}  // namespace vintrel::pc
