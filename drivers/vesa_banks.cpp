// The banked row functions of the VESA drivers. Each looks up the window
// (bank) that holds the row, moves window A or B there when its cache says
// it shows another one, and returns the row's address in that window. A
// repeated call for the same bank costs only the lookup, so drawing routines,
// which fetch a row once, switch banks at most once per row. They run at
// interrupt time too (the mouse pointer), so everything here is pinned.
#include "drivers/vesa_internal.h"
#include "vintrel/gfx.h"

namespace vintrel {

int32_t vesa_window_b_offset = 0;
uint16_t vesa_pm_selector = 0;

namespace {

// Window A is what the card reads through when the windows differ, B what it
// writes through; each keeps its own cache.
template <int Window>
int32_t& window_cache() {
    return Window == 0 ? window_cache_read : window_cache_write;
}

void switch_real_mode(int window, int32_t bank) {
    RealModeRegs regs{};
    regs.eax = 0x4F05;
    regs.ebx = uint32_t(window);
    regs.edx = uint32_t(bank);
    platform_real_interrupt(0x10, &regs);
}

void switch_protected_mode(int window, int32_t bank, uint16_t es) {
    PmCallRegs regs{};
    regs.ebx = uintptr_t(window);
    regs.edx = uintptr_t(uint32_t(bank));
    regs.es = es;
    regs.ds = platform_data_selector();
    platform_call_pm(vesa::pm_set_window, &regs);
}

enum class Via { RealMode, ProtectedMode, Registers };

template <int Window, Via How>
uint8_t* bank_row(Bitmap* bitmap, int row) {
    const int32_t bank = screen_line_window[row + bitmap->origin_y];
    int32_t& cache = window_cache<Window>();
    if (bank != cache) {
        cache = bank;
        if constexpr (How == Via::RealMode) switch_real_mode(Window, bank);
        else if constexpr (How == Via::ProtectedMode) switch_protected_mode(Window, bank, platform_data_selector());
        else switch_protected_mode(Window, bank, vesa_pm_selector);
    }
    uint8_t* address = bitmap->rows[row];
    if constexpr (Window == 1) address += vesa_window_b_offset;
    return address;
}

}  // namespace

uint8_t* vesa_bank_rm_a(Bitmap* b, int row) { return bank_row<0, Via::RealMode>(b, row); }
uint8_t* vesa_bank_rm_b(Bitmap* b, int row) { return bank_row<1, Via::RealMode>(b, row); }
uint8_t* vesa_bank_pm_a(Bitmap* b, int row) { return bank_row<0, Via::ProtectedMode>(b, row); }
uint8_t* vesa_bank_pm_b(Bitmap* b, int row) { return bank_row<1, Via::ProtectedMode>(b, row); }
uint8_t* vesa_bank_mmio_a(Bitmap* b, int row) { return bank_row<0, Via::Registers>(b, row); }
uint8_t* vesa_bank_mmio_b(Bitmap* b, int row) { return bank_row<1, Via::Registers>(b, row); }

}  // namespace vintrel
