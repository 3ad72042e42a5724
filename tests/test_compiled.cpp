// Compiled sprites: the generated i386 bytes, and drawing through the
// processor layer (translated and interpreted) that leaves what draw_sprite
// leaves, at every depth and in the planar layout.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/cpu_exec.h"
#include "platform/machine.h"
#include "platform/runtime.h"
#include "platform/vga.h"
#include "support/fresh_machine.h"
#include "support/pixel_grid.h"
#include "support/planar_window.h"
#include "vintrel/bitmap.h"
#include "vintrel/sprite.h"

using namespace vintrel;
using namespace vintrel::test;

namespace {

// A unique_ptr skips its deleter when it holds null, so a failed compiled_sprite_create reaches
// the ASSERT_NE in the tests without a destroy call on nothing.
struct CompiledDeleter {
    void operator()(CompiledSprite* s) const { compiled_sprite_destroy(s); }
};
using CompiledPtr = std::unique_ptr<CompiledSprite, CompiledDeleter>;

// Copies exactly length bytes of routine k into a vector, so that EXPECT_EQ compares by content
// and prints both byte lists on a mismatch. A linear sprite uses k = 0 alone; a planar one uses k
// as the plane number, 0 to 3.
std::vector<uint8_t> code_of(const CompiledSprite* cs, int k) {
    return std::vector<uint8_t>(cs->code[k].code, cs->code[k].code + cs->code[k].length);
}

BitmapPtr row_bitmap(int depth, std::initializer_list<uint32_t> pixels) {
    BitmapPtr b = make(depth, int(pixels.size()), 1);
    int x = 0;
    for (uint32_t p : pixels) raw_put(b.get(), x++, 0, p);
    return b;
}

// These bytes open each row of a linear routine, even a row with nothing to draw. Planar routines
// do not contain them as a whole; they have only the last two bytes, placed between rows.
const std::vector<uint8_t> PROLOGUE = {0x89, 0xF8, 0xFF, 0xD6, 0x01, 0xC8};

std::vector<uint8_t> cat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

}  // namespace

TEST(CompiledCode, RowOfThreeEightBitPixels) {
    BitmapPtr b = row_bitmap(8, {1, 2, 3});
    CompiledPtr cs(compiled_sprite_create(b.get(), 0));
    ASSERT_NE(cs, nullptr);
    EXPECT_EQ(cs->planar, 0);
    EXPECT_EQ(cs->depth, 8);
    EXPECT_EQ(cs->width, 3);
    EXPECT_EQ(cs->height, 1);
    // Pixels 1 and 2 share one two-byte store at offset 0 and pixel 3 gets a one-byte store at
    // offset 2, so the widest store that fits is taken first. The closing 0xC3 appears once, after
    // the last row.
    EXPECT_EQ(code_of(cs.get(), 0),
              (std::vector<uint8_t>{0x89, 0xF8, 0xFF, 0xD6, 0x01, 0xC8, 0x66, 0x64, 0xC7, 0x40, 0x00, 0x01, 0x02, 0x64,
                                    0xC6, 0x40, 0x02, 0x03, 0xC3}));
    // A linear sprite fills slot 0 only. The next slot must stay null.
    EXPECT_EQ(cs->code[1].code, nullptr);
}

TEST(CompiledCode, StoresGroupedPerDepth) {
    struct Case {
        const char* name;
        BitmapPtr sprite;
        std::vector<uint8_t> code;
    };
    std::vector<Case> cases;
    // Seven bytes split as 4 + 2 + 1, at offsets 0, 4 and 6.
    cases.push_back({"EightBitRunOfSeven", row_bitmap(8, {1, 2, 3, 4, 5, 6, 7}),
                     cat({PROLOGUE,
                          {0x64, 0xC7, 0x40, 0x00, 1, 2, 3, 4, 0x66, 0x64, 0xC7, 0x40, 0x04, 5, 6, 0x64, 0xC6, 0x40, 0x06,
                           7, 0xC3}})});
    // 0x7C1F is the mask colour here, so pixel 3 is a hole. Each pixel takes two bytes: the first
    // two share a four-byte store at 0, the third goes to 4, bytes 6 and 7 are skipped, and the
    // last pixel lands at 8.
    cases.push_back({"FifteenBitRunsAroundAHole", row_bitmap(15, {0x1111, 0x2222, 0x3333, 0x7C1F, 0x4444}),
                     cat({PROLOGUE,
                          {0x64, 0xC7, 0x40, 0x00, 0x11, 0x11, 0x22, 0x22, 0x66, 0x64, 0xC7, 0x40, 0x04, 0x33, 0x33,
                           0x66, 0x64, 0xC7, 0x40, 0x08, 0x44, 0x44, 0xC3}})});
    // At this depth a run is cut by bytes and not by pixels: three pixels are 9 bytes, stored as 4
    // + 4 + 1, and the first store already holds the low byte of the second pixel.
    cases.push_back({"TwentyFourBitThreePixels", row_bitmap(24, {0x030201, 0x060504, 0x090807}),
                     cat({PROLOGUE,
                          {0x64, 0xC7, 0x40, 0x00, 1, 2, 3, 4, 0x64, 0xC7, 0x40, 0x04, 5, 6, 7, 8, 0x64, 0xC6, 0x40,
                           0x08, 9, 0xC3}})});
    // The single pixel is 3 bytes, stored as 2 + 1 at offsets 0 and 2. The hole covers bytes 3 to
    // 5, so the pair after it starts at 6 and its 6 bytes split as 4 + 2, at 6 and 10.
    cases.push_back({"TwentyFourBitOneAndTwoPixels",
                     row_bitmap(24, {0x030201, 0xFF00FF, 0x060504, 0x090807}),
                     cat({PROLOGUE,
                          {0x66, 0x64, 0xC7, 0x40, 0x00, 1, 2, 0x64, 0xC6, 0x40, 0x02, 3, 0x64, 0xC7, 0x40, 0x06, 4, 5,
                           6, 7, 0x66, 0x64, 0xC7, 0x40, 0x0A, 8, 9, 0xC3}})});
    // One pixel already fills the largest store, so nothing is merged. The hole takes bytes 4 to
    // 7, which puts the second store at offset 8.
    cases.push_back({"ThirtyTwoBitPerPixel", row_bitmap(32, {0x44332211, 0xFF00FF, 0x88776655}),
                     cat({PROLOGUE,
                          {0x64, 0xC7, 0x40, 0x00, 0x11, 0x22, 0x33, 0x44, 0x64, 0xC7, 0x40, 0x08, 0x55, 0x66, 0x77,
                           0x88, 0xC3}})});
    {
        // Only column 150 is opaque. A one-byte offset is signed and ends at 127, so 150 has to be
        // written as four bytes, low byte first.
        BitmapPtr wide = make(8, 200, 1);
        for (int x = 0; x < 200; ++x) raw_put(wide.get(), x, 0, x == 150 ? 9u : 0u);
        cases.push_back({"OffsetPast127UsesFourBytes", std::move(wide),
                         cat({PROLOGUE, {0x64, 0xC6, 0x80, 150, 0, 0, 0, 9, 0xC3}})});
    }
    {
        // The middle row is fully transparent and still gets its prologue, because row stepping
        // must not depend on the contents. Three rows have two joining 0x47 bytes; none follows
        // the last row.
        BitmapPtr two = make(8, 1, 3);
        raw_put(two.get(), 0, 0, 5);
        raw_put(two.get(), 0, 1, 0);
        raw_put(two.get(), 0, 2, 6);
        cases.push_back({"RowsJoinedByIncEdi", std::move(two),
                         cat({PROLOGUE, {0x64, 0xC6, 0x40, 0x00, 5, 0x47}, PROLOGUE, {0x47}, PROLOGUE,
                              {0x64, 0xC6, 0x40, 0x00, 6, 0xC3}})});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CompiledPtr cs(compiled_sprite_create(c.sprite.get(), 0));
        ASSERT_NE(cs, nullptr);
        EXPECT_EQ(code_of(cs.get(), 0), c.code);
    }
}

TEST(CompiledCode, PlanarSpritesHaveOneRoutinePerPlane) {
    // Row 0 holds 1 to 5 and row 1 holds 11 to 15. Clearing column 2 of row 1 removes the 13,
    // which leaves plane 2 with an empty second row.
    BitmapPtr b = make(8, 5, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 5; ++x) raw_put(b.get(), x, y, uint32_t(10 * y + x + 1));
    raw_put(b.get(), 2, 1, 0);
    CompiledPtr cs(compiled_sprite_create(b.get(), 1));
    ASSERT_NE(cs, nullptr);
    EXPECT_EQ(cs->planar, 1);
    // Stands between two rows of a plane's routine even when the next row stores nothing, as plane
    // 2 shows. Columns 0 and 4 are neighbours within plane 0, so their values 1 and 5 share one
    // two-byte store at offset 0.
    const std::vector<uint8_t> next_row = {0x01, 0xC8};
    // Plane 0: columns 0 and 4; plane 1: column 1; plane 2: column 2 (a hole
    // on row 1); plane 3: column 3.
    EXPECT_EQ(code_of(cs.get(), 0), cat({{0x66, 0x64, 0xC7, 0x40, 0x00, 1, 5}, next_row,
                                         {0x66, 0x64, 0xC7, 0x40, 0x00, 11, 15, 0xC3}}));
    EXPECT_EQ(code_of(cs.get(), 1), cat({{0x64, 0xC6, 0x40, 0x00, 2}, next_row, {0x64, 0xC6, 0x40, 0x00, 12, 0xC3}}));
    EXPECT_EQ(code_of(cs.get(), 2), cat({{0x64, 0xC6, 0x40, 0x00, 3}, next_row, {0xC3}}));
    EXPECT_EQ(code_of(cs.get(), 3), cat({{0x64, 0xC6, 0x40, 0x00, 4}, next_row, {0x64, 0xC6, 0x40, 0x00, 14, 0xC3}}));
}

namespace {

BitmapPtr make_sprite(int depth, int w, int h) {
    BitmapPtr s = make(depth, w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The first term makes a hole wherever x and y have the same remainder modulo 4, so
            // the holes shift by one column per row. The second empties columns 3 to 10 of row 1,
            // which gives a gap longer than any single store.
            bool hole = (x * 3 + y) % 4 == 0 || (y == 1 && x > 2 && x < 11);
            raw_put(s.get(), x, y, hole ? mask_color(depth) : distinct_value(depth, x, y, 31));
        }
    return s;
}

// The parameter goes straight to exec_set_translation: true runs the routines translated, false
// interpreted.
class CompiledDraw : public ::testing::TestWithParam<bool> {};

}  // namespace

TEST_P(CompiledDraw, EqualsDrawSpriteAtEveryDepth) {
    FreshMachine m;
    pc::exec_set_translation(GetParam());
    struct Where {
        int x, y;
        bool selector_with_base;
    };
    // No position needs clipping. The third one is flush with the far corner: 23 + 17 = 40 and 15
    // + 9 = 24, so a store past the end of a row or of the bitmap would matter there.
    const Where places[] = {{0, 0, false}, {7, 3, false}, {40 - 17, 24 - 9, false}, {5, 6, true}};
    for (int depth : DEPTHS) {
        BitmapPtr sprite = make_sprite(depth, 17, 9);
        CompiledPtr cs(compiled_sprite_create(sprite.get(), 0));
        ASSERT_NE(cs, nullptr);
#if defined(__x86_64__) || defined(__EMSCRIPTEN__)
        // The routine is already prepared when creation returns, so the translation mode has to be
        // set before the sprite is made.
        EXPECT_EQ(pc::exec_routine_is_native(cs->prepared[0]), GetParam());
#endif
        for (const Where& w : places) {
            SCOPED_TRACE("depth " + std::to_string(depth) + " at " + std::to_string(w.x) + "," + std::to_string(w.y));
            BitmapPtr a = make(depth, 40, 24);
            fill_distinct(a.get(), 5);
            // Cloned before either draw, so both bitmaps start with the same varied background. A
            // store into a hole would change that background in one of them and show up in the
            // comparison.
            BitmapPtr b = clone(a.get());
            // Rows are addresses in the program's space whatever segment
            // the bitmap names; a segment with a base must still land there.
            if (w.selector_with_base) a->selector = platform_conventional_selector();
            draw_compiled_sprite(a.get(), cs.get(), w.x, w.y);
            b->ops->draw_sprite(b.get(), sprite.get(), w.x, w.y);
            EXPECT_TRUE(bitmaps_equal(a.get(), b.get()));
        }
    }
}

TEST(CompiledDrawFallback, RunsInterpretedWhereExecutableMemoryIsRefused) {
    FreshMachine m;
    // Refusal covers the creation only, and it is lifted before the first ASSERT so that an early
    // return cannot leave it on for later tests. The routine must remain non-native afterwards,
    // when it is drawn.
    pc::set_code_memory_refused(true);
    BitmapPtr sprite = make_sprite(16, 17, 9);
    CompiledPtr cs(compiled_sprite_create(sprite.get(), 0));
    pc::set_code_memory_refused(false);
    ASSERT_NE(cs, nullptr);
    EXPECT_FALSE(pc::exec_routine_is_native(cs->prepared[0]));
    BitmapPtr a = make(16, 40, 24);
    fill_distinct(a.get(), 5);
    BitmapPtr b = clone(a.get());
    draw_compiled_sprite(a.get(), cs.get(), 9, 4);
    b->ops->draw_sprite(b.get(), sprite.get(), 9, 4);
    EXPECT_TRUE(bitmaps_equal(a.get(), b.get()));
}

TEST_P(CompiledDraw, PlanarSpriteWritesEachPlaneThroughTheMapMask) {
    FreshMachine m;
    pc::exec_set_translation(GetParam());
    const int pitch = 16, height = 6;  // 64 pixels wide
    PlanarWindow window(*m, 0x7F8, size_t(pitch) * height);

    // A screen record whose rows are the plane rows of the window.
    Bitmap* screen = static_cast<Bitmap*>(std::calloc(1, sizeof(Bitmap) + height * sizeof(uint8_t*)));
    // The width counts pixels, four per address, while the row pointers below are 16 bytes apart.
    // The record comes from calloc with its row table behind it, so plain free releases it at the
    // end.
    screen->width = pitch * 4;
    screen->height = height;
    screen->selector = window.selector();
    for (int y = 0; y < height; ++y) screen->rows[y] = window.data() + y * pitch;

    BitmapPtr sprite = make_sprite(8, 11, 4);
    CompiledPtr cs(compiled_sprite_create(sprite.get(), 1));
    ASSERT_NE(cs, nullptr);
    // These columns start in planes 0, 1 and 2 (8 & 3, 13 & 3, 22 & 3), so the sprite's first
    // column falls on a different plane each time.
    for (int x0 : {8, 13, 22}) {
        SCOPED_TRACE("x " + std::to_string(x0));
        // Planes start out 0xEE.
        for (uint32_t o = 0; o < uint32_t(pitch * height); ++o) {
            // Selects the sequencer's map mask (index 2) with all four planes on, so that one byte
            // write sets 0xEE in every plane. Drawing goes through the same mask, so the value it
            // leaves cannot be relied on here.
            port_out16(0x3C4, 0x0F02);
            m->vga().planar_write8(o, 0xEE);
        }
        const int y0 = 1;
        draw_compiled_sprite(screen, cs.get(), x0, y0);
#if defined(__x86_64__) || defined(__EMSCRIPTEN__)
        // Translated, the planar passes run natively, stores through the window's views.
        EXPECT_EQ(pc::exec_routine_has_device_translation(cs->prepared[0]), GetParam());
#endif
        uint8_t* vram = m->vga().vram();
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < pitch * 4; ++x) {
                uint32_t want = 0xEE;
                int sx = x - x0, sy = y - y0;
                if (sx >= 0 && sy >= 0 && sx < sprite->width && sy < sprite->height && raw_get(sprite.get(), sx, sy))
                    want = raw_get(sprite.get(), sx, sy);
                uint32_t offset = uint32_t(y * pitch + x / 4);
                // The machine's memory keeps the four planes interleaved. For x = 13, y = 1 the
                // offset is 16 + 3 = 19 and the plane is 1, which gives index 4 * 19 + 1 = 77.
                ASSERT_EQ(vram[4 * offset + uint32_t(x & 3)], want) << x << "," << y;
            }
    }
    std::free(screen);
}

INSTANTIATE_TEST_SUITE_P(Executors, CompiledDraw, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Translated" : "Interpreted"; });
