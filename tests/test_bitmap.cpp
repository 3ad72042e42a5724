// The bitmap record: memory bitmaps, sub-bitmaps, clipping, surface identity,
// the drawing-mode state and the linear tables' headers.
#include <gtest/gtest.h>

#include <climits>

#include "vintrel/bitmap.h"
#include "vintrel/gfx.h"

using namespace vintrel;

// Checks the freshly created state of a 7x5 bitmap at each of the five supported depths, then that
// an unsupported depth is refused. The size is odd on purpose of the row check: with 3-byte pixels
// a row takes 7 * 3 = 21 bytes, so any rounding of rows to an even or 4-byte boundary would show
// up.
TEST(Bitmap, MemoryBitmapsAtEveryDepth) {
    struct Case {
        int depth, bytes;
        int32_t mask;
    } cases[] = {{8, 1, 0}, {15, 2, 0x7C1F}, {16, 2, 0xF81F}, {24, 3, 0xFF00FF}, {32, 4, 0xFF00FF}};
    for (const Case& c : cases) {
        Bitmap* b = bitmap_create_depth(c.depth, 7, 5);
        ASSERT_NE(b, nullptr) << c.depth;
        EXPECT_EQ(b->ops, gfx_vtable_for_depth(c.depth));
        EXPECT_EQ(b->ops->kind, BITMAP_KIND_LINEAR);
        EXPECT_EQ(b->ops->depth, c.depth);
        EXPECT_EQ(b->ops->mask_pixel, c.mask);
        EXPECT_EQ(b->ops->accel_self_copy, 0);
        EXPECT_EQ(b->ops->on_clip_change, nullptr);
        EXPECT_EQ(b->ops->triangle, nullptr);
        // Clipping starts switched on (-1, not 1) and covers the whole bitmap. The right and
        // bottom edges are exclusive, so they equal the width and height rather than 6 and 4.
        EXPECT_EQ(b->clip_on, -1);
        EXPECT_EQ(b->clip_left, 0);
        EXPECT_EQ(b->clip_top, 0);
        EXPECT_EQ(b->clip_right, 7);
        EXPECT_EQ(b->clip_bottom, 5);
        // A bitmap carries identity 0 until a sub-bitmap is first made from it; only then does it
        // take a number from the counter.
        EXPECT_EQ(b->identity, 0);
        EXPECT_EQ(b->origin_x, 0);
        EXPECT_EQ(b->line_for_write, linear_row_address);
        EXPECT_EQ(b->line_for_read, linear_row_address);
        // Rows are consecutive: sprite code relies on it.
        for (int y = 0; y < 5; ++y) EXPECT_EQ(b->rows[y], static_cast<uint8_t*>(b->pixels) + y * 7 * c.bytes);
        bitmap_destroy(b);
    }
    // Depth 12 has no table, and both the creation and the lookup answer with null instead of
    // falling back to another depth.
    EXPECT_EQ(bitmap_create_depth(12, 10, 10), nullptr);
    EXPECT_EQ(gfx_vtable_for_depth(12), nullptr);
}

TEST(Bitmap, SharedRoutinesOfTheTables) {
    // 15 and 16 bits share getpixel and fill_all; everything else differs.
    EXPECT_EQ(linear_vtable_15.getpixel, linear_vtable_16.getpixel);
    EXPECT_EQ(linear_vtable_15.fill_all, linear_vtable_16.fill_all);
    EXPECT_NE(linear_vtable_15.putpixel, linear_vtable_16.putpixel);
    // An 8-bit sprite needs no colour conversion on an 8-bit target, so both entries point to the
    // same routine.
    EXPECT_EQ(linear_vtable_8.draw_sprite_from8, linear_vtable_8.draw_sprite);
    for (const auto& e : linear_vtable_by_depth) EXPECT_EQ(e.table->rectfill, generic_rectfill);
}

// Relies on the depth still being its initial 8. The setting stays at 24 afterwards, which the
// other tests here don't notice because they name their depth through bitmap_create_depth.
TEST(Bitmap, ColorDepthSettingIgnoresUnsupportedDepths) {
    EXPECT_EQ(gfx_color_depth, 8);
    gfx_set_color_depth(12);
    EXPECT_EQ(gfx_color_depth, 8);
    gfx_set_color_depth(24);
    EXPECT_EQ(gfx_color_depth, 24);
    Bitmap* b = bitmap_create(3, 3);
    EXPECT_EQ(b->ops->depth, 24);
    bitmap_destroy(b);
}

TEST(Bitmap, ClipRectangle) {
    // The four inputs are inclusive corners, while the stored right and bottom are exclusive: 10,
    // 20, 10, 20 keeps one pixel and gives 10, 20, 11, 21. Swapped corners are put in order, so 5,
    // 5, 2, 2 becomes 2, 2, 6, 6. Four zeros switch clipping off and restore the full area. A
    // rectangle past the far corner is pulled back to the last pixel, but one wholly above the top
    // gets bottom -1 + 1 = 0 and is empty.
    struct Case {
        int x1, y1, x2, y2;
        int on, left, top, right, bottom;
    } cases[] = {
        {5, 5, 2, 2, -1, 2, 2, 6, 6},
        {-10, -10, 1000, 1000, -1, 0, 0, 320, 200},
        {0, 0, 0, 0, 0, 0, 0, 320, 200},
        {400, 300, 500, 600, -1, 319, 199, 320, 200},
        {10, 20, 10, 20, -1, 10, 20, 11, 21},
        {0, -5, 9, -1, -1, 0, 0, 10, 0},
    };
    Bitmap* b = bitmap_create_depth(8, 320, 200);
    // One bitmap serves all cases, so each call must replace everything the previous one left; the
    // case after the four zeros also shows clipping being switched on again.
    for (const Case& c : cases) {
        bitmap_set_clip(b, c.x1, c.y1, c.x2, c.y2);
        EXPECT_EQ(b->clip_on, c.on);
        EXPECT_EQ(b->clip_left, c.left);
        EXPECT_EQ(b->clip_top, c.top);
        EXPECT_EQ(b->clip_right, c.right);
        EXPECT_EQ(b->clip_bottom, c.bottom);
    }
    bitmap_destroy(b);
}

namespace {
// The hook is a plain function pointer that receives only the bitmap, so its call count and last
// argument have to be kept in file-level variables.
int clip_hook_calls = 0;
Bitmap* clip_hook_last = nullptr;
void count_clip_change(Bitmap* b) {
    ++clip_hook_calls;
    clip_hook_last = b;
}
}  // namespace

TEST(Bitmap, ClipChangeHookRunsAfterSetClipAndSubBitmap) {
    clip_hook_calls = 0;
    // The hook goes into a local copy, since linear_vtable_8 is shared by other 8-bit bitmaps. The
    // copy must outlive both bitmaps that point to it, hence their destruction before the test
    // returns.
    BitmapVtable table = linear_vtable_8;
    table.on_clip_change = count_clip_change;
    Bitmap* b = bitmap_create_depth(8, 20, 20);
    b->ops = &table;
    bitmap_set_clip(b, 1, 1, 5, 5);
    EXPECT_EQ(clip_hook_calls, 1);
    EXPECT_EQ(clip_hook_last, b);
    // The sub-bitmap takes over its parent's table, and the hook is called with the new
    // sub-bitmap, not with the parent, whose clip did not change.
    Bitmap* sub = bitmap_create_sub(b, 2, 2, 4, 4);
    EXPECT_EQ(clip_hook_calls, 2);
    EXPECT_EQ(clip_hook_last, sub);
    bitmap_destroy(sub);
    bitmap_destroy(b);
}

TEST(Bitmap, SubBitmapClampsAndAccumulatesOrigins) {
    Bitmap* root = bitmap_create_depth(16, 200, 200);
    Bitmap* parent = bitmap_create_sub(root, 30, 40, 100, 100);
    ASSERT_EQ(parent->width, 100);
    // The left edge -5 is moved to 0 without shortening the width, which stays 50. The height is
    // cut to what remains below row 10 of the parent: 100 - 10 = 90. Origins are counted from the
    // root: x is 30 + 0 and y is 40 + 10 = 50.
    Bitmap* sub = bitmap_create_sub(parent, -5, 10, 50, 200);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->width, 50);
    EXPECT_EQ(sub->height, 90);
    EXPECT_EQ(sub->origin_x, 30);
    EXPECT_EQ(sub->origin_y, 50);
    // A sub-bitmap has no pixel storage of its own; its row pointers lead into the root's memory,
    // so the root has to be destroyed last.
    EXPECT_EQ(sub->pixels, nullptr);
    EXPECT_EQ(sub->clip_right, 50);
    EXPECT_EQ(sub->clip_bottom, 90);
    EXPECT_EQ(sub->clip_on, -1);
    // Row 0 of the sub-bitmap is root pixel (30, 50).
    EXPECT_EQ(sub->rows[0], root->rows[50] + 30 * 2);
    // The last row, 89, is root row 50 + 89 = 139; the 30 pixels to the left take two bytes each.
    EXPECT_EQ(sub->rows[89], root->rows[139] + 30 * 2);
    // Drawing on the sub-bitmap lands in the root.
    putpixel(sub, 3, 4, 0x4321);
    EXPECT_EQ(getpixel(root, 33, 54), 0x4321);
    EXPECT_EQ(bitmap_create_sub(nullptr, 0, 0, 1, 1), nullptr);
    bitmap_destroy(sub);
    bitmap_destroy(parent);
    bitmap_destroy(root);
}

TEST(Bitmap, SubBitmapBeyondTheParentIsEmpty) {
    Bitmap* parent = bitmap_create_depth(8, 10, 10);
    // A start outside the parent still yields a valid object with zero size, so callers get null
    // for a missing parent but not for an empty area.
    Bitmap* sub = bitmap_create_sub(parent, 15, 12, 4, 4);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->width, 0);
    EXPECT_EQ(sub->height, 0);
    bitmap_destroy(sub);
    bitmap_destroy(parent);
}

// Sizes and positions at the end of int are cut to the parent, so clipped
// drawing on the sub-bitmap stays inside the parent's rows.
TEST(Bitmap, SubBitmapOfExtremeSizeStaysInsideTheParent) {
    for (int depth : {8, 16, 24, 32}) {
        Bitmap* parent = bitmap_create_depth(depth, 16, 16);
        fill_all(parent, 0);
        Bitmap* guard = bitmap_create_depth(depth, 16, 16);  // the next allocation, to notice overruns
        fill_all(guard, 0);
        // Adding 4 to INT_MAX would overflow, so the width has to be limited by the space left, 16
        // - 4 = 12, before any sum is formed.
        Bitmap* sub = bitmap_create_sub(parent, 4, 4, INT_MAX, 4);
        ASSERT_NE(sub, nullptr);
        EXPECT_EQ(sub->width, 12);
        EXPECT_EQ(sub->height, 4);
        // The fill's inclusive far corner is INT_MAX as well, so adding one to it before clipping
        // would overflow too. Only columns 4 to 15 of rows 4 to 7 may change in the parent.
        rectfill(sub, 0, 0, INT_MAX, INT_MAX, 1);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                ASSERT_EQ(getpixel(parent, x, y), x >= 4 && y >= 4 && y < 8 ? 1 : 0) << depth << ": " << x << ", " << y;
                ASSERT_EQ(getpixel(guard, x, y), 0);
            }
        bitmap_destroy(sub);
        Bitmap* far = bitmap_create_sub(parent, INT_MAX, INT_MAX, INT_MAX, INT_MAX);
        ASSERT_NE(far, nullptr);
        EXPECT_EQ(far->width, 0);
        EXPECT_EQ(far->height, 0);
        bitmap_destroy(far);
        bitmap_destroy(guard);
        bitmap_destroy(parent);
    }
}

TEST(Bitmap, IdentityAndSameSurface) {
    Bitmap* a = bitmap_create_depth(8, 10, 10);
    Bitmap* b = bitmap_create_depth(8, 10, 10);
    // Both bitmaps still have identity 0 here, so equal zeros must not count as the same surface;
    // a bitmap compared with itself matches nonetheless. Null matches nothing, not even another
    // null.
    EXPECT_FALSE(bitmap_is_same(a, b));
    EXPECT_TRUE(bitmap_is_same(a, a));
    EXPECT_FALSE(bitmap_is_same(a, nullptr));
    EXPECT_FALSE(bitmap_is_same(nullptr, nullptr));

    // The counter is read before the first sub-bitmap is made, because that call gives this value
    // to both the parent and the child. Further children, and children of children, inherit it
    // without using up another number.
    int32_t next = bitmap_identity_counter;
    Bitmap* s1 = bitmap_create_sub(a, 1, 1, 2, 2);
    EXPECT_EQ(a->identity, next);
    EXPECT_EQ(s1->identity, next);
    Bitmap* s2 = bitmap_create_sub(a, 3, 3, 2, 2);
    EXPECT_EQ(s2->identity, next);
    Bitmap* s3 = bitmap_create_sub(s1, 0, 0, 1, 1);
    EXPECT_EQ(s3->identity, next);
    EXPECT_TRUE(bitmap_is_same(s2, s3));
    EXPECT_TRUE(bitmap_is_same(a, s2));
    EXPECT_FALSE(bitmap_is_same(b, s2));

    Bitmap* t = bitmap_create_sub(b, 0, 0, 1, 1);
    // Three sub-bitmaps of the first surface took a single number, so the second surface gets the
    // very next one.
    EXPECT_EQ(b->identity, next + 1);
    EXPECT_FALSE(bitmap_is_same(t, s1));

    // Children come before their parents in this list, and destroying null is accepted.
    for (Bitmap* x : {t, s3, s2, s1, a, b}) bitmap_destroy(x);
    bitmap_destroy(nullptr);
}

namespace {
int draw_mode_hook_calls = 0;
void count_draw_mode() { ++draw_mode_hook_calls; }
}  // namespace

TEST(Bitmap, DrawingModePatternMasksAndHook) {
    draw_mode_hook_calls = 0;
    // Each mask is the largest power of two that fits in the size, minus one: 100 gives 64 - 1 =
    // 63, 20 gives 16 - 1 = 15 and 5 gives 4 - 1 = 3. A pattern of another size therefore repeats
    // only its top left part.
    struct Case {
        int w, h, x_mask, y_mask;
    } cases[] = {{1, 1, 0, 0}, {100, 20, 63, 15}, {64, 64, 63, 63}, {3, 5, 1, 3}};
    for (const Case& c : cases) {
        Bitmap* p = bitmap_create_depth(8, c.w, c.h);
        draw_mode_set(DRAW_MODE_MASKED_PATTERN, p, 7, -3);
        EXPECT_EQ(draw_pattern_x_mask, c.x_mask) << c.w;
        EXPECT_EQ(draw_pattern_y_mask, c.y_mask) << c.h;
        EXPECT_EQ(draw_pattern, p);
        EXPECT_EQ(draw_pattern_x_anchor, 7);
        EXPECT_EQ(draw_pattern_y_anchor, -3);
        bitmap_destroy(p);
    }

    // The remaining driver fields are zero. The driver is a local object, so the global pointer
    // must be cleared before the test ends.
    GfxDriver driver{};
    driver.hook_draw_mode = count_draw_mode;
    gfx_current_driver = &driver;
    draw_mode_xor(1);
    EXPECT_EQ(draw_mode, DRAW_MODE_XOR);
    EXPECT_EQ(draw_pattern, nullptr);
    EXPECT_EQ(draw_pattern_x_mask, 0);
    EXPECT_EQ(draw_pattern_x_anchor, 0);
    draw_mode_xor(0);
    EXPECT_EQ(draw_mode, DRAW_MODE_SOLID);
    draw_mode_set(DRAW_MODE_TRANS, nullptr, 1, 1);
    draw_mode_solid();
    EXPECT_EQ(draw_mode, DRAW_MODE_SOLID);
    EXPECT_EQ(draw_pattern_x_anchor, 0);
    // Two xor calls, one direct set and one solid call make four: the helpers notify the driver
    // exactly once each, even when they only return to solid mode.
    EXPECT_EQ(draw_mode_hook_calls, 4);
    gfx_current_driver = nullptr;
}
