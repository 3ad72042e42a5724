// The mouse pointer after a mode change, with no mouse driver installed:
// the default arrow in the screen's depth, centred, drawn and taken away
// without leaving a trace.
#include <gtest/gtest.h>

#include <vector>

#include "support/fresh_machine.h"
#include "vintrel/bitmap.h"
#include "vintrel/gfx.h"
#include "vintrel/mouse.h"

using namespace vintrel;

namespace {

std::vector<uint8_t> screen_copy() {
    std::vector<uint8_t> out;
    for (int y = 0; y < screen_bitmap->height; ++y)
        out.insert(out.end(), screen_bitmap->rows[y], screen_bitmap->rows[y] + screen_bitmap->width);
    return out;
}

}  // namespace

TEST(MousePointer, ArrowIsCentredDrawnAndErased) {
    test::FreshMachine machine;
    ASSERT_EQ(gfx_set_mode(int(GFX_VGA), 320, 200, 0, 0), 0);
    EXPECT_EQ(mouse_state.x, 160);
    EXPECT_EQ(mouse_state.y, 100);
    EXPECT_EQ(mouse_state.packed, (160 << 16) | 100);

    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) screen_bitmap->rows[y][x] = uint8_t(x ^ y) | 1;
    const std::vector<uint8_t> before = screen_copy();
    bitmap_set_clip(screen_bitmap, 10, 10, 20, 20);

    mouse_show(screen_bitmap);
    // The hot spot (1, 1) of the arrow lies on the position: its outline
    // corner at (159, 99) in colour 16, its fill below-right in 255, the
    // transparent part leaving the screen as it was.
    EXPECT_EQ(screen_bitmap->rows[99][159], 16);
    EXPECT_EQ(screen_bitmap->rows[99][160], 16);
    EXPECT_EQ(screen_bitmap->rows[100][160], 255);
    EXPECT_EQ(screen_bitmap->rows[99][161], before[99 * 320 + 161]);
    EXPECT_EQ(screen_bitmap->rows[114][165], 16);
    // Drawn although the screen's clip rectangle excludes it; the rectangle
    // is back afterwards.
    EXPECT_EQ(screen_bitmap->clip_left, 10);
    EXPECT_EQ(screen_bitmap->clip_right, 21);

    mouse_set_position(5, 6);
    EXPECT_EQ(screen_bitmap->rows[99][159], before[99 * 320 + 159]);
    EXPECT_EQ(screen_bitmap->rows[5][4], 16);
    EXPECT_EQ(mouse_target, screen_bitmap);

    mouse_show(nullptr);
    EXPECT_EQ(mouse_target, nullptr);
    EXPECT_EQ(screen_copy(), before);

    // The next mode change hides it and centres it again.
    mouse_show(screen_bitmap);
    ASSERT_EQ(gfx_set_mode(int(GFX_VGA), 320, 200, 0, 0), 0);
    EXPECT_EQ(mouse_target, nullptr);
    EXPECT_EQ(mouse_state.x, 160);
}
