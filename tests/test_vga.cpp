// The VGA register file through its ports, its retrace timing on the manual
// clock, the plane-aware accessor and the video BIOS mode services.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/vga.h"
#include "platform/video_bios.h"
#include "support/fresh_machine.h"
#include "vintrel/platform.h"

using namespace vintrel;
using vintrel::test::FreshMachine;

namespace {

uint8_t crtc_read(uint16_t base, uint8_t index) {
    port_out8(base, index);
    return port_in8(base + 1);
}

void crtc_write(uint16_t base, uint8_t index, uint8_t value) {
    port_out8(base, index);
    port_out8(base + 1, value);
}

RealModeRegs bios(uint16_t ax) {
    RealModeRegs r{};
    r.eax = ax;
    platform_real_interrupt(0x10, &r);
    return r;
}

}  // namespace

// ------------------------------------------------------------------ DAC

TEST(VgaDac, WriteIndexAutoAdvancesAfterEveryThirdByteAndKeepsSixBits) {
    FreshMachine m;
    port_out8(0x3C8, 5);
    const uint8_t bytes[] = {1, 2, 3, 0x40 | 4, 0xFF, 63, 7, 8, 9};
    for (uint8_t b : bytes) port_out8(0x3C9, b);
    EXPECT_EQ(m->vga().dac_entry(5), (pc::DacEntry{1, 2, 3}));
    EXPECT_EQ(m->vga().dac_entry(6), (pc::DacEntry{4, 63, 63}));
    EXPECT_EQ(m->vga().dac_entry(7), (pc::DacEntry{7, 8, 9}));
    EXPECT_EQ(port_in8(0x3C8), 8);
}

TEST(VgaDac, ReadAndWriteIndicesAreSeparate) {
    FreshMachine m;
    port_out8(0x3C8, 10);
    EXPECT_EQ(port_in8(0x3C7), 0x00);  // write mode
    for (uint8_t b : {11, 12, 13, 21, 22, 23}) port_out8(0x3C9, b);
    // Reading from 10 while the write index sits at 12.
    port_out8(0x3C7, 10);
    EXPECT_EQ(port_in8(0x3C7), 0x03);  // read mode
    uint8_t got[6];
    for (uint8_t& g : got) g = port_in8(0x3C9);
    const uint8_t want[6] = {11, 12, 13, 21, 22, 23};
    EXPECT_EQ(0, std::memcmp(got, want, 6));
    EXPECT_EQ(port_in8(0x3C8), 12);
    // The next write continues at 12, untouched by the reads.
    for (uint8_t b : {31, 32, 33}) port_out8(0x3C9, b);
    EXPECT_EQ(m->vga().dac_entry(12), (pc::DacEntry{31, 32, 33}));
}

TEST(VgaDac, PartialTriplesAndWrapAround) {
    FreshMachine m;
    const pc::DacEntry before = m->vga().dac_entry(3);
    // Two bytes then a new write index: entry 3 keeps its colour.
    port_out8(0x3C8, 3);
    port_out8(0x3C9, 60);
    port_out8(0x3C9, 61);
    port_out8(0x3C8, 255);
    for (uint8_t b : {1, 2, 3, 4, 5, 6}) port_out8(0x3C9, b);
    EXPECT_EQ(m->vga().dac_entry(3), before);
    EXPECT_EQ(m->vga().dac_entry(255), (pc::DacEntry{1, 2, 3}));
    EXPECT_EQ(m->vga().dac_entry(0), (pc::DacEntry{4, 5, 6}));
    // Reading restarts at the first component when the read index is set.
    port_out8(0x3C7, 255);
    port_in8(0x3C9);
    port_out8(0x3C7, 0);
    EXPECT_EQ(port_in8(0x3C9), 4);
}

// ------------------------------------------------------- attribute controller

TEST(VgaAttribute, FlipFlopAlternatesIndexAndDataAndStatusReadResetsIt) {
    FreshMachine m;
    port_in8(0x3DA);
    port_out8(0x3C0, 0x30);  // index 0x10, display on
    port_out8(0x3C0, 0x41);
    EXPECT_EQ(m->vga().attr(0x10), 0x41);
    EXPECT_EQ(port_in8(0x3C0), 0x30);
    EXPECT_EQ(port_in8(0x3C1), 0x41);

    // Next write is an index again.
    port_out8(0x3C0, 0x33);
    port_out8(0x3C0, 0x04);
    EXPECT_EQ(m->vga().attr(0x13), 0x04);

    // Index written, then a status read: the following byte is an index, not
    // data for 0x12.
    const uint8_t plane_enable = m->vga().attr(0x12);
    port_out8(0x3C0, 0x32);
    port_in8(0x3DA);
    port_out8(0x3C0, 0x31);
    EXPECT_EQ(m->vga().attr(0x12), plane_enable);
    EXPECT_EQ(port_in8(0x3C0), 0x31);
    port_out8(0x3C0, 0x09);
    EXPECT_EQ(m->vga().attr(0x11), 0x09);

    // Reading 0x3C1 does not move the flip-flop.
    port_out8(0x3C0, 0x20 | 0x05);
    port_in8(0x3C1);
    port_out8(0x3C0, 0x2A);
    EXPECT_EQ(m->vga().attr(0x05), 0x2A);
}

// ----------------------------------------------------------- CRT controller

TEST(VgaCrtc, RegisterElevenBitSevenProtectsZeroToSevenExceptLineCompareBit) {
    FreshMachine m;
    crtc_write(0x3D4, 0x11, crtc_read(0x3D4, 0x11) | 0x80);
    struct Case {
        uint8_t index, value, expect_mask;  // bits that must take the value
    };
    const Case cases[] = {
        {0x00, 0x12, 0x00}, {0x04, 0x34, 0x00}, {0x06, 0x56, 0x00},
        {0x07, 0xFF, 0x10}, {0x08, 0x1F, 0xFF}, {0x13, 0x50, 0xFF},
    };
    for (const Case& c : cases) {
        const uint8_t before = crtc_read(0x3D4, c.index);
        crtc_write(0x3D4, c.index, c.value);
        const uint8_t want = uint8_t((c.value & c.expect_mask) | (before & ~c.expect_mask));
        EXPECT_EQ(crtc_read(0x3D4, c.index), want) << "protected, index " << int(c.index);
    }
    crtc_write(0x3D4, 0x11, crtc_read(0x3D4, 0x11) & 0x7F);
    for (const Case& c : cases) {
        crtc_write(0x3D4, c.index, c.value);
        EXPECT_EQ(crtc_read(0x3D4, c.index), c.value) << "unprotected, index " << int(c.index);
    }
}

TEST(VgaCrtc, MiscBitZeroMovesCrtcAndStatusPorts) {
    FreshMachine m;
    struct Case {
        uint8_t misc;
        uint16_t live, dead;  // CRTC index port answering / not answering
    };
    for (const Case& c : {Case{0x67, 0x3D4, 0x3B4}, Case{0x66, 0x3B4, 0x3D4}}) {
        port_out8(0x3C2, c.misc);
        EXPECT_EQ(port_in8(0x3CC), c.misc);
        EXPECT_EQ(m->vga().crtc_port(), c.live);
        crtc_write(c.live, 0x13, 0x2D);
        EXPECT_EQ(crtc_read(c.live, 0x13), 0x2D);
        crtc_write(c.dead, 0x13, 0x11);
        EXPECT_EQ(crtc_read(c.live, 0x13), 0x2D) << "write through the other port pair";
        EXPECT_EQ(port_in8(c.dead + 1), 0xFF);
        EXPECT_EQ(port_in8(c.dead + 6), 0xFF);
        // Only the live status port resets the attribute flip-flop.
        port_out8(0x3C0, 0x30);
        port_in8(c.dead + 6);
        port_out8(0x3C0, 0x41);
        EXPECT_EQ(port_in8(0x3C0), 0x30) << "0x41 went in as data";
        port_out8(0x3C0, 0x30);
        port_in8(c.live + 6);
        port_out8(0x3C0, 0x33);
        EXPECT_EQ(port_in8(0x3C0), 0x33) << "0x33 went in as an index";
        port_in8(c.live + 6);
    }
}

TEST(VgaPorts, WordWritesToIndexPortsSetIndexThenData) {
    FreshMachine m;
    port_out16(0x3C4, 0x0604);
    port_out16(0x3C4, 0x0F02);
    port_out16(0x3CE, 0x0304);
    crtc_write(0x3D4, 0x11, 0x0E);
    port_out16(0x3D4, 0xE317);
    port_out16(0x3D4, 0x0409);
    EXPECT_EQ(m->vga().seq(4), 0x06);
    EXPECT_EQ(m->vga().seq(2), 0x0F);
    EXPECT_EQ(m->vga().gc(4), 0x03);
    EXPECT_EQ(m->vga().crtc(0x17), 0xE3);
    EXPECT_EQ(m->vga().crtc(0x09), 0x04);
    EXPECT_EQ(port_in8(0x3C4), 0x02);
}

TEST(VgaPorts, AnyValueToAnyPortNeverCrashesTheMachine) {
    FreshMachine m;
    for (uint32_t port = 0; port < 0x10000; ++port) {
        for (uint16_t value : {0x00, 0x5A, 0xA5, 0xFF}) port_out8(uint16_t(port), uint8_t(value));
        port_out16(uint16_t(port), 0xFFFF);
        port_in8(uint16_t(port));
        port_in16(uint16_t(port));
    }
    // Every byte value on the ports devices answer, after every index the
    // index registers can hold.
    const uint16_t device_ports[] = {0x20, 0x21, 0x40, 0x41, 0x42, 0x43, 0x3B4, 0x3B5, 0x3BA,
                                     0x3C0, 0x3C1, 0x3C2, 0x3C4, 0x3C5, 0x3C6, 0x3C7, 0x3C8, 0x3C9,
                                     0x3CA, 0x3CC, 0x3CE, 0x3CF, 0x3D4, 0x3D5, 0x3DA};
    for (uint16_t port : device_ports)
        for (int value = 0; value < 256; ++value) {
            port_out8(port, uint8_t(value));
            for (uint16_t data : {uint16_t(port + 1), port}) {
                port_out8(data, uint8_t(value ^ 0xA5));
                port_in8(data);
            }
            port_out16(port, uint16_t(value << 8 | value));
        }
    // Still a working PC: the BIOS sets a mode and the VGA answers.
    bios(0x0013);
    EXPECT_EQ(uint8_t(bios(0x0F00).eax), 0x13);
    EXPECT_EQ(m->vga().crtc(0x13), 0x28);
}

// ------------------------------------------------------------ input status

namespace {

// Polls the status port until bit 3 goes from clear to set; returns the
// clock at that moment.
uint64_t next_retrace_start(pc::Machine& m, uint16_t status) {
    while (port_in8(status) & 0x08) {
    }
    while (!(port_in8(status) & 0x08)) {
    }
    return m.clock().now();
}

}  // namespace

TEST(VgaStatus, RetracePeriodFollowsTheProgrammedTiming) {
    struct Case {
        const char* name;
        uint8_t mode;
        bool tweak_480_lines;
        double expected_ticks;  // 1193182 / frame rate
    };
    const Case cases[] = {
        {"mode 13h, 70 Hz", 0x13, false, 17045},
        {"text mode 3, 70 Hz", 0x03, false, 17045},
        {"480 scan lines, 60 Hz", 0x13, true, 1193182.0 / 60},
    };
    for (const Case& c : cases) {
        FreshMachine m;
        bios(c.mode);
        if (c.tweak_480_lines) {
            // The 320x240 register list: 25 MHz clock, 525-line total.
            port_out8(0x3C2, 0xE3);
            crtc_write(0x3D4, 0x11, 0x2C);
            crtc_write(0x3D4, 0x06, 0x0D);
            crtc_write(0x3D4, 0x07, 0x3E);
            crtc_write(0x3D4, 0x10, 0xEA);
            crtc_write(0x3D4, 0x11, 0xAC);
            crtc_write(0x3D4, 0x12, 0xDF);
        }
        const uint16_t status = m->vga().status_port();
        const uint64_t first = next_retrace_start(*m, status);
        const uint64_t second = next_retrace_start(*m, status);
        const uint64_t third = next_retrace_start(*m, status);
        EXPECT_NEAR(double(second - first), c.expected_ticks, c.expected_ticks * 0.01) << c.name;
        EXPECT_NEAR(double(third - second), c.expected_ticks, c.expected_ticks * 0.01) << c.name;
    }
}

TEST(VgaStatus, DisplayEnableBitIsClearDuringActiveDisplayAndSetInRetrace) {
    FreshMachine m;
    bios(0x13);
    next_retrace_start(*m, 0x3DA);
    // One frame of samples, one clock tick apart.
    int samples = 0, blank = 0, retrace = 0, retrace_not_blank = 0;
    const uint64_t end = m->clock().now() + 17000;
    while (m->clock().now() < end) {
        const uint8_t s = port_in8(0x3DA);
        ++samples;
        blank += s & 0x01;
        if (s & 0x08) {
            ++retrace;
            if (!(s & 0x01)) ++retrace_not_blank;
        }
    }
    // 640 of 800 dots and 400 of 449 lines are shown: about 29 % blank.
    EXPECT_GT(blank, samples / 5);
    EXPECT_LT(blank, samples * 2 / 5);
    // Two retrace lines, seen by many polls.
    EXPECT_GT(retrace, 20);
    EXPECT_EQ(retrace_not_blank, 0);
}

TEST(VgaStatus, NextFrameStartFollowsTheVerticalBlank) {
    FreshMachine m;
    bios(0x13);
    const uint64_t frame = uint64_t(vga_timing(m->vga().registers()).frame_ticks());
    for (uint64_t step : {0u, 5000u, 12000u, 16900u}) {
        m->clock().advance(step);
        const uint64_t now = m->clock().now();
        const uint64_t start = pc::vga_next_frame_start(m->vga().registers(), now);
        EXPECT_GT(start, now);
        EXPECT_LE(start, now + frame + 1);
        // A tick before it the beam is still in the vertical blank, below the
        // last displayed line; at it the first line is being shown.
        m->clock().advance(start - 1 - now);
        EXPECT_TRUE(m->vga().input_status() & 0x01);
        m->clock().advance(1);
        EXPECT_FALSE(m->vga().input_status() & 0x01);
    }
}

// ---------------------------------------------------------- planar access

TEST(VgaPlanar, MapMaskReadMapAndWriteModeOneLatches) {
    FreshMachine m;
    bios(0x13);
    port_out16(0x3C4, 0x0604);  // unchained
    pc::Vga& vga = m->vga();
    const uint8_t* vram = m->memory().vram();

    port_out16(0x3C4, 0x0502);  // planes 0 and 2
    vga.planar_write8(0x10, 0xAB);
    EXPECT_EQ(vram[4 * 0x10 + 0], 0xAB);
    EXPECT_EQ(vram[4 * 0x10 + 1], 0x00);
    EXPECT_EQ(vram[4 * 0x10 + 2], 0xAB);
    EXPECT_EQ(vram[4 * 0x10 + 3], 0x00);
    for (int plane = 0; plane < 4; ++plane) {
        port_out16(0x3C4, uint16_t((1 << plane) << 8 | 0x02));
        vga.planar_write8(0x20, uint8_t(0x10 + plane));
    }
    for (int plane = 0; plane < 4; ++plane) {
        port_out16(0x3CE, uint16_t(plane << 8 | 0x04));
        EXPECT_EQ(vga.planar_read8(0x20), 0x10 + plane);
    }

    // Write mode 1 copies all four latched planes, ignoring the CPU data.
    port_out8(0x3CE, 0x05);
    port_out8(0x3CF, uint8_t((port_in8(0x3CF) & 0xFC) | 1));
    port_out16(0x3C4, 0x0F02);
    vga.planar_read8(0x20);
    vga.planar_write8(0x30, 0x99);
    for (int plane = 0; plane < 4; ++plane) EXPECT_EQ(vram[4 * 0x30 + plane], 0x10 + plane);
    // ... to the enabled planes only.
    port_out16(0x3C4, 0x0802);
    vga.planar_read8(0x10);
    vga.planar_write8(0x30, 0x99);
    EXPECT_EQ(vram[4 * 0x30 + 3], 0x00);
    EXPECT_EQ(vram[4 * 0x30 + 2], 0x12);
}

TEST(VgaPlanar, UnchainingMovesTheWindowOffVideoMemory) {
    FreshMachine m;
    bios(0x13);
    uint8_t* window = platform_conventional(0xA0000);
    window[100] = 0x42;
    EXPECT_EQ(m->memory().vram()[100], 0x42);
    port_out16(0x3C4, 0x0604);
    window[200] = 0x43;
    EXPECT_EQ(m->memory().vram()[200], 0x00);
    port_out16(0x3C4, 0x0E04);  // chain-4 again
    window[300] = 0x44;
    EXPECT_EQ(m->memory().vram()[300], 0x44);
    EXPECT_EQ(m->memory().vram()[100], 0x42);
}

// ------------------------------------------------------------- video BIOS

TEST(VideoBios, ModeSetLoadsTheModesRegistersMemoryAndDataArea) {
    struct Case {
        uint8_t mode, columns, misc, crtc09, crtc13, crtc14, seq04;
    };
    const Case cases[] = {
        {0x13, 40, 0x63, 0x41, 0x28, 0x40, 0x0E},
        {0x03, 80, 0x67, 0x4F, 0x28, 0x1F, 0x02},
    };
    for (const Case& c : cases) {
        FreshMachine m;
        // Disturb what the mode set must put back.
        port_out8(0x3C2, 0x66);
        port_out16(0x3B4, 0x0011);
        port_out16(0x3B4, 0x7713);
        bios(c.mode);
        const RealModeRegs query = bios(0x0F00);
        EXPECT_EQ(uint8_t(query.eax), c.mode);
        EXPECT_EQ(uint8_t(query.eax >> 8), c.columns);
        EXPECT_EQ(platform_conventional(0x449)[0], c.mode);
        pc::Vga& vga = m->vga();
        EXPECT_EQ(vga.misc_output(), c.misc);
        EXPECT_EQ(vga.crtc(0x09), c.crtc09);
        EXPECT_EQ(vga.crtc(0x13), c.crtc13);
        EXPECT_EQ(vga.crtc(0x14), c.crtc14);
        EXPECT_EQ(vga.seq(4), c.seq04);
        EXPECT_EQ(vga.crtc(0x11) & 0x80, 0x80) << "CRTC 0-7 protected after a mode set";
    }
}

TEST(VideoBios, ModeSetClearsMemoryUnlessBitSevenIsSet) {
    FreshMachine m;
    bios(0x13);
    uint8_t* window = platform_conventional(0xA0000);
    std::memset(window, 0xAA, 0x10000);
    bios(0x93);
    EXPECT_EQ(window[0x1234], 0xAA);
    EXPECT_EQ(platform_conventional(0x449)[0], 0x13);
    bios(0x13);
    EXPECT_EQ(window[0x1234], 0x00);
    EXPECT_EQ(window[0xFFFF], 0x00);

    uint8_t* text = platform_conventional(0xB8000);
    text[0] = 'X';
    bios(0x03);
    EXPECT_EQ(text[0], ' ');
    EXPECT_EQ(text[1], 0x07);
    EXPECT_EQ(text[2 * 80 * 25 - 1], 0x07);
}

TEST(VideoBios, DefaultDacContents) {
    struct Case {
        uint8_t mode;
        int index;
        pc::DacEntry rgb;
    };
    const Case cases[] = {
        {0x13, 0, {0, 0, 0}},    {0x13, 1, {0, 0, 42}},   {0x13, 6, {42, 21, 0}},  {0x13, 15, {63, 63, 63}},
        {0x13, 16, {0, 0, 0}},   {0x13, 31, {63, 63, 63}}, {0x13, 32, {0, 0, 63}}, {0x13, 40, {63, 0, 0}},
        {0x13, 248, {0, 0, 0}},  {0x03, 7, {42, 42, 42}}, {0x03, 0x14, {42, 21, 0}}, {0x03, 0x38, {21, 21, 21}},
        {0x03, 0x3F, {63, 63, 63}},
    };
    for (const Case& c : cases) {
        FreshMachine m;
        bios(c.mode);
        // Read back the way the library does: read index, three data reads.
        port_out8(0x3C7, uint8_t(c.index));
        pc::DacEntry got{port_in8(0x3C9), port_in8(0x3C9), port_in8(0x3C9)};
        EXPECT_EQ(got, c.rgb) << "mode " << int(c.mode) << " entry " << c.index;
    }
}

TEST(VideoBios, PowersOnInTextModeAndIgnoresUnknownModes) {
    FreshMachine m;
    EXPECT_EQ(uint8_t(bios(0x0F00).eax), 0x03);
    EXPECT_EQ(m->vga().crtc_port(), 0x3D4);
    bios(0x0013);
    bios(0x0055);
    EXPECT_EQ(uint8_t(bios(0x0F00).eax), 0x13);
    EXPECT_EQ(m->vga().crtc(0x13), 0x28);
}
