// Physical memory of the simulated PC: 1 MB of conventional memory (BIOS data
// area, DOS blocks, the BIOS ROM date at 0xFFFF5) at a fixed host address
// below 4 GB, and video memory as one memfd mapped twice: whole (what a
// linear frame buffer shows) and as the 64 KB window at 0xA0000, which can be
// re-pointed at any offset of video memory (banks) or at a private shadow
// (unchained modes). Also the DPMI host's memory services: DOS blocks,
// descriptors, physical address mapping and the record of pinned ranges.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vintrel::pc {

inline constexpr uint32_t CONVENTIONAL_BYTES = 0x100000;
inline constexpr uint32_t WINDOW_PHYSICAL = 0xA0000;
inline constexpr uint32_t WINDOW_BYTES = 0x10000;

inline constexpr uint16_t SELECTOR_CODE = 0x08;
inline constexpr uint16_t SELECTOR_DATA = 0x10;
inline constexpr uint16_t SELECTOR_CONVENTIONAL = 0x18;

class PhysicalMemory {
public:
    explicit PhysicalMemory(uint32_t video_memory_bytes);
    ~PhysicalMemory();
    PhysicalMemory(const PhysicalMemory&) = delete;
    PhysicalMemory& operator=(const PhysicalMemory&) = delete;

    // Conventional memory; conventional(p) is the host address of physical p.
    uint8_t* conventional() { return conventional_; }
    uint8_t* conventional(uint32_t physical) {
        return physical < CONVENTIONAL_BYTES ? conventional_ + physical : nullptr;
    }

    // Video memory, seen linearly.
    uint8_t* vram() { return vram_; }
    uint32_t vram_size() const { return vram_size_; }
    int vram_fd() const { return vram_fd_; }

    // The window at 0xA0000 shows video memory from `offset` (a multiple of
    // the page size); the shadow is private memory used while the VGA is
    // unchained.
    bool map_window(uint32_t offset);
    void map_window_shadow();
    bool window_is_shadow() const { return window_shadow_; }
    uint32_t window_offset() const { return window_offset_; }
    uint8_t* window() { return conventional_ + WINDOW_PHYSICAL; }

    // DOS memory blocks (DPMI 0x0100 / 0x0101), below the window.
    int dos_alloc(unsigned paragraphs, uint16_t* segment, uint16_t* selector);
    int dos_free(uint16_t selector);

    // Device memory above 1 MB that DPMI 0x0800 can map (linear frame
    // buffer, memory-mapped registers).
    void register_physical(uint32_t physical, uint32_t bytes, uint8_t* host);
    void* map_physical(uint32_t physical, uint32_t bytes);

    // Descriptors.
    int alloc_descriptor();
    int free_descriptor(uint16_t selector);
    int set_base(uint16_t selector, uintptr_t base);
    int set_limit(uint16_t selector, uint32_t limit);
    uintptr_t base(uint16_t selector) const;
    uint32_t limit(uint16_t selector) const;

    // Pinned ranges (nothing pages here; kept for inspection).
    void record_pin(uintptr_t address, size_t bytes);
    size_t pinned_ranges() const { return pins_.size(); }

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
    struct PhysicalRange {
        uint32_t physical;
        uint32_t bytes;
        uint8_t* host;
    };
    struct Pin {
        uintptr_t address;
        size_t bytes;
    };

    Descriptor* descriptor(uint16_t selector);
    const Descriptor* descriptor(uint16_t selector) const;

    uint8_t* conventional_ = nullptr;
    size_t conventional_mapping_ = 0;
    uint8_t* vram_ = nullptr;
    uint32_t vram_size_ = 0;
    int vram_fd_ = -1;
    bool window_shadow_ = false;
    uint32_t window_offset_ = 0;
    std::vector<Descriptor> descriptors_;
    std::vector<DosBlockRecord> dos_blocks_;
    std::vector<PhysicalRange> physical_ranges_;
    std::vector<Pin> pins_;
};

}  // namespace vintrel::pc
