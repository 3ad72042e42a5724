// The processor's video memory operations on the simulated VGA: while it is
// unchained every store lands in the planes of the map mask in force when it
// is made, through write modes 0 and 1 (latches), and loads read the plane
// of read map select; chained, and outside the window, they are plain memory.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/machine.h"
#include "platform/vga.h"
#include "support/fresh_machine.h"
#include "vintrel/platform.h"

using namespace vintrel;
using vintrel::test::FreshMachine;

namespace {

void set_mode(uint8_t mode) {
    RealModeRegs r{};
    r.eax = mode;
    platform_real_interrupt(0x10, &r);
}

// Mode 13h unchained, as the Mode-X drivers leave it.
void unchained() {
    set_mode(0x13);
    port_out16(0x3C4, 0x0604);
}

void map_mask(int m) { port_out16(0x3C4, uint16_t(m << 8 | 0x02)); }
void read_map(int p) { port_out16(0x3CE, uint16_t(p << 8 | 0x04)); }
void write_mode(int mode) {
    port_out8(0x3CE, 0x05);
    port_out8(0x3CF, uint8_t((port_in8(0x3CF) & 0xFC) | mode));
}

uint8_t plane_byte(pc::Machine& m, int plane, uint32_t offset) { return m.memory().vram()[4 * offset + uint32_t(plane)]; }

uint8_t* window() { return platform_conventional(0xA0000); }

}  // namespace

TEST(VideoMemory, EachStoreLandsInThePlanesOfTheMaskWhenItIsMade) {
    FreshMachine m;
    unchained();
    // Mask changes between stores at one offset, as every planar putpixel does.
    const struct {
        int mask;
        uint8_t value;
    } stores[] = {{0x01, 11}, {0x02, 22}, {0x0C, 33}, {0x08, 44}};
    for (const auto& s : stores) {
        map_mask(s.mask);
        video_store8(window() + 100, s.value);
    }
    EXPECT_EQ(plane_byte(*m, 0, 100), 11);
    EXPECT_EQ(plane_byte(*m, 1, 100), 22);
    EXPECT_EQ(plane_byte(*m, 2, 100), 33);
    EXPECT_EQ(plane_byte(*m, 3, 100), 44);
    // Loads read the plane of read map select.
    for (int p = 0; p < 4; ++p) {
        read_map(p);
        EXPECT_EQ(video_load8(window() + 100), stores[p].value) << p;
    }
    // Wide stores: consecutive offsets in each enabled plane.
    map_mask(0x05);
    video_store32(window() + 200, 0x04030201);
    video_store16(window() + 204, 0x0605);
    for (int p = 0; p < 4; ++p)
        for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(plane_byte(*m, p, 200 + i), (p == 0 || p == 2) ? i + 1 : 0);
}

TEST(VideoMemory, StringOperationsHonourMaskReadMapAndTheWindowEnd) {
    FreshMachine m;
    unchained();
    uint8_t source[64];
    for (int i = 0; i < 64; ++i) source[i] = uint8_t(i & 3 ? 100 + i : 0);
    map_mask(0x0F);
    video_fill(window(), 7, 32);
    map_mask(0x02);
    video_store_bytes(window(), source, 16, 4);         // every fourth byte: the zeros
    map_mask(0x04);
    video_store_bytes_masked(window(), source + 1, 16, 4);  // nothing skipped
    map_mask(0x08);
    video_store_bytes_masked(window(), source, 16, 2);  // zeros left alone
    for (uint32_t i = 0; i < 16; ++i) {
        EXPECT_EQ(plane_byte(*m, 0, i), 7);
        EXPECT_EQ(plane_byte(*m, 1, i), 0);
        EXPECT_EQ(plane_byte(*m, 2, i), source[4 * i + 1]);
        EXPECT_EQ(plane_byte(*m, 3, i), source[2 * i] ? source[2 * i] : 7);
    }
    uint8_t back[32] = {};
    read_map(2);
    video_load_bytes(back, 2, window(), 16);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(back[2 * i], source[4 * i + 1]);
    // A run over the window's end wraps nothing: the bytes past it are
    // plain memory.
    map_mask(0x0F);
    video_fill(window() + 0xFFFE, 9, 4);
    EXPECT_EQ(plane_byte(*m, 1, 0xFFFF), 9);
    EXPECT_EQ(window()[0x10000], 9);
    EXPECT_EQ(window()[0x10001], 9);
}

TEST(VideoMemory, WriteModeOneCopiesAllFourPlanesThroughTheLatches) {
    FreshMachine m;
    unchained();
    for (int p = 0; p < 4; ++p) {
        map_mask(1 << p);
        for (uint32_t i = 0; i < 8; ++i) video_store8(window() + 300 + i, uint8_t(10 * p + i));
    }
    write_mode(1);
    map_mask(0x0F);
    video_move_bytes(window() + 1000, window() + 300, 8);
    // One byte by hand: the load fills the latches, the store ignores its data.
    map_mask(0x0A);
    video_load8(window() + 303);
    video_store8(window() + 2000, 0xEE);
    write_mode(0);
    for (int p = 0; p < 4; ++p) {
        for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(plane_byte(*m, p, 1000 + i), 10 * p + i);
        EXPECT_EQ(plane_byte(*m, p, 2000), (p & 1) ? 10 * p + 3 : 0);
    }
    // Overlapping forward moves repeat what they already copied, byte order.
    write_mode(1);
    map_mask(0x0F);
    video_move_bytes(window() + 1001, window() + 1000, 4);
    write_mode(0);
    for (uint32_t i = 1; i < 5; ++i) EXPECT_EQ(plane_byte(*m, 2, 1000 + i), 20) << i;
}

TEST(VideoMemory, ChainedModesAndOtherMemoryArePlainAccesses) {
    FreshMachine m;
    set_mode(0x13);
    video_store8(window() + 5, 42);
    EXPECT_EQ(window()[5], 42);
    EXPECT_EQ(m->memory().vram()[5], 42);
    EXPECT_EQ(video_load8(window() + 5), 42);
    uint8_t plain[8] = {};
    unchained();
    video_fill(plain, 3, 8);
    video_store16(plain, 0x0102);
    EXPECT_EQ(plain[0], 2);
    EXPECT_EQ(plain[1], 1);
    EXPECT_EQ(plain[7], 3);
}
