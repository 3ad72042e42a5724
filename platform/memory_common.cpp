// Physical memory as both builds keep it: deferred window moves, and the
// registry of device memory above 1 MB (the mappings themselves are
// memory.cpp's, or memory_web.cpp's copies).
#include <cstdio>
#include <cstdlib>

#include "platform/memory.h"

namespace vintrel::pc {

void memory_failure(const char* what) {
    std::perror(what);
    std::abort();
}

// The window at 0xA0000 onto video memory at `offset` (the mapping itself is
// the build's own map_video).
bool PhysicalMemory::map_window(uint32_t offset, bool writable) {
    if (!valid_video_offset(offset)) return false;
    cancel_deferred(WINDOW_PHYSICAL);
    if (!map_video(window(), offset, writable)) return false;
    window_offset_ = offset;
    window_shadow_ = false;
    return true;
}

bool PhysicalMemory::valid_video_offset(uint32_t offset) const {
    // (The page size is a power of two; a division here would cost more
    // than the rest of a bank switch.)
    return offset < vram_size_ && (offset & (page_bytes_ - 1)) == 0;
}

bool PhysicalMemory::defer_window(uint32_t window, uint32_t offset, bool writable) {
    if (window != WINDOW_PHYSICAL &&
        (window < WINDOW_PHYSICAL + WINDOW_BYTES || window > CONVENTIONAL_BYTES - WINDOW_BYTES))
        return false;
    if (!valid_video_offset(offset)) return false;
    DeferredWindow& slot = deferred_slot(window);
    slot.window.store(window, std::memory_order_relaxed);
    slot.request.store(uint64_t(1) << 63 | uint64_t(writable) << 32 | offset, std::memory_order_release);
    return true;
}

void PhysicalMemory::bring_windows_up_to_date() {
    for (DeferredWindow& slot : deferred_) {
        // A move deferred meanwhile (by interrupt-time drawing) replaces the
        // request, so the exchange fails and the newer one is mapped too; a
        // request equal to the one mapped needs nothing more.
        uint64_t request = slot.request.load(std::memory_order_acquire);
        while (request != 0) {
            const uint32_t window = slot.window.load(std::memory_order_relaxed);
            const uint32_t offset = uint32_t(request);
            if (!map_video(conventional_ + window, offset, (request >> 32 & 1) != 0)) memory_failure("video window");
            if (window == WINDOW_PHYSICAL) {
                window_offset_ = offset;
                window_shadow_ = false;
            }
            if (slot.request.compare_exchange_strong(request, 0, std::memory_order_acq_rel)) break;
        }
    }
}

bool PhysicalMemory::deferred_pending(uint32_t physical, uint32_t bytes) const {
    for (const DeferredWindow& slot : deferred_) {
        if (slot.request.load(std::memory_order_acquire) == 0) continue;
        const uint32_t window = slot.window.load(std::memory_order_relaxed);
        if (uint64_t(physical) + bytes > window && physical < uint64_t(window) + WINDOW_BYTES) return true;
    }
    return false;
}

void PhysicalMemory::register_physical(uint32_t physical, uint32_t bytes, uint8_t* host) {
    physical_ranges_.push_back(PhysicalRange{physical, bytes, host});
}

void* PhysicalMemory::map_physical(uint32_t physical, uint32_t bytes) {
    if (bytes == 0) return nullptr;
    uint64_t end = uint64_t(physical) + bytes;
    if (end <= CONVENTIONAL_BYTES) {
        if (deferred_pending(physical, bytes)) bring_windows_up_to_date();
        return conventional_ + physical;
    }
    for (const PhysicalRange& r : physical_ranges_)
        if (physical >= r.physical && end <= uint64_t(r.physical) + r.bytes) return r.host + (physical - r.physical);
    return nullptr;
}

}  // namespace vintrel::pc
