// Physical memory and the video memory mappings.
#include "platform/memory.h"

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vintrel::pc {

PhysicalMemory::PhysicalMemory(uint32_t video_memory_bytes) {
    long page = sysconf(_SC_PAGESIZE);
    page_bytes_ = uint32_t(page);
    vram_size_ = uint32_t((std::max<uint32_t>(video_memory_bytes, WINDOW_BYTES) + page - 1) / page * page);

    // 1 MB plus the 64 KB above it (the high memory area), below 4 GB so that
    // addresses handed to 32-bit fields fit.
    conventional_mapping_ = CONVENTIONAL_BYTES + 0x10000;
    void* conv = mmap(nullptr, conventional_mapping_, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
    if (conv == MAP_FAILED) memory_failure("conventional memory");
    conventional_ = static_cast<uint8_t*>(conv);

    vram_mapping_ = vram_size_ + WINDOW_BYTES;
    vram_fd_ = memfd_create("vintrel-vram", MFD_CLOEXEC);
    if (vram_fd_ < 0) memory_failure("video memory");
    void* vram = MAP_FAILED;
    // (Checked first: going past the limit would raise SIGXFSZ.)
    struct rlimit file_size;
    const bool fits = getrlimit(RLIMIT_FSIZE, &file_size) != 0 || file_size.rlim_cur == RLIM_INFINITY ||
                      file_size.rlim_cur >= vram_mapping_;
    if (fits && ftruncate(vram_fd_, vram_mapping_) == 0) {
        vram = mmap(nullptr, vram_mapping_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_32BIT, vram_fd_, 0);
    } else {
        // A file-size limit (ulimit -f) also bounds the memfd. Shared
        // anonymous memory has no size to set; the window then maps the
        // same pages by mremap.
        close(vram_fd_);
        vram_fd_ = -1;
        vram = mmap(nullptr, vram_mapping_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
    }
    if (vram == MAP_FAILED) memory_failure("video memory mapping");
    vram_ = static_cast<uint8_t*>(vram);

    if (!map_window(0)) memory_failure("video window");
}

PhysicalMemory::~PhysicalMemory() {
    if (read_only_view_) munmap(read_only_view_, vram_mapping_);
    munmap(vram_, vram_mapping_);
    munmap(conventional_, conventional_mapping_);
    if (vram_fd_ >= 0) close(vram_fd_);
}

bool PhysicalMemory::map_video(uint8_t* at, uint32_t offset, bool writable) {
    if (!valid_video_offset(offset)) return false;
    // Populated at once: a bank is mapped to be drawn on, and one call that
    // fills the page table is much cheaper than a fault per page.
    const int protection = PROT_READ | (writable ? PROT_WRITE : 0);
    void* done = vram_fd_ >= 0 ? mmap(at, WINDOW_BYTES, protection, MAP_SHARED | MAP_FIXED | MAP_POPULATE, vram_fd_, offset)
                               // A second mapping of the same shared pages (old size 0).
                               : mremap(vram_ + offset, 0, WINDOW_BYTES, MREMAP_MAYMOVE | MREMAP_FIXED, at);
    if (done == MAP_FAILED) return false;
    if (vram_fd_ < 0 && !writable) mprotect(at, WINDOW_BYTES, protection);
    return true;
}

bool PhysicalMemory::map_second_window(uint32_t window, uint32_t offset) {
    if (window < WINDOW_PHYSICAL + WINDOW_BYTES || window > CONVENTIONAL_BYTES - WINDOW_BYTES) return false;
    cancel_deferred(window);
    return map_video(conventional_ + window, offset, true);
}

void PhysicalMemory::release_second_window(uint32_t window) {
    if (window < WINDOW_PHYSICAL + WINDOW_BYTES || window > CONVENTIONAL_BYTES - WINDOW_BYTES) return;
    cancel_deferred(window);
    if (mmap(conventional_ + window, WINDOW_BYTES, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED,
             -1, 0) == MAP_FAILED)
        memory_failure("conventional memory");
}

void PhysicalMemory::map_window_shadow() {
    cancel_deferred(WINDOW_PHYSICAL);
    if (window_shadow_) return;
    void* at = mmap(window(), WINDOW_BYTES, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    if (at == MAP_FAILED) memory_failure("video window shadow");
    window_shadow_ = true;
}

uint8_t* PhysicalMemory::view(bool writable) {
    if (writable) return vram_;
    if (!read_only_view_) {
        // Populated at once, as the window is: a view is made to be drawn on.
        void* done = vram_fd_ >= 0
                         ? mmap(nullptr, vram_mapping_, PROT_READ, MAP_SHARED | MAP_POPULATE | MAP_32BIT, vram_fd_, 0)
                         : mremap(vram_, 0, vram_mapping_, MREMAP_MAYMOVE);
        if (done == MAP_FAILED) return nullptr;
        if (vram_fd_ < 0 && mprotect(done, vram_mapping_, PROT_READ) != 0) {
            munmap(done, vram_mapping_);
            return nullptr;
        }
        read_only_view_ = static_cast<uint8_t*>(done);
    }
    return read_only_view_;
}

}  // namespace vintrel::pc
