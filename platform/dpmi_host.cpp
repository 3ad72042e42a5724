// The DPMI host: descriptors, DOS blocks, mappings, locks, real-mode
// callbacks and code memory, and the dpmi_* platform operations.
#include "platform/dpmi_host.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>

#include "platform/interrupts.h"
#include "platform/machine.h"
#include "platform/memory.h"

namespace vintrel::pc {

namespace {

// Keeps the tables behind the protected-mode services: descriptors found by selector, blocks of
// low memory, pinned ranges and callback slots. The DpmiHost methods do the bookkeeping, and the
// free functions at the end reach the same host through machine() and mostly just forward to it. A
// DOS block holds a descriptor of its own, so dos_alloc takes one from alloc_descriptor and
// dos_free gives it back. Code memory has a fixed order of calls: allocate it, write the code,
// seal it, run it, then free it with the same size.
constexpr uint16_t DOS_FIRST_SEGMENT = 0x1000;
constexpr uint16_t DOS_END_SEGMENT = 0xA000;
constexpr uint16_t FIRST_FREE_SELECTOR = 0x20;
constexpr uint16_t CALLBACK_SEGMENT = 0xF000;

// Selectors step by 8: index 0 is 0x20, index 3 is 0x38. The values below 0x20 include the three
// fixed selectors, which have no entry in descriptors_.
uint16_t selector_of_index(size_t index) { return uint16_t(FIRST_FREE_SELECTOR + index * 8); }

}  // namespace

// Reverses selector_of_index and gives null for a fixed selector, a value between two steps
// (0x23), an index past the end or a freed entry. The pointer goes into a vector, so it must not
// be kept across alloc_descriptor, which can move the entries.
DpmiHost::Descriptor* DpmiHost::descriptor(uint16_t selector) {
    if (selector < FIRST_FREE_SELECTOR || (selector - FIRST_FREE_SELECTOR) % 8 != 0) return nullptr;
    size_t index = (selector - FIRST_FREE_SELECTOR) / 8;
    if (index >= descriptors_.size() || !descriptors_[index].used) return nullptr;
    return &descriptors_[index];
}

const DpmiHost::Descriptor* DpmiHost::descriptor(uint16_t selector) const {
    return const_cast<DpmiHost*>(this)->descriptor(selector);
}

// Reuses the lowest free entry before growing the table, so a freed selector value can soon stand
// for something else. A new descriptor has base 0 and limit 0 until the caller sets them.
int DpmiHost::alloc_descriptor() {
    for (size_t i = 0; i < descriptors_.size(); ++i) {
        if (!descriptors_[i].used) {
            descriptors_[i] = Descriptor{true, 0, 0};
            return selector_of_index(i);
        }
    }
    // The cap keeps selectors within 16 bits: the last index, 7999, gives 0x20 + 7999 * 8 = 64024.
    if (descriptors_.size() >= 8000) return -1;
    descriptors_.push_back(Descriptor{true, 0, 0});
    return selector_of_index(descriptors_.size() - 1);
}

// Clears the entry but leaves it in the vector, because removing it would renumber the selectors
// after it. The fixed selectors fail here, as descriptor() does not find them.
int DpmiHost::free_descriptor(uint16_t selector) {
    Descriptor* d = descriptor(selector);
    if (!d) return -1;
    *d = Descriptor{};
    return 0;
}

int DpmiHost::set_base(uint16_t selector, uintptr_t base) {
    Descriptor* d = descriptor(selector);
    if (!d) return -1;
    d->base = base;
    return 0;
}

int DpmiHost::set_limit(uint16_t selector, uint32_t limit) {
    Descriptor* d = descriptor(selector);
    if (!d) return -1;
    d->limit = limit;
    return 0;
}

// The fixed selectors are answered first since they have no table entry. An unknown selector also
// gives 0, so the result alone does not tell it from a flat one.
uintptr_t DpmiHost::base(uint16_t selector) const {
    switch (selector) {
    case SELECTOR_CODE:
    case SELECTOR_DATA: return 0;
    case SELECTOR_CONVENTIONAL: return reinterpret_cast<uintptr_t>(memory_.conventional());
    default: break;
    }
    const Descriptor* d = descriptor(selector);
    return d ? d->base : 0;
}

uint32_t DpmiHost::limit(uint16_t selector) const {
    switch (selector) {
    case SELECTOR_CODE:
    case SELECTOR_DATA: return 0xFFFFFFFFu;
    case SELECTOR_CONVENTIONAL: return CONVENTIONAL_BYTES + 0xFFFF;
    default: break;
    }
    const Descriptor* d = descriptor(selector);
    return d ? d->limit : 0;
}

// First fit between DOS_FIRST_SEGMENT and DOS_END_SEGMENT, counted in paragraphs of 16 bytes. With
// blocks at 0x1000 (0x20 paragraphs) and 0x1100, a request for 0x10 moves the candidate to 0x1020
// and stops there, as 0x1030 is not above 0x1100. On failure the outputs are left alone.
int DpmiHost::dos_alloc(unsigned paragraphs, uint16_t* segment, uint16_t* selector) {
    if (paragraphs == 0 || paragraphs > unsigned(DOS_END_SEGMENT - DOS_FIRST_SEGMENT)) return -1;
    // The scan below needs the blocks in segment order, and new ones are appended at the end
    // whatever their address.
    std::sort(dos_blocks_.begin(), dos_blocks_.end(),
              [](const DosBlockRecord& a, const DosBlockRecord& b) { return a.segment < b.segment; });
    // Held in 32 bits because candidate + paragraphs can pass 0xFFFF: 0xA000 + 0x9000 is 0x13000,
    // which would wrap in 16 bits and seem to fit.
    uint32_t candidate = DOS_FIRST_SEGMENT;
    for (const DosBlockRecord& block : dos_blocks_) {
        if (candidate + paragraphs <= block.segment) break;
        candidate = std::max<uint32_t>(candidate, uint32_t(block.segment) + block.paragraphs);
    }
    if (candidate + paragraphs > DOS_END_SEGMENT) return -1;
    // Taken only once the space is known to fit, and before the block is recorded, so neither
    // failure leaves anything to undo.
    int sel = alloc_descriptor();
    if (sel < 0) return -1;
    set_base(uint16_t(sel), reinterpret_cast<uintptr_t>(memory_.conventional(candidate * 16)));
    // The limit is the last valid offset, not the size: 0x10 paragraphs give 0xFF.
    set_limit(uint16_t(sel), paragraphs * 16 - 1);
    dos_blocks_.push_back(DosBlockRecord{uint16_t(candidate), uint16_t(paragraphs), uint16_t(sel)});
    *segment = uint16_t(candidate);
    *selector = uint16_t(sel);
    return 0;
}

// Looks the selector up among the DOS blocks only; one that came straight from alloc_descriptor
// gives -1 and stays allocated.
int DpmiHost::dos_free(uint16_t selector) {
    auto it = std::find_if(dos_blocks_.begin(), dos_blocks_.end(),
                           [selector](const DosBlockRecord& b) { return b.selector == selector; });
    if (it == dos_blocks_.end()) return -1;
    free_descriptor(selector);
    dos_blocks_.erase(it);
    return 0;
}

// The same address and size are recorded once, however often they are pinned. Ranges that merely
// overlap stay separate entries.
void DpmiHost::record_pin(uintptr_t address, size_t bytes) {
    for (const Pin& p : pins_)
        if (p.address == address && p.bytes == bytes) return;
    pins_.push_back(Pin{address, bytes});
}

// A slot's address is CALLBACK_SEGMENT with offset slot * 16, so offset 0x30 is slot 3. The range
// test comes before the array is read, and a null procedure marks a free slot.
DpmiHost::RealCallbackSlot* DpmiHost::callback_slot(uint16_t segment, uint16_t offset) {
    int i = offset / 16;
    if (segment != CALLBACK_SEGMENT || offset % 16 || i >= CALLBACK_SLOTS || !real_callbacks_[i].procedure)
        return nullptr;
    return &real_callbacks_[i];
}

int DpmiHost::alloc_real_callback(RealModeCallback procedure, RealModeRegs* regs, uint16_t* segment,
                                  uint16_t* offset) {
    for (int i = 0; i < CALLBACK_SLOTS; ++i) {
        if (real_callbacks_[i].procedure) continue;
        real_callbacks_[i] = RealCallbackSlot{procedure, regs};
        *segment = CALLBACK_SEGMENT;
        *offset = uint16_t(i * 16);
        return 0;
    }
    return -1;
}

int DpmiHost::free_real_callback(uint16_t segment, uint16_t offset) {
    RealCallbackSlot* slot = callback_slot(segment, offset);
    if (!slot) return -1;
    *slot = RealCallbackSlot{};
    return 0;
}

// Copies `regs` into the structure registered with the callback, then passes that structure to the
// procedure. If none was registered, the procedure gets null.
bool DpmiHost::invoke_real_callback(uint16_t segment, uint16_t offset, const RealModeRegs& regs) {
    RealCallbackSlot* found = callback_slot(segment, offset);
    if (!found) return false;
    // A copy, so the procedure can free or replace its own slot while it runs.
    RealCallbackSlot slot = *found;
    if (slot.regs) *slot.regs = regs;
    slot.procedure(slot.regs);
    return true;
}

// The memory is writable but not executable until platform_code_seal. mmap reports failure as
// MAP_FAILED, which is not null, hence the translation.
void* DpmiHost::code_alloc(size_t bytes) {
    if (bytes == 0 || code_memory_refused_) return nullptr;
    void* code = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return code == MAP_FAILED ? nullptr : code;
}

void set_code_memory_refused(bool refused) { machine().dpmi().set_code_memory_refused(refused); }

bool invoke_real_callback(uint16_t segment, uint16_t offset, const RealModeRegs& regs) {
    return machine().dpmi().invoke_real_callback(segment, offset, regs);
}

}  // namespace vintrel::pc

namespace vintrel {

using pc::machine;

int platform_pin(const void* address, size_t bytes) {
    machine().dpmi().record_pin(reinterpret_cast<uintptr_t>(address), bytes);
    return 0;
}

int platform_pin_code(const void* begin, const void* end) {
    auto b = reinterpret_cast<uintptr_t>(begin), e = reinterpret_cast<uintptr_t>(end);
    // An end at or before the beginning is recorded as 0 bytes; the unsigned difference would
    // otherwise wrap to a huge size.
    machine().dpmi().record_pin(b, e > b ? e - b : 0);
    return 0;
}

// Fills `block` only on success. The host pointer is the segment times 16 into conventional
// memory: segment 0x1020 is offset 0x10200.
int dpmi_dos_alloc(unsigned paragraphs, DosBlock* block) {
    pc::Machine& m = machine();
    uint16_t segment = 0, selector = 0;
    if (m.dpmi().dos_alloc(paragraphs, &segment, &selector) != 0) return -1;
    block->segment = segment;
    block->selector = selector;
    block->host = m.memory().conventional(uint32_t(segment) * 16);
    return 0;
}

int dpmi_dos_free(uint16_t selector) { return machine().dpmi().dos_free(selector); }

void* dpmi_map_physical(uint32_t physical, uint32_t bytes) { return machine().memory().map_physical(physical, bytes); }

int dpmi_unmap_physical(void* linear) { return linear ? 0 : -1; }

int dpmi_free_memory_info(DpmiFreeInfo* info) {
    std::memset(info, 0, sizeof *info);
    // A consistent picture of a 64 MB machine with 48 MB free.
    info->largest_free_block = 48u << 20;
    // These counts are in pages of 4096 bytes, unlike the block size above: 48 MB is 12288 pages
    // and 64 MB is 16384. They are constants and do not follow what is allocated.
    info->max_unlocked_pages = (48u << 20) / 4096;
    info->max_locked_pages = (48u << 20) / 4096;
    info->linear_pages = (64u << 20) / 4096;
    info->total_unlocked_pages = (48u << 20) / 4096;
    info->free_pages = (48u << 20) / 4096;
    info->total_physical_pages = (64u << 20) / 4096;
    info->free_linear_pages = (48u << 20) / 4096;
    info->paging_file_pages = 0;
    // All ones is the DPMI value for a field that is not supplied.
    for (auto& word : info->reserved) word = 0xFFFFFFFFu;
    return 0;
}

int dpmi_alloc_descriptor() { return machine().dpmi().alloc_descriptor(); }
int dpmi_free_descriptor(uint16_t selector) { return machine().dpmi().free_descriptor(selector); }
int dpmi_set_segment_base(uint16_t selector, uintptr_t base) { return machine().dpmi().set_base(selector, base); }
int dpmi_set_segment_limit(uint16_t selector, uint32_t limit) { return machine().dpmi().set_limit(selector, limit); }
uintptr_t dpmi_segment_base(uint16_t selector) { return machine().dpmi().base(selector); }

uint16_t platform_data_selector() { return pc::SELECTOR_DATA; }
uint16_t platform_code_selector() { return pc::SELECTOR_CODE; }
uint16_t platform_conventional_selector() { return pc::SELECTOR_CONVENTIONAL; }

int dpmi_alloc_real_callback(RealModeCallback procedure, RealModeRegs* regs, uint16_t* segment, uint16_t* offset) {
    return machine().dpmi().alloc_real_callback(procedure, regs, segment, offset);
}

int dpmi_free_real_callback(uint16_t segment, uint16_t offset) {
    return machine().dpmi().free_real_callback(segment, offset);
}

// Reads the same vector table that dpmi_set_pm_vector writes. A number outside 0..255 leaves
// `handler` untouched.
int dpmi_get_pm_vector(int vector, FarPtr* handler) {
    if (vector < 0 || vector > 255) return -1;
    *handler = machine().interrupts().vector(vector);
    return 0;
}

int dpmi_set_pm_vector(int vector, FarPtr handler) {
    if (vector < 0 || vector > 255) return -1;
    machine().interrupts().set_vector(vector, handler);
    return 0;
}

void* platform_code_alloc(size_t bytes) { return machine().dpmi().code_alloc(bytes); }

// Swaps write access for execute access, so the code must be complete first: a later write to it
// faults. mprotect wants a page-aligned start, which the pointer from platform_code_alloc is.
// Returns 0, or -1 if the host refuses.
int platform_code_seal(void* code, size_t bytes) { return mprotect(code, bytes, PROT_READ | PROT_EXEC); }

// `bytes` must be the size given to platform_code_alloc, since munmap releases only the pages that
// range covers.
void platform_code_free(void* code, size_t bytes) {
    if (code) munmap(code, bytes);
}

}  // namespace vintrel
