// Physical memory, video memory mappings and the DPMI memory services.
#include "platform/memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vintrel::pc {

namespace {

constexpr uint16_t DOS_FIRST_SEGMENT = 0x1000;
constexpr uint16_t DOS_END_SEGMENT = 0xA000;
constexpr uint16_t FIRST_FREE_SELECTOR = 0x20;

[[noreturn]] void fail(const char* what) {
    std::perror(what);
    std::abort();
}

uint16_t selector_of_index(size_t index) { return uint16_t(FIRST_FREE_SELECTOR + index * 8); }

}  // namespace

PhysicalMemory::PhysicalMemory(uint32_t video_memory_bytes) {
    long page = sysconf(_SC_PAGESIZE);
    vram_size_ = uint32_t((std::max<uint32_t>(video_memory_bytes, WINDOW_BYTES) + page - 1) / page * page);

    // 1 MB plus the 64 KB above it (the high memory area), below 4 GB so that
    // addresses handed to 32-bit fields fit.
    conventional_mapping_ = CONVENTIONAL_BYTES + 0x10000;
    void* conv = mmap(nullptr, conventional_mapping_, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
    if (conv == MAP_FAILED) fail("conventional memory");
    conventional_ = static_cast<uint8_t*>(conv);

    vram_fd_ = memfd_create("vintrel-vram", MFD_CLOEXEC);
    if (vram_fd_ < 0) fail("video memory");
    if (ftruncate(vram_fd_, vram_size_) != 0) fail("video memory size");
    void* vram = mmap(nullptr, vram_size_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_32BIT, vram_fd_, 0);
    if (vram == MAP_FAILED) fail("video memory mapping");
    vram_ = static_cast<uint8_t*>(vram);

    if (!map_window(0)) fail("video window");
}

PhysicalMemory::~PhysicalMemory() {
    munmap(vram_, vram_size_);
    munmap(conventional_, conventional_mapping_);
    close(vram_fd_);
}

bool PhysicalMemory::map_window(uint32_t offset) {
    if (offset > vram_size_ - WINDOW_BYTES || offset % uint32_t(sysconf(_SC_PAGESIZE)) != 0) return false;
    void* at = mmap(window(), WINDOW_BYTES, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, vram_fd_, offset);
    if (at == MAP_FAILED) return false;
    window_offset_ = offset;
    window_shadow_ = false;
    return true;
}

void PhysicalMemory::map_window_shadow() {
    if (window_shadow_) return;
    void* at = mmap(window(), WINDOW_BYTES, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    if (at == MAP_FAILED) fail("video window shadow");
    window_shadow_ = true;
}

int PhysicalMemory::dos_alloc(unsigned paragraphs, uint16_t* segment, uint16_t* selector) {
    if (paragraphs == 0 || paragraphs > unsigned(DOS_END_SEGMENT - DOS_FIRST_SEGMENT)) return -1;
    std::sort(dos_blocks_.begin(), dos_blocks_.end(),
              [](const DosBlockRecord& a, const DosBlockRecord& b) { return a.segment < b.segment; });
    uint32_t candidate = DOS_FIRST_SEGMENT;
    for (const DosBlockRecord& block : dos_blocks_) {
        if (candidate + paragraphs <= block.segment) break;
        candidate = std::max<uint32_t>(candidate, uint32_t(block.segment) + block.paragraphs);
    }
    if (candidate + paragraphs > DOS_END_SEGMENT) return -1;
    int sel = alloc_descriptor();
    if (sel < 0) return -1;
    set_base(uint16_t(sel), reinterpret_cast<uintptr_t>(conventional_ + candidate * 16));
    set_limit(uint16_t(sel), paragraphs * 16 - 1);
    dos_blocks_.push_back(DosBlockRecord{uint16_t(candidate), uint16_t(paragraphs), uint16_t(sel)});
    *segment = uint16_t(candidate);
    *selector = uint16_t(sel);
    return 0;
}

int PhysicalMemory::dos_free(uint16_t selector) {
    auto it = std::find_if(dos_blocks_.begin(), dos_blocks_.end(),
                           [selector](const DosBlockRecord& b) { return b.selector == selector; });
    if (it == dos_blocks_.end()) return -1;
    free_descriptor(selector);
    dos_blocks_.erase(it);
    return 0;
}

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

PhysicalMemory::Descriptor* PhysicalMemory::descriptor(uint16_t selector) {
    if (selector < FIRST_FREE_SELECTOR || (selector - FIRST_FREE_SELECTOR) % 8 != 0) return nullptr;
    size_t index = (selector - FIRST_FREE_SELECTOR) / 8;
    if (index >= descriptors_.size() || !descriptors_[index].used) return nullptr;
    return &descriptors_[index];
}

const PhysicalMemory::Descriptor* PhysicalMemory::descriptor(uint16_t selector) const {
    return const_cast<PhysicalMemory*>(this)->descriptor(selector);
}

int PhysicalMemory::alloc_descriptor() {
    for (size_t i = 0; i < descriptors_.size(); ++i) {
        if (!descriptors_[i].used) {
            descriptors_[i] = Descriptor{true, 0, 0};
            return selector_of_index(i);
        }
    }
    if (descriptors_.size() >= 8000) return -1;
    descriptors_.push_back(Descriptor{true, 0, 0});
    return selector_of_index(descriptors_.size() - 1);
}

int PhysicalMemory::free_descriptor(uint16_t selector) {
    Descriptor* d = descriptor(selector);
    if (!d) return -1;
    *d = Descriptor{};
    return 0;
}

int PhysicalMemory::set_base(uint16_t selector, uintptr_t base) {
    Descriptor* d = descriptor(selector);
    if (!d) return -1;
    d->base = base;
    return 0;
}

int PhysicalMemory::set_limit(uint16_t selector, uint32_t limit) {
    Descriptor* d = descriptor(selector);
    if (!d) return -1;
    d->limit = limit;
    return 0;
}

uintptr_t PhysicalMemory::base(uint16_t selector) const {
    switch (selector) {
    case SELECTOR_CODE:
    case SELECTOR_DATA: return 0;
    case SELECTOR_CONVENTIONAL: return reinterpret_cast<uintptr_t>(conventional_);
    default: break;
    }
    const Descriptor* d = descriptor(selector);
    return d ? d->base : 0;
}

uint32_t PhysicalMemory::limit(uint16_t selector) const {
    switch (selector) {
    case SELECTOR_CODE:
    case SELECTOR_DATA: return 0xFFFFFFFFu;
    case SELECTOR_CONVENTIONAL: return CONVENTIONAL_BYTES + 0xFFFF;
    default: break;
    }
    const Descriptor* d = descriptor(selector);
    return d ? d->limit : 0;
}

void PhysicalMemory::record_pin(uintptr_t address, size_t bytes) {
    for (const Pin& p : pins_)
        if (p.address == address && p.bytes == bytes) return;
    pins_.push_back(Pin{address, bytes});
}

}  // namespace vintrel::pc
