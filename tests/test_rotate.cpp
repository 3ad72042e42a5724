// rotate_sprite and rotate_sprite_scaled against a per-pixel model of the
// rotation's stepping (box, corner position, steps, clipping, nearest
// sampling), at every depth; the unrotated and quarter-turn cases by their
// expected pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "support/fresh_machine.h"
#include "support/screen_pair.h"
#include "support/pixel_grid.h"
#include "vintrel/bitmap.h"
#include "vintrel/fixmath.h"
#include "vintrel/rotate.h"
#include "vintrel/vintrel.h"

using namespace vintrel;
using namespace vintrel::test;

namespace {

// Rounds a 16.16 value to the nearest integer, halves upward, by adding bit 15 to the floor:
// 0x18000 (1.5) gives 2 and -0x8000 (-0.5) gives -1 + 1 = 0.
int32_t nearest(int32_t v) { return (v >> 16) + ((v >> 15) & 1); }
// Multiplies modulo 2^32. Going through uint32_t keeps the wrap defined, where a signed overflow
// would be undefined; HugeScale's box size depends on it.
int32_t mul(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }
int32_t add(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
// Eleven bits of m make one turn, read backwards from 512 table entries, so four neighbouring
// values share an entry: -3 masks to 2045, 2045 >> 2 is 511, and entry 0 is read.
int32_t step_entry(int32_t m) { return fixed_cos_table[511 - ((m & 0x7FF) >> 2)]; }

// The rotation written out step by step, one pixel at a time, clipping by
// repeated single steps.
void model_rotate(Bitmap* d, const Bitmap* s, int x, int y, Fixed angle, Fixed scale) {
    int32_t w = s->width, h = s->height;
    const int32_t e = (w / 2) << 16, f = (h / 2) << 16;
    const int32_t ac = fatan2(f, e) & 0xFFFFFF, ae = fatan2(f, -e) & 0xFFFFFF;
    // Half the sprite's diagonal in 16.16. For 3x4, (16 + 9) * 64 = 1600 has the fixed-point root
    // 10240, and 16 times that is 163840, or 2.5.
    int32_t o = mul(fsqrt(int32_t((((uint32_t(h * h)) & 0x3FFFFFF) + (uint32_t(w * w) & 0x3FFFFFF)) * 64)), 16);
    const int32_t a1 = (ac - angle) & 0xFFFFFF;
    // The source position at the unturned box's top-left corner, found by turning that corner back
    // about (e, f). It needs o before scaling, because the larger box and the smaller steps cancel
    // out here.
    int32_t u = e - fmul(o, fcos(a1)), v = f - fmul(o, fsin(a1));
    // Counts 2048ths of a turn, rounded up and wrapped: 0xFFF000 gives 0, the same steps as angle
    // 0.
    const int32_t k = ((angle + 0x1FFF) & 0xFFFFFF) >> 13;
    // B and C move u and v by one column, E and D move them by one row. At a quarter turn k is
    // 512, so B and D are 0, C is -1 and E is +1.
    int32_t B = step_entry(k - 3), C = step_entry(k + 509), D = B, E = step_entry(k - 515);
    if (scale != FIXED_ONE) {
        o = fmul(o, scale);
        w = nearest(mul(scale, w));
        h = nearest(mul(scale, h));
        const uint32_t mag = scale < 0 ? uint32_t(-int64_t(scale)) : uint32_t(scale);
        // The 16.16 reciprocal of the scale: 0x8000 gives 0x20000, two source pixels per
        // destination pixel. Magnitudes 0, 1 and 2 would not fit in 31 bits, so the quotient is
        // capped before the sign goes back on.
        uint64_t q = mag ? (uint64_t(1) << 32) / mag : UINT64_MAX;
        if (q > 0x7FFFFFFF) q = 0x7FFFFFFF;
        const int32_t r = scale < 0 ? -int32_t(q) : int32_t(q);
        B = fmul(B, r), C = fmul(C, r), D = fmul(D, r), E = fmul(E, r);
    }
    const int32_t a2 = (angle + ac) & 0xFFFFFF, a3 = (angle + ae) & 0xFFFFFF;
    // Opposite corners mirror each other, so two adjacent ones suffice: the larger absolute offset
    // on each axis is half the turned box.
    const int32_t px = std::max(std::abs(nearest(fmul(o, fcos(a2)))), std::abs(nearest(fmul(o, fcos(a3)))));
    const int32_t py = std::max(std::abs(nearest(fmul(o, fsin(a2)))), std::abs(nearest(fmul(o, fsin(a3)))));
    // How far the turned box reaches past the unturned one on each side, negative if it is
    // narrower. A 10x20 sprite at a quarter turn has px 10 and py 5, so R is 5, width 20, diff -5
    // and height 10.
    const int32_t R = px - w / 2;
    int left = x - R, width = w + 2 * R, top = y + h / 2 - py, height = h % 2 + 2 * py;
    const int32_t diff = py - h / 2;
    // Moves the start from the unturned corner to the turned box's corner. For that 10x20 sprite
    // it goes from (-5, 15) to (0, 20).
    v -= mul(R, C) + mul(diff, D);
    u -= mul(R, B) + mul(diff, E);
    // Columns and rows cut at the left and top must advance u and v too, or the picture would
    // shift; cutting at the right and bottom only shortens the box.
    if (d->clip_on) {
        while (left < d->clip_left) left++, width--, v = add(v, C), u = add(u, B);
        while (top < d->clip_top) top++, height--, v = add(v, D), u = add(u, E);
        while (left + width > d->clip_right) width--;
        while (top + height > d->clip_bottom) height--;
        if (width < 1 || height < 1) return;
    }
    const int depth = s->ops->depth;
    const uint32_t mask = depth == 24 ? 0xFF00FF : mask_color(depth);
    for (int r = 0; r < height; ++r) {
        int32_t uu = add(u, mul(r, E)), vv = add(v, mul(r, D));
        for (int c = 0; c < width; ++c, uu = add(uu, B), vv = add(vv, C)) {
            const int32_t sx = nearest(uu), sy = nearest(vv);
            // The unsigned comparison rejects negative positions along with those past the end.
            // Parts of the box lie outside the turned sprite, and there the destination keeps its
            // pixels.
            if (uint32_t(sx) >= uint32_t(s->width) || uint32_t(sy) >= uint32_t(s->height)) continue;
            const uint32_t p = raw_get(s, sx, sy);
            if (p != mask) raw_put(d, left + c, top + r, p);
        }
    }
}

// An opaque sprite with a mask-coloured hole pattern.
BitmapPtr holed_sprite(int depth, int w, int h) {
    BitmapPtr s = make(depth, w, h);
    // The fill goes first because the holes overwrite it. Position (0, 0) is a hole at any size,
    // so a 1x1 sprite is wholly transparent.
    fill_distinct(s.get(), 11);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if ((x + 2 * y) % 5 == 0) raw_put(s.get(), x, y, mask_color(depth));
    return s;
}

}  // namespace

TEST(Rotate, MatchesThePerPixelModelAtEveryDepth) {
    FreshMachine m;
    struct Case {
        const char* name;
        int w, h, x, y;
        Fixed angle, scale;
    };
    // A full turn is 0x1000000, so 0x200000 is an eighth. TinyScale makes the width 33 * 3 /
    // 65536, which rounds to 0, so the model draws nothing.
    const Case cases[] = {
        {"EighthTurn", 16, 12, 10, 12, 0x200000, FIXED_ONE},
        {"OddSizeSmallAngle", 15, 9, 20, 14, 0x0A3D7, FIXED_ONE},
        {"NegativeAngle", 12, 20, 8, 6, -0x355555, FIXED_ONE},
        {"NearlyAFullTurn", 10, 10, 14, 10, 0xFFF000, FIXED_ONE},
        {"HalfTurn", 13, 8, 17, 9, 0x800000, FIXED_ONE},
        {"ScaledUp", 9, 11, 12, 10, 0x1C0000, 0x28000},
        {"ScaledDown", 30, 22, 14, 8, 0x4B0000, 0x6000},
        {"NegativeScale", 10, 14, 16, 12, 0x123456, -0x18000},
        {"ClippedEverywhere", 40, 36, -6, -10, 0x155555, 0x14000},
        // Saturated and wrapping sizes and steps.
        {"HugeScale", 7, 5, 20, 20, 0x0F0000, 0x7FFF0000},
        {"LargeScale", 9, 6, 20, 20, 0x330000, 0x1230000},
        {"TinyScale", 33, 17, 20, 20, 0x0F0000, 0x3},
    };
    for (int depth : DEPTHS)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " depth " + std::to_string(depth));
            BitmapPtr s = holed_sprite(depth, c.w, c.h);
            BitmapPtr d = make(depth, 48, 40);
            fill_distinct(d.get(), 5);
            bitmap_set_clip(d.get(), 2, 3, 45, 37);
            // Copied before the rotation so that both start from the same background. The clip
            // must match as well, since the model reads it from its destination.
            BitmapPtr want = clone(d.get());
            bitmap_set_clip(want.get(), 2, 3, 45, 37);
            rotate_sprite_scaled(d.get(), s.get(), c.x, c.y, c.angle, c.scale);
            model_rotate(want.get(), s.get(), c.x, c.y, c.angle, c.scale);
            EXPECT_TRUE(bitmaps_equal(d.get(), want.get()));
        }
}

TEST(Rotate, ManyAnglesAndScalesMatchTheModel) {
    FreshMachine m;
    uint32_t seed = 12345;
    // The fixed seed repeats the same cases on each run. Adding or moving a call to next() changes
    // the cases after it.
    auto next = [&] { return seed = seed * 1103515245u + 12345u; };
    for (int i = 0; i < 300; ++i) {
        const int depth = DEPTHS[next() % 5];
        const int w = 1 + int(next() % 40), h = 1 + int(next() % 40);
        // Angles span one turn either way. Every third case is unscaled; the others run from 1/8
        // to just under 4.125.
        const Fixed angle = Fixed(next() & 0x1FFFFFF) - 0x1000000;
        const Fixed scale = (i % 3 == 0) ? FIXED_ONE : Fixed(0x2000 + next() % 0x40000);
        const int x = int(next() % 60) - 20, y = int(next() % 50) - 15;
        SCOPED_TRACE("case " + std::to_string(i));
        BitmapPtr s = holed_sprite(depth, w, h);
        BitmapPtr d = make(depth, 50, 40);
        fill_distinct(d.get(), 6);
        BitmapPtr want = clone(d.get());
        rotate_sprite_scaled(d.get(), s.get(), x, y, angle, scale);
        model_rotate(want.get(), s.get(), x, y, angle, scale);
        ASSERT_TRUE(bitmaps_equal(d.get(), want.get())) << "depth " << depth << " " << w << "x" << h << " angle "
                                                        << angle << " scale " << scale;
    }
}

TEST(Rotate, AngleZeroDrawsTheSpriteUnturnedAtEveryDepth) {
    FreshMachine m;
    for (int depth : DEPTHS) {
        SCOPED_TRACE("depth " + std::to_string(depth));
        BitmapPtr s = holed_sprite(depth, 12, 8);
        BitmapPtr d = make(depth, 30, 20);
        fill_distinct(d.get(), 2);
        BitmapPtr want = clone(d.get());
        // (7, 5) is where the unturned sprite's top-left corner goes, not its centre.
        rotate_sprite(d.get(), s.get(), 7, 5, 0);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 12; ++x)
                if (raw_get(s.get(), x, y) != mask_color(depth)) raw_put(want.get(), 7 + x, 5 + y, raw_get(s.get(), x, y));
        EXPECT_TRUE(bitmaps_equal(d.get(), want.get()));
    }
}

TEST(Rotate, QuarterTurnCoversTheTurnedBox) {
    FreshMachine m;
    BitmapPtr s = make(8, 10, 20);
    fill_distinct(s.get(), 1);
    BitmapPtr d = make(8, 60, 60);
    clear(d.get());
    const int x = 20, y = 15;
    rotate_sprite(d.get(), s.get(), x, y, 0x400000);
    // The box is 20 wide and 10 high, centred on (x + 5, y + 10). The turn is
    // about source position (5, 10), the sprite's centre rounded up, so box
    // column c shows sprite row 20 - c and the first column samples the row
    // just past the sprite; box row r shows sprite column r.
    const int left = x + 5 - 10, top = y + 10 - 5;
    // With x 20 and y 15 the box starts at (15, 20), so sprite pixels are expected in columns 16
    // to 34 and rows 20 to 29. Scanning the whole bitmap also catches stray writes.
    for (int yy = 0; yy < 60; ++yy)
        for (int xx = 0; xx < 60; ++xx) {
            const int c = xx - left, r = yy - top;
            const bool inside = c >= 1 && c < 20 && r >= 0 && r < 10;
            ASSERT_EQ(raw_get(d.get(), xx, yy), inside ? raw_get(s.get(), r, 20 - c) : 0u) << xx << "," << yy;
        }
}

TEST(Rotate, RefusesSpritesOfAnotherDepth) {
    FreshMachine m;
    BitmapPtr s = holed_sprite(16, 8, 8), d = make(32, 16, 16);
    // Distinct background pixels make a stray write visible; the refusal shows only as an
    // unchanged destination.
    fill_distinct(d.get(), 3);
    BitmapPtr want = clone(d.get());
    rotate_sprite(d.get(), s.get(), 4, 4, 0x100000);
    EXPECT_TRUE(bitmaps_equal(d.get(), want.get()));
}

TEST(Rotate, VgaAndModeXScreensGetTheMemoryPicture) {
    for (uint32_t card : {GFX_VGA, GFX_MODEX}) {
        SCOPED_TRACE(card == GFX_VGA ? "VGA" : "Mode-X");
        FreshMachine m;
        // The sub-bitmap's plane offset is 1.
        ScreenAndMemory pair(card, 161, 11, 150, 120);
        ASSERT_TRUE(pair.ok()) << lib_error_text;
        BitmapPtr s = holed_sprite(8, 21, 14);
        for (auto [screen, mem] : {pair.whole(), pair.sub()}) {
            bitmap_set_clip(screen, 2, 3, 141, 117);
            bitmap_set_clip(mem, 2, 3, 141, 117);
            const Fixed angles[] = {0, 0x0A0000, 0x2B0000, 0x400000, 0x9C0000, -0x123456};
            int i = 0;
            for (Fixed a : angles) {
                // Six angles keep i / 6 at 0, so x runs from -6 to 129 along one row at y = -5,
                // crossing the left, top and right clip edges, while the scale grows from 1 to
                // 2.25.
                const int x = -6 + 27 * (i % 6), y = -5 + 40 * (i / 6);
                for (Bitmap* b : {screen, mem}) {
                    rotate_sprite_scaled(b, s.get(), x, y, a, 0x10000 + i * 0x4000);
                    rotate_sprite(b, s.get(), x + 9, y + 60, a);
                }
                ++i;
            }
        }
        EXPECT_TRUE(pair.same_pixels(3000));
    }
}
