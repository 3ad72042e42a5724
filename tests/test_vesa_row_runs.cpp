// Runs of rows on banked VESA screens: the run function of each banked row
// function hands out rows that land where the row function's rows land, in
// video memory, across bank boundaries and on sub-bitmaps with an origin;
// sprites, fills and blits from memory drawn a run at a time (straddling
// banks, clipped, on sub-bitmaps) equal the same drawing on a memory bitmap
// in the frame, also when the window is moved elsewhere between the rows of
// a run, as interrupt-time drawing does.
#include <gtest/gtest.h>

#include <string>

#include "platform/vesa_bios.h"
#include "support/vesa_card.h"
#include "vintrel/vintrel.h"

using namespace vintrel;
using vintrel::test::BitmapPtr;
using vintrel::test::OnCard;
using vintrel::test::same_in_frame;

namespace {

struct Screen {
    const char* profile;
    uint32_t driver;
};
constexpr Screen BANKED[] = {
    {"vbe1", GFX_VESA1},  {"vbe1+win4k", GFX_VESA1}, {"vbe1+win16k", GFX_VESA1},
    {"vbe2", GFX_VESA2B}, {"vbe2+mmio", GFX_VESA2B}, {"vbe1+split", GFX_VESA1},
};

bool split(const Screen& s) { return std::string(s.profile).find("split") != std::string::npos; }

void set_test_palette() {
    Palette p;
    for (int i = 0; i < 256; ++i) p[i] = RgbColor{uint8_t(i & 63), uint8_t((i * 3) & 63), uint8_t((i * 7) & 63), 0};
    palette_set(&p);
}

int colour(int depth, int i) {
    return depth == 8 ? 1 + i * 37 % 250 : color_make_depth(depth, i * 53 & 0xFF, i * 91 & 0xFF, i * 29 & 0xFF);
}

// A sprite with transparent holes in every 16-byte run and an odd width, so
// that runs merge whole groups and single pixels.
BitmapPtr holey_sprite(int depth, int w, int h) {
    BitmapPtr sprite = vintrel::test::make(depth, w, h);
    const int mask = sprite->ops->mask_pixel;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) putpixel(sprite.get(), x, y, (x * 7 + y * 3) % 5 == 0 ? mask : colour(depth, x + 2 * y));
    return sprite;
}

// Sprites and fills across bank boundaries (16 to 64 rows per bank at
// these depths and windows), clipped at every edge of the bitmap and of a
// clip rectangle, and on a sub-bitmap with an origin.
void draw_across_banks(Bitmap* b, int depth) {
    BitmapPtr sprite = holey_sprite(depth, 67, 90);
    // Blits from memory first (the sprites go over them).
    BitmapPtr image = holey_sprite(depth, 203, 151);
    blit(image.get(), b, 0, 0, 50, 40, 203, 151);
    blit(image.get(), b, 10, 20, 500, 380, 203, 151);  // clipped at the right and bottom
    blit(image.get(), b, 0, 0, -30, 200, 120, 100);
    const struct {
        int x, y;
    } at[] = {{10, 20}, {100, 57}, {200, 120}, {300, 250}, {-30, 300}, {600, 100}, {250, -40}, {400, 430}, {-50, -60}};
    for (const auto& p : at) draw_sprite(b, sprite.get(), p.x, p.y);
    rectfill(b, 33, 60, 97, 200, colour(depth, 3));
    bitmap_set_clip(b, 450, 70, 560, 300);
    draw_sprite(b, sprite.get(), 430, 50);
    draw_sprite(b, sprite.get(), 520, 260);
    rectfill(b, 440, 60, 600, 150, colour(depth, 4));
    bitmap_set_clip(b, 0, 0, 639, 479);
    Bitmap* sub = bitmap_create_sub(b, 37, 53, 500, 400);
    ASSERT_NE(sub, nullptr);
    draw_sprite(sub, sprite.get(), 5, 6);
    draw_sprite(sub, sprite.get(), 150, 333);  // clipped by the sub-bitmap's bottom
    draw_sprite(sub, sprite.get(), -11, 150);
    rectfill(sub, 200, 10, 290, 399, colour(depth, 5));
    blit(image.get(), sub, 0, 0, 300, 300, 203, 151);
    bitmap_destroy(sub);
}

// Stands in for interrupt-time drawing between the rows of a run: a
// bitmap whose row function and run function are the screen's, except that
// each call then moves both windows to a bank far from the rows just handed
// out (a pixel of the top or bottom row read and written back unchanged,
// then the windows looked up), before the caller draws them.
RowFunction inner_rows = nullptr;
RowRunFunction inner_runs = nullptr;
int interruptions = 0;

int written_window = 0;  // 1 on split cards

void move_windows_away() {
    const int bottom = screen_bitmap->height - 1;
    const int far = pc::machine().vesa_bios().window_position(written_window) == screen_line_window[0] ? bottom : 0;
    putpixel(screen_bitmap, 320, far, getpixel(screen_bitmap, 320, far));
    // And the windows themselves follow, as for code that then looks there.
    platform_conventional(0xA0000);
    platform_conventional(0xB0000);
    ++interruptions;
}
uint8_t* interrupted_rows(Bitmap* b, int row) {
    uint8_t* address = inner_rows(b, row);
    move_windows_away();
    return address;
}
RowRun interrupted_runs(Bitmap* b, int first, int last) {
    const RowRun run = inner_runs(b, first, last);
    move_windows_away();
    return run;
}

}  // namespace

TEST(VesaRowRuns, RunsLandWhereTheRowFunctionsRowsLand) {
    for (const Screen& s : BANKED)
        for (int depth : {8, 32}) {
            OnCard on(s.profile, depth);
            ASSERT_EQ(gfx_set_mode(int(s.driver), 640, 480, 0, 0), 0) << s.profile << ": " << lib_error_text;
            const RowRunFunction runs = bitmap_row_runs(screen_bitmap->line_for_write);
            ASSERT_NE(runs, nullptr) << s.profile;
            const int bytes = (depth + 7) / 8;
            const size_t pitch = size_t(screen_bitmap->rows[1] - screen_bitmap->rows[0]);
            uint8_t* const vram = on.machine().memory().vram();
            Bitmap* sub = bitmap_create_sub(screen_bitmap, 37, 53, 500, 400);
            ASSERT_NE(sub, nullptr);
            for (Bitmap* b : {screen_bitmap, sub}) {
                const int ox = b == sub ? 37 : 0, oy = b == sub ? 53 : 0;
                const struct {
                    int first, last;
                } spans[] = {{0, 0}, {0, b->height - 1}, {60, 70}, {15, 16}, {b->height - 1, b->height - 1},
                             {200, 399}, {1, 255}};
                for (const auto& [first, last] : spans) {
                    // A byte per row, through the runs as a drawing routine
                    // takes them; each lands on its row in video memory.
                    const uint8_t mark = uint8_t(first * 7 + last);
                    int y = first;
                    while (y <= last) {
                        const uint64_t moves = on.machine().vesa_bios().window_moves();
                        const RowRun run = runs(b, y, last);
                        ASSERT_GE(run.rows, 1);
                        ASSERT_LE(y + run.rows - 1, last);
                        EXPECT_LE(on.machine().vesa_bios().window_moves() - moves, 1u);
                        for (int k = 0; k < run.rows; ++k) run.row[k * run.pitch + 5 * bytes] = uint8_t(mark + y + k);
                        y += run.rows;
                    }
                    for (int row = first; row <= last; ++row)
                        ASSERT_EQ(vram[size_t(row + oy) * pitch + size_t(ox + 5) * bytes], uint8_t(mark + row))
                            << s.profile << " " << depth << " rows " << first << "-" << last << " origin " << oy
                            << ", row " << row;
                    // The window is left where a row at a time leaves it.
                    EXPECT_EQ(on.machine().vesa_bios().window_position(split(s) ? 1 : 0), screen_line_window[last + oy])
                        << s.profile << " " << depth;
                    // The row function agrees with the runs afterwards.
                    EXPECT_EQ(b->line_for_read(b, last)[5 * bytes], uint8_t(mark + last)) << s.profile;
                }
            }
            bitmap_destroy(sub);
            gfx_set_mode(GFX_CARD_TEXT, 0, 0, 0, 0);
        }
}

TEST(VesaRowRuns, SpritesFillsAndBlitsAcrossBanksEqualTheSameOnAMemoryBitmap) {
    for (const Screen& s : BANKED)
        for (int depth : {8, 16, 24, 32}) {
            OnCard on(s.profile, depth);
            ASSERT_EQ(gfx_set_mode(int(s.driver), 640, 480, 0, 0), 0) << s.profile << ": " << lib_error_text;
            if (depth == 8) set_test_palette();
            BitmapPtr memory = vintrel::test::make(depth, 640, 480);
            clear(memory.get());
            draw_across_banks(memory.get(), depth);
            draw_across_banks(screen_bitmap, depth);
            EXPECT_TRUE(same_in_frame(on.machine(), memory.get(), 640, 480, 50000)) << s.profile << " " << depth;
            gfx_set_mode(GFX_CARD_TEXT, 0, 0, 0, 0);
        }
}

TEST(VesaRowRuns, AWindowMovedBetweenTheRowsOfARunLeavesThemInPlace) {
    for (const Screen& s : BANKED)
        for (int depth : {8, 32}) {
            OnCard on(s.profile, depth);
            ASSERT_EQ(gfx_set_mode(int(s.driver), 640, 480, 0, 0), 0) << s.profile << ": " << lib_error_text;
            if (depth == 8) set_test_palette();
            BitmapPtr memory = vintrel::test::make(depth, 640, 480);
            clear(memory.get());
            draw_across_banks(memory.get(), depth);

            Bitmap* whole = bitmap_create_sub(screen_bitmap, 0, 0, 640, 480);
            ASSERT_NE(whole, nullptr);
            inner_rows = whole->line_for_write;
            inner_runs = bitmap_row_runs(inner_rows);
            ASSERT_NE(inner_runs, nullptr);
            bitmap_set_row_runs(interrupted_rows, interrupted_runs);
            // Rows read and written in place stay so.
            if (whole->line_for_read == whole->line_for_write) whole->line_for_read = interrupted_rows;
            whole->line_for_write = interrupted_rows;
            written_window = split(s) ? 1 : 0;
            interruptions = 0;
            const uint64_t moves = on.machine().vesa_bios().window_moves();
            draw_across_banks(whole, depth);
            EXPECT_GT(interruptions, 10) << s.profile;
            EXPECT_GT(on.machine().vesa_bios().window_moves() - moves, uint64_t(interruptions)) << s.profile;
            bitmap_destroy(whole);
            EXPECT_TRUE(same_in_frame(on.machine(), memory.get(), 640, 480, 50000)) << s.profile << " " << depth;
            gfx_set_mode(GFX_CARD_TEXT, 0, 0, 0, 0);
        }
}
