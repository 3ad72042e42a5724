// The VGA, Mode-X and Xtended drivers seen through the simulated VGA's
// rendered frame: every mode's resolution as the hardware shows it, the same
// pictures drawn with the planar routines and with the linear ones on a
// memory bitmap, scrolling, queued scrolls, the split screen and the edge
// cases of the mode set-up.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "examples/primitives_scene.h"
#include "platform/cpu_exec.h"
#include "platform/machine.h"
#include "platform/renderer.h"
#include "platform/vga.h"
#include "support/fresh_machine.h"
#include "support/image.h"
#include "support/planar_scene.h"
#include "vintrel/modex.h"
#include "vintrel/timer.h"
#include "vintrel/vintrel.h"

using namespace vintrel;
using vintrel::test::Image;

namespace {

// Fresh machine and library drawing state; the mode is closed at the end.
class Drivers : public ::testing::Test {
protected:
    // Runs before each test, with the simulated machine already built. The palette filled here is
    // the one that the tests load into the DAC and that colour() reads, so the rendered frame and
    // the expected image share one source.
    void SetUp() override {
        draw_mode_solid();
        current_color_map = nullptr;
        text_background = -1;
        primitives_scene::make_palette(&palette);
    }
    // Runs even when an ASSERT has ended the test early, so a test may return with its mode still
    // open. It does not touch timer_retrace_simulation; a test that sets it must put 0 back
    // itself.
    void TearDown() override {
        gfx_set_mode(GFX_CARD_TEXT, 0, 0, 0, 0);
        draw_mode_solid();
        current_color_map = nullptr;
    }

    // The frame the VGA shows now.
    pc::Frame frame() {
        pc::Frame f;
        pc::render_frame(*machine, f);
        return f;
    }
    // Takes the rendered frame's own size, so a wrong resolution shows up as a size mismatch when
    // the images are compared.
    Image frame_image() {
        pc::Frame f = frame();
        Image image(f.width, f.height);
        image.pixels = f.pixels;
        return image;
    }
    // Widens each DAC component to eight bits and packs them as 0xRRGGBB, the form in which frame
    // pixels are compared.
    uint32_t colour(uint8_t index) const {
        const RgbColor& c = palette[index];
        return uint32_t(pc::dac_to_8bit(c.r)) << 16 | uint32_t(pc::dac_to_8bit(c.g)) << 8 | pc::dac_to_8bit(c.b);
    }
    // What `memory` shows from (x0, y0) on a w x h screen, each byte as
    // `dot` equal pixels.
    Image expected(Bitmap* memory, int w, int h, int x0 = 0, int y0 = 0, int dot = 1) {
        // The image is w * dot pixels wide, and x / dot picks the byte: with w = 80 and dot = 4 it
        // is 320 wide, and pixels 4 to 7 all show byte x0 + 1. Nothing is clipped, so x0 + w and
        // y0 + h must stay within the bitmap.
        Image image(w * dot, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w * dot; ++x) image.at(x, y) = colour(memory->rows[y0 + y][x0 + x / dot]);
        return image;
    }
    // Both scenes on `b`.
    void draw_pictures(Bitmap* b) {
        // Called once for the memory bitmap and once for the screen. Both calls must use the same
        // palette and colour map, or the two pictures would differ for reasons unrelated to the
        // drawing routines.
        static RgbMap rgb_map;
        static ColorMap color_map;
        primitives_scene::make_color_map(&palette, &rgb_map, &color_map);
        Bitmap* pattern = primitives_scene::make_pattern();
        primitives_scene::draw(b, pattern, &color_map);
        bitmap_destroy(pattern);
        test::draw_planar_scene(b, &color_map);
    }

    // Destroyed only after TearDown() has run, so the change back to text mode still has a machine
    // to work on.
    test::FreshMachine machine;
    Palette palette;
};

// One mode to request and the size its frame must have; the two differ where the display timing
// shows fewer pixels than the mode's width.
struct ModeCase {
    int width, height;
    int shown_width, shown_height;  // what the VGA displays
};

// 360x600 keeps the 320-wide horizontal timing and widens only the display
// end: blanking starts after 320 pixels of each 360-pixel line.
constexpr ModeCase MODEX_MODES[] = {
    {256, 200, 256, 200}, {256, 224, 256, 224}, {256, 240, 256, 240}, {256, 256, 256, 256},
    {320, 200, 320, 200}, {320, 240, 320, 240}, {320, 350, 320, 350}, {320, 400, 320, 400},
    {320, 480, 320, 480}, {320, 600, 320, 600}, {360, 200, 360, 200}, {360, 240, 360, 240},
    {360, 270, 360, 270}, {360, 360, 360, 360}, {360, 400, 360, 400}, {360, 480, 360, 480},
    {360, 600, 320, 600}, {376, 282, 376, 282}, {376, 308, 376, 308}, {376, 564, 376, 564},
    {400, 150, 400, 150}, {400, 300, 400, 300}, {400, 600, 400, 600},
};

}  // namespace

// Draws the same pictures through the planar routines on the screen and the linear ones on a
// memory bitmap, then compares the rendered frame with the memory. The memory copy serves as the
// reference, so no stored images are needed.
TEST_F(Drivers, EveryModeXModeShowsItsResolutionAndThePlanarPictureEqualsTheLinearOne) {
    int rows = 0;
    for (const ModeCase& c : MODEX_MODES) {
        const std::string name = "modex" + std::to_string(c.width) + "x" + std::to_string(c.height);
        ASSERT_EQ(gfx_set_mode(int(GFX_MODEX), c.width, c.height, 0, 0), 0) << name << ": " << lib_error_text;
        EXPECT_EQ(screen_bitmap->width, c.width) << name;
        // With no virtual size requested, the bitmap covers all 256K of video memory in whole
        // rows: at width 320, 262144 / 320 gives 819 rows.
        EXPECT_EQ(screen_bitmap->height, 262144 / c.width) << name;
        EXPECT_EQ(gfx_driver_modex.view_width, c.width);
        EXPECT_EQ(gfx_driver_modex.view_height, c.height);
        vga_palette_load(&palette, 0, 255, 0);
        const pc::Frame f = frame();
        EXPECT_EQ(f.width, c.shown_width) << name;
        EXPECT_EQ(f.height, c.shown_height) << name;
        EXPECT_GE(f.refresh_hz, 40.0) << name;
        EXPECT_LE(f.refresh_hz, 110.0) << name;
        // 8-bit pixels are two dots wide on a standard VGA.
        EXPECT_EQ(f.dot_width, 2) << name;

        // As large as the whole screen bitmap rather than just the visible part, so both drawings
        // are clipped at the same edges.
        Bitmap* memory = bitmap_create_depth(8, screen_bitmap->width, screen_bitmap->height);
        // Pixels that the pictures leave alone must compare as colour 0.
        clear(memory);
        draw_pictures(memory);
        draw_pictures(screen_bitmap);
        // The shown size is compared, not the requested one: for 360x600 only the first 320 pixels
        // of each 360-pixel row are checked.
        EXPECT_TRUE(test::images_equal(frame_image(), expected(memory, c.shown_width, c.shown_height), name)) << name;
        bitmap_destroy(memory);
        rows += c.shown_height;
    }
    EXPECT_GT(rows, 0);
}

// A sub-bitmap's left edge can fall in any of the four planes. Starting at x = 1, 2, 3 and 4 puts
// its column 0 in planes 1, 2, 3 and 0, the last one a whole group further on.
TEST_F(Drivers, SubBitmapsAtEveryPlaneOffsetDrawLikeMemoryOnes) {
    ASSERT_EQ(gfx_set_mode(int(GFX_MODEX), 360, 480, 0, 0), 0);
    vga_palette_load(&palette, 0, 255, 0);
    Bitmap* memory = bitmap_create_depth(8, screen_bitmap->width, screen_bitmap->height);
    clear(memory);
    // Four bands of 118 rows end at row 472, inside the 480 visible ones, and the rightmost band
    // ends at column 334 of 360, so all of them appear in the compared frame.
    for (int k = 0; k < 4; ++k) {
        // Pictures at x = 1, 2, 3 and 4 of the screen, 118 rows apart.
        Bitmap* on_screen = bitmap_create_sub(screen_bitmap, 1 + k, k * 118, 330, 118);
        Bitmap* in_memory = bitmap_create_sub(memory, 1 + k, k * 118, 330, 118);
        ASSERT_NE(on_screen, nullptr);
        test::draw_planar_scene(in_memory, nullptr);
        test::draw_planar_scene(on_screen, nullptr);
        // The sub-bitmaps go before their parents, whose pixels they share.
        bitmap_destroy(on_screen);
        bitmap_destroy(in_memory);
    }
    EXPECT_TRUE(test::images_equal(frame_image(), expected(memory, 360, 480), "modex-sub-bitmaps"));
    bitmap_destroy(memory);
}

// The rate comes from the rendered frame and so from the timing registers the driver wrote. No
// palette or picture is needed.
TEST_F(Drivers, RetraceRateFollowsTheProgrammedTiming) {
    const struct {
        int width, height;
        double hz;
    } cases[] = {{320, 200, 70.1}, {320, 240, 59.9}, {360, 480, 59.9}, {400, 600, 56.2}, {320, 600, 56.6}};
    for (const auto& c : cases) {
        ASSERT_EQ(gfx_set_mode(int(GFX_MODEX), c.width, c.height, 0, 0), 0);
        EXPECT_NEAR(frame().refresh_hz, c.hz, 0.3) << c.width << "x" << c.height;
    }
}

// The columns of the table check each other: frame_width * dot_width is 640 in each case, and
// height * line_height gives 400 scan lines, or 480 for 160x120.
TEST_F(Drivers, VgaModesShowTheirResolutionAndTheLinearPicture) {
    const struct {
        int width, height;
        // The narrower modes fill a 64K window with whole rows: 65536 / 160 gives 409 and 65536 /
        // 80 gives 819.
        int rows;            // screen bitmap rows
        int frame_width;     // 80x80 shows each byte as four pixels
        int dot_width;       // monitor dots per frame pixel
        int line_height;     // scan lines per frame row
    } cases[] = {
        {320, 200, 200, 320, 2, 2}, {320, 100, 200, 320, 2, 4}, {160, 120, 409, 160, 4, 4}, {80, 80, 819, 320, 2, 5},
    };
    for (const auto& c : cases) {
        const std::string name = "vga" + std::to_string(c.width) + "x" + std::to_string(c.height);
        ASSERT_EQ(gfx_set_mode(int(GFX_VGA), c.width, c.height, 0, 0), 0) << name << ": " << lib_error_text;
        EXPECT_EQ(screen_bitmap->width, c.width);
        EXPECT_EQ(screen_bitmap->height, c.rows);
        // Read after the mode set, because the hook depends on the mode just opened: it is null
        // for 320x200 and set for the other three.
        EXPECT_EQ(gfx_driver_vga.hook_scroll != nullptr, c.height != 200) << name;
        vga_palette_load(&palette, 0, 255, 0);
        const pc::Frame f = frame();
        EXPECT_EQ(f.width, c.frame_width) << name;
        EXPECT_EQ(f.height, c.height) << name;
        EXPECT_EQ(f.dot_width, c.dot_width) << name;
        EXPECT_EQ(f.line_height, c.line_height) << name;

        Bitmap* memory = bitmap_create_depth(8, screen_bitmap->width, screen_bitmap->height);
        clear(memory);
        Bitmap* pattern = primitives_scene::make_pattern();
        static RgbMap rgb_map;
        static ColorMap color_map;
        primitives_scene::make_color_map(&palette, &rgb_map, &color_map);
        primitives_scene::draw(memory, pattern, &color_map);
        primitives_scene::draw(screen_bitmap, pattern, &color_map);
        bitmap_destroy(pattern);
        // The last argument is the number of frame pixels per byte: 320 / 80 = 4 for 80x80 and 1
        // for the other modes.
        EXPECT_TRUE(test::images_equal(frame_image(), expected(memory, c.width, c.height, 0, 0, c.frame_width / c.width),
                                       name));
        bitmap_destroy(memory);
    }
}

// Each refused request must return -1, leave its own message and leave no screen bitmap behind.
TEST_F(Drivers, RequestsOutsideEachDriversModesFailWithTheirMessage) {
    const struct {
        uint32_t card;
        int w, h, vw, vh, depth;
        const char* message;
    } cases[] = {
        {GFX_VGA, 320, 200, 0, 0, 16, "VGA only supports 8 bit color"},
        {GFX_VGA, 320, 240, 0, 0, 8, "Not a valid VGA resolution"},
        {GFX_VGA, 320, 200, 321, 0, 8, "Not a valid VGA resolution"},
        {GFX_VGA, 320, 100, 0, 201, 8, "Not a valid VGA resolution"},
        {GFX_VGA, 160, 120, 0, 410, 8, "Not a valid VGA resolution"},
        {GFX_VGA, 80, 80, 0, 820, 8, "Not a valid VGA resolution"},
        {GFX_MODEX, 320, 240, 0, 0, 15, "Mode-X only supports 8 bit color"},
        {GFX_MODEX, 320, 220, 0, 0, 8, "Not a VGA mode-X resolution"},
        {GFX_MODEX, 320, 200, 320, 820, 8, "Virtual screen size too large"},
        {GFX_XTENDED, 640, 400, 0, 0, 32, "Xtended mode only supports 8 bit color"},
        {GFX_XTENDED, 640, 480, 0, 0, 8, "Xtended mode only supports 640x400"},
        {GFX_XTENDED, 640, 400, 641, 0, 8, "Xtended mode only supports 640x400"},
    };
    for (const auto& c : cases) {
        // The depth is library state rather than an argument of gfx_set_mode(), so it has to be
        // set before the request.
        gfx_set_color_depth(c.depth);
        // Neighbouring cases expect the same text. Without this reset, a message left by the
        // previous case could pass for the current one.
        lib_error_text[0] = '\0';
        EXPECT_EQ(gfx_set_mode(int(c.card), c.w, c.h, c.vw, c.vh), -1) << c.message;
        EXPECT_STREQ(lib_error_text, c.message);
        EXPECT_EQ(screen_bitmap, nullptr);
    }
    // Puts back the 8-bit depth that the successful requests below need, whatever the last table
    // entry used.
    gfx_set_color_depth(8);
    // Just inside the limits.
    EXPECT_EQ(gfx_set_mode(int(GFX_VGA), 80, 80, 80, 819), 0);
    // 819 rows of 320 pixels take 262080 of the 262144 bytes, while the 820 rows refused above
    // would take 262400.
    EXPECT_EQ(gfx_set_mode(int(GFX_MODEX), 320, 200, 320, 819), 0);
    EXPECT_EQ(screen_bitmap->height, 819);
}

// Checks which driver was chosen through gfx_current_driver, and through the bitmap's vtable that
// drawing goes to the planar routines.
TEST_F(Drivers, AutodetectionOpensModeXForResolutionsTheVgaDriverRefuses) {
    ASSERT_EQ(gfx_set_mode(GFX_CARD_AUTO, 320, 240, 0, 0), 0);
    EXPECT_EQ(gfx_current_driver, &gfx_driver_modex);
    EXPECT_EQ(screen_bitmap->ops, &planar_vtable);
    ASSERT_EQ(gfx_set_mode(GFX_CARD_AUTO, 320, 200, 0, 0), 0);
    EXPECT_EQ(gfx_current_driver, &gfx_driver_vga);
    // Xtended only when asked for: 640x400 comes from the VESA BIOS.
    ASSERT_EQ(gfx_set_mode(GFX_CARD_AUTO, 640, 400, 0, 0), 0);
    EXPECT_EQ(gfx_current_driver, &gfx_driver_vesa3);
}

// A request for 321 becomes 328. One address covers four pixels, so rows lie 328 / 4 = 82 bytes
// apart, and 262144 / 328 leaves 799 whole rows.
TEST_F(Drivers, VirtualWidthIsRoundedUpToEightPixels) {
    ASSERT_EQ(gfx_set_mode(int(GFX_MODEX), 320, 240, 321, 0), 0);
    EXPECT_EQ(screen_bitmap->width, 328);
    EXPECT_EQ(screen_bitmap->rows[1] - screen_bitmap->rows[0], 82);
    EXPECT_EQ(screen_bitmap->height, 799);
    // The CRTC offset register counts units of eight pixels here, which is why the width must be a
    // multiple of eight: 328 / 8 = 41.
    EXPECT_EQ(machine->vga().crtc(0x13), 328 / 8);
    EXPECT_EQ(gfx_caps & GFX_CAN_SCROLL, GFX_CAN_SCROLL);
}

// The 640x400 picture takes 64000 bytes in each of the four planes. Its pixels are one dot wide,
// where the Mode-X ones are two.
TEST_F(Drivers, XtendedModeShowsTheUnchained640x400Picture) {
    ASSERT_EQ(gfx_set_mode(int(GFX_XTENDED), 640, 400, 0, 0), 0) << lib_error_text;
    EXPECT_EQ(screen_bitmap->width, 640);
    EXPECT_EQ(screen_bitmap->height, 400);
    vga_palette_load(&palette, 0, 255, 0);
    const pc::Frame f = frame();
    EXPECT_EQ(f.width, 640);
    EXPECT_EQ(f.height, 400);
    EXPECT_EQ(f.dot_width, 1);
    Bitmap* memory = bitmap_create_depth(8, 640, 400);
    clear(memory);
    draw_pictures(memory);
    draw_pictures(screen_bitmap);
    EXPECT_TRUE(test::images_equal(frame_image(), expected(memory, 640, 400), "xtended"));
    bitmap_destroy(memory);
}

namespace {

// A card whose VESA BIOS has no mode 0x100: the mode set fails with AH = 1.
pc::RealService plain_bios;
// Stands in front of the BIOS video service. It answers the VESA set-mode call itself and hands
// other calls to the saved service.
void without_mode_0x100(void*, RealModeRegs& regs) {
    if ((regs.eax & 0xFFFF) == 0x4F02) {
        // Only AX is replaced, and the upper half of EAX is kept. AL = 0x4F says the function is
        // supported, AH = 1 that the call failed.
        regs.eax = (regs.eax & 0xFFFF0000u) | 0x014F;
        return;
    }
    plain_bios.function(plain_bios.device, regs);
}

}  // namespace

TEST_F(Drivers, XtendedModeFailsClearlyWithoutVesaMode0x100) {
    // The previous service is saved here because the replacement forwards to it; it must be stored
    // before the next video interrupt.
    plain_bios = machine->hook_real_interrupt(0x10, pc::RealService{without_mode_0x100, nullptr});
    EXPECT_EQ(gfx_set_mode(int(GFX_XTENDED), 640, 400, 0, 0), -1);
    EXPECT_STREQ(lib_error_text, "VESA mode 0x100 not available");
    EXPECT_EQ(screen_bitmap, nullptr);
    // The checks above are EXPECTs, so this line is reached even when they fail, and TearDown()
    // sets text mode through the original service.
    machine->hook_real_interrupt(0x10, plain_bios);
}

// Pixels 1 and 2 lie in the same group of four, so one map mask with bits 1 and 2 set, 0x06,
// covers the whole line.
TEST_F(Drivers, SolidLineInsideOneGroupIsOneStoreWithItsPlanes) {
    ASSERT_EQ(gfx_set_mode(int(GFX_MODEX), 320, 240, 0, 0), 0);
    machine->bus().clear_trace();
    // Tracing surrounds only the hline() call, which keeps port writes of the mode set and of
    // getpixel() out of the list.
    machine->bus().set_trace(true);
    hline(screen_bitmap, 1, 10, 2, 9);
    machine->bus().set_trace(false);
    // Map mask writes: index 2 on 0x3C4, then the mask on 0x3C5 (one word
    // write or two byte writes).
    std::vector<std::pair<int, int>> bytes;
    // Splits word writes into bytes so both forms look alike: the word 0x0602 to 0x3C4 becomes
    // 0x02 to 0x3C4 followed by 0x06 to 0x3C5.
    for (const pc::PortWrite& w : machine->bus().trace()) {
        bytes.emplace_back(w.port, w.value & 0xFF);
        if (w.width == 16) bytes.emplace_back(w.port + 1, w.value >> 8);
    }
    std::vector<uint16_t> masks;
    for (size_t i = 0; i + 1 < bytes.size(); ++i)
        if (bytes[i] == std::pair<int, int>{0x3C4, 0x02} && bytes[i + 1].first == 0x3C5)
            masks.push_back(uint16_t(bytes[i + 1].second));
    // Comparing with a one-element list checks the number of mask writes as well as the value.
    EXPECT_EQ(masks, std::vector<uint16_t>{0x06});
    // The neighbours in the same group and in the next one must remain 0, which shows that the
    // mask kept the other planes untouched.
    for (int x = 0; x < 8; ++x) EXPECT_EQ(getpixel(screen_bitmap, x, 10), (x == 1 || x == 2) ? 9 : 0) << x;
}

// The start address moves in steps of four pixels and panning supplies the rest: x = 5 gives 5 / 4
// = 1 for the start and a remainder of 1, written as 2 because a pixel is two dots wide.
TEST_F(Drivers, ScrollToXFiveWritesStartOneAndPanningTwo) {
    ASSERT_EQ(gfx_set_mode(int(GFX_MODEX), 320, 240, 640, 400), 0);
    vga_palette_load(&palette, 0, 255, 0);
    // 400 virtual rows are requested, but the 640-pixel width leaves room for 409, and the test
    // fills and uses them all.
    Bitmap* memory = bitmap_create_depth(8, 640, 409);
    for (int y = 0; y < 409; ++y)
        for (int x = 0; x < 640; ++x) memory->rows[y][x] = uint8_t((x * 7 + y * 3) % 250 + 1);
    // Neighbouring pixels differ by 7 modulo 250, so a picture shifted by a single pixel cannot
    // match.
    blit(memory, screen_bitmap, 0, 0, 0, 0, 640, 409);
    EXPECT_EQ(gfx_scroll(5, 0), 0);
    EXPECT_EQ(machine->vga().crtc(0x0D), 1);
    EXPECT_EQ(machine->vga().crtc(0x0C), 0);
    EXPECT_EQ(machine->vga().attr(0x13), 2);
    EXPECT_TRUE(test::images_equal(frame_image(), expected(memory, 320, 240, 5, 0), "scroll5"));
    // Far down and right: the start address's high byte and every pan step.
    for (int x : {0, 1, 2, 3, 4, 319}) {
        // Row 169 is the last valid start, since 169 + 240 = 409, and x = 319 ends at column 638,
        // inside the 640. The address 169 * 640 / 4 = 27040 needs the high byte.
        EXPECT_EQ(gfx_scroll(x, 169), 0);
        EXPECT_TRUE(test::images_equal(frame_image(), expected(memory, 320, 240, x, 169), "scroll" + std::to_string(x)));
    }
    bitmap_destroy(memory);
}

// Follows a queued scroll through its two halves: the start address goes out at once, while the
// panning value stays in pending_pel_pan until the retrace.
TEST_F(Drivers, QueuedScrollWaitsForTheRetraceWithSimulationOn) {
    ASSERT_EQ(gfx_set_mode(int(GFX_MODEX), 320, 200, 640, 400), 0);
    timer_retrace_simulation = -1;
    pending_pel_pan = -1;
    EXPECT_EQ(modex_queue_scroll(7, 3), 0);
    // The start address is written; the panning waits for the timer.
    const int address = 7 + 3 * 640;
    // Here the address is 1927: 1927 >> 2 = 481, whose low byte is 0xE1, and the remainder 3 gives
    // a panning value of 6.
    EXPECT_EQ(machine->vga().crtc(0x0D), (address >> 2) & 0xFF);
    EXPECT_EQ(pending_pel_pan, (address & 3) * 2);
    EXPECT_EQ(modex_scroll_pending(), -1);
    // The old panning must stay in force, or the picture would jump sideways before the new start
    // address takes effect.
    EXPECT_EQ(machine->vga().attr(0x13), 0);
    // What the timer does at the start of the retrace.
    port_in8(0x3DA);
    // The read of 0x3DA makes the next write to 0x3C0 an index. 0x33 is register 0x13 with bit 5
    // set, which keeps the display on during the access.
    port_out8(0x3C0, 0x33);
    port_out8(0x3C0, uint8_t(pending_pel_pan));
    // -1 marks that nothing is queued, and modex_scroll_pending() then reports 0.
    pending_pel_pan = -1;
    EXPECT_EQ(modex_scroll_pending(), 0);
    EXPECT_EQ(machine->vga().attr(0x13), 6);
    timer_retrace_simulation = 0;
    // Without simulation nothing is pending and other drivers refuse.
    EXPECT_EQ(modex_scroll_pending(), 0);
    // Leaves Mode-X, so the same queue call must now be refused with -1.
    ASSERT_EQ(gfx_set_mode(int(GFX_VGA), 320, 200, 0, 0), 0);
    EXPECT_EQ(modex_queue_scroll(0, 0), -1);
}

// Two screens of different colours are stacked in memory, so the one pixel at (0, 0) tells which
// start address is in use.
TEST_F(Drivers, StartAddressShowsFromTheNextRetrace) {
    ASSERT_EQ(gfx_set_mode(int(GFX_MODEX), 320, 200, 320, 400), 0);
    vga_palette_load(&palette, 0, 255, 0);
    rectfill(screen_bitmap, 0, 0, 319, 199, 2);
    rectfill(screen_bitmap, 0, 200, 319, 399, 3);
    // Written with interrupts off, waiting for display on: the frame still
    // shows the old start until the retrace after the write.
    timer_retrace_simulation = -1;
    pending_pel_pan = -1;
    modex_queue_scroll(0, 200);
    EXPECT_EQ(frame().at(0, 0), colour(2));
    // One whole frame plus a tick passes a retrace wherever in the frame the write happened.
    machine->clock().advance(uint64_t(pc::vga_timing(machine->vga().registers()).frame_ticks()) + 1);
    EXPECT_EQ(frame().at(0, 0), colour(3));
    timer_retrace_simulation = 0;
}

// The picture above the split is scrolled to (3, 240), which needs panning by three pixels. The
// part below must ignore both the start address and the panning.
TEST_F(Drivers, SplitScreenShowsMemoryFromOffsetZeroUnpanned) {
    ASSERT_EQ(gfx_set_mode(int(GFX_MODEX), 320, 240, 336, 480), 0);
    vga_palette_load(&palette, 0, 255, 0);
    Bitmap* memory = bitmap_create_depth(8, 336, 480);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 336; ++x) memory->rows[y][x] = uint8_t((x + y * 5) % 200 + 20);
    blit(memory, screen_bitmap, 0, 0, 0, 0, 336, 480);
    gfx_scroll(3, 240);
    modex_split_screen(200);
    EXPECT_EQ(gfx_scroll_limit_height, 200);
    Image want = expected(memory, 320, 240, 3, 240);
    const Image bottom = expected(memory, 320, 40, 0, 0);
    for (int y = 200; y < 240; ++y)
        for (int x = 0; x < 320; ++x) want.at(x, y) = bottom.at(x, y - 200);
    EXPECT_TRUE(test::images_equal(frame_image(), want, "split200"));

    // Split at 0, at the view height or beyond: no split.
    for (int line : {0, 240, 500, -3}) {
        // Each value follows an active split or an already removed one, and the scroll position
        // must survive: the frame still starts at (3, 240).
        modex_split_screen(line);
        EXPECT_EQ(gfx_scroll_limit_height, 0) << line;
        const auto& r = machine->vga().registers();
        // The line compare value has ten bits in three registers: the low eight in 0x18, bit 8 in
        // bit 4 of 0x07 and bit 9 in bit 6 of 0x09. With all bits set, 0x3FF, it lies beyond the
        // displayed lines.
        const int compare = r.crtc[0x18] | ((r.crtc[0x07] >> 4) & 1) << 8 | ((r.crtc[0x09] >> 6) & 1) << 9;
        EXPECT_EQ(compare, 0x3FF) << line;
        EXPECT_TRUE(test::images_equal(frame_image(), expected(memory, 320, 240, 3, 240), "nosplit"));
    }
    bitmap_destroy(memory);
}

TEST_F(Drivers, SplitLineCountsScanLinesOfDoubledModes) {
    const struct {
        int width, height, line, scan;
    } cases[] = {{400, 150, 100, 400}, {320, 240, 100, 200}, {320, 400, 100, 100}};
    for (const auto& c : cases) {
        ASSERT_EQ(gfx_set_mode(int(GFX_MODEX), c.width, c.height, 0, 0), 0);
        modex_split_screen(c.line);
        const auto& r = machine->vga().registers();
        const int compare = r.crtc[0x18] | ((r.crtc[0x07] >> 4) & 1) << 8 | ((r.crtc[0x09] >> 6) & 1) << 9;
        // The register holds the last scan line before the split, hence one less: 399, 199 and 99
        // for the three cases.
        EXPECT_EQ(compare, c.scan - 1) << c.width << "x" << c.height;
    }
}

// Colours repeat every 100 rows from 20 to 119, so after scrolling by one line, row y shows the
// colour of row y + 1, and row 99 is back at 20.
TEST_F(Drivers, VgaScrollMovesByLinesAndFourPixelSteps) {
    ASSERT_EQ(gfx_set_mode(int(GFX_VGA), 320, 100, 0, 200), 0);
    vga_palette_load(&palette, 0, 255, 0);
    for (int y = 0; y < 200; ++y) hline(screen_bitmap, 0, y, 319, 20 + y % 100);
    EXPECT_EQ(gfx_scroll(0, 1), 0);
    // The start address counts four-pixel units in this mode, so one 320-pixel line is 80.
    EXPECT_EQ(machine->vga().crtc(0x0D), 320 / 4);
    pc::Frame f = frame();
    ASSERT_EQ(f.height, 100);
    for (int y = 0; y < 100; ++y) EXPECT_EQ(f.at(0, y), colour(uint8_t(20 + (y + 1) % 100))) << y;
    EXPECT_EQ(gfx_scroll(0, 100), 0);
    EXPECT_EQ(frame().at(0, 0), colour(20));

    // 80x80: the start address counts bytes, each shown as four pixels.
    ASSERT_EQ(gfx_set_mode(int(GFX_VGA), 80, 80, 0, 819), 0);
    vga_palette_load(&palette, 0, 255, 0);
    // Only column 0 is drawn, since one byte per row is enough to identify the row.
    for (int y = 0; y < 819; ++y) putpixel(screen_bitmap, 0, y, 30 + y % 50);
    EXPECT_EQ(gfx_scroll(0, 700), 0);
    f = frame();
    EXPECT_EQ(f.at(0, 0), colour(uint8_t(30 + 700 % 50)));
    // Frame pixel 3 is the last of the four that show byte 0, and row 79 shows memory row 700 + 79
    // = 779, colour 30 + 29 = 59.
    EXPECT_EQ(f.at(3, 79), colour(uint8_t(30 + 779 % 50)));
}

// Runs the same sprites with translation off and then on; both passes must give the picture that
// the ordinary draw_sprite() makes in memory.
TEST_F(Drivers, PlanarCompiledSpritesStoreThroughTheProcessorIntoTheirPlanes) {
    Bitmap* sprite = test::make_scene_sprite(40);
    for (bool translated : {false, true}) {
        pc::exec_set_translation(translated);
        ASSERT_EQ(gfx_set_mode(int(GFX_MODEX), 320, 240, 0, 0), 0);
        vga_palette_load(&palette, 0, 255, 0);
        CompiledSprite* cs = compiled_sprite_create(sprite, 1);
        ASSERT_NE(cs, nullptr);
        Bitmap* memory = bitmap_create_depth(8, 320, screen_bitmap->height);
        clear(memory);
        for (int i = 0; i < 6; ++i) {
            // The positions run 3, 25, 47, 69, 87, 109. They are all odd, so no sprite starts on a
            // group boundary, and the background rectangles do not overlap.
            const int x = 3 + i * 21 + i % 4, y = 5 + i * 13;
            // A background for the transparent holes to show through.
            rectfill(memory, x - 1, y - 1, x + 14, y + 12, 7 + i);
            rectfill(screen_bitmap, x - 1, y - 1, x + 14, y + 12, 7 + i);
            draw_sprite(memory, sprite, x, y);
            draw_compiled_sprite(screen_bitmap, cs, x, y);
        }
        EXPECT_TRUE(test::images_equal(frame_image(), expected(memory, 320, 240),
                                       translated ? "compiled-native" : "compiled-interpreted"));
        // Asking for translation does not ensure it is in use, so the routine is inspected only
        // where it is reported as enabled.
        if (translated && pc::exec_translation_enabled()) {
            EXPECT_TRUE(pc::exec_routine_has_device_translation(cs->prepared[0]));
        }
        compiled_sprite_destroy(cs);
        bitmap_destroy(memory);
    }
    bitmap_destroy(sprite);
}

// Runs the built example as a separate process without a display and judges it by its exit status
// and the screenshot it leaves.
TEST(ModexExample, ScrollsThePlayfieldAboveTheSplitPanelHeadless) {
    const std::string program = std::string(VINTREL_BINARY_DIR) + "/examples/modex_scroll";
    if (!std::filesystem::exists(program)) GTEST_SKIP() << "examples not built";
    // The process id keeps test runs going on at the same time out of each other's directory.
    const std::string dir = test::test_output_dir() + "/modex_scroll-" + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    const std::string command =
        "VINTREL_DISPLAY=headless VINTREL_SCREENSHOT_DIR='" + dir + "' '" + program + "' >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    Image shot;
    ASSERT_TRUE(test::read_png(dir + "/modex_scroll.png", &shot));
    EXPECT_EQ(shot.width, 320);
    EXPECT_EQ(shot.height, 240);
    // The panel (palette entry 200, a dark grey) fills the bottom 40 lines
    // behind its text, from video memory offset 0; above it the playfield.
    const uint32_t panel = 0x202020;
    int panel_pixels = 0;
    // Row 236 lies in the panel. More than 300 of its 320 pixels must be background, which leaves
    // some room for text.
    for (int x = 0; x < 320; ++x) panel_pixels += shot.at(x, 236) == panel;
    EXPECT_GT(panel_pixels, 300);
    int above = 0;
    // Row 150 is above the split. A few playfield pixels may happen to have the panel's colour, so
    // the limit is below ten rather than zero.
    for (int x = 0; x < 320; ++x) above += shot.at(x, 150) == panel;
    EXPECT_LT(above, 10);
    // A failed ASSERT returns before this line, leaving the directory in place for inspection.
    std::filesystem::remove_all(dir);
}
