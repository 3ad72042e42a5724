// The mode switcher: driver choice and its failure order, what a mode change
// resets, scrolling limits, video-bitmap placement, page flipping, the screen
// bitmap's row tables and the 'VGA ' driver on the simulated PC.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "gfx/gfx_internal.h"
#include "support/fresh_machine.h"
#include "vintrel/bitmap.h"
#include "vintrel/core.h"
#include "vintrel/gfx.h"
#include "vintrel/palette.h"
#include "vintrel/platform.h"
#include "vintrel/timer.h"
#include "vintrel/vga.h"

using namespace vintrel;

namespace {

// ---------------------------------------------------------------- fakes
//
// Stand-in drivers that record what the switcher does with them. A fake that
// succeeds draws into a memory frame buffer of its own.

std::vector<std::string> events;
// One buffer serves all eight fakes and holds 640 by 480 pixels at one byte each. fake_init does
// not check the size it is asked for, so a test must not request a larger virtual screen.
uint8_t frame_buffer[640 * 480];
// A position outside what the switcher passes on after limiting, so a hook that was not called can
// be told from one called with 0,0.
int scroll_x = -100, scroll_y = -100;
// What fake_scroll returns; a test sets it to nonzero to play a driver whose scrolling fails.
int scroll_result = 0;

struct FakeDriverSetup {
    uint32_t tag;
    bool works;
};

// The first letter is in the highest byte. Trailing spaces stay, so the VGA tag reads as "VGA " in
// the expected lists.
std::string tag_text(uint32_t tag) {
    std::string s;
    for (int i = 3; i >= 0; --i) s += char(tag >> (8 * i));
    return s;
}

// Entry N goes with row N of the driver table, so a check against fakes[7] names the last row.
GfxDriver fakes[8];

// The init hook gets no pointer to its driver, so the slot number is compiled into a separate
// function for each fake.
template <int N>
Bitmap* fake_init(int w, int h, int vw, int vh, int depth) {
    GfxDriver* d = &fakes[N];
    events.push_back("init " + tag_text(d->tag));
    // install_fake starts the description with x for a driver that is to fail. The error text
    // carries the tag, which lets a test see whose message was left at the end.
    if (d->description[0] == 'x') {
        lib_set_error(("failed " + tag_text(d->tag)).c_str());
        return nullptr;
    }
    d->view_width = w;
    d->view_height = h;
    // The virtual screen is at least as large as the visible one, so a request of 0 by 0 gives a
    // screen of the visible size.
    int sw = vw > w ? vw : w, sh = vh > h ? vh : h;
    return gfx_make_screen_bitmap(sw, sh, frame_buffer, d, depth, sw);
}

// Records whether the global still names the screen being closed, as the switcher has to call this
// hook before it clears or replaces screen_bitmap.
template <int N>
void fake_exit(Bitmap* screen) {
    events.push_back(std::string("exit ") + (screen == screen_bitmap ? "screen" : "other"));
}

int fake_scroll(int x, int y) {
    events.push_back("scroll " + std::to_string(x) + "," + std::to_string(y));
    scroll_x = x;
    scroll_y = y;
    return scroll_result;
}

template <int N>
void install_fake(uint32_t tag, bool works) {
    GfxDriver& d = fakes[N];
    // Starting from an empty driver drops the hooks that an earlier test set or removed, such as a
    // cleared scroll hook.
    d = GfxDriver{};
    d.tag = tag;
    d.title = "fake";
    d.description = works ? "works" : "x fails";
    d.hook_init = fake_init<N>;
    d.hook_exit = fake_exit<N>;
    d.hook_scroll = fake_scroll;
    d.is_linear = -1;
    d.video_memory = sizeof frame_buffer;
    // Just the driver and the tag are replaced. The autodetect flag stays as the table has it,
    // which is why XTND is skipped with fakes installed too.
    gfx_driver_table[N].driver = &d;
    gfx_driver_table[N].tag = tag;
}

// The table's own tags, with the given ones working.
void install_fakes(std::initializer_list<uint32_t> working) {
    // The order must match the table's rows, since the tags are written into them by position.
    const uint32_t tags[8] = {GFX_VBEAF, GFX_VGA, GFX_MODEX, GFX_VESA3, GFX_VESA2L, GFX_VESA2B, GFX_XTENDED, GFX_VESA1};
    auto works = [&](uint32_t t) { return std::find(working.begin(), working.end(), t) != working.end(); };
    // The slot is a template argument and has to be a constant, so these calls cannot be made in a
    // loop.
    install_fake<0>(tags[0], works(tags[0]));
    install_fake<1>(tags[1], works(tags[1]));
    install_fake<2>(tags[2], works(tags[2]));
    install_fake<3>(tags[3], works(tags[3]));
    install_fake<4>(tags[4], works(tags[4]));
    install_fake<5>(tags[5], works(tags[5]));
    install_fake<6>(tags[6], works(tags[6]));
    install_fake<7>(tags[7], works(tags[7]));
}

// Configuration keys for the switcher: index -> tag, recording every read.
std::vector<uint32_t> config_keys;
std::vector<int> keys_read;
// An index past the end gives 0, the same as a missing key. The index is recorded before that, so
// a test also sees the read that found nothing.
uint32_t fake_lookup(int index) {
    keys_read.push_back(index);
    return index < int(config_keys.size()) ? config_keys[size_t(index)] : 0;
}

// The machine member is constructed before SetUp runs, so the lookup hook is put in place after
// it.
class GfxMode : public ::testing::Test {
protected:
    void SetUp() override {
        // The recorders are globals that outlive a test, and entries left by an earlier one would
        // break the exact comparisons.
        events.clear();
        keys_read.clear();
        config_keys.clear();
        gfx_card_lookup = fake_lookup;
    }
    test::FreshMachine machine;
};

// Leaves out the scroll and exit events and cuts the five characters of "init ", so that the order
// of drivers tried can be compared as plain tags.
std::vector<std::string> inits() {
    std::vector<std::string> out;
    for (const auto& e : events)
        if (e.rfind("init ", 0) == 0) out.push_back(e.substr(5));
    return out;
}

using Names = std::vector<std::string>;

}  // namespace

TEST(GfxDriverTable, OrderTagsAndAutodetectFlags) {
    const struct {
        const char* tag;
        int autodetect;
    } expected[] = {{"VBAF", 1}, {"VGA ", 1}, {"MODX", 1}, {"VBE3", 1}, {"VB2L", 1}, {"VB2B", 1}, {"XTND", 0}, {"VBE1", 1}};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(tag_text(gfx_driver_table[i].tag), expected[i].tag);
        EXPECT_EQ(gfx_driver_table[i].autodetect, expected[i].autodetect);
        ASSERT_NE(gfx_driver_table[i].driver, nullptr);
        EXPECT_EQ(gfx_driver_table[i].driver->tag, gfx_driver_table[i].tag);
    }
    // A row with a zero tag and no driver ends the table.
    EXPECT_EQ(gfx_driver_table[8].tag, 0u);
    EXPECT_EQ(gfx_driver_table[8].driver, nullptr);
    EXPECT_EQ(gfx_driver_table[1].driver, &gfx_driver_vga);
}

TEST(GfxDriverTable, DriversNotBuiltYetFailWithTheirOwnMessage) {
    vintrel::test::FreshMachine m;
    lib_init();
    const struct {
        uint32_t card;
        const char* message;
    } cases[] = {
        {GFX_VBEAF, "Can't find VBEAF.DRV"},
    };
    for (const auto& c : cases) {
        // The text is emptied first, so a message from an earlier call cannot pass for this one.
        lib_error_text[0] = '\0';
        EXPECT_EQ(gfx_set_mode(int(c.card), 320, 200, 0, 0), -1) << c.message;
        EXPECT_STREQ(lib_error_text, c.message);
        EXPECT_EQ(screen_bitmap, nullptr);
        EXPECT_EQ(gfx_current_driver, nullptr);
    }
    // A driver that exists still opens its mode afterwards.
    EXPECT_EQ(gfx_set_mode(int(GFX_VGA), 320, 200, 0, 0), 0);
    EXPECT_NE(screen_bitmap, nullptr);
}

TEST_F(GfxMode, AutodetectTriesTheTableInOrderSkippingXtended) {
    // With the last row as the sole working one, the switcher has to go through the whole table,
    // and the one name missing from the list is the row whose autodetect flag is 0.
    install_fakes({GFX_VESA1});
    ASSERT_EQ(gfx_set_mode(GFX_CARD_AUTO, 320, 200, 0, 0), 0);
    EXPECT_EQ(inits(), (Names{"VBAF", "VGA ", "MODX", "VBE3", "VB2L", "VB2B", "VBE1"}));
    EXPECT_EQ(gfx_current_driver, &fakes[7]);
}

TEST_F(GfxMode, AutodetectStopsAtTheFirstSuccess) {
    install_fakes({GFX_VGA, GFX_MODEX});
    ASSERT_EQ(gfx_set_mode(GFX_CARD_AUTO, 320, 200, 0, 0), 0);
    EXPECT_EQ(inits(), (Names{"VBAF", "VGA "}));
    EXPECT_EQ(gfx_current_driver, &fakes[1]);
}

TEST_F(GfxMode, ConfiguredDriverThatFailsEndsTheChoice) {
    install_fakes({GFX_VGA});
    // VGA would work, but it is not in the configuration. Once a configured driver has been tried
    // and failed, the switcher must not go on to autodetection.
    config_keys = {GFX_MODEX};
    EXPECT_EQ(gfx_set_mode(GFX_CARD_AUTO, 320, 200, 0, 0), -1);
    EXPECT_EQ(inits(), (Names{"MODX"}));
    EXPECT_STREQ(lib_error_text, "failed MODX");
    EXPECT_EQ(gfx_current_driver, nullptr);
    EXPECT_EQ(screen_bitmap, nullptr);
}

TEST_F(GfxMode, ConfigurationKeysAreReadUpToTheFirstGapFromTwoOn) {
    install_fakes({GFX_VGA});
    // Key 0 missing, key 1 names a driver that fails, key 2 missing: key 3
    // is never read and the failure of key 1 ends the choice.
    config_keys = {0, GFX_VESA2L, 0, GFX_VGA};
    // The failure of key 1 does not stop the reading; the gap at key 2 does. As a known driver was
    // tried by then, the call fails although VGA works.
    EXPECT_EQ(gfx_set_mode(GFX_CARD_AUTO, 320, 200, 0, 0), -1);
    EXPECT_EQ(keys_read, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(inits(), (Names{"VB2L"}));

    // Unknown tags are skipped; the first configured driver that works wins.
    events.clear();
    keys_read.clear();
    config_keys = {make_tag("NONE"), GFX_MODEX, GFX_VGA, GFX_VESA1};
    EXPECT_EQ(gfx_set_mode(GFX_CARD_AUTO, 320, 200, 0, 0), 0);
    // Reading and trying alternate: VGA starts from key 2, so key 3 is not looked up.
    EXPECT_EQ(keys_read, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(inits(), (Names{"MODX", "VGA "}));
}

TEST_F(GfxMode, OnlyUnknownConfiguredTagsFallBackToAutodetection) {
    install_fakes({GFX_VGA});
    // Neither tag is in the table, so no driver has been tried when the keys run out, and the
    // table is searched as if nothing were configured.
    config_keys = {make_tag("NONE"), make_tag("ALSO")};
    EXPECT_EQ(gfx_set_mode(GFX_CARD_AUTO, 320, 200, 0, 0), 0);
    EXPECT_EQ(inits(), (Names{"VBAF", "VGA "}));
}

TEST_F(GfxMode, ExplicitCardStartsOnlyThatDriver) {
    install_fakes({GFX_VGA});
    EXPECT_EQ(gfx_set_mode(int(GFX_XTENDED), 640, 400, 0, 0), -1);
    EXPECT_EQ(inits(), (Names{"XTND"}));
    EXPECT_STREQ(lib_error_text, "failed XTND");
    // A card named in the call bypasses the configuration altogether.
    EXPECT_TRUE(keys_read.empty());

    events.clear();
    // A tag that the table does not know is no error: the choice goes on to autodetection.
    EXPECT_EQ(gfx_set_mode(int(make_tag("NONE")), 320, 200, 0, 0), 0);
    EXPECT_EQ(inits(), (Names{"VBAF", "VGA "}));
}

TEST_F(GfxMode, NoDriverWorksLeavesTheLastDriversMessage) {
    install_fakes({});
    EXPECT_EQ(gfx_set_mode(GFX_CARD_AUTO, 320, 200, 0, 0), -1);
    // Each failing driver overwrites the text, so the one that remains is from the last row tried.
    EXPECT_STREQ(lib_error_text, "failed VBE1");
    EXPECT_EQ(gfx_current_driver, nullptr);
    EXPECT_EQ(screen_bitmap, nullptr);
}

TEST_F(GfxMode, ModeChangeResetsItsStateAndClosesTheOldMode) {
    install_fakes({GFX_VGA});
    ASSERT_EQ(gfx_set_mode(GFX_CARD_AUTO, 320, 200, 640, 480), 0);
    // The virtual screen is larger than the visible one and the fake has a scroll hook; together
    // they give the scrolling capability.
    EXPECT_EQ(gfx_caps, GFX_CAN_SCROLL);
    // Dirty everything a mode change resets, and what it must keep.
    std::memset(frame_buffer, 0x5A, sizeof frame_buffer);
    // Two bitmaps are made and not destroyed, so the mode change has a list of more than one entry
    // to clear.
    ASSERT_NE(gfx_create_video_bitmap(64, 64), nullptr);
    ASSERT_NE(gfx_create_video_bitmap(64, 64), nullptr);
    gfx_scroll_limit_height = 100;
    pixel_shift_r16 = 0;
    pixel_shift_b32 = 24;
    palette_pixel_map[5] = 77;
    gfx_caps |= GFX_HW_CURSOR;
    Bitmap* pattern = bitmap_create_depth(8, 4, 4);
    draw_mode_set(DRAW_MODE_XOR, nullptr, 0, 0);
    Bitmap* memory = bitmap_create_depth(8, 4, 4);
    fill_all(memory, 9);
    events.clear();

    ASSERT_EQ(gfx_set_mode(int(GFX_VGA), 320, 200, 0, 0), 0);
    // The old mode was closed in order: scrolled home, then exit with its screen.
    EXPECT_EQ(events, (Names{"scroll 0,0", "exit screen", "init VGA "}));
    EXPECT_EQ(video_bitmap_list, nullptr);
    EXPECT_EQ(gfx_scroll_limit_height, 0);
    EXPECT_EQ(pixel_shift_r16, PIXEL_SHIFT_R16);
    EXPECT_EQ(pixel_shift_b32, PIXEL_SHIFT_B32);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(palette_pixel_map[i], i);
    // The hardware cursor bit set by hand is gone, and scrolling is not offered now that the
    // virtual screen is no larger than the visible one.
    EXPECT_EQ(gfx_caps, 0);
    // The buffer was filled with 0x5A, so zeros show that the new screen was cleared and not just
    // mapped.
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) ASSERT_EQ(screen_bitmap->rows[y][x], 0) << x << "," << y;
    // Kept: drawing mode, colour depth, memory bitmaps.
    EXPECT_EQ(draw_mode, DRAW_MODE_XOR);
    EXPECT_EQ(gfx_color_depth, 8);
    EXPECT_EQ(getpixel(memory, 3, 3), 9);
    // XOR drawing survives the mode change, so the test has to switch back to solid drawing
    // itself.
    draw_mode_solid();
    bitmap_destroy(memory);
    bitmap_destroy(pattern);
}

TEST_F(GfxMode, ScrollIsLimitedToTheVirtualScreen) {
    install_fakes({GFX_VGA});
    ASSERT_EQ(gfx_set_mode(GFX_CARD_AUTO, 320, 200, 640, 480), 0);
    // A window of 320 by 200 in 640 by 480 can move to x = 320 and y = 280. A request beyond that
    // is limited, passed to the hook and still answered with -1: 321 scrolls to 320. A limit
    // height of 100 frees the lines below it, so y may reach 480 - 100 = 380.
    struct Case {
        int x, y, limit, hook_x, hook_y, result;
    } cases[] = {
        {-1, 0, 0, 0, 0, -1},      {10, 20, 0, 10, 20, 0},   {321, 0, 0, 320, 0, -1},
        {320, 280, 0, 320, 280, 0}, {0, 281, 0, 0, 280, -1},  {0, -5, 0, 0, 0, -1},
        {0, 380, 100, 0, 380, 0},  {0, 381, 100, 0, 380, -1},
    };
    for (const Case& c : cases) {
        gfx_scroll_limit_height = c.limit;
        // Put back for each row, so a position left by the previous row cannot pass as this one's.
        scroll_x = scroll_y = -100;
        EXPECT_EQ(gfx_scroll(c.x, c.y), c.result) << c.x << "," << c.y;
        EXPECT_EQ(scroll_x, c.hook_x);
        EXPECT_EQ(scroll_y, c.hook_y);
    }
    scroll_result = 1;
    EXPECT_EQ(gfx_scroll(0, 0), -1) << "the hook's failure is reported";
    scroll_result = 0;
    // Without a hook both the direct and the queued scroll are refused, and nothing may stay
    // pending.
    gfx_current_driver->hook_scroll = nullptr;
    EXPECT_EQ(gfx_scroll(0, 0), -1);
    EXPECT_EQ(gfx_queue_scroll(0, 0), -1);
    EXPECT_EQ(gfx_scroll_pending(), 0);
}

TEST_F(GfxMode, VideoBitmapsArePackedAlongTheScreen) {
    install_fakes({GFX_VGA});
    ASSERT_EQ(gfx_set_mode(GFX_CARD_AUTO, 640, 480, 0, 0), 0);
    // On a screen 640 wide the bitmaps go side by side, each starting where the one before ends.
    const int expected[][2] = {{0, 0}, {64, 0}, {128, 0}, {192, 0}};
    Bitmap* made[4];
    for (int i = 0; i < 4; ++i) {
        made[i] = gfx_create_video_bitmap(64, 64);
        ASSERT_NE(made[i], nullptr);
        EXPECT_EQ(made[i]->origin_x, expected[i][0]) << i;
        EXPECT_EQ(made[i]->origin_y, expected[i][1]) << i;
        EXPECT_TRUE(bitmap_is_same(made[i], screen_bitmap));
    }
    // A full-screen page does not fit beside them.
    EXPECT_EQ(gfx_create_video_bitmap(640, 480), nullptr);
    // Destroying one takes it off the list; the next goes beside the newest
    // (192 + 64, rounded to 16), not into the gap.
    bitmap_destroy(made[1]);
    Bitmap* again = gfx_create_video_bitmap(64, 64);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->origin_x, 256);
    EXPECT_EQ(again->origin_y, 0);
    // Once the row is full the rest goes below the first one placed.
    Bitmap* below = nullptr;
    // The work is in the condition. After the one at 256, five more fit at 320 to 576; the sixth
    // would start at 640, so it goes below and ends the loop.
    for (int i = 0; i < 6 && (below = gfx_create_video_bitmap(64, 64)) && below->origin_y == 0; ++i) {
    }
    ASSERT_NE(below, nullptr);
    EXPECT_EQ(below->origin_y, 64);
}

TEST_F(GfxMode, VideoBitmapsStackBelowWhenARowIsFull) {
    install_fakes({GFX_VGA});
    // The virtual screen is exactly two pages high. The pages stack at y = 0 and y = 200 and fill
    // it, so even a bitmap of 16 by 16 finds no room.
    ASSERT_EQ(gfx_set_mode(GFX_CARD_AUTO, 320, 200, 320, 400), 0);
    Bitmap* page1 = gfx_create_video_bitmap(320, 200);
    Bitmap* page2 = gfx_create_video_bitmap(320, 200);
    ASSERT_NE(page1, nullptr);
    ASSERT_NE(page2, nullptr);
    EXPECT_EQ(page2->origin_y, 200);
    EXPECT_EQ(gfx_create_video_bitmap(16, 16), nullptr);

    // Page flipping scrolls to the page; a bitmap of the wrong size is refused.
    EXPECT_EQ(gfx_show_video_bitmap(page2), 0);
    EXPECT_EQ(scroll_y, 200);
    EXPECT_EQ(gfx_show_video_bitmap(page1), 0);
    EXPECT_EQ(scroll_y, 0);
    // This one lies in video memory but has the wrong size; the memory bitmap below has the right
    // size but is not on the screen. Both must be refused.
    Bitmap* small = bitmap_create_sub(page1, 0, 0, 100, 100);
    EXPECT_EQ(gfx_show_video_bitmap(small), -1);
    Bitmap* memory = bitmap_create_depth(8, 320, 200);
    EXPECT_EQ(gfx_show_video_bitmap(memory), -1);
    bitmap_destroy(memory);
    bitmap_destroy(small);
}

TEST_F(GfxMode, TextModeRestoresTheSavedBiosMode) {
    install_fakes({GFX_VGA});
    ASSERT_EQ(gfx_set_mode(GFX_CARD_AUTO, 320, 200, 0, 0), 0);
    EXPECT_EQ(gfx_set_mode(GFX_CARD_TEXT, 0, 0, 0, 0), 0);
    EXPECT_EQ(gfx_current_driver, nullptr);
    EXPECT_EQ(screen_bitmap, nullptr);
    EXPECT_EQ(screen_line_window, nullptr);
    RealModeRegs regs{};
    // BIOS video function 0Fh returns the current mode in AL; mode 3 is the 80 by 25 colour text
    // mode.
    regs.eax = 0x0F00;
    platform_real_interrupt(0x10, &regs);
    EXPECT_EQ(regs.eax & 0xFF, 3u);
    // The preparation registered the restore as an exit function.
    bool registered = false;
    for (ExitFunction f : lib_exit_functions) registered |= f == gfx_restore_text;
    EXPECT_TRUE(registered);
}

TEST(GfxScreenBitmap, LinearRows) {
    GfxDriver d{};
    d.is_linear = -1;
    // Lines are 100 bytes apart and 80 pixels wide, so a row table built from the width instead of
    // the line length shows up at row 1.
    static uint8_t fb[100 * 10];
    Bitmap* b = gfx_make_screen_bitmap(80, 10, fb, &d, 8, 100);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->ops, &screen_vtable);
    EXPECT_EQ(screen_vtable.putpixel, linear_vtable_8.putpixel);
    EXPECT_EQ(b->pixels, nullptr);
    EXPECT_NE(b->selector, uint32_t(platform_data_selector()));
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(b->rows[i], fb + 100 * i);
        EXPECT_EQ(screen_line_window[i], 0);
    }
    // -1 is no window number, so the caches of the window last selected do not match any row of
    // the new screen.
    EXPECT_EQ(window_cache_read, -1);
    EXPECT_EQ(window_cache_write, -1);
    // There are no drawing routines for 12 bits, so no bitmap is made.
    EXPECT_EQ(gfx_make_screen_bitmap(80, 10, fb, &d, 12, 100), nullptr);
    // The bitmap has no pixel memory of its own, as its pixels pointer is null; the frame buffer
    // is static and just the bitmap is freed.
    std::free(b);
}

TEST(GfxScreenBitmap, BankedRowsAreOffsetsIntoTheWindow) {
    static uint8_t window[65536];
    struct Case {
        int size, step, pitch;
        struct {
            int row, offset, window;
        } rows[4];
    } cases[] = {
        // Window as large as its step: a row that crosses the end stays where
        // it is (gfx_fit_line_width avoids those), the next one moves on.
        {65536, 65536, 640, {{101, 64640, 0}, {102, 65280, 0}, {103, 384, 1}, {205, 128, 2}}},
        // 4 KB granularity: the window moves by 16 steps when a row would
        // cross its end.
        {65536, 4096, 1024, {{63, 64512, 0}, {64, 0, 16}, {68, 4096, 16}, {128, 0, 32}}},
    };
    for (const Case& c : cases) {
        GfxDriver d{};
        d.is_linear = 0;
        d.window_size = c.size;
        d.window_step = c.step;
        Bitmap* b = gfx_make_screen_bitmap(c.pitch, 300, window, &d, 8, c.pitch);
        ASSERT_NE(b, nullptr);
        for (const auto& r : c.rows) {
            // Worked for a pitch of 640: row 102 starts at 65280 and stays in window 0 though it
            // ends past 65536; row 103 starts at 65920, which is 384 in window 1. With 4 KB steps
            // and a pitch of 1024, row 68 starts at 69632, which is 4096 past the start of window
            // 16.
            EXPECT_EQ(b->rows[r.row] - window, r.offset) << "row " << r.row << " pitch " << c.pitch;
            EXPECT_EQ(screen_line_window[r.row], r.window) << "row " << r.row << " pitch " << c.pitch;
        }
        std::free(b);
    }
}

TEST(GfxScreenBitmap, FitLineWidthOnlyForSingleStepWindows) {
    // A pitch of 1024 divides 65536 evenly, so no row crosses a window's end; 640 and 800 are
    // raised to it. A linear frame buffer has no windows, and with finer steps the window can be
    // moved to hold a row whole, so those pitches stay.
    struct Case {
        int is_linear, size, step, pitch, fitted;
    } cases[] = {
        {0, 65536, 65536, 640, 1024}, {0, 65536, 65536, 1024, 1024}, {0, 65536, 4096, 640, 640},
        {-1, 65536, 65536, 640, 640}, {0, 65536, 65536, 800, 1024},
    };
    for (const Case& c : cases) {
        GfxDriver d{};
        d.is_linear = c.is_linear;
        d.window_size = c.size;
        d.window_step = c.step;
        int pitch = c.pitch;
        gfx_fit_line_width(&pitch, &d);
        EXPECT_EQ(pitch, c.fitted) << c.pitch;
    }
}

TEST(GfxLoadDepth, ConversionFlags) {
    // A set flag turns the image into the current depth, a clear one keeps the image's own: 0x04
    // is 15 to 16 bits, 0x08 is 16 to 15, 0x10 is 15 or 16 to 24 or 32, 0x20 the reverse, and 0x40
    // between 24 and 32. An image of 12 bits gives 0 when conversion is asked for and stays 12
    // when no flag is set.
    struct Case {
        int current, flags, image, result;
    } cases[] = {
        {8, 0x7F, 8, 8},     {8, 0x7F, 24, 8},    {8, 0x00, 24, 24},   {16, 0x7F, 8, 16},
        {16, 0x00, 8, 8},    {16, 0x04, 15, 16},  {16, 0x00, 15, 15},  {15, 0x08, 16, 15},
        {24, 0x10, 15, 24},  {32, 0x10, 16, 32},  {16, 0x20, 24, 16},  {15, 0x20, 32, 15},
        {24, 0x40, 32, 24},  {32, 0x40, 24, 32},  {32, 0x3F, 24, 24},  {16, 0x7F, 12, 0},
        {8, 0x00, 12, 12},   {24, 0x7F, 24, 24},
    };
    for (const Case& c : cases) {
        // The global is written directly, as the choice depends on the depth and the flags and
        // needs no graphics mode.
        gfx_color_depth = c.current;
        gfx_set_color_conversion(c.flags);
        EXPECT_EQ(gfx_choose_load_depth(c.image), c.result)
            << "current " << c.current << " flags " << c.flags << " image " << c.image;
    }
}

// ---------------------------------------------------------------- the VGA driver

TEST_F(GfxMode, VgaDriverRefusesOtherDepthsAndSizes) {
    // No fakes are installed, so the real driver answers. The size is valid here, which leaves the
    // depth as the reason for the refusal.
    gfx_color_depth = 15;
    EXPECT_EQ(gfx_set_mode(int(GFX_VGA), 320, 200, 0, 0), -1);
    EXPECT_STREQ(lib_error_text, "VGA only supports 8 bit color");
    gfx_color_depth = 8;
    EXPECT_EQ(gfx_set_mode(int(GFX_VGA), 640, 480, 0, 0), -1);
    EXPECT_STREQ(lib_error_text, "Not a valid VGA resolution");
    // A virtual screen higher than the visible one is refused as well, with the same message as a
    // wrong size.
    EXPECT_EQ(gfx_set_mode(int(GFX_VGA), 320, 200, 320, 400), -1);
    EXPECT_STREQ(lib_error_text, "Not a valid VGA resolution");
}

TEST_F(GfxMode, VgaDriverSetsMode13AndMapsTheWindow) {
    // Autodetection: the VBE/AF entry fails first, then the VGA starts.
    ASSERT_EQ(gfx_set_mode(GFX_CARD_AUTO, 320, 200, 0, 0), 0);
    EXPECT_EQ(gfx_current_driver, &gfx_driver_vga);
    ASSERT_NE(screen_bitmap, nullptr);
    EXPECT_EQ(screen_bitmap->width, 320);
    EXPECT_EQ(screen_bitmap->height, 200);
    EXPECT_EQ(screen_bitmap->rows[0], platform_conventional(0xA0000));
    EXPECT_EQ(screen_bitmap->rows[199], platform_conventional(0xA0000) + 199 * 320);
    EXPECT_EQ(gfx_driver_vga.framebuffer_address, 0xA0000u);
    // Mode 13h is set up without a scroll hook, and so the capabilities below are 0.
    EXPECT_EQ(gfx_driver_vga.hook_scroll, nullptr);
    EXPECT_EQ(gfx_caps, 0);
    RealModeRegs regs{};
    regs.eax = 0x0F00;
    platform_real_interrupt(0x10, &regs);
    EXPECT_EQ(regs.eax & 0xFF, 0x13u);
    // The screen draws with the 8-bit routines, into the window.
    putpixel(screen_bitmap, 5, 7, 42);
    // Row 7, column 5 is byte 7 * 320 + 5 = 2245 of the window, one byte per pixel.
    EXPECT_EQ(platform_conventional(0xA0000)[7 * 320 + 5], 42);
}

TEST_F(GfxMode, PreparationReadsTheDacIntoTheCurrentPalette) {
    // Program the DAC through its write index, as a previous program might.
    port_out8(0x3C8, 0);
    for (int i = 0; i < 256; ++i) {
        // The DAC steps to the next colour after three writes, so the index is set once before the
        // loop. The components follow different patterns, which shows swapped ones; green also
        // tells entry 64 from entry 0, where red and blue repeat.
        port_out8(0x3C9, uint8_t(i & 63));
        port_out8(0x3C9, uint8_t((i >> 2) & 63));
        port_out8(0x3C9, uint8_t(63 - (i & 63)));
    }
    // The DAC has no value for this byte, so a marker shows whether the read overwrites it.
    palette_current[9].filler = 0x55;
    gfx_prepare();
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(palette_current[i].r, i & 63) << i;
        ASSERT_EQ(palette_current[i].g, (i >> 2) & 63) << i;
        ASSERT_EQ(palette_current[i].b, 63 - (i & 63)) << i;
    }
    EXPECT_EQ(palette_current[9].filler, 0x55) << "the filler byte is not touched";
    EXPECT_EQ(gfx_saved_text_mode, 3);
    // Only the first call does anything.
    palette_current[0].r = 1;
    // Entry 0 of the DAC has red 0, so a second read would replace the 1 written just above.
    gfx_prepare();
    EXPECT_EQ(palette_current[0].r, 1);
}

TEST_F(GfxMode, ScaleLineWidthRescalesTheCrtcOffset) {
    ASSERT_EQ(gfx_set_mode(int(GFX_VGA), 320, 200, 0, 0), 0);
    // The CRTC is read in two steps: register number 0x13 goes to the index port, and its value is
    // then read from the port after it.
    auto offset = [] {
        port_out8(uint16_t(vga_crtc_port), 0x13);
        return int(port_in8(uint16_t(vga_crtc_port + 1)));
    };
    int before = offset();
    EXPECT_EQ(before, 0x28);  // mode 13h: 320 bytes per line in double words
    // The register is scaled by new over old width: 0x28 * 640 / 320 = 0x50. Equal widths leave it
    // alone, and 640 to 400 gives 80 * 400 / 640 = 50.
    gfx_scale_line_width(320, 640);
    EXPECT_EQ(offset(), 0x50);
    gfx_scale_line_width(640, 640);
    EXPECT_EQ(offset(), 0x50);
    gfx_scale_line_width(640, 400);
    EXPECT_EQ(offset(), 0x50 * 400 / 640);
}

namespace {
Bitmap* driver_video_bitmap = nullptr;
int freed_by_driver = 0;
Bitmap* make_driver_bitmap(int w, int h) {
    driver_video_bitmap = bitmap_create_depth(8, w, h);
    // The number itself does not matter; the bitmap and the screen have to carry the same
    // identity.
    driver_video_bitmap->identity = screen_bitmap->identity = 99;
    return driver_video_bitmap;
}
// Releases both the pixels and the bitmap itself, so the library must not free either again after
// calling this hook.
void free_driver_bitmap(Bitmap* b) {
    ++freed_by_driver;
    std::free(b->pixels);
    std::free(b);
}
}  // namespace

TEST_F(GfxMode, DriverMadeVideoBitmapsGoBackToTheDriver) {
    freed_by_driver = 0;
    install_fakes({GFX_VGA});
    ASSERT_EQ(gfx_set_mode(GFX_CARD_AUTO, 320, 200, 0, 0), 0);
    gfx_current_driver->hook_make_video_bitmap = make_driver_bitmap;
    gfx_current_driver->hook_free_video_bitmap = free_driver_bitmap;
    Bitmap* b = gfx_create_video_bitmap(32, 32);
    ASSERT_EQ(b, driver_video_bitmap);
    ASSERT_NE(video_bitmap_list, nullptr);
    // A position of -1 and a width of 0 mark an entry that takes no place on the screen, as the
    // driver chose where the bitmap lives.
    EXPECT_EQ(video_bitmap_list->x, -1);
    EXPECT_EQ(video_bitmap_list->w, 0);
    bitmap_destroy(b);
    EXPECT_EQ(freed_by_driver, 1);
    EXPECT_EQ(video_bitmap_list, nullptr);
    // The mode change hands the remaining ones back too.
    gfx_create_video_bitmap(16, 16);
    // The 16 by 16 bitmap is left undestroyed on purpose; closing the old mode has to give it to
    // the driver, which raises the count to 2.
    ASSERT_EQ(gfx_set_mode(GFX_CARD_AUTO, 320, 200, 0, 0), 0);
    EXPECT_EQ(freed_by_driver, 2);
    EXPECT_EQ(video_bitmap_list, nullptr);
}

TEST_F(GfxMode, RetraceSimulationIsOffDuringTheChangeAndOnAgainAfter) {
    ASSERT_EQ(timer_install(), 0);
    timer_set_retrace_simulation(-1);
    ASSERT_NE(timer_retrace_simulation, 0);
    // Starts at 1, so that the 0 expected below must have been seen by the hook. Being static, it
    // can be written by the hook without a capture.
    static int32_t seen_during_init = 1;
    static GfxDriver probe;
    probe = gfx_driver_vga;
    // The hook is a plain function pointer, so the lambda cannot capture anything. It notes the
    // setting during the change and passes the work to the real VGA start, so the mode is really
    // set.
    probe.hook_init = [](int w, int h, int vw, int vh, int depth) {
        seen_during_init = timer_retrace_simulation;
        return vga_init(w, h, vw, vh, depth);
    };
    // The table keeps the pointer, which is why the probe is static.
    gfx_driver_table[1].driver = &probe;
    ASSERT_EQ(gfx_set_mode(int(GFX_VGA), 320, 200, 0, 0), 0);
    EXPECT_EQ(seen_during_init, 0);
    EXPECT_NE(timer_retrace_simulation, 0);
    // A failed change leaves it off, and so does text mode.
    EXPECT_EQ(gfx_set_mode(int(GFX_VGA), 640, 480, 0, 0), -1);
    EXPECT_EQ(timer_retrace_simulation, 0);
    // Switched on again by hand, because the failed change left it off and the check after text
    // mode would then pass without showing anything.
    timer_set_retrace_simulation(-1);
    EXPECT_EQ(gfx_set_mode(GFX_CARD_TEXT, 0, 0, 0, 0), 0);
    EXPECT_EQ(timer_retrace_simulation, 0);
    timer_remove();
}
