// The row functions that hand out runs of rows, and their run functions: a
// short table read by drawing routines at any time, interrupt time included,
// so an entry's run function is stored before its row function names it.
#include <atomic>

#include "vintrel/bitmap.h"
#include "vintrel/platform.h"

namespace vintrel {

namespace {

struct RowRunEntry {
    std::atomic<RowFunction> rows{nullptr};
    std::atomic<RowRunFunction> runs{nullptr};
};
constexpr int MAX_ROW_RUNS = 16;
RowRunEntry row_runs[MAX_ROW_RUNS];

}  // namespace

void bitmap_set_row_runs(RowFunction rows, RowRunFunction runs) {
    if (!rows || !runs) return;
    for (RowRunEntry& e : row_runs) {
        const RowFunction named = e.rows.load(std::memory_order_acquire);
        if (named == rows) return;
        if (!named) {
            platform_pin(row_runs, sizeof row_runs);
            e.runs.store(runs, std::memory_order_relaxed);
            e.rows.store(rows, std::memory_order_release);
            return;
        }
    }
}

RowRunFunction bitmap_row_runs(RowFunction rows) {
    for (const RowRunEntry& e : row_runs) {
        const RowFunction named = e.rows.load(std::memory_order_acquire);
        if (!named) return nullptr;
        if (named == rows) return e.runs.load(std::memory_order_relaxed);
    }
    return nullptr;
}

}  // namespace vintrel
