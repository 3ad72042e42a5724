// The bank windows of VESA screens as the row functions see them and as code
// that uses the windows directly sees them: a switch made by a row function
// is drawn through the window's view and leaves the window itself until
// something looks at it; every way of looking finds the current bank; a
// row fetched keeps its bank while the window moves elsewhere; two windows
// show two banks at once; views follow mode sets and new machines; 4 KB
// steps reach the last bytes of video memory.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/vesa_bios.h"
#include "support/vesa_card.h"
#include "vintrel/vintrel.h"

using namespace vintrel;
using vintrel::test::BitmapPtr;
using vintrel::test::OnCard;

namespace {

// Interrupt 0x10 AX = 0x4F00 | function with BX and DX; true when it
// succeeded.
bool vesa_call(int function, uint32_t bx, uint32_t dx = 0) {
    RealModeRegs regs{};
    regs.eax = 0x4F00u | uint32_t(function);
    regs.ebx = bx;
    regs.edx = dx;
    platform_real_interrupt(0x10, &regs);
    return (regs.eax & 0xFFFF) == 0x004F;
}

// Where row `y` of the screen lies inside its window.
size_t offset_in_window(int y) { return size_t(screen_bitmap->rows[y] - screen_bitmap->rows[0]); }

}  // namespace

TEST(VesaWindows, EveryWayOfLookingAtTheWindowFindsTheBankARowFunctionChose) {
    // Ways in which code that uses the window at 0xA0000 itself comes to
    // look at it after drawing moved the bank.
    const struct {
        const char* name;
        void (*look)();
    } looks[] = {
        {"platform_conventional", [] { platform_conventional(0xA0000 + 100); }},
        {"dpmi_map_physical", [] { dpmi_map_physical(0xA0000, 0x10000); }},
        {"a VESA BIOS call", [] { vesa_call(0x03, 0); }},
        {"a plain video BIOS call", [] {
             RealModeRegs regs{};
             regs.eax = 0x0F00;  // get the video mode
             platform_real_interrupt(0x10, &regs);
         }},
        {"a DOS call", [] {
             RealModeRegs regs{};
             regs.eax = 0x3000;  // get the DOS version
             platform_real_interrupt(0x21, &regs);
         }},
        {"a port read", [] { port_in8(0x3DA); }},
    };
    for (const auto& look : looks)
        for (const char* profile : {"vbe1", "vbe2", "vbe2+mmio"}) {
            OnCard on(profile);
            const uint32_t driver = std::strcmp(profile, "vbe1") == 0 ? GFX_VESA1 : GFX_VESA2B;
            ASSERT_EQ(gfx_set_mode(int(driver), 640, 480, 0, 0), 0) << profile << ": " << lib_error_text;
            // The window at the top bank, its address kept from before the
            // switch to the bottom one.
            putpixel(screen_bitmap, 0, 0, 1);
            uint8_t* const window = platform_conventional(0xA0000);
            ASSERT_EQ(on.machine().memory().window_offset(), 0u);
            const int bank = screen_line_window[479];
            ASSERT_GT(bank, 0);
            putpixel(screen_bitmap, 5, 479, 77);
            const std::string what = std::string(look.name) + " on " + profile;
            EXPECT_EQ(on.machine().vesa_bios().window_position(0), bank) << what;
            EXPECT_EQ(on.machine().memory().vram()[size_t(bank) * 65536 + offset_in_window(479) + 5], 77) << what;
            // The switch re-mapped nothing yet.
            EXPECT_EQ(on.machine().memory().window_offset(), 0u) << what;
            look.look();
            EXPECT_EQ(on.machine().memory().window_offset(), uint32_t(bank) * 65536) << what;
            EXPECT_EQ(window[offset_in_window(479) + 5], 77) << what;
            window[offset_in_window(479) + 6] = 78;
            EXPECT_EQ(getpixel(screen_bitmap, 6, 479), 78) << what;
        }
}

TEST(VesaWindows, CodeThatSwitchesItselfWritesThroughTheWindowAtOnce) {
    OnCard on("vbe1");
    ASSERT_EQ(gfx_set_mode(int(GFX_VESA1), 640, 480, 0, 0), 0) << lib_error_text;
    uint8_t* const window = platform_conventional(0xA0000);
    uint8_t* const vram = on.machine().memory().vram();
    putpixel(screen_bitmap, 0, 479, 1);  // the row function leaves window A at bank 7
    for (int bank : {3, 0, 5}) {
        ASSERT_TRUE(vesa_call(0x05, 0, uint32_t(bank)));
        window[1000] = uint8_t(40 + bank);
        EXPECT_EQ(vram[size_t(bank) * 65536 + 1000], 40 + bank) << bank;
    }
    // The row functions' cache still says bank 7, where the window no longer
    // is; drawing through the view lands in bank 7 all the same.
    putpixel(screen_bitmap, 2, 479, 9);
    EXPECT_EQ(vram[size_t(screen_line_window[479]) * 65536 + offset_in_window(479) + 2], 9);
    EXPECT_EQ(vram[5 * 65536 + offset_in_window(479) + 2], 0);
}

TEST(VesaWindows, ARowKeepsItsBankWhileTheWindowMovesElsewhere) {
    // As when the mouse pointer is drawn at interrupt time between a
    // routine's fetch of a row and its stores there.
    for (const char* profile : {"vbe1", "vbe2"}) {
        OnCard on(profile);
        ASSERT_EQ(gfx_set_mode(int(profile[3] == '1' ? GFX_VESA1 : GFX_VESA2B), 640, 480, 0, 0), 0) << lib_error_text;
        uint8_t* const vram = on.machine().memory().vram();
        uint8_t* row = screen_bitmap->line_for_write(screen_bitmap, 479);
        putpixel(screen_bitmap, 3, 0, 12);
        ASSERT_NE(on.machine().vesa_bios().window_position(0), screen_line_window[479]);
        row[3] = 34;
        EXPECT_EQ(vram[size_t(screen_line_window[479]) * 65536 + offset_in_window(479) + 3], 34) << profile;
        EXPECT_EQ(vram[offset_in_window(0) + 3], 12) << profile;
        EXPECT_EQ(vram[offset_in_window(479) + 3], 0) << profile;
    }
}

TEST(VesaWindows, SplitWindowsShowTwoBanksAtOnce) {
    OnCard on("vbe1+split");
    ASSERT_EQ(gfx_set_mode(int(GFX_VESA1), 640, 480, 0, 0), 0) << lib_error_text;
    uint8_t* const vram = on.machine().memory().vram();
    const int top = screen_line_window[0], bottom = screen_line_window[479];
    ASSERT_NE(top, bottom);
    vram[size_t(bottom) * 65536 + offset_in_window(479) + 10] = 0xB7;
    // Window A reads the bottom bank while window B writes the top one, and
    // the other way round.
    const uint8_t* read = screen_bitmap->line_for_read(screen_bitmap, 479);
    uint8_t* write = screen_bitmap->line_for_write(screen_bitmap, 0);
    write[10] = 0x70;
    EXPECT_EQ(read[10], 0xB7);
    EXPECT_EQ(vram[size_t(top) * 65536 + offset_in_window(0) + 10], 0x70);
    EXPECT_EQ(platform_conventional(0xA0000)[offset_in_window(479) + 10], 0xB7);
    EXPECT_EQ(platform_conventional(0xB0000)[offset_in_window(0) + 10], 0x70);
    read = screen_bitmap->line_for_read(screen_bitmap, 0);
    write = screen_bitmap->line_for_write(screen_bitmap, 479);
    write[11] = 0x71;
    EXPECT_EQ(read[10], 0x70);
    EXPECT_EQ(vram[size_t(bottom) * 65536 + offset_in_window(479) + 11], 0x71);
    EXPECT_EQ(on.machine().vesa_bios().window_position(0), top);
    EXPECT_EQ(on.machine().vesa_bios().window_position(1), bottom);
    // A copy from the bottom bank to the top one, in the frame.
    BitmapPtr memory = vintrel::test::make(8, 640, 480);
    for (BitmapPtr::pointer b : {memory.get(), screen_bitmap}) {
        clear(b);
        rectfill(b, 0, 440, 639, 479, 33);
        circlefill(b, 320, 460, 18, 44);
        blit(b, b, 0, 440, 0, 0, 640, 40);
    }
    EXPECT_TRUE(vintrel::test::same_in_frame(on.machine(), memory.get(), 640, 480, 40000));
}

// Bands over the whole height (every bank), lines, a circle and a blit of a
// gradient.
void draw_marks(Bitmap* b, int w, int h, int depth) {
    auto colour = [depth](int i) {
        return depth == 8 ? 1 + i * 37 % 250 : color_make_depth(depth, i * 53 & 0xFF, i * 91 & 0xFF, i * 29 & 0xFF);
    };
    BitmapPtr gradient = vintrel::test::make(depth, w / 2, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w / 2; ++x) putpixel(gradient.get(), x, y, colour(x + y));
    blit(gradient.get(), b, 0, 0, w / 4, 0, w / 2, h);
    for (int i = 0; i < 8; ++i) rectfill(b, i * w / 8, i * h / 8, i * w / 8 + w / 10, h - 1, colour(i + 1));
    for (int i = 0; i < 10; ++i) line(b, 0, i * h / 10, w - 1, h - 1 - i * h / 10, colour(20 + i));
    circlefill(b, w / 2, h / 2, h / 3, colour(40));
}

TEST(VesaWindows, ViewsFollowModeSetsAndNewMachines) {
    // Machines one after another, each with its own video memory, and on
    // each modes one after another (VGA among them, which takes the window
    // at 0xA0000 back): drawing lands in the video memory of the mode set
    // now, never in a view or a window position kept from before.
    const struct {
        const char* profile;
        uint32_t video_memory;
        uint32_t modes[3];
        int depths[3];
    } machines[] = {
        {"vbe1+split", 1u << 20, {GFX_VESA1, GFX_VGA, GFX_VESA1}, {16, 8, 8}},
        {"vbe2+win4k", 2u << 20, {GFX_VESA2B, GFX_VESA2L, GFX_VESA2B}, {32, 32, 15}},
        {"vbe2+split", 4u << 20, {GFX_VESA2B, GFX_VESA2B, GFX_VGA}, {8, 24, 8}},
        {"vbe3+nolfb", 1u << 20, {GFX_VESA3, GFX_VGA, GFX_VESA3}, {8, 8, 16}},
    };
    Palette palette;
    for (int i = 0; i < 256; ++i) palette[i] = RgbColor{uint8_t(i & 63), uint8_t((i * 3) & 63), uint8_t((i * 7) & 63), 0};
    for (const auto& m : machines) {
        OnCard on(m.profile, 8, m.video_memory);
        for (int i = 0; i < 3; ++i) {
            const bool vga = m.modes[i] == GFX_VGA;
            const int w = vga ? 320 : 640, h = vga ? 200 : 480, depth = m.depths[i];
            gfx_set_color_depth(depth);
            ASSERT_EQ(gfx_set_mode(int(m.modes[i]), w, h, 0, 0), 0) << m.profile << " " << i << ": " << lib_error_text;
            if (depth == 8) palette_set(&palette);
            BitmapPtr memory = vintrel::test::make(depth, w, h);
            clear(memory.get());
            draw_marks(memory.get(), w, h, depth);
            draw_marks(screen_bitmap, w, h, depth);
            EXPECT_TRUE(vintrel::test::same_in_frame(on.machine(), memory.get(), w, h, w * h / 2))
                << m.profile << " mode " << i << " at " << depth << " bits";
        }
    }
}

TEST(VesaWindows, FourKilobyteStepsReachTheLastBytesOfVideoMemory) {
    for (const char* profile : {"vbe1+win4k", "vbe1+win4k+split"}) {
        // 17 x 64 KB: with 640-byte rows, the window of the last rows
        // starts 8 KB before the end.
        const uint32_t video_memory = 17u << 16;
        OnCard on(profile, 8, video_memory);
        const int lines = int(video_memory / 640);
        ASSERT_EQ(gfx_set_mode(int(GFX_VESA1), 640, 480, 640, lines), 0) << profile << ": " << lib_error_text;
        ASSERT_EQ(screen_bitmap->rows[1] - screen_bitmap->rows[0], 640) << profile;
        bitmap_set_clip(screen_bitmap, 0, 0, 639, lines - 1);
        const int last = lines - 1;
        // The last row's window reaches past the end of video memory.
        ASSERT_GT(size_t(screen_line_window[last]) * 4096 + 65536, video_memory) << profile;
        uint8_t* const vram = on.machine().memory().vram();
        rectfill(screen_bitmap, 0, last - 40, 639, last, 0xC4);
        putpixel(screen_bitmap, 639, last, 0x5E);
        int wrong = 0;
        for (size_t at = size_t(last - 40) * 640; at < size_t(lines) * 640 - 1; ++at) wrong += vram[at] != 0xC4;
        EXPECT_EQ(wrong, 0) << profile;
        EXPECT_EQ(vram[size_t(lines) * 640 - 1], 0x5E) << profile;
        EXPECT_EQ(vram[size_t(last - 41) * 640 + 639], 0) << profile;
        EXPECT_EQ(getpixel(screen_bitmap, 100, last - 40), 0xC4) << profile;
        EXPECT_EQ(getpixel(screen_bitmap, 639, last), 0x5E) << profile;
        // The window itself, moved there last, shows the same bytes.
        EXPECT_EQ(platform_conventional(0xA0000)[offset_in_window(last) + 639], 0x5E) << profile;
    }
}
