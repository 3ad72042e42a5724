// The platform's video memory operations: loads and stores at addresses of
// the window at 0xA0000 go through the VGA's plane-aware accessor while it is
// unchained (the window then holds a shadow); everything else is plain memory.
#include <cstring>

#include "platform/interrupts.h"
#include "platform/machine.h"
#include "platform/vga.h"
#include "vintrel/platform.h"

namespace vintrel {

namespace {

// The plane offset of `address` when it lies in the unchained window and
// `count` bytes from it stay there; -1 when the access is plain memory.
int64_t planar_offset(pc::Machine& m, const uint8_t* address, size_t count) {
    pc::PhysicalMemory& memory = m.memory();
    // While the window is linear, every address, even one inside the window, is reported as plain
    // memory, because a pointer access then reaches VRAM directly.
    if (!memory.window_is_shadow()) return -1;
    const uint8_t* window = memory.window();
    if (address < window || address >= window + pc::WINDOW_BYTES) return -1;
    const size_t offset = size_t(address - window);
    // A run that starts in the window but crosses its end also gives -1, so callers must ask
    // touches_window before treating -1 as plain memory. Comparing with the space left, not offset
    // + count, keeps a huge count from wrapping.
    if (count > pc::WINDOW_BYTES - offset) return -1;
    return int64_t(offset);
}

// Accesses that run off the window's end are done a byte at a time.
bool touches_window(pc::Machine& m, const uint8_t* address, size_t count) {
    pc::PhysicalMemory& memory = m.memory();
    if (!memory.window_is_shadow() || count == 0) return false;
    const uint8_t* window = memory.window();
    // Half-open overlap test, which also catches a run that begins below the window and reaches
    // into it.
    return address < window + pc::WINDOW_BYTES && address + count > window;
}

}  // namespace

uint8_t video_load8(const uint8_t* address) {
    pc::Machine& m = pc::machine();
    const int64_t offset = planar_offset(m, address, 1);
    if (offset < 0) return *address;
    pc::PlatformCall call(m.interrupts());
    // The read has a side effect: it loads the latches, which a later store in write mode 1 writes
    // out.
    return m.vga().planar_read8(uint32_t(offset));
}

void video_store8(uint8_t* address, uint8_t value) {
    pc::Machine& m = pc::machine();
    const int64_t offset = planar_offset(m, address, 1);
    if (offset < 0) {
        *address = value;
        return;
    }
    pc::PlatformCall call(m.interrupts());
    m.vga().planar_write8(uint32_t(offset), value);
}

void video_store16(uint8_t* address, uint16_t value) {
    // Low byte first, so 0x1234 is stored as 0x34, 0x12. Going through the byte path lets a store
    // that straddles the window's edge be split correctly.
    const uint8_t bytes[2] = {uint8_t(value), uint8_t(value >> 8)};
    video_store_bytes(address, bytes, 2, 1);
}

void video_store32(uint8_t* address, uint32_t value) {
    const uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    video_store_bytes(address, bytes, 4, 1);
}

void video_fill(uint8_t* address, uint8_t value, size_t count) {
    pc::Machine& m = pc::machine();
    const int64_t offset = planar_offset(m, address, count);
    if (offset >= 0) {
        pc::PlatformCall call(m.interrupts());
        m.vga().planar_fill(uint32_t(offset), value, uint32_t(count));
    } else if (touches_window(m, address, count)) {
        // Each byte is routed afresh: with 4 bytes starting 2 before the window's end, two go to
        // the planes and two to plain memory.
        for (size_t i = 0; i < count; ++i) video_store8(address + i, value);
    } else {
        std::memset(address, value, count);
    }
}

namespace {

// The source is read through the pointer as ordinary memory, never through the planes; copying out
// of the unchained window needs video_move_bytes or video_load_bytes. With step 3, source[0], [3]
// and [6] land at consecutive addresses.
void store_bytes(uint8_t* address, const uint8_t* source, size_t count, size_t step, bool skip_zero) {
    pc::Machine& m = pc::machine();
    const int64_t offset = planar_offset(m, address, count);
    if (offset >= 0) {
        pc::PlatformCall call(m.interrupts());
        m.vga().planar_store(uint32_t(offset), source, uint32_t(count), uint32_t(step), skip_zero);
    } else if (touches_window(m, address, count)) {
        for (size_t i = 0; i < count; ++i)
            if (!skip_zero || source[i * step]) video_store8(address + i, source[i * step]);
    } else if (step == 1 && !skip_zero) {
        std::memmove(address, source, count);
    } else {
        for (size_t i = 0; i < count; ++i)
            if (!skip_zero || source[i * step]) address[i] = source[i * step];
    }
}

}  // namespace

void video_store_bytes(uint8_t* address, const uint8_t* source, size_t count, size_t step) {
    store_bytes(address, source, count, step, false);
}

// Zero source bytes leave the destination untouched: 5, 0, 7 writes only at address and address +
// 2.
void video_store_bytes_masked(uint8_t* address, const uint8_t* source, size_t count, size_t step) {
    store_bytes(address, source, count, step, true);
}

void video_load_bytes(uint8_t* dest, size_t step, const uint8_t* address, size_t count) {
    pc::Machine& m = pc::machine();
    const int64_t offset = planar_offset(m, address, count);
    if (offset >= 0) {
        pc::PlatformCall call(m.interrupts());
        m.vga().planar_load(dest, uint32_t(step), uint32_t(offset), uint32_t(count));
    } else if (touches_window(m, address, count)) {
        for (size_t i = 0; i < count; ++i) dest[i * step] = video_load8(address + i);
    } else if (step == 1) {
        std::memmove(dest, address, count);
    } else {
        for (size_t i = 0; i < count; ++i) dest[i * step] = address[i];
    }
}

void video_move_bytes(uint8_t* dest, const uint8_t* source, size_t count) {
    pc::Machine& m = pc::machine();
    const int64_t to = planar_offset(m, dest, count), from = planar_offset(m, source, count);
    if (to >= 0 && from >= 0) {
        pc::PlatformCall call(m.interrupts());
        m.vga().planar_move(uint32_t(to), uint32_t(from), uint32_t(count));
    } else if (touches_window(m, dest, count) || touches_window(m, source, count)) {
        // Load and store must alternate byte by byte, since in write mode 1 each store uses the
        // latches its own load has just filled.
        for (size_t i = 0; i < count; ++i) video_store8(dest + i, video_load8(source + i));
    } else {
        // Strictly ascending, unlike memmove: with dest = source + 1, bytes A, B, C and count 2
        // become A, A, A, the same first-to-last order planar_move keeps.
        for (size_t i = 0; i < count; ++i) dest[i] = source[i];
    }
}

}  // namespace vintrel
