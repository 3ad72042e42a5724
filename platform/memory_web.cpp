// Physical memory where nothing can be mapped twice (the browser build):
// conventional and video memory are ordinary allocations (every wasm32
// address is below 4 GB), and the windows onto video memory are copies
// (window_copies.h): window A at 0xA0000 is window 0, a second window of
// the SVGA card is window 1. A bank window's view is video memory itself,
// so drawing through views needs no copy at all.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/memory.h"

namespace vintrel::pc {

namespace {

constexpr uint32_t PAGE_BYTES = WindowCopies::GRANULE;

uint8_t* allocate_zeroed(size_t bytes, const char* what) {
    void* block = std::aligned_alloc(PAGE_BYTES, (bytes + PAGE_BYTES - 1) / PAGE_BYTES * PAGE_BYTES);
    if (!block) memory_failure(what);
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
    copies_.set_video_memory(vram_, vram_size_);
    if (!map_window(0)) memory_failure("video window");
}

PhysicalMemory::~PhysicalMemory() {
    std::free(vram_);
    std::free(conventional_);
}

bool PhysicalMemory::map_video(uint8_t* at, uint32_t offset, bool writable) {
    return copies_.show(at == window() ? 0 : 1, at, offset, writable);
}

void PhysicalMemory::map_window_shadow() {
    cancel_deferred(WINDOW_PHYSICAL);
    if (window_shadow_) return;
    copies_.hide(0);
    // A fresh shadow reads as zero, as fresh private memory does.
    std::memset(window(), 0, WINDOW_BYTES);
    window_shadow_ = true;
}

bool PhysicalMemory::map_second_window(uint32_t window, uint32_t offset) {
    if (!second_window_place_valid(window)) return false;
    cancel_deferred(window);
    if (second_window_ && second_window_ != window) release_second_window(second_window_);
    if (!map_video(conventional_ + window, offset, true)) return false;
    second_window_ = window;
    return true;
}

void PhysicalMemory::release_second_window(uint32_t window) {
    if (!second_window_place_valid(window)) return;
    cancel_deferred(window);
    if (second_window_ == window) {
        copies_.hide(1);
        second_window_ = 0;
    }
    // Ordinary memory again, as fresh as the native build's new mapping.
    std::memset(conventional_ + window, 0, WINDOW_BYTES);
}

// Nothing to protect: a window the card only reads through is never written
// back, whatever is written to it.
uint8_t* PhysicalMemory::view(bool) { return vram_; }

void PhysicalMemory::window_store() { copies_.store(); }

void PhysicalMemory::window_load() { copies_.load(); }

}  // namespace vintrel::pc
