// The software pointer at every colour depth, moved by the 20 ms poll: drawn
// over the screen and taken away pixel for pixel, small moves through the
// work bitmap, clipped at the edges, on VESA screens too; the hardware
// cursor through the driver's hooks; scaring and its nesting.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "support/mouse_fixture.h"
#include "vintrel/draw_inline.h"
#include "vintrel/gfx.h"
#include "vintrel/mouse.h"
#include "vintrel/palette.h"
#include "vintrel/timer.h"

using namespace vintrel;

namespace {

// One string per row, top to bottom: '#' is the outline colour, 'O' the fill and '.' leaves the
// screen showing through. With the hot spot at (1, 1), the pixel at the mouse position is an 'O'
// and the one up and left of it the corner '#'.
constexpr const char* ARROW[16] = {
    "##..............", "#O#.............", "#OO#............", "#OOO#...........",
    "#OOOO#..........", "#OOOOO#.........", "#OOOOOO#........", "#OOOOOOO#.......",
    "#OOOOOOOO#......", "#OOOOO###.......", "#OO#OO#.........", "#O#.#OO#........",
    ".#..#OO#........", ".....#OO#.......", ".....#OO#.......", "......##........",
};

// Counts sprites drawn straight onto the screen. The saved entries do the real drawing, so
// counting does not change what appears.
int screen_sprites = 0;
SpriteFunc real_sprite = nullptr, real_sprite8 = nullptr;
void count_sprite(Bitmap* b, Bitmap* s, int x, int y) {
    ++screen_sprites;
    real_sprite(b, s, x, y);
}
// Shares the counter with count_sprite, so a check need not know which of the two entries drew the
// pointer at a given depth.
void count_sprite8(Bitmap* b, Bitmap* s, int x, int y) {
    ++screen_sprites;
    real_sprite8(b, s, x, y);
}

// An installed mouse and timer, a fake screen of the depth, the pointer
// shown on it at the centre.
class PointerFixture : public test::MouseFixture {
public:
    explicit PointerFixture(int depth) {
        start_timer();
        EXPECT_EQ(mouse_install(), 3);
        screen = std::make_unique<test::FakeScreen>(depth);
        // Every byte of the screen different from its neighbours.
        for (size_t i = 0; i < screen->memory.size(); ++i) screen->memory[i] = uint8_t(i * 7 + i / 320 * 3 + 1);
        // The copy is taken before the pointer is first shown; every later comparison relies on it
        // holding no trace of the arrow.
        background = screen->memory;
        mouse_reset();
        screen_sprites = 0;
        // The real entries must be saved before the counting ones replace them, or count_sprite
        // would call itself without end.
        real_sprite = screen_vtable.draw_sprite;
        real_sprite8 = screen_vtable.draw_sprite_from8;
        screen_vtable.draw_sprite = count_sprite;
        screen_vtable.draw_sprite_from8 = count_sprite8;
    }
    // The mouse goes first, while the bitmap it may still be showing on exists.
    ~PointerFixture() {
        mouse_remove();
        screen.reset();
    }

    // At depth 8 the arrow uses palette indices, 16 for the outline and 255 for the fill; at other
    // depths it is white around black, packed for that depth.
    int outline() const {
        const int d = screen->bitmap->ops->depth;
        return d == 8 ? 16 : color_make_depth(d, 255, 255, 255);
    }
    int fill() const {
        const int d = screen->bitmap->ops->depth;
        return d == 8 ? 255 : color_make_depth(d, 0, 0, 0);
    }
    // Puts the background bytes in the screen for a moment so that getpixel decodes them in the
    // screen's own format, then puts the current bytes back.
    int background_at(int x, int y) {
        std::vector<uint8_t> now = screen->memory;
        std::memcpy(screen->memory.data(), background.data(), background.size());
        const int v = getpixel(screen->bitmap, x, y);
        std::memcpy(screen->memory.data(), now.data(), now.size());
        return v;
    }
    // The whole screen is the background with the arrow's hot spot (1, 1)
    // at (x, y), or the bare background when `x` is none.
    void expect_pointer_at(int x, int y, bool shown = true) {
        // Builds the expected picture in `want` from the background, lays the arrow over it, then
        // compares it with the screen as it was on entry.
        Bitmap* b = screen->bitmap;
        std::vector<uint8_t> now = screen->memory;
        std::memcpy(screen->memory.data(), background.data(), background.size());
        int mismatches = 0;
        std::vector<int> want(size_t(b->width) * b->height);
        for (int py = 0; py < b->height; ++py)
            for (int px = 0; px < b->width; ++px) want[size_t(py) * b->width + px] = getpixel(b, px, py);
        if (shown)
            for (int r = 0; r < 16; ++r)
                for (int c = 0; c < 16; ++c) {
                    // Cell (0, 0) lies one pixel up and left of the hot spot: for (160, 100) it
                    // lands on (159, 99).
                    const int px = x - 1 + c, py = y - 1 + r;
                    // Cells off the bitmap are skipped, as clipping should do: at x = 319 just
                    // columns 0 and 1 remain, at 318 and 319.
                    if (px < 0 || py < 0 || px >= b->width || py >= b->height || ARROW[r][c] == '.') continue;
                    want[size_t(py) * b->width + px] = ARROW[r][c] == '#' ? outline() : fill();
                }
        // The screen's real contents must be back before the comparison, which would otherwise
        // test the background against itself.
        std::memcpy(screen->memory.data(), now.data(), now.size());
        // The first three wrong pixels are reported with their places; later ones are just
        // counted, so a badly drawn screen does not flood the log.
        for (int py = 0; py < b->height; ++py)
            for (int px = 0; px < b->width; ++px)
                if (getpixel(b, px, py) != want[size_t(py) * b->width + px] && ++mismatches < 4)
                    ADD_FAILURE() << "pixel " << px << "," << py << " pointer at " << x << "," << y;
        EXPECT_EQ(mismatches, 0);
    }
    // Moves by (dx, dy) pixels at speed 2 and lets the poll redraw (it runs
    // at the first timer interrupt 20 ms after the last).
    void step(int dx, int dy) {
        move(2 * dx, 2 * dy);
        run_ms(40);
    }

    std::unique_ptr<test::FakeScreen> screen;
    // Screen bytes without a pointer. A test that draws on the screen itself would have to refresh
    // this copy before using the checks.
    std::vector<uint8_t> background;
};

class PointerAtDepth : public ::testing::TestWithParam<int> {};

}  // namespace

TEST_P(PointerAtDepth, DrawnMovedAndRestoredPixelExactly) {
    PointerFixture f(GetParam());
    Bitmap* screen = f.screen->bitmap;
    mouse_show(screen);
    f.expect_pointer_at(160, 100);
    EXPECT_EQ(getpixel(screen, 159, 99), f.outline());
    EXPECT_EQ(getpixel(screen, 160, 100), f.fill());

    // Small moves (the two places overlap) go through the work bitmap: the
    // pointer is never drawn straight onto the screen.
    const struct {
        // The arrow is 16 by 16, so two places overlap while both distances are below 16: (15,
        // -15) still does, (16, 0) no longer.
        int dx, dy;
        bool overlapping;
    } moves[] = {{3, 2, true}, {-5, 7, true}, {15, -15, true}, {16, 0, false}, {-40, 30, false},
                 {0, -15, true}, {-140, -140, false}, {1, 1, true}, {400, 400, false}, {-2, -3, true}};
    // The expected position, followed independently of the library and clamped to the 320x200
    // range. From (149, 109) the move (-140, -140) gives (9, 0).
    int x = 160, y = 100;
    for (const auto& m : moves) {
        screen_sprites = 0;
        f.step(m.dx, m.dy);
        x = std::clamp(x + m.dx, 0, 319);
        y = std::clamp(y + m.dy, 0, 199);
        ASSERT_EQ(mouse_state.x, x);
        ASSERT_EQ(mouse_state.y, y);
        f.expect_pointer_at(x, y);
        // A move to a separate place counts one sprite, the arrow at its new place; taking the old
        // one away does not pass through the counted entries.
        EXPECT_EQ(screen_sprites, m.overlapping ? 0 : 1) << m.dx << "," << m.dy;
    }
    mouse_show(nullptr);
    f.expect_pointer_at(0, 0, false);
    // Compares raw bytes, so it also catches a change that getpixel would not report.
    EXPECT_EQ(f.screen->memory, f.background);
}

INSTANTIATE_TEST_SUITE_P(Depths, PointerAtDepth, ::testing::Values(8, 15, 16, 24, 32));

TEST(MousePointerImage, OwnImageAndFocus) {
    PointerFixture f(16);
    Bitmap* screen = f.screen->bitmap;
    Bitmap* image = bitmap_create_depth(16, 20, 3);
    image->ops->fill_all(image, color_make_depth(16, 10, 200, 30));
    mouse_set_pointer(image);
    mouse_set_pointer_focus(10, 1);
    mouse_show(screen);
    const int colour = color_make_depth(16, 10, 200, 30);
    // With focus (10, 1) at (160, 100), the 20x3 image covers x 150 to 169 and y 99 to 101. The
    // checks take two corners and the pixels just outside.
    EXPECT_EQ(getpixel(screen, 150, 99), colour);
    EXPECT_EQ(getpixel(screen, 169, 101), colour);
    EXPECT_EQ(getpixel(screen, 170, 101), f.background_at(170, 101));
    EXPECT_EQ(getpixel(screen, 149, 99), f.background_at(149, 99));
    f.step(5, 0);
    EXPECT_EQ(getpixel(screen, 150, 99), f.background_at(150, 99));
    // Five pixels right, the image covers 155 to 174: column 150 is background again and 174 is
    // newly covered.
    EXPECT_EQ(getpixel(screen, 174, 99), colour);
    mouse_show(nullptr);
    EXPECT_EQ(f.screen->memory, f.background);
    // Goes back to the built-in arrow before the image is destroyed, so the library is not left
    // set to a dead bitmap.
    mouse_set_pointer(nullptr);
    bitmap_destroy(image);
}

namespace {

// Hook calls in the order they happen, with their coordinates, so one comparison checks both.
std::vector<std::string> cursor_calls;
int accept_image(Bitmap*, int fx, int fy) {
    cursor_calls.push_back("image " + std::to_string(fx) + "," + std::to_string(fy));
    return 0;
}
int refuse_image(Bitmap*, int, int) { return -1; }
int show_cursor(Bitmap*, int x, int y) {
    cursor_calls.push_back("show " + std::to_string(x) + "," + std::to_string(y));
    return 0;
}
void hide_cursor() { cursor_calls.push_back("hide"); }
void move_cursor(int x, int y) { cursor_calls.push_back("move " + std::to_string(x) + "," + std::to_string(y)); }

}  // namespace

TEST(MouseHardwareCursor, DriverHooksInsteadOfDrawing) {
    PointerFixture f(8);
    cursor_calls.clear();
    // The hooks must be in place before mouse_show, which is where this test expects the hardware
    // cursor to be taken up.
    f.screen->driver.hook_set_pointer_image = accept_image;
    f.screen->driver.hook_show_pointer = show_cursor;
    f.screen->driver.hook_hide_pointer = hide_cursor;
    f.screen->driver.hook_move_pointer = move_cursor;
    mouse_show(f.screen->bitmap);
    EXPECT_TRUE(gfx_caps & GFX_HW_CURSOR);
    f.step(4, 4);
    // A program drawing on the screen need not hide a hardware cursor.
    mouse_scare();
    EXPECT_EQ(mouse_target, f.screen->bitmap);
    mouse_unscare();
    mouse_show(nullptr);
    EXPECT_FALSE(gfx_caps & GFX_HW_CURSOR);
    // The exact list also shows that the scare and unscare reached no hook: an extra hide or show
    // would stand between the move and the last hide.
    EXPECT_EQ(cursor_calls, (std::vector<std::string>{"image 1,1", "show 160,100", "move 164,104", "hide"}));
    EXPECT_EQ(f.screen->memory, f.background);

    // A driver that refuses the image leaves the software pointer in use.
    f.screen->driver.hook_set_pointer_image = refuse_image;
    mouse_set_pointer(nullptr);
    mouse_show(f.screen->bitmap);
    EXPECT_FALSE(gfx_caps & GFX_HW_CURSOR);
    // The mouse is still where the earlier step left it; hiding the pointer does not move it.
    f.expect_pointer_at(164, 104);
}

TEST(MouseScare, NestingAndWhatCountsAsTheScreen) {
    PointerFixture f(8);
    Bitmap* screen = f.screen->bitmap;
    mouse_show(screen);
    // Seventeen deep: hidden by the first, shown again by the last only.
    for (int i = 0; i < 17; ++i) mouse_scare();
    f.expect_pointer_at(0, 0, false);
    for (int i = 0; i < 16; ++i) {
        mouse_unscare();
        ASSERT_EQ(mouse_target, nullptr) << i;
    }
    // Cleared here so that the count covers the last unscare alone: the pointer must come back
    // with a single draw.
    screen_sprites = 0;
    mouse_unscare();
    EXPECT_EQ(mouse_target, screen);
    EXPECT_EQ(screen_sprites, 1);
    f.expect_pointer_at(160, 100);
    mouse_unscare();  // unbalanced: nothing
    EXPECT_EQ(mouse_target, screen);

    // On a part of the screen (same identity) it hides too.
    Bitmap* part = bitmap_create_sub(screen, 100, 50, 120, 100);
    mouse_show(part);
    mouse_scare();
    EXPECT_EQ(mouse_target, nullptr);
    mouse_unscare();
    // The pointer returns to the sub-bitmap it was on, not to the whole screen.
    EXPECT_EQ(mouse_target, part);
    mouse_show(nullptr);

    // On a memory bitmap: nothing hidden, nothing shown.
    Bitmap* memory = bitmap_create(64, 64);
    memory->ops->fill_all(memory, 3);
    mouse_show(memory);
    mouse_scare();
    EXPECT_EQ(mouse_target, memory);
    mouse_show(nullptr);
    // The pointer was switched off between the scare and this call, which must not bring it back.
    mouse_unscare();
    EXPECT_EQ(mouse_target, nullptr);
    EXPECT_EQ(f.screen->memory, f.background);
    bitmap_destroy(part);
    bitmap_destroy(memory);
}

TEST(MousePointerOnVesa, HighColourScreensDrawAndRestoreTheArrow) {
    for (int depth : {15, 16, 24, 32}) {
        test::MouseFixture f;
        f.start_timer();
        ASSERT_EQ(mouse_install(), 3);
        gfx_set_color_depth(depth);
        ASSERT_EQ(gfx_set_mode(GFX_CARD_AUTO, 640, 480, 0, 0), 0) << depth << ": " << lib_error_text;
        Bitmap* screen = screen_bitmap;
        ASSERT_EQ(screen->ops->depth, depth);
        std::vector<int> background;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) {
                putpixel(screen, x, y, color_make_depth(depth, x & 255, y & 255, (x ^ y) & 255));
                // Read back instead of keeping the colour asked for, since 15 and 16 bits cannot
                // hold all of its low bits.
                background.push_back(getpixel(screen, x, y));
            }
        const int white = color_make_depth(depth, 255, 255, 255), black = color_make_depth(depth, 0, 0, 0);
        mouse_show(screen);
        EXPECT_EQ(getpixel(screen, 319, 239), white) << depth;
        EXPECT_EQ(getpixel(screen, 320, 240), black) << depth;
        // Row 0 of the arrow is "##" followed by gaps, so its third cell, at x = 321, must show
        // the background.
        EXPECT_EQ(getpixel(screen, 321, 239), background[239 * 640 + 321]) << depth;
        f.move(10, 6);
        f.run_ms(40);
        // At two mickeys a pixel, (10, 6) moves the hot spot to (325, 243) and the arrow's corner
        // to (324, 242), clear of the old corner checked next.
        EXPECT_EQ(getpixel(screen, 324, 242), white) << depth;
        EXPECT_EQ(getpixel(screen, 319, 239), background[239 * 640 + 319]) << depth;
        mouse_show(nullptr);
        int differences = 0;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) differences += getpixel(screen, x, y) != background[size_t(y) * 640 + x];
        EXPECT_EQ(differences, 0) << depth;
        // Removed while the graphics screen still exists, before the change to text mode.
        mouse_remove();
        gfx_set_mode(GFX_CARD_TEXT, 0, 0, 0, 0);
    }
}
