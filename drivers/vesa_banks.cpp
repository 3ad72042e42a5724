// The banked row functions of the VESA drivers. Each looks up the window
// (bank) that holds the row, moves window A or B there when its cache says
// it shows another one, and returns the row's address in that window. A
// repeated call for the same bank costs only the lookup, so drawing routines,
// which fetch a row once, switch banks at most once per row. They run at
// interrupt time too (the mouse pointer), so everything here is pinned.
//
// Where the platform offers a view of a window (video memory as the window
// presents it, platform_bank_view), the row's address is taken in the view:
// bank n's window starts there n window steps in, so a switch only tells
// the card, and the address depends on the row's own bank alone, whatever
// bank an interrupt moved the window to meanwhile. So through a view the
// rows are one pitch apart whatever the window does, and each row function
// has a run function (bitmap_set_row_runs) that hands out all the rows a
// routine asks for at once; without a view it hands out one row at a time,
// since an interrupt may move the window between rows.
#include "drivers/vesa_internal.h"
#include "vintrel/gfx.h"

namespace vintrel {

int32_t vesa_window_b_offset = 0;
uint16_t vesa_pm_selector = 0;

namespace vesa {

namespace {

uint32_t window_a_physical = 0;
uintptr_t window_a_host = 0;
uintptr_t window_step = 0;

// What the row functions add to a row of the bitmap (an address in window
// A) for window A and B: a fixed amount plus the bank times a step (0
// without a view).
struct RowShift {
    uintptr_t fixed;
    uintptr_t per_bank;
};
RowShift row_shift[2] = {};

}  // namespace

void name_row_runs();

void prepare_bank_windows(uint32_t physical, uint8_t* host, int32_t step) {
    window_a_physical = physical;
    window_a_host = reinterpret_cast<uintptr_t>(host);
    window_step = uintptr_t(step);
    row_shift[0] = {0, 0};
    row_shift[1] = {uintptr_t(intptr_t(vesa_window_b_offset)), 0};
    platform_pin(&window_a_physical, sizeof window_a_physical);
    platform_pin(&window_a_host, sizeof window_a_host);
    platform_pin(&window_step, sizeof window_step);
    platform_pin(row_shift, sizeof row_shift);
    name_row_runs();
}

}  // namespace vesa

namespace {

using vesa::row_shift;

// Window A is what the card reads through when the windows differ, B what it
// writes through; each keeps its own cache.
template <int Window>
int32_t& window_cache() {
    return Window == 0 ? window_cache_read : window_cache_write;
}

// Asks for the window's view before the switch (which it announces), and
// sets the shift before the cache says the bank is there.
template <int Window>
void look_through_view(int32_t bank) {
    const uint32_t physical = vesa::window_a_physical + (Window == 1 ? uint32_t(vesa_window_b_offset) : 0);
    uint8_t* view = platform_bank_view(physical, bank);
    if (view)
        row_shift[Window] = {reinterpret_cast<uintptr_t>(view) - vesa::window_a_host, vesa::window_step};
    else
        row_shift[Window] = {Window == 1 ? uintptr_t(intptr_t(vesa_window_b_offset)) : 0, 0};
}

void switch_real_mode(int window, int32_t bank) {
    RealModeRegs regs{};
    regs.eax = 0x4F05;
    regs.ebx = uint32_t(window);
    regs.edx = uint32_t(bank);
    platform_real_interrupt(0x10, &regs);
}

void switch_protected_mode(int window, int32_t bank, uint16_t es, uint16_t ds) {
    PmCallRegs regs{};
    regs.ebx = uintptr_t(window);
    regs.edx = uintptr_t(uint32_t(bank));
    regs.es = es;
    regs.ds = ds;
    platform_call_pm(vesa::pm_set_window, &regs);
}

enum class Via { RealMode, ProtectedMode, Registers };

template <int Window>
uint8_t* row_address(const Bitmap* bitmap, int row, int32_t bank) {
    const vesa::RowShift shift = row_shift[Window];
    return reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(bitmap->rows[row]) + shift.fixed +
                                      uintptr_t(bank) * shift.per_bank);
}

template <int Window, Via How>
__attribute__((noinline)) void switch_bank(int32_t bank) {
    look_through_view<Window>(bank);
    window_cache<Window>() = bank;
    if constexpr (How == Via::RealMode) {
        switch_real_mode(Window, bank);
    } else {
        const uint16_t data = platform_data_selector();
        switch_protected_mode(Window, bank, How == Via::Registers ? vesa_pm_selector : data, data);
    }
}

// The switch, out of line and reached by a tail call, so that the usual
// path (no switch) saves no registers.
template <int Window, Via How>
__attribute__((noinline)) uint8_t* switch_to(Bitmap* bitmap, int row, int32_t bank) {
    switch_bank<Window, How>(bank);
    return row_address<Window>(bitmap, row, bank);
}

template <int Window, Via How>
uint8_t* bank_row(Bitmap* bitmap, int row) {
    const int32_t bank = screen_line_window[row + bitmap->origin_y];
    if (bank != window_cache<Window>()) [[unlikely]]
        return switch_to<Window, How>(bitmap, row, bank);
    return row_address<Window>(bitmap, row, bank);
}

// Rows `first` to `last` at once. Through a view every row is one pitch
// after the one before, whatever bank holds it, so the run is all of them
// and the window is moved once, to the bank of the last row, where a row at
// a time would leave it. Without a view (none known yet, or none any more
// after the move) the first row alone, as the row function gives it.
template <int Window, Via How>
RowRun bank_rows(Bitmap* bitmap, int first, int last) {
    const int32_t* banks = screen_line_window + bitmap->origin_y;
    if (row_shift[Window].per_bank != 0 && last > first) {
        const int32_t bank = banks[last];
        if (bank != window_cache<Window>()) [[unlikely]]
            switch_bank<Window, How>(bank);
        const vesa::RowShift shift = row_shift[Window];
        if (shift.per_bank != 0) {
            auto in_view = [&](int y) {
                return reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(bitmap->rows[y]) + shift.fixed +
                                                  uintptr_t(banks[y]) * shift.per_bank);
            };
            uint8_t* const row = in_view(first);
            return {row, last - first + 1, int32_t(in_view(first + 1) - row)};
        }
    }
    return {bank_row<Window, How>(bitmap, first), 1, 0};
}

}  // namespace

namespace vesa {

void name_row_runs() {
    bitmap_set_row_runs(vesa_bank_rm_a, bank_rows<0, Via::RealMode>);
    bitmap_set_row_runs(vesa_bank_rm_b, bank_rows<1, Via::RealMode>);
    bitmap_set_row_runs(vesa_bank_pm_a, bank_rows<0, Via::ProtectedMode>);
    bitmap_set_row_runs(vesa_bank_pm_b, bank_rows<1, Via::ProtectedMode>);
    bitmap_set_row_runs(vesa_bank_mmio_a, bank_rows<0, Via::Registers>);
    bitmap_set_row_runs(vesa_bank_mmio_b, bank_rows<1, Via::Registers>);
}

}  // namespace vesa

uint8_t* vesa_bank_rm_a(Bitmap* b, int row) { return bank_row<0, Via::RealMode>(b, row); }
uint8_t* vesa_bank_rm_b(Bitmap* b, int row) { return bank_row<1, Via::RealMode>(b, row); }
uint8_t* vesa_bank_pm_a(Bitmap* b, int row) { return bank_row<0, Via::ProtectedMode>(b, row); }
uint8_t* vesa_bank_pm_b(Bitmap* b, int row) { return bank_row<1, Via::ProtectedMode>(b, row); }
uint8_t* vesa_bank_mmio_a(Bitmap* b, int row) { return bank_row<0, Via::Registers>(b, row); }
uint8_t* vesa_bank_mmio_b(Bitmap* b, int row) { return bank_row<1, Via::Registers>(b, row); }

}  // namespace vintrel
