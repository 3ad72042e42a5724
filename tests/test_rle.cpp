// Run-length-encoded sprites: the encoding, and drawing that leaves what the
// bitmap sprite routines leave under every clip, at every depth.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "support/pixel_grid.h"
#include "vintrel/bitmap.h"
#include "vintrel/colortable.h"
#include "vintrel/palette.h"
#include "vintrel/sprite.h"

using namespace vintrel;
using namespace vintrel::test;

namespace {

// Lets a unique_ptr free the sprite even when a failed ASSERT returns from the test early.
struct RleDeleter {
    void operator()(RleSprite* s) const { rle_sprite_destroy(s); }
};
using RlePtr = std::unique_ptr<RleSprite, RleDeleter>;

// The size field counts bytes, also at depths with wider units, so this copies the whole encoding.
std::vector<uint8_t> data_of(const RleSprite* s) { return std::vector<uint8_t>(s->data, s->data + s->size); }

}  // namespace

TEST(RleEncode, AllTransparentRowOf300) {
    BitmapPtr b = make(8, 300, 1);
    for (int x = 0; x < 300; ++x) raw_put(b.get(), x, 0, 0);
    RlePtr s(rle_sprite_create(b.get()));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->width, 300);
    EXPECT_EQ(s->height, 1);
    EXPECT_EQ(s->depth, 8);
    // Skips are negative counts of at most 128 pixels: 300 is 128 + 128 + 44, stored as 0x80, 0x80
    // and 0xD4 (-44). A zero ends the row.
    EXPECT_EQ(data_of(s.get()), (std::vector<uint8_t>{0x80, 0x80, 0xD4, 0x00}));
}

TEST(RleEncode, VisibleRunsSplitAfter127) {
    BitmapPtr b = make(8, 130, 1);
    // Values run from 1 up and never reach 0, the transparent colour, so the row is one visible
    // stretch.
    for (int x = 0; x < 130; ++x) raw_put(b.get(), x, 0, uint32_t(x % 200 + 1));
    RlePtr s(rle_sprite_create(b.get()));
    std::vector<uint8_t> want{0x7F};
    // A visible run is a positive count and then its pixels. The largest signed byte is 127, so
    // 130 pixels become runs of 127 and 3.
    for (int x = 0; x < 127; ++x) want.push_back(uint8_t(x + 1));
    want.push_back(0x03);
    for (int x = 127; x < 130; ++x) want.push_back(uint8_t(x + 1));
    want.push_back(0x00);
    EXPECT_EQ(data_of(s.get()), want);
}

TEST(RleEncode, WideUnitsAndMaskTerminators) {
    // 15 bits: rows "visible, mask, mask, visible" and "all mask".
    BitmapPtr b = make(15, 4, 2);
    const uint32_t row0[] = {0x1234, 0x7C1F, 0x7C1F, 0x0001};
    for (int x = 0; x < 4; ++x) {
        raw_put(b.get(), x, 0, row0[x]);
        raw_put(b.get(), x, 1, 0x7C1F);
    }
    RlePtr s(rle_sprite_create(b.get()));
    ASSERT_EQ(s->size, 2 * 8);
    std::vector<uint16_t> words(8);
    std::memcpy(words.data(), s->data, 16);
    // Row 0 is one pixel, a skip of two (0xFFFE), one pixel and the end mark; row 1 is a skip of
    // four (0xFFFC) and the end mark. At this depth the mask colour ends a row in place of zero.
    EXPECT_EQ(words, (std::vector<uint16_t>{1, 0x1234, 0xFFFE, 1, 0x0001, 0x7C1F, 0xFFFC, 0x7C1F}));
    // 24 bits: a whole word per unit, terminator 0xFF00FF.
    BitmapPtr c = make(24, 2, 1);
    raw_put(c.get(), 0, 0, 0xFF00FF);
    raw_put(c.get(), 1, 0, 0xABCDEF);
    RlePtr t(rle_sprite_create(c.get()));
    std::vector<uint32_t> units(size_t(t->size) / 4);
    std::memcpy(units.data(), t->data, size_t(t->size));
    EXPECT_EQ(units, (std::vector<uint32_t>{0xFFFFFFFF, 1, 0xABCDEF, 0xFF00FF}));
}

TEST(RleEncode, NoRowsGiveAnEmptyRecord) {
    BitmapPtr b = make(16, 5, 0);
    RlePtr s(rle_sprite_create(b.get()));
    ASSERT_NE(s, nullptr);
    // A bitmap without rows still gives a sprite, not null, so callers need no special case for
    // it.
    EXPECT_EQ(s->size, 0);
    EXPECT_EQ(s->width, 5);
    rle_sprite_destroy(nullptr);
}

namespace {

// Transparent stretches longer than one skip unit and visible stretches
// longer than one count, with short runs and single pixels in between.
BitmapPtr make_rle_source(int depth) {
    const int w = 300, h = 9;
    BitmapPtr s = make(depth, w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The first hole runs from x = 21 to 159 + y. In row 0 that is 139 pixels, which takes
            // two skip units, 128 and 11, and its right edge moves by one pixel a row. Row 4 is
            // wholly transparent.
            bool hole = (x > 20 && x < 160 + y) || (x % 7 == 3) || (x > 250 && x < 254) || y == 4;
            raw_put(s.get(), x, y, hole ? mask_color(depth) : distinct_value(depth, x, y, 21));
        }
    return s;
}

struct Clip {
    const char* name;
    int x, y;
    // Left, top, right and bottom, the last two inclusive. A right edge of 0 means that the
    // bitmap's own clip is kept, so a clip ending at column 0 cannot be written here.
    int clip[4];
    // Turns clipping off after the rectangle is set. The sprite must then lie wholly inside the
    // bitmap, as 300 by 9 at (10, 2) does in 400 by 20.
    bool clip_off;
};

// The left edges fall inside a long skip, inside a long visible run, on a
// run boundary; right edges likewise.
const Clip CLIPS[] = {
    {"Inside", 10, 2, {0, 0, 0, 0}, false},
    {"ClipOff", 10, 2, {50, 5, 100, 8}, true},
    {"LeftInsideVisibleRun", -5, 1, {0, 0, 0, 0}, false},
    {"LeftInsideLongSkip", -100, 1, {0, 0, 0, 0}, false},
    {"LeftOnRunBoundary", -21, 1, {0, 0, 0, 0}, false},
    {"LeftEdgeOfClip", 10, 1, {140, 0, 399, 19}, false},
    {"RightInsideVisible", 200, 0, {0, 0, 0, 0}, false},
    {"RightInsideSkip", 0, 0, {0, 0, 99, 19}, false},
    {"TopAndBottom", 5, -3, {0, 2, 399, 6}, false},
    {"NarrowWindow", 0, 0, {150, 3, 170, 7}, false},
    {"EntirelyRight", 400, 0, {0, 0, 0, 0}, false},
    {"EntirelyBelow", 0, 25, {0, 0, 0, 0}, false},
    {"EntirelyLeft", -300, 0, {0, 0, 0, 0}, false},
    {"LastColumnOnly", -299, 0, {0, 0, 0, 0}, false},
};

void apply(Bitmap* b, const Clip& c) {
    if (c.clip[2]) bitmap_set_clip(b, c.clip[0], c.clip[1], c.clip[2], c.clip[3]);
    if (c.clip_off) b->clip_on = 0;
}

}  // namespace

TEST(RleDraw, EqualsDrawSpriteUnderEveryClip) {
    for (int depth : DEPTHS) {
        BitmapPtr source = make_rle_source(depth);
        RlePtr rle(rle_sprite_create(source.get()));
        ASSERT_NE(rle, nullptr);
        for (const Clip& c : CLIPS) {
            SCOPED_TRACE(std::string(c.name) + " at depth " + std::to_string(depth));
            BitmapPtr a = make(depth, 400, 20);
            fill_distinct(a.get(), 3);
            apply(a.get(), c);
            BitmapPtr b = clone(a.get());
            // Sets the clip on the copy as well, so the comparison does not depend on what clone
            // carries over.
            apply(b.get(), c);
            draw_rle_sprite(a.get(), rle.get(), c.x, c.y);
            b->ops->draw_sprite(b.get(), source.get(), c.x, c.y);
            // The whole bitmaps are compared over a patterned background, so a stray pixel outside
            // the clip or in a hole fails too.
            EXPECT_TRUE(bitmaps_equal(a.get(), b.get()));
        }
    }
}

TEST(RleDraw, TranslucentAndLitEqualTheBitmapSpriteSlots) {
    auto map = std::make_unique<ColorMap>();
    // The factors differ so that swapped arguments show: entry (1, 2) is 30 and entry (2, 1) is
    // 24.
    for (int a = 0; a < 256; ++a)
        for (int b = 0; b < 256; ++b) map->data[a][b] = uint8_t(a * 5 + b * 11 + 3);
    // The global only borrows the table, so it is set back to null at the end, before the table is
    // freed.
    current_color_map = map.get();
    pixel_shifts_reset();
    blender_set_translucent(200, 30, 90, 150);
    for (int depth : DEPTHS) {
        BitmapPtr source = make_rle_source(depth);
        RlePtr rle(rle_sprite_create(source.get()));
        // Positions in CLIPS: inside, cut at the left, cut at the right, and a narrow window.
        // Reordering that table changes what is tested here.
        for (int ci : {0, 2, 6, 9}) {
            const Clip& c = CLIPS[ci];
            for (bool lit : {false, true}) {
                SCOPED_TRACE(std::string(lit ? "lit " : "translucent ") + c.name + " at depth " +
                             std::to_string(depth));
                BitmapPtr a = make(depth, 400, 20);
                fill_distinct(a.get(), 4);
                apply(a.get(), c);
                BitmapPtr b = clone(a.get());
                apply(b.get(), c);
                if (lit) {
                    draw_lit_rle_sprite(a.get(), rle.get(), c.x, c.y, 90);
                    draw_lit_sprite(b.get(), source.get(), c.x, c.y, 90);
                } else {
                    draw_trans_rle_sprite(a.get(), rle.get(), c.x, c.y);
                    draw_trans_sprite(b.get(), source.get(), c.x, c.y);
                }
                EXPECT_TRUE(bitmaps_equal(a.get(), b.get()));
            }
        }
    }
    current_color_map = nullptr;
}

TEST(RleDraw, PositionsFarOffTheBitmapDrawNothing) {
    // The smallest int is written as a subtraction because 0x80000000 would be an unsigned
    // literal. At the largest one, adding the sprite's width of 300 would overflow, so the
    // clipping has to cope with positions at both ends of the range.
    const int far[][2] = {{-0x7FFFFFFF - 1, 0}, {0x7FFFFFFF, 0}, {0, -0x7FFFFFFF - 1}, {0, 0x7FFFFFFF},
                          {0x7FFFFFF0, 0x7FFFFFF0}};
    for (int depth : DEPTHS) {
        BitmapPtr source = make_rle_source(depth);
        RlePtr rle(rle_sprite_create(source.get()));
        BitmapPtr target = make(depth, 16, 16);
        fill_distinct(target.get(), 9);
        BitmapPtr before = clone(target.get());
        // All the positions are drawn before the one comparison, so a failure names the depth but
        // not the position.
        for (const auto& p : far) draw_rle_sprite(target.get(), rle.get(), p[0], p[1]);
        EXPECT_TRUE(bitmaps_equal(target.get(), before.get())) << depth;
    }
}
