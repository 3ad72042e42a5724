// The bitmap sprite slots at every depth: clipping at each edge, the three
// mirrors, 8-bit sprites on high-colour bitmaps, translucent and lit sprites.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "support/pixel_grid.h"
#include "vintrel/bitmap.h"
#include "vintrel/colortable.h"
#include "vintrel/palette.h"

using namespace vintrel;
using namespace vintrel::test;

namespace {

// A sprite with transparent pixels scattered and in runs, wide enough for
// the four-at-a-time path of the 8-bit routine.
BitmapPtr make_sprite(int depth, int w = 13, int h = 7) {
    BitmapPtr s = make(depth, w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Row 0 has holes at x = 0, 5 and 10, and each further row moves the pattern two
            // columns left. Row 2 also opens with nine transparent pixels, so a whole group of
            // four can be empty.
            bool hole = (x + 2 * y) % 5 == 0 || (y == 2 && x < 9);
            raw_put(s.get(), x, y, hole ? mask_color(depth) : distinct_value(depth, x, y, 11));
        }
    return s;
}

// One position of the sprite and the clip state it is drawn under. The names hold for the default
// 13 by 7 sprite on a 30 by 20 target.
struct Placement {
    const char* name;
    int x, y;
    int clip[4];  // inclusive corners; all zero: whole bitmap
    bool clip_off;
};

// ClipCutsEveryEdge keeps source columns 3 to 8 of rows 2 to 4, and row 2 is transparent there, so
// only rows 3 and 4 can leave marks. LeftOfClip and BelowClip must draw nothing. ClippingOff has
// to lie wholly inside the bitmap, because expected_image then makes no bounds test of its own.
// Two tests below pick entries 1 and 4 by index, so the order matters.
const Placement PLACEMENTS[] = {
    {"Inside", 5, 4, {0, 0, 0, 0}, false},
    {"OffLeftAndTop", -3, -2, {0, 0, 0, 0}, false},
    {"OffRight", 22, 5, {0, 0, 0, 0}, false},
    {"OffBottom", 3, 14, {0, 0, 0, 0}, false},
    {"ClipCutsEveryEdge", 4, 3, {7, 5, 12, 7}, false},
    {"LeftOfClip", 0, 4, {14, 0, 29, 19}, false},
    {"BelowClip", 4, 12, {0, 0, 29, 10}, false},
    {"ClippingOff", 8, 6, {10, 10, 12, 12}, true},
};

// What a sprite slot must leave: pixel (x + j, y + i) changes exactly when it
// lies inside the clip rectangle (if clipping is on) and the source pixel
// picked by `source` is not transparent; `value` gives what it becomes.
BitmapPtr expected_image(const Bitmap* target, const Bitmap* sprite, const Placement& p, uint32_t mask,
                         const std::function<void(int j, int i, int* sj, int* si)>& source,
                         const std::function<uint32_t(uint32_t s, uint32_t d)>& value) {
    // The target must already have its clip and must not be drawn on yet: the clip fields and the
    // old pixels are both read from it, while the result goes into the copy.
    BitmapPtr e = clone(target);
    for (int i = 0; i < sprite->height; ++i)
        for (int j = 0; j < sprite->width; ++j) {
            int X = p.x + j, Y = p.y + i;
            if (target->clip_on) {
                // The right and bottom clip fields are exclusive, unlike the corners stored in
                // Placement.
                if (X < target->clip_left || X >= target->clip_right || Y < target->clip_top || Y >= target->clip_bottom)
                    continue;
            }
            int sj, si;
            source(j, i, &sj, &si);
            uint32_t s = raw_get(sprite, sj, si);
            // The raw source pixel is tested before `value` sees it, so a transparent pixel stays
            // transparent even where a map or blender would give it a visible result.
            if (s == mask) continue;
            raw_put(e.get(), X, Y, value(s, raw_get(target, X, Y)));
        }
    return e;
}

void place(Bitmap* target, const Placement& p) {
    // The right corner stands for the whole rectangle: with clip[2] at 0 the bitmap keeps the clip
    // it came with, so a clip that ends at column 0 cannot be expressed.
    if (p.clip[2]) bitmap_set_clip(target, p.clip[0], p.clip[1], p.clip[2], p.clip[3]);
    // Done after the rectangle is set, so that the slot meets a narrow rectangle which it has to
    // ignore.
    if (p.clip_off) target->clip_on = 0;
}

const auto STRAIGHT = [](int j, int i, int* sj, int* si) {
    *sj = j;
    *si = i;
};
const auto KEEP_SOURCE = [](uint32_t s, uint32_t) { return s; };

}  // namespace

TEST(Sprite, PlainSpritesClipAtEveryEdgeAtEveryDepth) {
    for (int depth : DEPTHS)
        for (const Placement& p : PLACEMENTS) {
            SCOPED_TRACE(std::string(p.name) + " at depth " + std::to_string(depth));
            BitmapPtr target = make(depth, 30, 20);
            fill_distinct(target.get(), 1);
            place(target.get(), p);
            BitmapPtr sprite = make_sprite(depth);
            BitmapPtr e = expected_image(target.get(), sprite.get(), p, mask_color(depth), STRAIGHT, KEEP_SOURCE);
            draw_sprite(target.get(), sprite.get(), p.x, p.y);
            EXPECT_TRUE(bitmaps_equal(target.get(), e.get()));
        }
}

TEST(Sprite, SpriteAtMinusThreeMinusTwoShowsItsInnerPartAtTheOrigin) {
    BitmapPtr target = make(8, 10, 10);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) raw_put(target.get(), x, y, 0xEE);
    BitmapPtr sprite = make(8, 6, 5);
    // The values run from 1 to 46, so none is the transparent 0 and none can be confused with the
    // 0xEE background.
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) raw_put(sprite.get(), x, y, uint32_t(10 * y + x + 1));
    draw_sprite(target.get(), sprite.get(), -3, -2);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            // Three columns and two rows fall off, which leaves source columns 3 to 5 of rows 2 to
            // 4. The pixel at (0, 0) is therefore 10 * 2 + 3 + 1 = 24.
            uint32_t want = x < 3 && y < 3 ? uint32_t(10 * (y + 2) + (x + 3) + 1) : 0xEE;
            EXPECT_EQ(raw_get(target.get(), x, y), want) << x << "," << y;
        }
}

TEST(Sprite, MirrorsFlipTheWholeSpriteBeforeClipping) {
    // A mirror slot, with flags for the source axes that the model has to reverse for it.
    struct Mirror {
        const char* name;
        void (*draw)(Bitmap*, Bitmap*, int, int);
        bool h, v;
    };
    const Mirror mirrors[] = {
        {"Vertical", draw_sprite_vmirror, false, true},
        {"Horizontal", draw_sprite_hmirror, true, false},
        {"Both", draw_sprite_vhmirror, true, true},
    };
    for (int depth : DEPTHS)
        for (const Mirror& m : mirrors)
            for (const Placement& p : PLACEMENTS) {
                SCOPED_TRACE(std::string(m.name) + " " + p.name + " at depth " + std::to_string(depth));
                BitmapPtr target = make(depth, 30, 20);
                fill_distinct(target.get(), 2);
                place(target.get(), p);
                BitmapPtr sprite = make_sprite(depth);
                const int w = sprite->width, h = sprite->height;
                // With a horizontal mirror, columns cut at the target's left edge come from the
                // right of the source: at x = -3 the first visible column is j = 3, read from
                // source column 12 - 3 = 9.
                BitmapPtr e = expected_image(
                    target.get(), sprite.get(), p, mask_color(depth),
                    [&](int j, int i, int* sj, int* si) {
                        *sj = m.h ? w - 1 - j : j;
                        *si = m.v ? h - 1 - i : i;
                    },
                    KEEP_SOURCE);
                m.draw(target.get(), sprite.get(), p.x, p.y);
                EXPECT_TRUE(bitmaps_equal(target.get(), e.get()));
            }
}

TEST(Sprite, HorizontalMirrorOfALeftTransparentHalfLeavesTheRightHalf) {
    BitmapPtr target = make(16, 8, 2);
    fill_distinct(target.get(), 3);
    BitmapPtr before = clone(target.get());
    BitmapPtr sprite = make(16, 8, 2);
    // Source columns 4 to 7 land on target columns 3 to 0. The transparent half lands on columns 4
    // to 7, where the background must survive.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 8; ++x) raw_put(sprite.get(), x, y, x < 4 ? 0xF81F : 0x1234);
    draw_sprite_hmirror(target.get(), sprite.get(), 0, 0);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(raw_get(target.get(), x, y), x < 4 ? 0x1234u : raw_get(before.get(), x, y)) << x;
}

TEST(Sprite, EightBitSpriteOnSixteenBitsGoesThroughThePixelMap) {
    // Multiplying by 257 repeats the index in both bytes, so all 256 entries differ and a wrong
    // index shows. Entry 0 becomes 0x5A5A, which would be visible if a transparent pixel were
    // drawn.
    for (int i = 0; i < 256; ++i) palette_pixel_map[i] = int32_t((i * 257) ^ 0x5A5A) & 0xFFFF;
    for (const Placement& p : PLACEMENTS) {
        SCOPED_TRACE(p.name);
        BitmapPtr target = make(16, 30, 20);
        fill_distinct(target.get(), 4);
        place(target.get(), p);
        BitmapPtr sprite = make_sprite(8);
        // The mask is the 8-bit sprite's 0, not the mask colour of the 16-bit target, because
        // transparency is decided before the map is applied.
        BitmapPtr e = expected_image(target.get(), sprite.get(), p, 0, STRAIGHT,
                                     [](uint32_t s, uint32_t) { return uint32_t(palette_pixel_map[s]); });
        draw_sprite(target.get(), sprite.get(), p.x, p.y);  // picks the from-8 slot
        EXPECT_TRUE(bitmaps_equal(target.get(), e.get()));
    }
}

TEST(Sprite, TranslucentAndLitSpritesUseTheColourMapAtEightBits) {
    auto map = std::make_unique<ColorMap>();
    // The factors differ so that swapped indices show: data[1][2] is 14 but data[2][1] is 18.
    for (int a = 0; a < 256; ++a)
        for (int b = 0; b < 256; ++b) map->data[a][b] = uint8_t(a * 7 + b * 3 + 1);
    current_color_map = map.get();
    const Placement& p = PLACEMENTS[4];
    for (bool lit : {false, true}) {
        SCOPED_TRACE(lit ? "lit" : "translucent");
        BitmapPtr target = make(8, 30, 20);
        fill_distinct(target.get(), 5);
        place(target.get(), p);
        BitmapPtr sprite = make_sprite(8);
        const int level = 77;
        // A translucent sprite takes the row from its own pixel and the column from the target; a
        // lit one takes the row from the level and the column from its own pixel, ignoring the
        // target.
        BitmapPtr e = expected_image(target.get(), sprite.get(), p, 0, STRAIGHT, [&](uint32_t s, uint32_t d) {
            return uint32_t(lit ? map->data[level][s] : map->data[s][d]);
        });
        if (lit) draw_lit_sprite(target.get(), sprite.get(), p.x, p.y, level);
        else draw_trans_sprite(target.get(), sprite.get(), p.x, p.y);
        EXPECT_TRUE(bitmaps_equal(target.get(), e.get()));
    }
    // The map dies with this test, so the global pointer must not keep its address.
    current_color_map = nullptr;
}

TEST(Sprite, TranslucentAndLitSpritesUseTheBlendersAtHighDepths) {
    pixel_shifts_reset();
    const int alpha = 96, level = 200;
    blender_set_translucent(40, 200, 120, alpha);
    for (int depth : {15, 16, 24, 32}) {
        // Depths 24 and 32 share one table.
        const BlenderFunc* table = depth == 15 ? translucent_blenders_15
                                   : depth == 16 ? translucent_blenders_16
                                                 : translucent_blenders_24;
        uint32_t tint = uint32_t(color_make_depth(depth, 40, 200, 120));
        for (bool lit : {false, true}) {
            SCOPED_TRACE(std::string(lit ? "lit" : "translucent") + " at depth " + std::to_string(depth));
            // This placement has no clip rectangle and leaves clipping on, so place() would change
            // nothing and is not called.
            const Placement& p = PLACEMENTS[1];
            BitmapPtr target = make(depth, 30, 20);
            fill_distinct(target.get(), 6);
            BitmapPtr sprite = make_sprite(depth);
            BitmapPtr e = expected_image(target.get(), sprite.get(), p, mask_color(depth), STRAIGHT,
                                         [&](uint32_t s, uint32_t d) {
                                             // The lit case blends the tint with the sprite pixel,
                                             // tint first, and does not use the background.
                                             return lit ? table[level](tint, s) : table[alpha](s, d);
                                         });
            if (lit) draw_lit_sprite(target.get(), sprite.get(), p.x, p.y, level);
            else draw_trans_sprite(target.get(), sprite.get(), p.x, p.y);
            EXPECT_TRUE(bitmaps_equal(target.get(), e.get()));
        }
    }
}

TEST(Sprite, PositionsFarOffTheBitmapDrawNothing) {
    // The lowest int is spelled as a subtraction because 0x80000000 would be an unsigned literal.
    // At either extreme, adding the sprite's size or negating the position can overflow, so a clip
    // test that wraps could take the sprite for a visible one.
    const int far[][2] = {{-0x7FFFFFFF - 1, 0}, {0x7FFFFFFF, 0}, {0, -0x7FFFFFFF - 1}, {0, 0x7FFFFFFF},
                          {-0x7FFFFFFF - 1, -0x7FFFFFFF - 1}};
    for (int depth : DEPTHS) {
        BitmapPtr target = make(depth, 16, 16);
        fill_distinct(target.get(), 9);
        BitmapPtr before = clone(target.get());
        BitmapPtr sprite = make_sprite(depth);
        for (const auto& p : far) {
            draw_sprite(target.get(), sprite.get(), p[0], p[1]);
            draw_sprite_vhmirror(target.get(), sprite.get(), p[0], p[1]);
        }
        EXPECT_TRUE(bitmaps_equal(target.get(), before.get())) << depth;
    }
}
