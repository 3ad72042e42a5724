// The VESA BIOS Extensions of the simulated SVGA card, interrupt 0x10
// AX = 0x4F00-0x4F0A, in front of the plain video BIOS: controller and mode
// information, mode set (banked, or linear with BX bit 14), window control
// (0x4F05: windows are re-mapped onto video memory, no copying; a move the
// caller draws through the window's view, announced by bank_view, leaves
// the re-mapping for later, see platform/memory.h), logical
// line length (0x4F06), display start with scheduled flips (0x4F07) and the
// protected-mode interface (0x4F0A), whose entry points are tagged stubs in
// the video ROM at 0xC0000 that platform_call_pm runs. What the card offers
// comes from its profile (platform/vesa_cards.h).
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/machine.h"
#include "platform/vesa_cards.h"
#include "vintrel/platform.h"

namespace vintrel::pc {

inline constexpr uint32_t VESA_LINEAR_PHYSICAL = 0xE0000000u;
inline constexpr uint32_t VESA_REGISTERS_PHYSICAL = 0xE8000000u;
inline constexpr uint32_t VESA_REGISTER_BYTES = 0x1000;
inline constexpr uint16_t VESA_ROM_SEGMENT = 0xC000;
inline constexpr uint16_t VESA_WINDOW_B_SEGMENT = 0xB000;

class VesaBios {
public:
    VesaBios(Machine& machine, const CardProfile& card);
    ~VesaBios();
    VesaBios(const VesaBios&) = delete;
    VesaBios& operator=(const VesaBios&) = delete;

    const CardProfile& card() const { return card_; }

    // The view of the bank window at physical `window` (platform_bank_view):
    // video memory as that window presents it, and the announcement that the
    // next move of that window to `bank` is drawn through it. nullptr when
    // no banked mode is set or no such window exists.
    uint8_t* bank_view(uint32_t window, int32_t bank);

    // Runs protected-mode interface function `function` (1 SetWindow, 2
    // SetDisplayStart, 3 SetPrimaryPalette); false for any other.
    bool pm_call(int function, PmCallRegs& regs);

    // For tests and the window title: the mode set last (0: none) and
    // whether it is linear; window moves made since the machine started,
    // and the window positions (granularity units).
    int mode() const { return mode_ ? mode_->number : 0; }
    bool linear() const { return linear_; }
    uint64_t window_moves() const { return window_moves_; }
    int window_position(int window) const { return window_[window & 1]; }
    // The card's memory-mapped bank registers (windows A and B).
    uint32_t mapped_register(int window) const;

private:
    static void service(void* self, RealModeRegs& regs);
    void vesa(RealModeRegs& regs);
    bool controller_info(uint8_t* block);
    bool mode_info(int number, uint8_t* block) const;
    bool set_mode(int request);
    bool move_window(int window, int position);
    bool set_line_length(uint32_t bytes);
    void set_start(uint32_t byte_offset);
    void wait_for_retrace();
    const VesaMode* find(int number) const;
    uint32_t line_bytes_of(const VesaMode& mode, bool linear) const;
    void build_rom();

    Machine& machine_;
    CardProfile card_;
    RealService chained_{};
    const VesaMode* mode_ = nullptr;
    bool linear_ = false;
    int window_[2] = {0, 0};
    // The announced move of each window: bank + 1, 0 when none.
    std::atomic<int32_t> announced_[2] = {0, 0};
    uint64_t window_moves_ = 0;
    uint8_t* registers_ = nullptr;  // the memory-mapped register page
    uint16_t mode_list_offset_ = 0, oem_offset_ = 0, pm_table_offset_ = 0, pm_table_bytes_ = 0;
};

}  // namespace vintrel::pc
