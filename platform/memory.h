// Physical memory of the simulated PC: 1 MB of conventional memory (BIOS data
// area, DOS blocks, the BIOS ROM date at 0xFFFF5) at a fixed host address
// below 4 GB, and video memory as one memfd mapped twice: whole (what a
// linear frame buffer shows) and as the 64 KB window at 0xA0000, which can be
// re-pointed at any offset of video memory (banks) or at a private shadow
// (unchained modes). Device memory above 1 MB (linear frame buffer,
// memory-mapped registers) is registered here for the DPMI host to map.
//
// Bank windows can also be drawn through views: the whole of video memory as
// a window presents it (writable, or read-only for a window the card only
// reads through), so that moving to another bank is only another offset in
// the view. A move made for a view-drawing caller is deferred: the window's
// own mapping follows when something may look at it (a lookup of its
// address, the next move made without a view, a BIOS call, a port access, a
// mode set), so that a switch costs no system call.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#if defined(__EMSCRIPTEN__)
#include "platform/window_copies.h"
#endif

namespace vintrel::pc {

inline constexpr uint32_t CONVENTIONAL_BYTES = 0x100000;
inline constexpr uint32_t WINDOW_PHYSICAL = 0xA0000;
inline constexpr uint32_t WINDOW_BYTES = 0x10000;

// Memory the machine cannot run without could not be had: says what (with
// the system's reason), and ends the program.
[[noreturn]] void memory_failure(const char* what);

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
    // The same for the program, which may go on to read or write there: a
    // deferred window at that address is brought up to date first.
    uint8_t* conventional_seen(uint32_t physical) {
        if (deferred_pending(physical, 1)) bring_windows_up_to_date();
        return conventional(physical);
    }

    // Video memory, seen linearly.
    // (A window's worth of spare memory follows the end, so that a bank
    // window near the end maps whole.)
    uint8_t* vram() { return vram_; }
    uint32_t vram_size() const { return vram_size_; }
    int vram_fd() const { return vram_fd_; }

    // The window at 0xA0000 shows video memory from `offset` (a multiple of
    // the page size); the shadow is private memory used while the VGA is
    // unchained.
    // (`writable` false: a window the card only reads through.)
    bool map_window(uint32_t offset, bool writable = true);
    void map_window_shadow();
    // A second window of an SVGA card at physical `window` (0xB0000): shows
    // video memory from `offset`, or ordinary memory again after release.
    bool map_second_window(uint32_t window, uint32_t offset);
    void release_second_window(uint32_t window);
    bool window_is_shadow() const { return window_shadow_; }
    // (What the window at 0xA0000 maps now: deferred moves are not counted
    // until they are brought up to date.)
    uint32_t window_offset() const { return window_offset_; }
    uint8_t* window() { return conventional_ + WINDOW_PHYSICAL; }

    // Where memory cannot be mapped twice (the browser build) each window is
    // a copy of its part of video memory, brought into agreement at bank
    // switches and here: window_store() writes what the processor wrote
    // through the windows into video memory (before a device reads or writes
    // video memory itself, and before a frame is rendered); window_load()
    // refreshes the windows from video memory (after a device wrote it).
    // Both on the machine's main thread. Where the windows are mappings of
    // video memory there is nothing to do.
#if defined(__EMSCRIPTEN__)
    void window_store();
    void window_load();
#else
    void window_store() {}
    void window_load() {}
#endif

    // Video memory as a bank window presents it, byte o at view(...) + o,
    // the spare window's worth after the end included: the linear mapping,
    // or (`writable` false) a read-only mapping of it made on first use.
    // nullptr when that cannot be made.
    uint8_t* view(bool writable);
    // The window at physical `window` (0xA0000, or the second window) is to
    // show video memory from `offset`: recorded now, mapped when brought up
    // to date. false for an offset map_window would refuse. Safe at
    // interrupt time.
    bool defer_window(uint32_t window, uint32_t offset, bool writable);
    // Maps every deferred window move now.
    void bring_windows_up_to_date();
    // Whether any deferred window move waits.
    bool windows_deferred() const {
        return (deferred_[0].request.load(std::memory_order_acquire) |
                deferred_[1].request.load(std::memory_order_acquire)) != 0;
    }
    // Whether a deferred move of a window overlapping [physical, physical +
    // bytes) waits.
    bool deferred_pending(uint32_t physical, uint32_t bytes) const;

    // Device memory above 1 MB that DPMI 0x0800 can map (linear frame
    // buffer, memory-mapped registers).
    void register_physical(uint32_t physical, uint32_t bytes, uint8_t* host);
    void* map_physical(uint32_t physical, uint32_t bytes);

private:
    bool map_video(uint8_t* at, uint32_t offset, bool writable);
    bool valid_video_offset(uint32_t offset) const;
    // A deferred window move: its window and the request, 0 when none waits,
    // else bit 63, the writable flag (bit 32) and the offset.
    struct DeferredWindow {
        std::atomic<uint32_t> window{0};
        std::atomic<uint64_t> request{0};
    };
    // The slot of window A (0) or the second window (1).
    DeferredWindow& deferred_slot(uint32_t window) { return deferred_[window == WINDOW_PHYSICAL ? 0 : 1]; }
    void cancel_deferred(uint32_t window) { deferred_slot(window).request.store(0, std::memory_order_release); }
    struct PhysicalRange {
        uint32_t physical;
        uint32_t bytes;
        uint8_t* host;
    };
    uint32_t page_bytes_ = 4096;
    uint8_t* conventional_ = nullptr;
    size_t conventional_mapping_ = 0;
    uint8_t* vram_ = nullptr;
    uint32_t vram_size_ = 0;
    uint32_t vram_mapping_ = 0;
    int vram_fd_ = -1;
    bool window_shadow_ = false;
    uint32_t window_offset_ = 0;
    uint8_t* read_only_view_ = nullptr;
    DeferredWindow deferred_[2];
    std::vector<PhysicalRange> physical_ranges_;
#if defined(__EMSCRIPTEN__)
    WindowCopies copies_{nullptr, 0};
    uint32_t second_window_ = 0;  // physical address of the second window; 0: none
#endif
};

// Device code that writes video memory directly (mode-set clears, the
// accelerator's engine) does so inside one of these, so that copied windows
// neither lose nor hide the writes (`active` false: no window is involved).
class DeviceVideoWrite {
public:
    explicit DeviceVideoWrite(PhysicalMemory& memory, bool active = true) : memory_(active ? &memory : nullptr) {
        if (memory_) memory_->window_store();
    }
    ~DeviceVideoWrite() {
        if (memory_) memory_->window_load();
    }
    DeviceVideoWrite(const DeviceVideoWrite&) = delete;
    DeviceVideoWrite& operator=(const DeviceVideoWrite&) = delete;

private:
    PhysicalMemory* memory_;
};

}  // namespace vintrel::pc
