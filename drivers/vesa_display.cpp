// The VESA drivers' calls into the BIOS: the transfer buffer, the
// protected-mode interface (copied, its register range mapped), scrolling,
// queued scrolling and the palette.
#include <cstdlib>
#include <cstring>

#include "drivers/vesa_internal.h"
#include "vintrel/core.h"
#include "vintrel/gfx.h"
#include "vintrel/timer.h"

namespace vintrel {

namespace vesa {

void* pm_table = nullptr;
// These entries point into the pm_table copy, so they are valid only as long as it is. Null sends
// scrolling and palette setting down their other path.
const void* pm_set_window = nullptr;
const void* pm_set_display_start = nullptr;
const void* pm_set_primary_palette = nullptr;
int32_t bytes_per_pixel_set = 1;
int32_t scroll_x = 0, scroll_y = 0;

namespace {

DosBlock transfer{};
void* register_mapping = nullptr;
// Palette entries in the order the protected-mode entry reads them.
uint8_t palette_entries[256 * 4];

// Copies the bytes because an offset into the table may be odd.
uint16_t word_at(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// Takes itself off the exit list, so a later transfer_buffer can allocate and register again.
void free_transfer_buffer() {
    if (transfer.host) dpmi_dos_free(transfer.selector);
    transfer = DosBlock{};
    lib_remove_exit_function(free_transfer_buffer);
}

}  // namespace

// Kept from the first use until the library shuts down.
uint8_t* transfer_buffer() {
    if (transfer.host) return transfer.host;
    // 64 paragraphs of 16 bytes, 1024 in all. A failure clears the block, so the next call tries
    // again.
    if (dpmi_dos_alloc(64, &transfer) != 0) {
        transfer = DosBlock{};
        return nullptr;
    }
    lib_add_exit_function(free_transfer_buffer);
    return transfer.host;
}

uint16_t transfer_segment() { return transfer_buffer() ? transfer.segment : 0; }

bool call(RealModeRegs& regs) {
    platform_real_interrupt(0x10, &regs);
    return ((regs.eax >> 8) & 0xFF) == 0;
}

// Works with nothing held, so get_pm_interface can call it both before a new copy and to undo a
// partly built one.
void release_pm_interface() {
    std::free(pm_table);
    pm_table = nullptr;
    pm_set_window = pm_set_display_start = pm_set_primary_palette = nullptr;
    if (vesa_pm_selector) dpmi_free_descriptor(vesa_pm_selector);
    vesa_pm_selector = 0;
    if (register_mapping) dpmi_unmap_physical(register_mapping);
    register_mapping = nullptr;
}

int get_pm_interface() {
    uint16_t version;
    std::memcpy(&version, vbe_info + 4, 2);
    if (version < 0x200) return -1;
    RealModeRegs regs{};
    regs.eax = 0x4F0A;
    if (!call(regs)) return -1;
    const uint32_t length = regs.ecx & 0xFFFF;
    // Real-mode ES:DI as a linear address: 0xC000:0x1234 gives 0xC1234.
    const uint8_t* source = platform_conventional(uint32_t(regs.es) * 16 + (regs.edi & 0xFFFF));
    release_pm_interface();
    // The four 16-bit offsets read below take 8 bytes.
    if (!source || length < 8) return -1;
    auto* copy = static_cast<uint8_t*>(std::malloc(length));
    if (!copy) return -1;
    std::memcpy(copy, source, length);
    platform_pin(copy, length);
    pm_table = copy;
    pm_set_window = copy + word_at(copy);
    pm_set_display_start = copy + word_at(copy + 2);
    pm_set_primary_palette = copy + word_at(copy + 4);
    const uint16_t list = word_at(copy + 6);
    // With no list there is nothing to map: the selector stays 0 and pm_segment hands out the data
    // selector.
    if (list == 0) return 0;
    // Ports up to 0xFFFF, then memory ranges up to 0xFFFF: the first range
    // is the one the entries reach through ES.
    uint32_t at = list;
    while (at + 2 <= length && word_at(copy + at) != 0xFFFF) at += 2;
    // Steps over the 0xFFFF that ends the ports. With two ports listed at 0x20, the loop stops at
    // 0x24 and the range starts at 0x26.
    at += 2;
    if (at + 2 > length || word_at(copy + at) == 0xFFFF) return 0;
    if (at + 6 > length) return -1;
    uint32_t physical;
    std::memcpy(&physical, copy + at, 4);
    const uint32_t bytes = word_at(copy + at + 4);
    void* mapped = dpmi_map_physical(physical, bytes);
    // Negative for a failed mapping and a failed allocation alike. The mapping is not in
    // register_mapping yet, so the failure branch must unmap it itself.
    const int selector = mapped ? dpmi_alloc_descriptor() : -1;
    if (selector < 0) {
        if (mapped) dpmi_unmap_physical(mapped);
        release_pm_interface();
        return -1;
    }
    dpmi_set_segment_base(uint16_t(selector), reinterpret_cast<uintptr_t>(mapped));
    // A limit is the last valid offset: 4096 bytes give 4095.
    dpmi_set_segment_limit(uint16_t(selector), bytes - 1);
    register_mapping = mapped;
    vesa_pm_selector = uint16_t(selector);
    return 0;
}

}  // namespace vesa

using namespace vesa;

int vesa_scroll(int x, int y) {
    scroll_x = x;
    scroll_y = y;
    if (pm_set_display_start) {
        const intptr_t pitch = screen_bitmap && screen_bitmap->height > 1 ? screen_bitmap->rows[1] - screen_bitmap->rows[0] : 0;
        // The entry takes dwords, split over two registers. At 8 bits, pitch 640, x 0 and y 480,
        // 307200 / 4 is 0x12C00, so ECX gets 0x2C00 and EDX 1.
        const uint32_t dwords = uint32_t((intptr_t(x) * bytes_per_pixel_set + intptr_t(y) * pitch) / 4);
        PmCallRegs regs{};
        regs.es = pm_segment();
        regs.ds = platform_data_selector();
        regs.ebx = 0x80;
        regs.ecx = dwords & 0xFFFF;
        regs.edx = dwords >> 16;
        platform_call_pm(pm_set_display_start, &regs);
        return 0;
    }
    RealModeRegs regs{};
    regs.eax = 0x4F07;
    regs.ecx = uint32_t(x);
    regs.edx = uint32_t(y);
    const bool ok = call(regs);
    // Waits even after a failed call, so vesa_vsync still keeps pace with the display.
    wait_for_retrace();
    return ok ? 0 : -1;
}

// Sets the current position again for the sake of the retrace wait that goes with it.
void vesa_vsync() { vesa_scroll(scroll_x, scroll_y); }

void vesa_set_palette(const Palette* palette, int from, int to, int vsync) {
    if (!pm_set_primary_palette) {
        vga_palette_load(palette, from, to, vsync);
        return;
    }
    for (int i = from; i <= to; ++i) {
        // Entries sit at their own index: for 16 to 31, EDI starts at byte 64 and ECX is 16. The
        // fourth byte stays 0.
        palette_entries[4 * i] = (*palette)[i].b;
        palette_entries[4 * i + 1] = (*palette)[i].g;
        palette_entries[4 * i + 2] = (*palette)[i].r;
    }
    PmCallRegs regs{};
    regs.ebx = vsync ? 0x80 : 0;
    regs.ecx = uintptr_t(to - from + 1);
    regs.edx = uintptr_t(from);
    regs.edi = reinterpret_cast<uintptr_t>(palette_entries + 4 * from);
    // The other way round from vesa_scroll: the entry reads the colours through ES:EDI, so the
    // register selector goes in DS.
    regs.ds = pm_segment();
    regs.es = platform_data_selector();
    platform_call_pm(pm_set_primary_palette, &regs);
}

// Returns without waiting; vesa_scroll_pending tells when the change is done. ECX is in bytes
// here, not dwords.
int vesa_queue_scroll(int x, int y) {
    scroll_x = x;
    scroll_y = y;
    const intptr_t pitch = screen_bitmap && screen_bitmap->height > 1 ? screen_bitmap->rows[1] - screen_bitmap->rows[0] : 0;
    RealModeRegs regs{};
    regs.eax = 0x4F07;
    regs.ebx = 2;
    regs.ecx = uint32_t(intptr_t(x) * bytes_per_pixel_set + intptr_t(y) * pitch);
    return call(regs) ? 0 : -1;
}

// Gives -1 while the scroll is pending. A failed call counts as done, so a polling loop cannot
// hang on it.
int vesa_scroll_pending() {
    RealModeRegs regs{};
    regs.eax = 0x4F07;
    regs.ebx = 4;
    return call(regs) && (regs.ecx & 0xFFFF) == 0 ? -1 : 0;
}

}  // namespace vintrel
