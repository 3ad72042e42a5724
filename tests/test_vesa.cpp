// The VESA drivers on the simulated SVGA card: which card profiles each
// driver accepts and refuses (with its message), pictures on banked and
// linear screens at every depth against the same drawing on a memory bitmap
// in the rendered frame, split read/write windows, bank switches per row,
// scrolling, triple buffering, the CRT controller fallback, palette, exit.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/renderer.h"
#include "platform/vesa_bios.h"
#include "platform/vga.h"
#include "platform/video_bios.h"
#include "support/fresh_machine.h"
#include "support/image.h"
#include "support/pixel_grid.h"
#include "support/vesa_card.h"
#include "vintrel/vintrel.h"

using namespace vintrel;
using vintrel::test::BitmapPtr;
using vintrel::test::draw_scene;
using vintrel::test::OnCard;
using vintrel::test::same_in_frame;

namespace {

// Takes the bytes from the highest down, so 0x41424344 becomes "ABCD". It only serves the failure
// messages.
std::string tag_text(uint32_t tag) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) text += char(tag >> shift);
    return text;
}

// Gives the last n characters, or the whole text when it is shorter: 2 of "abcdef" is "ef", 2 of
// "a" is "a". The text must not be null.
std::string ends_of(const char* text, size_t n) {
    const size_t length = std::strlen(text);
    return length < n ? text : text + length - n;
}

// The linear flag is what the driver has to report once the mode is open; it is not passed to the
// mode set.
struct Surface {
    const char* profile;
    uint32_t driver;
    bool linear;
};

// The vbe2 card appears under both its banked and its linear driver, and GFX_VESA3 appears with
// and without a linear frame buffer, since the same driver then has to take another drawing path.
constexpr Surface SURFACES[] = {
    {"vbe1", GFX_VESA1, false},          {"vbe1+win4k", GFX_VESA1, false}, {"vbe1+win16k", GFX_VESA1, false},
    {"vbe2", GFX_VESA2B, false},         {"vbe2+mmio", GFX_VESA2B, false}, {"vbe2", GFX_VESA2L, true},
    {"vbe3", GFX_VESA3, true},           {"vbe3+nolfb", GFX_VESA3, false}, {"vbe1+split", GFX_VESA1, false},
};
constexpr int DEPTHS[] = {8, 15, 16, 24, 32};

}  // namespace

TEST(VesaDrivers, EachDriverAcceptsAndRefusesCardsWithItsMessages) {
    // A virtual size of 0 by 0 asks for nothing beyond the visible screen. The two oversized
    // requests fail differently: 640 x 8000 is 5,120,000 bytes, above the 4,194,304 of a 4 MB
    // card, while 1500 x 2700 is 4,050,000 bytes, below that figure, and is refused with the
    // message about the virtual size.
    const struct {
        const char* profile;
        uint32_t driver;
        int w, h, vw, vh, depth;
        const char* message;  // nullptr: the mode opens
    } cases[] = {
        {"none", GFX_VESA1, 640, 480, 0, 0, 8, "VESA not available"},
        {"vbe1", GFX_VESA1, 640, 480, 0, 0, 8, nullptr},
        {"vbe1", GFX_VESA2B, 640, 480, 0, 0, 8, "VBE 2.0 not available"},
        {"vbe1", GFX_VESA2L, 640, 480, 0, 0, 16, "VBE 2.0 not available"},
        {"vbe2", GFX_VESA3, 640, 480, 0, 0, 8, "VBE 3.0 not available"},
        {"vbe2", GFX_VESA2B, 800, 600, 0, 0, 32, nullptr},
        {"vbe2", GFX_VESA2L, 1024, 768, 0, 0, 16, nullptr},
        {"vbe2+nolfb", GFX_VESA2L, 640, 480, 0, 0, 8, "Linear framebuffer not available"},
        {"vbe2+nobanked", GFX_VESA2B, 640, 480, 0, 0, 8, "Banked framebuffer not available"},
        {"vbe2+nobanked", GFX_VESA2L, 640, 480, 0, 0, 8, nullptr},
        {"vbe2+nopm", GFX_VESA2B, 640, 480, 0, 0, 8, "VESA protected mode interface not available"},
        {"vbe2+nopm", GFX_VESA1, 640, 480, 0, 0, 8, nullptr},
        {"vbe3", GFX_VESA3, 1280, 1024, 0, 0, 24, nullptr},
        {"vbe3", GFX_VESA1, 320, 200, 0, 0, 15, nullptr},
        {"vbe3", GFX_VESA3, 512, 384, 0, 0, 8, "Resolution not supported"},
        // 1280x1024 at 32 bits needs 5 MB: the 4 MB card does not list it.
        {"vbe3", GFX_VESA3, 1280, 1024, 0, 0, 32, "Resolution not supported"},
        {"vbe3", GFX_VESA3, 640, 480, 640, 8000, 8, "Insufficient video memory"},
        {"vbe1", GFX_VESA1, 640, 480, 1500, 2700, 8, "Virtual screen size too large"},
        {"vbe1+no4f06", GFX_VESA1, 640, 480, 0, 0, 32, "VESA function 0x4F06 failed"},
        {"vbe1+no4f06", GFX_VESA1, 640, 480, 0, 0, 8, nullptr},
    };
    for (const auto& c : cases) {
        // Each case gets a card of its own. The depth goes in here because gfx_set_mode has no
        // parameter for it.
        OnCard on(c.profile, c.depth);
        // Emptied so that a message left by an earlier case cannot pass for this one's.
        lib_error_text[0] = '\0';
        const int result = gfx_set_mode(int(c.driver), c.w, c.h, c.vw, c.vh);
        const std::string what = std::string(c.profile) + " " + tag_text(c.driver) + " " + std::to_string(c.w) + "x" +
                                 std::to_string(c.h) + "x" + std::to_string(c.depth);
        if (c.message) {
            EXPECT_EQ(result, -1) << what;
            EXPECT_STREQ(lib_error_text, c.message) << what;
            EXPECT_EQ(screen_bitmap, nullptr) << what;
            continue;
        }
        // The checks below dereference the driver and the screen, so a mode that did not open must
        // end the test here.
        ASSERT_EQ(result, 0) << what << ": " << lib_error_text;
        EXPECT_EQ(gfx_current_driver->tag, c.driver) << what;
        EXPECT_EQ(gfx_current_driver->view_width, c.w) << what;
        EXPECT_EQ(screen_bitmap->ops->depth, c.depth) << what;
        // Rows may be longer than the visible part, so the width is only bounded from below, while
        // the clip rectangle must match the visible size exactly.
        EXPECT_GE(screen_bitmap->width, c.w) << what;
        EXPECT_EQ(screen_bitmap->clip_right, c.w) << what;
        EXPECT_EQ(screen_bitmap->clip_bottom, c.h) << what;
        // The BIOS and the driver each keep their own idea of linear or banked; drawing would go
        // to the wrong place if they disagreed.
        EXPECT_EQ(on.machine().vesa_bios().linear(), gfx_current_driver->is_linear != 0) << what;
        // Leaves the mode while the machine it was set on still exists; the card goes at the end
        // of the round.
        gfx_set_mode(GFX_CARD_TEXT, 0, 0, 0, 0);
    }
}

TEST(VesaDrivers, DescriptionNamesTheBiosItsOemAndTheFrameBuffer) {
    {
        OnCard on("vbe3");
        ASSERT_EQ(gfx_set_mode(int(GFX_VESA3), 640, 480, 0, 0), 0);
        EXPECT_STREQ(gfx_current_driver->description, "VESA 3.0 (Vintrel PC SuperVGA), linear");
        EXPECT_EQ(gfx_current_driver->framebuffer_address, pc::VESA_LINEAR_PHYSICAL);
    }
    {
        // The same driver on a card without a linear frame buffer opens all the same, and has to
        // say so in its description and fill in a window size.
        OnCard on("vbe3+nolfb");
        ASSERT_EQ(gfx_set_mode(int(GFX_VESA3), 640, 480, 0, 0), 0);
        EXPECT_STREQ(gfx_current_driver->description, "VESA 3.0 (Vintrel PC SuperVGA), banked");
        EXPECT_EQ(gfx_current_driver->window_size, 65536);
    }
    {
        OnCard on("vbe1+win4k");
        ASSERT_EQ(gfx_set_mode(int(GFX_VESA1), 640, 480, 0, 0), 0);
        EXPECT_STREQ(gfx_current_driver->description, "VESA 1.2 (Vintrel PC SuperVGA)");
        // The step is the unit in which the window moves, 4 KB on this card.
        EXPECT_EQ(gfx_current_driver->window_step, 4096);
        EXPECT_EQ(screen_bitmap->line_for_write, vesa_bank_rm_a);
    }
}

TEST(VesaDrivers, QuirkyModeInformationIsStillAccepted) {
    // 16 bits reported as memory model 4, 15 bits as 16 bits per pixel
    // without a reserved field, and 800x600x8 missing from the mode list.
    const struct {
        // The last field is the BIOS mode number that must end up set.
        int w, h, depth, mode;
    } cases[] = {{640, 480, 16, 0x111}, {640, 480, 15, 0x110}, {800, 600, 8, 0x103}};
    for (const auto& c : cases) {
        OnCard on("vbe2+quirks", c.depth);
        ASSERT_EQ(gfx_set_mode(int(GFX_VESA2L), c.w, c.h, 0, 0), 0) << c.depth << ": " << lib_error_text;
        // The mode number shows that the right entry was picked despite its odd description, and
        // the bits show the depth the card really runs at.
        EXPECT_EQ(on.machine().vesa_bios().mode(), c.mode);
        EXPECT_EQ(on.machine().vga().svga().bits, c.depth);
    }
}

TEST(VesaDrivers, DrawingOnEveryScreenEqualsTheSameOnAMemoryBitmap) {
    for (const Surface& s : SURFACES)
        for (int depth : DEPTHS) {
            OnCard on(s.profile, depth);
            ASSERT_EQ(gfx_set_mode(int(s.driver), 640, 480, 0, 0), 0) << s.profile << " " << depth << ": " << lib_error_text;
            ASSERT_EQ(gfx_current_driver->is_linear != 0, s.linear) << s.profile;
            if (depth == 8) {
                Palette p;
                // Masking with 63 keeps each component in the DAC's range of 0 to 63: entry 100
                // becomes 36, 300 & 63 = 44 and 700 & 63 = 60.
                for (int i = 0; i < 256; ++i) p[i] = RgbColor{uint8_t(i & 63), uint8_t((i * 3) & 63), uint8_t((i * 7) & 63), 0};
                palette_set(&p);
            }
            BitmapPtr memory = vintrel::test::make(depth, 640, 480);
            // Gives the pixels the scene leaves alone a defined value. The screen is not cleared
            // here, so its background after the mode set has to match.
            clear(memory.get());
            draw_scene(memory.get(), depth);
            draw_scene(screen_bitmap, depth);
            EXPECT_TRUE(same_in_frame(on.machine(), memory.get(), 640, 480, 200000)) << s.profile << " " << depth;
            gfx_set_mode(GFX_CARD_TEXT, 0, 0, 0, 0);
        }
}

TEST(VesaDrivers, SplitWindowsWriteThroughBAndReadThroughA) {
    OnCard on("vbe1+split", 16);
    ASSERT_EQ(gfx_set_mode(int(GFX_VESA1), 640, 480, 0, 0), 0) << lib_error_text;
    EXPECT_EQ(screen_bitmap->line_for_write, vesa_bank_rm_b);
    EXPECT_EQ(screen_bitmap->line_for_read, vesa_bank_rm_a);
    // Window B begins 64 KB above window A: 0xA0000 + 0x10000 is the 0xB0000 looked at further
    // down.
    EXPECT_EQ(vesa_window_b_offset, 0x10000);
    uint8_t* const window_a = platform_conventional(0xA0000);
    uint8_t* const vram = on.machine().memory().vram();
    // The last row lies in a bank of its own (2048-byte rows, 64 KB windows).
    const int bank = screen_line_window[479];
    // Row 479 starts at byte 479 * 2048 = 980,992, and 980,992 / 65536 rounds down to bank 14.
    EXPECT_EQ(bank, 479 * 2048 / 65536);
    // The row table holds addresses inside window A, so the difference is the row's place within
    // its bank: 980,992 - 14 * 65536 = 63,488.
    const size_t in_window = size_t(screen_bitmap->rows[479] - window_a);
    // The call moves the window and returns the address to write to, so it has to come before the
    // store. The address belongs to this bank only until the window moves again.
    uint8_t* write = screen_bitmap->line_for_write(screen_bitmap, 479);
    write[3] = 0x5A;
    // Looked up in video memory directly, past both windows, so that a wrong bank cannot hide
    // behind a matching wrong read.
    EXPECT_EQ(vram[size_t(bank) * 65536 + in_window + 3], 0x5A);
    EXPECT_EQ(on.machine().vesa_bios().window_position(1), bank);
    // Window A has not moved: nothing has been read from the last row yet.
    EXPECT_EQ(on.machine().vesa_bios().window_position(0), 0);
    // Window B itself, at its own address, shows that bank.
    EXPECT_EQ(platform_conventional(0xB0000)[in_window + 3], 0x5A);
    // Window A is read-only, seen through the row function and at 0xA0000:
    // a write through it would fault.
    EXPECT_EQ(vintrel::test::protection_of(screen_bitmap->line_for_read(screen_bitmap, 479)), "r--");
    EXPECT_EQ(vintrel::test::protection_of(platform_conventional(0xA0000)), "r--");
    EXPECT_EQ(vintrel::test::protection_of(write), "rw-");
    // The pixel is written through window B and read back through window A, so the value only
    // returns if both stand on the same bank.
    putpixel(screen_bitmap, 7, 479, 0x1234);
    EXPECT_EQ(getpixel(screen_bitmap, 7, 479), 0x1234);
    EXPECT_EQ(on.machine().vesa_bios().window_position(0), bank);
    // Pixel 7 at two bytes each starts at byte 14, and the low byte 0x34 of 0x1234 comes first.
    EXPECT_EQ(on.machine().memory().vram()[bank * 65536 + (screen_bitmap->rows[479] - window_a) + 14], 0x34);
    // Reads of one bank while writing another.
    rectfill(screen_bitmap, 0, 0, 639, 20, 0x7BEF);
    // The source rows 0 to 19 end below byte 40,960, in bank 0, while rows 460 to 479 start at
    // byte 942,080, in bank 14. The copy therefore needs both windows on different banks at once.
    // Row 470 checked below comes from row 10.
    blit(screen_bitmap, screen_bitmap, 0, 0, 0, 460, 640, 20);
    EXPECT_EQ(getpixel(screen_bitmap, 320, 470), 0x7BEF);
}

TEST(VesaDrivers, BankedScreensSwitchAtMostOncePerRow) {
    const struct {
        const char* profile;
        uint32_t driver;
    } cases[] = {{"vbe1", GFX_VESA1}, {"vbe1+win4k", GFX_VESA1}, {"vbe2", GFX_VESA2B}, {"vbe1+split", GFX_VESA1}};
    for (const auto& [profile, driver] : cases)
        for (int depth : {8, 32}) {
            OnCard on(profile, depth);
            ASSERT_EQ(gfx_set_mode(int(driver), 640, 480, 0, 0), 0) << profile;
            const int step = gfx_current_driver->window_step;
            // The pitch and the step are used only in the failure message.
            const int pitch = int(screen_bitmap->rows[1] - screen_bitmap->rows[0]);
            // Row y lies in bank floor(y * pitch / step) give or take the
            // rows moved back a step: a top-to-bottom pass needs one switch
            // per bank it enters, far fewer than one per row.
            const uint64_t before = on.machine().vesa_bios().window_moves();
            rectfill(screen_bitmap, 0, 0, 639, 479, 1);
            const uint64_t fill = on.machine().vesa_bios().window_moves() - before;
            // Counts both ends: rows in windows 0 to 4 touch 5 banks.
            const uint64_t banks = uint64_t(screen_line_window[479] - screen_line_window[0] + 1);
            EXPECT_LE(fill, 480u) << profile << " " << depth;
            // The extra move allows for a window that stands elsewhere when the pass begins.
            EXPECT_LE(fill, banks + 1) << profile << " " << depth << " pitch " << pitch << " step " << step;
            BitmapPtr source = vintrel::test::make(depth, 640, 480);
            clear(source.get());
            const uint64_t again = on.machine().vesa_bios().window_moves();
            // The source lies in ordinary memory, so the moves counted are those for the
            // destination alone. The fill left the window at the bottom, and going back to the top
            // is one of them.
            blit(source.get(), screen_bitmap, 0, 0, 0, 0, 640, 480);
            EXPECT_LE(on.machine().vesa_bios().window_moves() - again, banks + 1) << profile << " " << depth;
            // Drawing within one bank again switches nothing.
            const uint64_t settled = on.machine().vesa_bios().window_moves();
            // The blit ended on row 479, so the window should already be there. The single move
            // allowed covers both fills together.
            rectfill(screen_bitmap, 0, 479, 639, 479, 2);
            rectfill(screen_bitmap, 10, 478, 20, 479, 2);
            EXPECT_LE(on.machine().vesa_bios().window_moves() - settled, 1u) << profile;
        }
}

TEST(VesaDrivers, MemoryMappedRegistersCarryTheBank) {
    OnCard on("vbe2+mmio", 32);
    ASSERT_EQ(gfx_set_mode(int(GFX_VESA2B), 640, 480, 0, 0), 0) << lib_error_text;
    EXPECT_NE(vesa_pm_selector, 0);
    EXPECT_EQ(screen_bitmap->line_for_write, vesa_bank_mmio_a);
    // At 32 bits a row takes at least 640 * 4 = 2560 bytes, so row 479 starts no lower than byte
    // 1,226,240. That is far beyond the first 64 KB, and the register has to change.
    putpixel(screen_bitmap, 0, 479, 5);
    EXPECT_EQ(on.machine().vesa_bios().mapped_register(0), uint32_t(screen_line_window[479]));
    EXPECT_EQ(on.machine().vesa_bios().window_position(0), screen_line_window[479]);
}

TEST(VesaDrivers, ScrollingShowsTheVirtualScreenFromThePosition) {
    const struct {
        const char* profile;
        uint32_t driver;
        int depth;
    } cases[] = {{"vbe1", GFX_VESA1, 8}, {"vbe2", GFX_VESA2B, 16}, {"vbe2", GFX_VESA2L, 32}, {"vbe3", GFX_VESA3, 24}};
    for (const auto& c : cases) {
        OnCard on(c.profile, c.depth);
        // The largest case, 1024 x 1024 at four bytes a pixel, takes exactly 4 MB.
        ASSERT_EQ(gfx_set_mode(int(c.driver), 640, 480, 1024, 1024), 0) << c.profile << ": " << lib_error_text;
        EXPECT_TRUE(gfx_caps & GFX_CAN_SCROLL);
        BitmapPtr memory = vintrel::test::make(c.depth, 1024, 1024);
        for (int y = 0; y < 1024; y += 8)
            for (int x = 0; x < 1024; x += 8) {
                // Eight-pixel tiles whose colour follows their position, so a view taken from the
                // wrong place shows. Dividing by 4 maps 0 to 1023 onto 0 to 255, the range of a
                // colour component.
                const int colour = c.depth == 8 ? (x / 8 + y / 8) & 0xFF : color_make_depth(c.depth, x / 4, y / 4, 128);
                rectfill(memory.get(), x, y, x + 7, y + 7, colour);
            }
        // (The screen clips to its visible part until told otherwise.)
        bitmap_set_clip(screen_bitmap, 0, 0, 1023, 1023);
        blit(memory.get(), screen_bitmap, 0, 0, 0, 0, 1024, 1024);
        // The view stays inside the virtual screen: 200 + 640 = 840 and 344 + 480 = 824, both
        // below 1024.
        ASSERT_EQ(gfx_scroll(200, 344), 0);
        BitmapPtr view = vintrel::test::make(c.depth, 640, 480);
        blit(memory.get(), view.get(), 200, 344, 0, 0, 640, 480);
        EXPECT_TRUE(same_in_frame(on.machine(), view.get(), 640, 480, 100000)) << c.profile;
        // vsync keeps the position.
        gfx_current_driver->hook_vsync();
        EXPECT_TRUE(same_in_frame(on.machine(), view.get(), 640, 480, 100000)) << c.profile;
    }
}

TEST(VesaDrivers, TripleBufferingFlipsAtTheNextRetrace) {
  {
    OnCard on("vbe3", 16);
    // The height of 1440 holds three pages of 480 rows, one below the other.
    ASSERT_EQ(gfx_set_mode(int(GFX_VESA3), 640, 480, 640, 1440), 0) << lib_error_text;
    ASSERT_TRUE(gfx_caps & GFX_CAN_TRIPLE_BUFFER);
    // The clip rectangle is opened to all three pages; at first it covers only the visible 480
    // rows, and pages 1 and 2 would stay undrawn.
    bitmap_set_clip(screen_bitmap, 0, 0, 639, 1439);
    // The pages get the colours (0, 255, 40), (100, 155, 40) and (200, 55, 40), so a frame tells
    // which page it shows.
    for (int page = 0; page < 3; ++page)
        rectfill(screen_bitmap, 0, page * 480, 639, page * 480 + 479, color_make_16(page * 100, 255 - page * 100, 40));
    pc::Machine& m = on.machine();
    // Just after a retrace, so that the next one is a frame away.
    m.clock().advance_to(pc::vga_next_retrace(m.vga().registers(), m.clock().now()) + 10);
    ASSERT_EQ(gfx_queue_scroll(0, 480), 0);
    // The request stays pending, as -1, until the clock has passed the retrace; asking does not
    // complete it.
    EXPECT_EQ(gfx_scroll_pending(), -1);
    pc::Frame frame;
    pc::render_frame(m, frame);
    // The blue of 40 keeps five bits in a 16-bit pixel, 40 / 8 = 5, and widened again to eight
    // bits that is 5 * 8 + 1 = 41, or 0x29.
    EXPECT_EQ(frame.at(5, 5), 0x00FF29u) << std::hex << frame.at(5, 5);  // page 0 still shown
    // One tick past the retrace is enough for the flip to have happened.
    m.clock().advance_to(pc::vga_next_retrace(m.vga().registers(), m.clock().now()) + 1);
    EXPECT_EQ(gfx_scroll_pending(), 0);
    pc::render_frame(m, frame);
    BitmapPtr page1 = vintrel::test::make(16, 640, 480);
    // Built with the same colour function as the page, so the rounding to 16 bits is the same on
    // both sides.
    fill_all(page1.get(), color_make_16(100, 155, 40));
    EXPECT_TRUE(same_in_frame(m, page1.get(), 640, 480, 1000));
  }
    // Without hardware triple buffering the hooks are not there.
    OnCard plain("vbe3+notriple", 16);
    ASSERT_EQ(gfx_set_mode(int(GFX_VESA3), 640, 480, 640, 1440), 0);
    EXPECT_FALSE(gfx_caps & GFX_CAN_TRIPLE_BUFFER);
    // The mode opens as before, but both the capability bit and the hook have to be absent, so
    // that callers testing either one reach the same answer.
    EXPECT_EQ(gfx_current_driver->hook_queue_scroll, nullptr);
}

TEST(VesaDrivers, WithoutFunction4F06TheCrtcOffsetCarriesTheLineLength) {
    OnCard on("vbe1+no4f06");
    ASSERT_EQ(gfx_set_mode(int(GFX_VESA1), 640, 480, 1024, 0), 0) << lib_error_text;
    // Only the tail is compared, which leaves the version and maker's name before it out of this
    // test.
    EXPECT_EQ(ends_of(gfx_current_driver->description, 20), "), func. 0x4F06 N.A.");
    // The register counts in units of eight bytes here: 1024 / 8 = 128.
    EXPECT_EQ(on.machine().vga().crtc(0x13), 128);
    EXPECT_EQ(on.machine().vga().svga().pitch, 1024u);
    EXPECT_EQ(screen_bitmap->width, 1024);
    BitmapPtr memory = vintrel::test::make(8, 640, 480);
    clear(memory.get());
    draw_scene(memory.get(), 8);
    draw_scene(screen_bitmap, 8);
    EXPECT_TRUE(same_in_frame(on.machine(), memory.get(), 640, 480, 200000));
}

TEST(VesaDrivers, WithoutFunction4F06TwoKilobyteLinesStillOpen) {
    // 2048-byte lines overflow the 8-bit register; the mode still opens.
    OnCard wide("vbe1+no4f06");
    // In those units the line is 2048 / 8 = 256, one more than eight bits can hold.
    ASSERT_EQ(gfx_set_mode(int(GFX_VESA1), 640, 480, 2048, 0), 0) << lib_error_text;
    EXPECT_EQ(ends_of(gfx_current_driver->description, 20), "), func. 0x4F06 N.A.");
    EXPECT_EQ(screen_bitmap->width, 2048);
}

TEST(VesaDrivers, PaletteGoesThroughTheProtectedModeEntryOrTheDac) {
    for (const auto& [profile, driver] : {std::pair{"vbe2", GFX_VESA2L}, std::pair{"vbe1", GFX_VESA1}}) {
        OnCard on(profile);
        ASSERT_EQ(gfx_set_mode(int(driver), 640, 480, 0, 0), 0);
        Palette p;
        // Each component stays within 0 to 63; entry 100 becomes 27, 25 and 500 % 64 = 52.
        for (int i = 0; i < 256; ++i) p[i] = RgbColor{uint8_t(63 - i % 64), uint8_t(i / 4), uint8_t((i * 5) % 64), 0};
        gfx_current_driver->hook_set_palette(&p, 10, 200, 0);
        // Both ends of the range, one entry within it, and the neighbour just outside each end.
        for (int i : {9, 10, 100, 200, 201}) {
            const pc::DacEntry e = on.machine().vga().dac_entry(i);
            const bool set = i >= 10 && i <= 200;
            // Works in both directions: entries 10 to 200 must hold the new colours, and 9 and 201
            // must not. Writing too many entries fails just as writing too few does.
            EXPECT_EQ(set, e == (pc::DacEntry{p[i].r, p[i].g, p[i].b})) << profile << " " << i;
        }
    }
}

TEST(VesaDrivers, ExitReturnsToTextModeAndReleasesTheMapping) {
    OnCard on("vbe3", 32);
    ASSERT_EQ(gfx_set_mode(int(GFX_VESA3), 800, 600, 0, 0), 0);
    EXPECT_NE(on.machine().vesa_bios().mode(), 0);
    ASSERT_EQ(gfx_set_mode(GFX_CARD_TEXT, 0, 0, 0, 0), 0);
    EXPECT_FALSE(on.machine().vga().svga().active);
    // The ordinary video BIOS has to be back in its 80-column text mode 3, not only the SVGA side
    // switched off.
    EXPECT_EQ(on.machine().video_bios().mode(), 3);
    EXPECT_EQ(vesa_pm_selector, 0);
    pc::Frame frame;
    pc::render_frame(on.machine(), frame);
    EXPECT_EQ(frame.width, 640);
    EXPECT_EQ(frame.bits_per_pixel, 8);
    // A second mode set starts over.
    ASSERT_EQ(gfx_set_mode(int(GFX_VESA2B), 640, 480, 0, 0), 0);
    EXPECT_EQ(screen_bitmap->line_for_write, vesa_bank_pm_a);
}

TEST(VesaDrivers, MemoryLimitIsTheCardsMemory) {
    {
        OnCard on("vbe2", 8, 2u << 20);
        // The answer is the smaller of the request and the card's memory: 8 MB is cut to 2 MB, and
        // the 1 MB below stays as it is.
        EXPECT_EQ(vesa_memory_limit(8 << 20), 2 << 20);
        EXPECT_EQ(vesa_memory_limit(1 << 20), 1 << 20);
    }
    OnCard none("none");
    // With no VESA BIOS there is nothing to limit the request, which comes back unchanged.
    EXPECT_EQ(vesa_memory_limit(8 << 20), 8 << 20);
}

TEST(VesaCardProfiles, NamesAndOptionsAreCheckedWithTheReason) {
    pc::CardProfile p;
    std::string why;
    ASSERT_TRUE(pc::parse_card_profile("vbe1+win4k+split+no4f06", &p, &why));
    // The version has its major number in the high byte and its minor number in the low one, so
    // 0x0102 is 1.2.
    EXPECT_EQ(p.version, 0x0102);
    EXPECT_EQ(p.granularity_kb, 4);
    EXPECT_TRUE(p.split_windows);
    EXPECT_FALSE(p.set_line_length);
    EXPECT_FALSE(p.linear);
    EXPECT_FALSE(pc::parse_card_profile("vbe4", &p, &why));
    EXPECT_EQ(why, "the card is none of none, vbe1, vbe2, vbe3");
    EXPECT_FALSE(pc::parse_card_profile("vbe2+fast", &p, &why));
    EXPECT_NE(why.find("\"fast\""), std::string::npos);
    // The option itself is known, as vbe2 takes it elsewhere in these tests; it is the pairing
    // with vbe1 that is refused.
    EXPECT_FALSE(pc::parse_card_profile("vbe1+mmio", &p, &why));
}

TEST(VesaExample, ShowsAHighColourModeAndScrollsItOnABankedCard) {
    const std::string program = std::string(VINTREL_BINARY_DIR) + "/examples/vesa_modes";
    if (!std::filesystem::exists(program)) GTEST_SKIP() << "examples not built";
    // The process number keeps test runs going on at the same time out of each other's pictures.
    const std::string dir = vintrel::test::test_output_dir() + "/vesa_modes-" + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    // The variables are set in front of the command, so they reach the example alone and not this
    // process.
    const std::string command = "VINTREL_DISPLAY=headless VINTREL_CARD=vbe1+win4k VINTREL_SCREENSHOT_DIR='" + dir +
                                "' '" + program + "' 16 >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    vintrel::test::Image first, scrolled;
    ASSERT_TRUE(vintrel::test::read_png(dir + "/vesa_modes-1.png", &first));
    ASSERT_TRUE(vintrel::test::read_png(dir + "/vesa_modes-2.png", &scrolled));
    ASSERT_EQ(first.width, 640);
    ASSERT_EQ(first.height, 480);
    // The second view starts 142 pixels right and down of the first.
    int different = 0, colours = 0;
    // Only the part common to both views is compared, 498 by 338 pixels, or 168,324 in all.
    for (int y = 0; y + 142 < 480; ++y)
        for (int x = 0; x + 142 < 640; ++x) {
            different += scrolled.at(x, y) != first.at(x + 142, y + 142);
            // Two blank pictures would also agree. Counting the pixels that differ from the corner
            // shows that there is a real picture to compare.
            colours += first.at(x, y) != first.at(0, 0);
        }
    EXPECT_EQ(different, 0);
    EXPECT_GT(colours, 100000);
    // A failed ASSERT above returns before this point and leaves the pictures in place.
    std::filesystem::remove_all(dir);
}

namespace {

// A BIOS in front of the card's that spoils one answer.
struct Spoiler {
    // Names the one answer that is changed; calls it does not concern go through to the card as
    // they are.
    enum What { FAIL_MODE_SET, FRAME_BUFFER_NOWHERE, WINDOWS_UNUSABLE } what;
    // The handler that was installed before, kept both to pass calls on to it and to put it back
    // afterwards.
    pc::RealService card;

    // Static because the hook takes a plain function with a device pointer; that pointer brings
    // the object back in.
    static void service(void* self_pointer, RealModeRegs& regs) {
        auto* self = static_cast<Spoiler*>(self_pointer);
        const uint32_t ax = regs.eax & 0xFFFF;
        if (self->what == FAIL_MODE_SET && ax == 0x4F02) {
            // The low byte 4F says that the function exists and the high byte 01 that it failed.
            // The card is never asked, so its mode stays as it was. The upper half of EAX is kept.
            regs.eax = (regs.eax & 0xFFFF0000u) | 0x014F;
            return;
        }
        // The card answers first, since the changes below overwrite parts of the block it has just
        // filled in.
        self->card.function(self->card.device, regs);
        if (ax != 0x4F01) return;
        // A real-mode address is the segment times 16 plus the offset: 0x1234:0x0010 lies at
        // 0x12350.
        uint8_t* info = platform_conventional(uint32_t(regs.es) * 16 + (regs.edi & 0xFFFF));
        if (self->what == FRAME_BUFFER_NOWHERE) {
            const uint32_t nowhere = 0xF0000000u;
            // The address of the linear frame buffer is the four bytes at offset 40 of the mode
            // information.
            std::memcpy(info + 40, &nowhere, 4);
        } else if (self->what == WINDOWS_UNUSABLE) {
            info[2] = info[3] = 0x01;  // there, but neither readable nor writable
        }
    }
};

}  // namespace

TEST(VesaDrivers, FailuresTheCardsDoNotShowOnTheirOwn) {
    const struct {
        Spoiler::What what;
        uint32_t driver;
        const char* message;
    } cases[] = {
        {Spoiler::FAIL_MODE_SET, GFX_VESA2L, "VESA function 0x4F02 failed"},
        {Spoiler::FRAME_BUFFER_NOWHERE, GFX_VESA2L, "Can't make linear screen bitmap"},
        {Spoiler::WINDOWS_UNUSABLE, GFX_VESA2B, "no message of its own"},
    };
    for (const auto& c : cases) {
        OnCard on("vbe2", 16);
        Spoiler spoiler{c.what, {}};
        // Installing the hook returns the previous handler, which must be stored before the first
        // interrupt arrives, because the service forwards to it.
        spoiler.card = on.machine().hook_real_interrupt(0x10, pc::RealService{&Spoiler::service, &spoiler});
        // Marks the text beforehand, so that a failure for which the library writes no message can
        // be told from one with a message: the unusable windows must leave these words standing.
        std::strcpy(lib_error_text, "no message of its own");
        // A plain EXPECT, so that a failed check still goes on to the line that puts the card's
        // handler back.
        EXPECT_EQ(gfx_set_mode(int(c.driver), 640, 480, 0, 0), -1) << c.message;
        EXPECT_STREQ(lib_error_text, c.message);
        EXPECT_EQ(screen_bitmap, nullptr);
        // The hook holds a pointer to the local object, so it has to be taken out before the round
        // ends and the object is gone.
        on.machine().hook_real_interrupt(0x10, spoiler.card);
    }
}
