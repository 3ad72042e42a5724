// The DPMI host of the simulated PC: descriptors (0x0000, 0x0001, 0x0007,
// 0x0008, segment bases), DOS memory blocks (0x0100, 0x0101), physical
// address mapping (0x0800, 0x0801), free-memory information (0x0500), locked
// ranges (0x0600), real-mode callbacks (0x0303, 0x0304) and memory for
// generated code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "vintrel/platform.h"

namespace vintrel::pc {

class PhysicalMemory;

inline constexpr uint16_t SELECTOR_CODE = 0x08;
inline constexpr uint16_t SELECTOR_DATA = 0x10;
inline constexpr uint16_t SELECTOR_CONVENTIONAL = 0x18;

class DpmiHost {
public:
    explicit DpmiHost(PhysicalMemory& memory) : memory_(memory) {}

    // Descriptors. The code and data selectors are flat (base 0); the
    // conventional selector starts at physical 0.
    int alloc_descriptor();
    int free_descriptor(uint16_t selector);
    int set_base(uint16_t selector, uintptr_t base);
    int set_limit(uint16_t selector, uint32_t limit);
    uintptr_t base(uint16_t selector) const;
    uint32_t limit(uint16_t selector) const;

    // DOS memory blocks, below the video window.
    int dos_alloc(unsigned paragraphs, uint16_t* segment, uint16_t* selector);
    int dos_free(uint16_t selector);

    // Pinned ranges (nothing pages here; kept for inspection).
    void record_pin(uintptr_t address, size_t bytes);
    size_t pinned_ranges() const { return pins_.size(); }

    // Real-mode callbacks: a segment:offset in the BIOS ROM area per slot.
    int alloc_real_callback(RealModeCallback procedure, RealModeRegs* regs, uint16_t* segment, uint16_t* offset);
    int free_real_callback(uint16_t segment, uint16_t offset);
    // Runs the callback at segment:offset with `regs` (how the mouse driver
    // calls the library back). False when nothing is allocated there.
    bool invoke_real_callback(uint16_t segment, uint16_t offset, const RealModeRegs& regs);

    // Memory for generated code; a host can refuse it (for tests of the
    // fallbacks).
    void* code_alloc(size_t bytes);
    void set_code_memory_refused(bool refused) { code_memory_refused_ = refused; }
    bool code_memory_refused() const { return code_memory_refused_; }

private:
    struct Descriptor {
        bool used = false;
        uintptr_t base = 0;
        uint32_t limit = 0;
    };
    struct DosBlockRecord {
        uint16_t segment;
        uint16_t paragraphs;
        uint16_t selector;
    };
    struct Pin {
        uintptr_t address;
        size_t bytes;
    };
    struct RealCallbackSlot {
        RealModeCallback procedure = nullptr;
        RealModeRegs* regs = nullptr;
    };
    static constexpr int CALLBACK_SLOTS = 16;

    Descriptor* descriptor(uint16_t selector);
    const Descriptor* descriptor(uint16_t selector) const;
    RealCallbackSlot* callback_slot(uint16_t segment, uint16_t offset);

    PhysicalMemory& memory_;
    std::vector<Descriptor> descriptors_;
    std::vector<DosBlockRecord> dos_blocks_;
    std::vector<Pin> pins_;
    RealCallbackSlot real_callbacks_[CALLBACK_SLOTS];
    bool code_memory_refused_ = false;
};

}  // namespace vintrel::pc
