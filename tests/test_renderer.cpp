// The renderer: what the VGA scans out, checked as a person would see it.
#include <gtest/gtest.h>

#include <cstring>
#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "platform/renderer.h"
#include "platform/text_font.h"
#include "platform/vga.h"
#include "support/fresh_machine.h"
#include "support/image.h"
#include "vintrel/display.h"
#include "vintrel/platform.h"

using namespace vintrel;
using vintrel::test::FreshMachine;
using vintrel::test::Image;

namespace {

// Goes through the BIOS video interrupt with AH zero, the set-mode function, and AL holding the
// mode. The tests therefore start from the registers the BIOS service programs, not from a table
// of their own.
void set_mode(uint8_t mode) {
    RealModeRegs r{};
    r.eax = mode;
    platform_real_interrupt(0x10, &r);
}

// A word written to the index port puts its low byte in the index and its high byte in the data
// register after it: index 0x0D with value 0x10 goes out as 0x100D.
void crtc_write(uint8_t index, uint8_t value) { port_out16(0x3D4, uint16_t(value << 8 | index)); }
uint8_t crtc_read(uint8_t index) {
    port_out8(0x3D4, index);
    return port_in8(0x3D5);
}

// Index and data share port 0x3C0 through a flip-flop. Reading 0x3DA first makes the next write
// count as the index, and bit 0x20 in the index keeps the picture on; without it the screen goes
// blank.
void attr_write(uint8_t index, uint8_t value) {
    port_in8(0x3DA);
    port_out8(0x3C0, uint8_t(index | 0x20));
    port_out8(0x3C0, value);
}

// The DAC takes three 6-bit values in the order red, green, blue after the index, so the sequence
// must not be broken by another write to 0x3C9.
void dac_write(uint8_t index, uint8_t r, uint8_t g, uint8_t b) {
    port_out8(0x3C8, index);
    port_out8(0x3C9, r);
    port_out8(0x3C9, g);
    port_out8(0x3C9, b);
}

Image frame_image(const pc::Frame& f) {
    Image image(f.width, f.height);
    image.pixels = f.pixels;
    return image;
}

Image render(pc::Machine& m) {
    pc::Frame frame;
    pc::render_frame(m, frame);
    return frame_image(frame);
}

// A grey ramp DAC: entry v shows as (v & 63) on all three guns, 8-bit
// widened; so each pixel's colour tells its value's low six bits.
uint32_t grey(uint8_t v) {
    // The top two bits refill the low ones, so 63 becomes 255 and not 252; 0x37 gives 220 | 3 =
    // 223 on each gun. Values 64 apart share a colour, so a test cannot tell those apart.
    const uint32_t c = uint32_t(((v & 63) << 2) | ((v & 63) >> 4));
    return c << 16 | c << 8 | c;
}

// The index is written once; the DAC moves on by itself after each third data write, so 768 writes
// fill all 256 entries.
void load_grey_dac() {
    port_out8(0x3C8, 0);
    for (int v = 0; v < 256; ++v)
        for (int k = 0; k < 3; ++k) port_out8(0x3C9, uint8_t(v & 63));
}

// The byte every VRAM position holds in the scan-out tests.
uint8_t pattern(uint32_t vram_byte) { return uint8_t(vram_byte * 7 + vram_byte / 251); }

}  // namespace

TEST(Renderer, ModeThirteenThroughTheBiosToAPngFile) {
    FreshMachine m;
    set_mode(0x13);
    uint8_t* screen = platform_conventional(0xA0000);
    // Colour 1 everywhere, a colour 2 border column, colour 200 on row 50.
    std::memset(screen, 1, 320 * 200);
    // The column is written before row 50, so pixel (319, 50) ends in colour 200. The expected
    // image is painted in the same order.
    for (int y = 0; y < 200; ++y) screen[y * 320 + 319] = 2;
    std::memset(screen + 50 * 320, 200, 320);
    dac_write(1, 63, 0, 0);
    dac_write(2, 0, 63, 0);
    dac_write(200, 10, 20, 30);

    // The picture is checked after a round trip through the file, so the screenshot's encoding is
    // tested along with the scan-out.
    const std::string path = vintrel::test::test_output_dir() + "/mode13h.png";
    ASSERT_EQ(display_screenshot(path.c_str()), 0);
    Image png;
    ASSERT_TRUE(vintrel::test::read_png(path, &png));
    // One file pixel per frame pixel: the mode's 320x200.
    ASSERT_EQ(png.width, 320);
    ASSERT_EQ(png.height, 200);

    Image expected(320, 200, 0xFF0000);
    for (int y = 0; y < 200; ++y) expected.at(319, y) = 0x00FF00;
    // 6-bit 10, 20, 30 widened to 8 bits: 40, 81, 121.
    for (int x = 0; x < 320; ++x) expected.at(x, 50) = 0x285179;
    EXPECT_TRUE(vintrel::test::images_equal(png, expected, "mode13h"));
}

// Each case starts from mode 13h over the same patterned VRAM, changes a few registers and states,
// as a formula, which VRAM byte each pixel must then show. The mode number stays 0x13 throughout,
// so only the registers can explain the differences.
TEST(Renderer, ScanOutFollowsTheCrtcNotTheModeNumber) {
    struct Case {
        const char* name;
        std::function<void(pc::Machine&)> program;
        int width, height;
        // VRAM byte shown at frame pixel (x, y).
        std::function<uint32_t(int x, int y)> source;
    };
    const Case cases[] = {
        {"mode13h", [](pc::Machine&) {}, 320, 200, [](int x, int y) { return uint32_t(y * 320 + x); }},
        {"start_address",
         [](pc::Machine&) {
             // Register 0x0C holds the high byte of the start address and 0x0D the low one. In
             // this doubleword mode a unit is four bytes, so 0x110 starts the picture at byte
             // 0x440.
             crtc_write(0x0C, 0x01);
             crtc_write(0x0D, 0x10);  // 0x110 units of four bytes
         },
         320, 200, [](int x, int y) { return uint32_t(0x440 + y * 320 + x); }},
        {"doubled_scan_320x100", [](pc::Machine&) { crtc_write(0x09, crtc_read(0x09) | 0x80); }, 320, 100,
         [](int x, int y) { return uint32_t(y * 320 + x); }},
        {"max_scan_line_3", [](pc::Machine&) { crtc_write(0x09, uint8_t((crtc_read(0x09) & 0x60) | 3)); }, 320, 100,
         [](int x, int y) { return uint32_t(y * 320 + x); }},
        {"offset_640", [](pc::Machine&) { crtc_write(0x13, 0x50); }, 320, 200,
         [](int x, int y) { return uint32_t(y * 640 + x); }},
        {"256_wide",
         [](pc::Machine&) {
             // Bit 7 of register 0x11 write-protects registers 0 to 7, so it must be cleared
             // before register 1 can change. 0x3F means 64 character clocks of four pixels, 256 in
             // all; the row offset is untouched, so rows stay 320 bytes apart.
             crtc_write(0x11, crtc_read(0x11) & 0x7F);
             crtc_write(0x01, 0x3F);
         },
         256, 200, [](int x, int y) { return uint32_t(y * 320 + x); }},
        {"pel_pan_one_pixel", [](pc::Machine&) { attr_write(0x13, 2); }, 320, 200,
         [](int x, int y) { return uint32_t(y * 320 + x + 1); }},
        {"split_after_row_100",
         [](pc::Machine&) {
             crtc_write(0x0C, 0x10);  // upper part from start 0x1000: byte 0x4000
             crtc_write(0x18, 199);   // scan lines 0..199 above the split
             crtc_write(0x07, crtc_read(0x07) & ~0x10);
             crtc_write(0x09, crtc_read(0x09) & ~0x40);
         },
         320, 200,
         [](int x, int y) { return y < 100 ? uint32_t(0x4000 + y * 320 + x) : uint32_t((y - 100) * 320 + x); }},
        {"unchained_byte_mode",
         [](pc::Machine& machine) {
             // Mode-X addressing: plane x & 3, offset y * 80 + x / 4. Filled
             // through the plane-aware accessor.
             port_out16(0x3C4, 0x0604);
             // Clears doubleword addressing, and the next write selects byte addressing, so that
             // successive addresses step through each plane one byte at a time.
             crtc_write(0x14, 0x00);
             crtc_write(0x17, 0xE3);
             for (int plane = 0; plane < 4; ++plane) {
                 port_out16(0x3C4, uint16_t((1 << plane) << 8 | 0x02));
                 // Offset y * 80 + x / 4 in plane x & 3 gets pattern(y * 320 + x), so this case
                 // has the same source formula as plain mode 13h. Pixel (5, 0), for instance, is
                 // plane 1, offset 1, and gets pattern(5).
                 for (uint32_t o = 0; o < 0x10000; ++o) machine.vga().planar_write8(o, pattern(4 * o + plane));
             }
         },
         320, 200, [](int x, int y) { return uint32_t(y * 320 + x); }},
    };
    for (const Case& c : cases) {
        // A new machine for each case keeps one case's register changes from reaching the next.
        FreshMachine m;
        set_mode(0x13);
        load_grey_dac();
        uint8_t* vram = m->memory().vram();
        for (uint32_t i = 0; i < 0x40000; ++i) vram[i] = pattern(i);
        c.program(*m);
        m->clock().advance(20000);  // past a retrace: a new start address shows
        Image expected(c.width, c.height);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) expected.at(x, y) = grey(pattern(c.source(x, y)));
        EXPECT_TRUE(vintrel::test::images_equal(render(*m), expected, c.name));
    }
}

TEST(Renderer, StartAddressTakesEffectAtTheNextVerticalRetrace) {
    FreshMachine m;
    set_mode(0x13);
    load_grey_dac();
    uint8_t* screen = platform_conventional(0xA0000);
    std::memset(screen, 5, 320 * 200);
    // Fills the rest of the 64 KB window, from byte 64000 on. At the old start row 199 begins at
    // byte 63680 and shows 5; at the new one it begins at 64192 and shows 9, so one pixel tells
    // which start is in use.
    std::memset(screen + 320 * 200, 9, 0x10000 - 320 * 200);
    // Wait for the display to be past its retrace, as scrolling code does.
    while (port_in8(0x3DA) & 0x08) {
    }
    // Bit 0 clear means the beam is in the visible area, so the new start is written in mid-frame,
    // with the retrace still to come.
    while (port_in8(0x3DA) & 0x01) {
    }
    crtc_write(0x0C, 0x00);
    crtc_write(0x0D, 0x80);  // 0x80 x 4 bytes: row 199 then starts at byte 64192
    const auto bottom = [&] { return render(*m).at(0, 199); };
    EXPECT_EQ(bottom(), grey(5)) << "before the retrace, the old start";
    while (!(port_in8(0x3DA) & 0x08)) {
    }
    EXPECT_EQ(bottom(), grey(9)) << "from the retrace on, the new start";
    // A mode set shows its own start at once.
    crtc_write(0x0C, 0x00);
    set_mode(0x13);
    // The palette and the screen are filled again so that the check rests only on the start
    // address, whatever the mode set did to them.
    load_grey_dac();
    std::memset(screen, 5, 320 * 200);
    EXPECT_EQ(bottom(), grey(5));
}

TEST(Renderer, DacMaskAttributePaletteAndBlanking) {
    FreshMachine m;
    set_mode(0x13);
    load_grey_dac();
    uint8_t* screen = platform_conventional(0xA0000);
    std::memset(screen, 0x37, 320 * 200);
    EXPECT_EQ(render(*m).at(5, 5), grey(0x37));
    port_out8(0x3C6, 0x0F);
    // The mask is ANDed with the pixel value before the DAC lookup: 0x37 & 0x0F is 0x07.
    EXPECT_EQ(render(*m).at(5, 5), grey(0x07));
    port_out8(0x3C6, 0xFF);
    // Each half of a 256-colour pixel goes through the attribute palette.
    attr_write(0x07, 0x09);
    // The high half 3 still maps to 3 and the low half 7 now maps to 9, so 0x37 looks up entry
    // 0x39.
    EXPECT_EQ(render(*m).at(5, 5), grey(0x39));
    // Palette address source clear: the screen is blank.
    port_in8(0x3DA);
    // Selects register 0x10 with bit 0x20 clear, which blanks the screen. The flip-flop now waits
    // for data.
    port_out8(0x3C0, 0x10);
    const Image blank = render(*m);
    EXPECT_TRUE(vintrel::test::images_equal(blank, Image(320, 200, 0), "blanked"));
    // This is the data for register 0x10, so it must be the mode's own value, 0x41. The write
    // after it is an index again, and its bit 0x20 turns the picture back on with the changed
    // palette intact.
    port_out8(0x3C0, 0x41);
    port_out8(0x3C0, 0x20);
    EXPECT_EQ(render(*m).at(5, 5), grey(0x39));
}

TEST(Renderer, TextModeCharactersInTheirAttributeColours) {
    FreshMachine m;
    set_mode(0x03);
    // Cursor off, so only the characters show.
    crtc_write(0x0A, 0x20);
    // Each cell is a character byte followed by an attribute byte, so row 1, column 2 is at (80 +
    // 2) * 2 = 164.
    uint8_t* text = platform_conventional(0xB8000);
    const int column = 2, row = 1;
    text[(row * 80 + column) * 2] = 'A';
    text[(row * 80 + column) * 2 + 1] = 0x1E;  // yellow on blue
    // Only the attribute of the next cell is set; its character stays as the mode set left it, so
    // the cell shows plain background.
    text[(row * 80 + column + 1) * 2 + 1] = 0x9E;  // blink bit: background 1, not 9

    const Image image = render(*m);
    ASSERT_EQ(image.width, 640);
    ASSERT_EQ(image.height, 400);
    const uint32_t yellow = 0xFFFF55, blue = 0x0000AA;
    Image expected(640, 400, 0);
    const uint8_t* glyph = pc::text_font_glyph('A');
    int lit = 0;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 8; ++x) {
            const bool on = glyph[y] & (0x80 >> x);
            // Counts the glyph's set bits. Were the font empty, the picture and the expectation
            // would agree on a blank cell, and only the check on this count would fail.
            lit += on;
            expected.at(column * 8 + x, row * 16 + y) = on ? yellow : blue;
            expected.at((column + 1) * 8 + x, row * 16 + y) = blue;
        }
    }
    EXPECT_GT(lit, 20) << "the glyph is drawn";
    EXPECT_TRUE(vintrel::test::images_equal(image, expected, "text_a"));

    // Attribute palette register 1 now selects DAC entry 0x3F (white).
    attr_write(0x01, 0x3F);
    // The cell's top left pixel is background, colour 1, so it follows palette register 1.
    EXPECT_EQ(render(*m).at(column * 8, row * 16), 0xFFFFFFu);

    // Start address one row down scrolls the character up by a row.
    crtc_write(0x0C, 0x00);
    crtc_write(0x0D, 80);
    m->clock().advance(20000);
    const Image scrolled = render(*m);
    // The cell was on row 1 and is now on row 0; row 1 shows the empty row that was below it.
    EXPECT_EQ(scrolled.at(column * 8, 0), 0xFFFFFFu);
    EXPECT_EQ(scrolled.at(column * 8, 16), 0x000000u);
}

TEST(Renderer, TextCursorFollowsTheCrtcLocation) {
    FreshMachine m;
    set_mode(0x03);
    crtc_write(0x0A, 0x0D);
    crtc_write(0x0B, 0x0E);
    crtc_write(0x0E, 0x00);
    crtc_write(0x0F, 81);  // row 1, column 1
    const Image image = render(*m);
    const uint32_t grey_text = 0xAAAAAA;
    for (int x = 8; x < 16; ++x) {
        EXPECT_EQ(image.at(x, 16 + 13), grey_text);
        EXPECT_EQ(image.at(x, 16 + 14), grey_text);
        EXPECT_EQ(image.at(x, 16 + 12), 0u);
    }
    // Cell 0 stays dark on the same scan line, which shows that the location registers are used
    // and not a fixed corner.
    EXPECT_EQ(image.at(0, 13), 0u);
}

TEST(Renderer, EightyByEightyShowsDirectWindowStoresAsFourEqualPixels) {
    FreshMachine m;
    set_mode(0x13);
    load_grey_dac();
    // Unchained with all planes enabled, byte addressing, five scan lines a row.
    port_out16(0x3C4, 0x0604);
    // With all four planes enabled and chaining off, one store writes the same byte to the four
    // planes, and those are four neighbouring pixels.
    port_out16(0x3C4, 0x0F02);
    port_out16(0x3D4, 0x0014);
    port_out16(0x3D4, 0xE317);
    port_out16(0x3D4, 0xE317);
    // Replaces the whole register, which also clears the scan doubling bit; 400 scan lines at five
    // a row give 80 rows.
    port_out16(0x3D4, 0x0409);
    uint8_t* window = platform_conventional(0xA0000);
    auto value = [](int offset) { return uint8_t(1 + offset % 255); };
    for (int o = 0; o < 80 * 80; ++o) window[o] = value(o);

    Image expected(320, 80);
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 320; ++x) expected.at(x, y) = grey(value(y * 80 + x / 4));
    EXPECT_TRUE(vintrel::test::images_equal(render(*m), expected, "mode80x80"));

    // Later stores show in the next frame too.
    window[0] = 0x30;
    EXPECT_EQ(render(*m).at(3, 0), grey(0x30));
}

TEST(Renderer, FiftyRowTextThroughTheFontService) {
    FreshMachine m;
    set_mode(0x03);
    RealModeRegs r{};
    // Function 0x1112 loads the 8x8 ROM font, so 400 scan lines hold 50 rows.
    r.eax = 0x1112;
    platform_real_interrupt(0x10, &r);
    r = RealModeRegs{};
    r.eax = 0x1130;
    platform_real_interrupt(0x10, &r);
    // Function 0x1130 returns the number of the last row in DL, one less than the count
    // platform_text_rows gives.
    EXPECT_EQ(uint8_t(r.edx), 49);
    EXPECT_EQ(platform_text_rows(), 50);

    crtc_write(0x0A, 0x20);
    uint8_t* text = platform_conventional(0xB8000);
    text[(49 * 80) * 2] = 0xDB;  // full block, bottom row
    text[(49 * 80) * 2 + 1] = 0x0F;
    const Image image = render(*m);
    ASSERT_EQ(image.height, 400);
    // Two opposite corners of the bottom cell are lit, and the line just above it is dark, so the
    // cell is placed exactly and is eight lines high.
    EXPECT_EQ(image.at(0, 49 * 8), 0xFFFFFFu);
    EXPECT_EQ(image.at(7, 49 * 8 + 7), 0xFFFFFFu);
    EXPECT_EQ(image.at(0, 48 * 8 + 7), 0u);
}

TEST(Renderer, SnapshotsOnAnotherThreadSeeWholeModeChanges) {
    FreshMachine m;
    std::atomic<bool> done{false};
    std::atomic<long> snapshots{0}, torn{0};
    // The thread uses the machine by reference, so it must be joined before the machine goes.
    // Nothing before the join may leave the test early, since destroying a joinable thread ends
    // the program. Snapshots can come before the first mode set, so the machine's starting
    // registers must also pass as one of the two modes.
    std::thread renderer([&] {
        while (!done.load()) {
            const pc::VgaRegisters r = m->vga().snapshot();
            // Registers of one mode or the other, never a mix.
            const bool mode13 = r.misc == 0x63 && r.seq[4] == 0x0E && r.crtc[0x09] == 0x41 && r.attr[0x10] == 0x41;
            const bool text = r.misc == 0x67 && r.seq[4] == 0x02 && r.crtc[0x09] == 0x4F && r.attr[0x10] == 0x0C;
            if (!mode13 && !text) ++torn;
            ++snapshots;
        }
    });
    // Text mode then mode 13h in each round, so the loop always ends in 13h.
    for (int i = 0; i < 200 || snapshots.load() < 1000; ++i) {
        set_mode(0x03);
        set_mode(0x13);
    }
    done = true;
    renderer.join();
    EXPECT_EQ(torn.load(), 0) << "of " << snapshots.load() << " snapshots were half-switched registers";
    // And whole frames render meanwhile.
    pc::Frame frame;
    pc::render_frame(*m, frame);
    EXPECT_EQ(frame.width, 320);
}

TEST(Renderer, AnyRegisterContentsGiveAFrameWithinBounds) {
    FreshMachine m;
    set_mode(0x13);
    uint32_t seed = 12345;
    auto next = [&seed] {
        // A fixed seed makes a failing round repeat exactly. The shift drops the low bits, which
        // vary least in this kind of generator.
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    pc::Frame frame;
    for (int round = 0; round < 60; ++round) {
        // Covers ports 0x3B0 to 0x3DF. Registers are not reset between rounds, so each round
        // builds on the last one's state.
        for (int i = 0; i < 2000; ++i) port_out8(uint16_t(0x3B0 + next() % 0x30), uint8_t(next()));
        // Every index of every indexed register set to a random value.
        for (uint16_t index_port : {0x3C4, 0x3CE, 0x3D4, 0x3B4})
            for (int index = 0; index < 32; ++index) port_out16(index_port, uint16_t((next() & 0xFF) << 8 | index));
        pc::render_frame(*m, frame);
        ASSERT_GE(frame.width, 1);
        ASSERT_LE(frame.width, 2048);
        ASSERT_GE(frame.height, 1);
        ASSERT_LE(frame.height, 1024);
        // The same frame object is used in every round, so the pixel buffer has to follow each
        // change of size.
        ASSERT_EQ(frame.pixels.size(), size_t(frame.width) * size_t(frame.height));
        // The retrace timing of whatever the registers now program.
        port_in8(0x3DA);
        port_in8(0x3BA);
    }
}

namespace {

// Bits in keep survive and bits in set are then added. For register 0x11, (0x7F, 0) lifts the
// write protection of registers 0 to 7 and (0xFF, 0x80) puts it back.
uint8_t modify_crtc(uint8_t index, uint8_t keep, uint8_t set) {
    const uint8_t value = uint8_t((crtc_read(index) & keep) | set);
    crtc_write(index, value);
    return value;
}

void gc_write(uint8_t index, uint8_t value) { port_out16(0x3CE, uint16_t(value << 8 | index)); }
uint8_t gc_read(uint8_t index) {
    port_out8(0x3CE, index);
    return port_in8(0x3CF);
}

}  // namespace

TEST(Renderer, HundredSixtyByHundredTwentyTweakOfModeD) {
    FreshMachine m;
    set_mode(0x0D);
    // The tweak as the VGA driver programs it.
    modify_crtc(0x11, 0x7F, 0);
    crtc_write(0x04, uint8_t(crtc_read(0x04) + 1));
    modify_crtc(0x11, 0xFF, 0x80);
    // The miscellaneous register is read at 0x3CC but written at 0x3C2. Only the two sync polarity
    // bits change.
    port_out8(0x3C2, uint8_t((port_in8(0x3CC) & 0x3F) | 0x80));
    modify_crtc(0x11, 0x7F, 0);
    const uint8_t regs[][2] = {{0x06, 0x0B}, {0x07, 0x3E}, {0x10, 0xEA}, {0x11, 0x8C},
                               {0x12, 0xDF}, {0x15, 0xE7}, {0x16, 0x04}};
    // Order matters: registers 6 and 7 are protected ones and come before 0x11, whose value 0x8C
    // locks them again. Register 7 supplies the high bits: the total is 0x20B + 2 = 525 lines and
    // the last visible line is 0x1DF, which makes 480.
    for (const auto& r : regs) crtc_write(r[0], r[1]);
    modify_crtc(0x11, 0xFF, 0x80);
    gc_write(0x05, uint8_t((gc_read(0x05) & 0x60) | 0x40));
    // The attribute fix.
    gc_write(0x05, uint8_t((gc_read(0x05) & 0x60) | 0x40));
    port_in8(0x3DA);
    port_out8(0x3C0, 0x30);
    port_out8(0x3C0, uint8_t(port_in8(0x3C1) | 0x40));
    // Makes the palette the identity, since both halves of a 256-colour pixel pass through it.
    // Indices without bit 0x20 blank the screen while it loads; the 0x20 after the loop turns it
    // on again.
    for (uint8_t i = 0; i < 16; ++i) {
        port_out8(0x3C0, i);
        port_out8(0x3C0, i);
    }
    port_out8(0x3C0, 0x20);
    port_out8(0x3C8, 0);
    port_out8(0x3C4, 0x04);
    // Bit 3 chains the planes, so the window can be filled below as one linear run of bytes.
    port_out8(0x3C5, uint8_t(port_in8(0x3C5) | 0x08));
    modify_crtc(0x14, 0xFF, 0x40);
    modify_crtc(0x17, 0xFF, 0x40);
    // Clears scan doubling and keeps bits 5 and 6, which belong to other counters. A maximum scan
    // line of 3 means four lines a row, and 480 / 4 is 120.
    modify_crtc(0x09, 0x60, 3);

    load_grey_dac();
    uint8_t* window = platform_conventional(0xA0000);
    for (int i = 0; i < 160 * 120; ++i) window[i] = pattern(uint32_t(i));
    Image expected(160, 120);
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x) expected.at(x, y) = grey(pattern(uint32_t(y * 160 + x)));
    pc::Frame frame;
    pc::render_frame(*m, frame);
    EXPECT_TRUE(vintrel::test::images_equal(frame_image(frame), expected, "mode160x120"));
    // Each row on four scan lines of a 60 Hz, 480-line frame.
    EXPECT_EQ(frame.line_height, 4);
    EXPECT_NEAR(frame.refresh_hz, 60.0, 0.6);
}

TEST(Renderer, ModeXRegisterListGivesUnchained320x240At60Hz) {
    FreshMachine m;
    set_mode(0x13);
    // Holds the sequencer in reset while the clock and timing change; the write of 0x0300 at the
    // end releases it.
    port_out16(0x3C4, 0x0100);
    modify_crtc(0x11, 0x7F, 0);
    port_out16(0x3C4, 0x0604);
    port_out8(0x3C2, 0xE3);
    const uint8_t crtc[][2] = {{0x00, 0x5F}, {0x01, 0x4F}, {0x02, 0x50}, {0x03, 0x82}, {0x04, 0x54}, {0x05, 0x80},
                               {0x06, 0x0D}, {0x07, 0x3E}, {0x08, 0x00}, {0x09, 0x41}, {0x10, 0xEA}, {0x11, 0xAC},
                               {0x12, 0xDF}, {0x14, 0x00}, {0x15, 0xE7}, {0x16, 0x06}, {0x17, 0xE3}};
    // Runs with the protection lifted; 0xAC in register 0x11 locks registers 0 to 7 after they are
    // written. The vertical total is 0x20D + 2 = 527 lines, and 480 visible lines at two a row
    // give 240.
    for (const auto& r : crtc) crtc_write(r[0], r[1]);
    port_out16(0x3C4, 0x0101);
    gc_write(0x05, 0x40);
    gc_write(0x06, 0x05);
    attr_write(0x10, 0x41);
    // In byte mode the offset counts two addresses a unit, so 40 units are 80 bytes in each plane,
    // or 320 pixels.
    crtc_write(0x13, 320 / 8);
    port_out16(0x3C4, 0x0300);

    load_grey_dac();
    for (int plane = 0; plane < 4; ++plane) {
        port_out16(0x3C4, uint16_t((1 << plane) << 8 | 0x02));
        for (uint32_t o = 0; o < 80 * 240; ++o) m->vga().planar_write8(o, pattern(4 * o + uint32_t(plane)));
    }
    Image expected(320, 240);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) expected.at(x, y) = grey(pattern(uint32_t(y * 320 + x)));
    pc::Frame frame;
    pc::render_frame(*m, frame);
    EXPECT_TRUE(vintrel::test::images_equal(frame_image(frame), expected, "modex320x240"));
    EXPECT_NEAR(frame.refresh_hz, 60.0, 0.6);
}
