// Physical memory where nothing can be mapped twice (the browser build):
// conventional and video memory are ordinary allocations (every wasm32
// address is below 4 GB), and the windows onto video memory are copies
// (window_copies.h): window A at 0xA0000 is window 0, a second window of
// the SVGA card is window 1.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/memory.h"

namespace vintrel::pc {

namespace {

constexpr uint32_t PAGE_BYTES = WindowCopies::GRANULE;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "vintrel: out of memory for the %s\n", what);
    std::abort();
}

uint8_t* allocate_zeroed(size_t bytes, const char* what) {
    void* block = std::aligned_alloc(PAGE_BYTES, (bytes + PAGE_BYTES - 1) / PAGE_BYTES * PAGE_BYTES);
    if (!block) fail(what);
    std::memset(block, 0, bytes);
    return static_cast<uint8_t*>(block);
}

bool second_window_place_valid(uint32_t window) {
    return window >= WINDOW_PHYSICAL + WINDOW_BYTES && window <= CONVENTIONAL_BYTES - WINDOW_BYTES;
}

}  // namespace

PhysicalMemory::PhysicalMemory(uint32_t video_memory_bytes) {
    vram_size_ = (std::max<uint32_t>(video_memory_bytes, WINDOW_BYTES) + PAGE_BYTES - 1) / PAGE_BYTES * PAGE_BYTES;
    conventional_mapping_ = CONVENTIONAL_BYTES + 0x10000;
    conventional_ = allocate_zeroed(conventional_mapping_, "conventional memory");
    vram_mapping_ = vram_size_ + WINDOW_BYTES;
    vram_ = allocate_zeroed(vram_mapping_, "video memory");
    copies_ = WindowCopies(vram_, vram_size_);
    if (!map_window(0)) fail("video window");
}

PhysicalMemory::~PhysicalMemory() {
    std::free(vram_);
    std::free(conventional_);
}

bool PhysicalMemory::map_video(uint8_t* at, uint32_t offset, bool writable) {
    return copies_.show(at == window() ? 0 : 1, at, offset, writable);
}

bool PhysicalMemory::map_window(uint32_t offset, bool writable) {
    if (!map_video(window(), offset, writable)) return false;
    window_offset_ = offset;
    window_shadow_ = false;
    return true;
}

void PhysicalMemory::map_window_shadow() {
    if (window_shadow_) return;
    copies_.hide(0);
    // A fresh shadow reads as zero, as fresh private memory does.
    std::memset(window(), 0, WINDOW_BYTES);
    window_shadow_ = true;
}

bool PhysicalMemory::map_second_window(uint32_t window, uint32_t offset) {
    if (!second_window_place_valid(window)) return false;
    if (second_window_ && second_window_ != window) release_second_window(second_window_);
    if (!map_video(conventional_ + window, offset, true)) return false;
    second_window_ = window;
    return true;
}

void PhysicalMemory::release_second_window(uint32_t window) {
    if (!second_window_place_valid(window)) return;
    if (second_window_ == window) {
        copies_.hide(1);
        second_window_ = 0;
    }
    // Ordinary memory again, as fresh as the native build's new mapping.
    std::memset(conventional_ + window, 0, WINDOW_BYTES);
}

void PhysicalMemory::window_store() { copies_.store(); }

void PhysicalMemory::window_load() { copies_.load(); }

// No views here: the row functions draw through the copied windows, so a
// window move is made at once and nothing waits.
uint8_t* PhysicalMemory::view(bool) { return nullptr; }

bool PhysicalMemory::defer_window(uint32_t window, uint32_t offset, bool writable) {
    return window == WINDOW_PHYSICAL ? map_window(offset, writable) : map_second_window(window, offset);
}

void PhysicalMemory::bring_windows_up_to_date() {}

bool PhysicalMemory::deferred_pending(uint32_t, uint32_t) const { return false; }

void PhysicalMemory::register_physical(uint32_t physical, uint32_t bytes, uint8_t* host) {
    physical_ranges_.push_back(PhysicalRange{physical, bytes, host});
}

void* PhysicalMemory::map_physical(uint32_t physical, uint32_t bytes) {
    if (bytes == 0) return nullptr;
    uint64_t end = uint64_t(physical) + bytes;
    if (end <= CONVENTIONAL_BYTES) return conventional_ + physical;
    for (const PhysicalRange& r : physical_ranges_)
        if (physical >= r.physical && end <= uint64_t(r.physical) + r.bytes) return r.host + (physical - r.physical);
    return nullptr;
}

}  // namespace vintrel::pc
