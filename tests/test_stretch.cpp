// stretch_blit and stretch_masked: the pictures at every depth against a
// per-pixel model of nearest sampling (through the translated and the
// interpreted line stretchers), clipping, the cache, the generated 8-bit
// bytes and planar destinations.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "gfx/stretch_code.h"
#include "platform/cpu_exec.h"
#include "platform/machine.h"
#include "platform/vga.h"
#include "support/fresh_machine.h"
#include "support/pixel_grid.h"
#include "support/screen_pair.h"
#include "support/planar_window.h"
#include "vintrel/bitmap.h"
#include "vintrel/stretch.h"
#include "vintrel/vintrel.h"

using namespace vintrel;
using namespace vintrel::test;

namespace {

// A fresh machine, an empty stretcher cache and the executor under test.
class StretchTest : public ::testing::Test {
protected:
    void use_translation(bool on) {
        // The cache is emptied on each switch because an entry keeps its prepared routine, and a
        // later hit would otherwise run one made under the former setting.
        pc::exec_set_translation(on);
        stretch_cache_release();
    }
    void SetUp() override { use_translation(true); }
    // Runs while machine_ still exists, so the cache is already empty when the machine goes.
    // Translation is turned back on because that setting is not part of the fixture and would
    // carry over into later tests.
    void TearDown() override {
        stretch_cache_release();
        pc::exec_set_translation(true);
    }
    FreshMachine machine_;
};

// What a stretch must leave: destination pixel (dx + j, dy + r) shows source
// pixel ((X + j * xstep) >> 16, (Y + r * ystep) >> 16), X and Y after the
// destination's clipping; samples outside the source and masked pixels leave
// the destination as it was.
void model_stretch(const Bitmap* s, Bitmap* d, int sx, int sy, int sw, int sh, int dx, int dy, int dw, int dh,
                   bool masked) {
    // Both steps are truncated to 16.16, and 64 bits keep the shifted sizes and later products
    // from overflowing. dw and dh must not be zero.
    const int64_t xstep = (int64_t(sw) << 16) / dw, ystep = (int64_t(sh) << 16) / dh;
    for (int r = 0; r < dh; ++r)
        for (int j = 0; j < dw; ++j) {
            const int x = dx + j, y = dy + r;
            // Clipping skips a pixel without restarting j or r, so the pixels that remain take the
            // same samples as in an unclipped stretch.
            if (x < d->clip_left || x >= d->clip_right || y < d->clip_top || y >= d->clip_bottom) continue;
            // The shift rounds down, so a position just below zero becomes -1 and is rejected.
            // With sx = -4, sw = 40 and dw = 30 the step is 87381; at j = 3 the position is
            // -262144 + 262143 = -1, so nothing is drawn, and j = 4 already samples column 1.
            const int64_t px = ((int64_t(sx) << 16) + j * xstep) >> 16, py = ((int64_t(sy) << 16) + r * ystep) >> 16;
            if (px < 0 || py < 0 || px >= s->width || py >= s->height) continue;
            const uint32_t p = raw_get(s, int(px), int(py));
            if (masked && p == mask_color(s->ops->depth)) continue;
            raw_put(d, x, y, p);
        }
}

// A source with mask-coloured specks, so masked and plain stretches differ.
BitmapPtr speckled(int depth, int w, int h) {
    BitmapPtr s = make(depth, w, h);
    fill_distinct(s.get(), 3);
    // As 5 and 7 share no factor, each row has a speck in every seventh column: x = 0, 7, 14 in
    // row 0 and x = 5, 12, 19 in row 1.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if ((x * 5 + y * 3) % 7 == 0) raw_put(s.get(), x, y, mask_color(depth));
    return s;
}

// A source rectangle and the destination rectangle it is stretched to. The steps follow from sw /
// dw and sh / dh.
struct Geometry {
    const char* name;
    int sx, sy, sw, sh, dx, dy, dw, dh;
};

// The tests apply these to sources of 24 by 16 and 13 by 7, so several rectangles run past the
// source, not just the one named for it. ThreeAndAThirdSmaller on the 24-wide source has step
// 218453: destination column 7 of the stretch samples 23, and column 8 samples 26 and is left
// alone.
const Geometry GEOMETRIES[] = {
    {"Double", 0, 0, 10, 10, 3, 2, 20, 20},
    {"Half", 0, 0, 10, 10, 3, 2, 5, 5},
    {"OneAndAHalf", 2, 1, 12, 8, 0, 0, 18, 12},
    {"SameSize", 1, 1, 13, 7, 4, 5, 13, 7},
    {"ThreeAndAThirdSmaller", 0, 0, 30, 20, 1, 1, 9, 6},
    {"WideEnlargement", 3, 2, 5, 3, 0, 0, 37, 11},
    {"ClippedOnAllSides", 0, 0, 16, 12, -5, -3, 50, 40},
    {"SourceOutsideTheBitmap", -4, -2, 40, 30, 0, 0, 30, 24},
    {"OnePixel", 5, 5, 1, 1, 7, 7, 1, 1},
};

// The flag is both the setting to apply and the answer expected when a routine is asked whether it
// is native.
struct Executor {
    const char* name;
    bool translated;
};
const Executor EXECUTORS[] = {{"Translated", true}, {"Interpreted", false}};

}  // namespace

TEST_F(StretchTest, EveryGeometryAtEveryDepthMatchesNearestSampling) {
    for (const Executor& ex : EXECUTORS) {
        use_translation(ex.translated);
        for (int depth : DEPTHS)
            for (const Geometry& g : GEOMETRIES)
                for (bool masked : {false, true}) {
                    SCOPED_TRACE(std::string(ex.name) + " " + g.name + " depth " + std::to_string(depth) +
                                 (masked ? " masked" : ""));
                    BitmapPtr s = speckled(depth, 24, 16);
                    BitmapPtr d = make(depth, 40, 30);
                    fill_distinct(d.get(), 9);
                    bitmap_set_clip(d.get(), 1, 2, 35, 27);
                    BitmapPtr want = clone(d.get());
                    // The model clips by the fields of its own destination, so the copy needs the
                    // same rectangle as the bitmap under test.
                    bitmap_set_clip(want.get(), 1, 2, 35, 27);
                    stretch_engine(s.get(), d.get(), g.sx, g.sy, g.sw, g.sh, g.dx, g.dy, g.dw, g.dh, masked);
                    model_stretch(s.get(), want.get(), g.sx, g.sy, g.sw, g.sh, g.dx, g.dy, g.dw, g.dh, masked);
                    EXPECT_TRUE(bitmaps_equal(d.get(), want.get()));
#if defined(__x86_64__) || defined(__EMSCRIPTEN__)
                    // The entry whose stamp equals the counter is the one just used. Checking it
                    // shows that the chosen executor really ran, since both must give the same
                    // picture and the pixels alone could not tell.
                    for (const StretcherEntry& e : stretcher_cache)
                        if (e.stamp == stretcher_use_counter) {
                            EXPECT_EQ(pc::exec_routine_is_native(e.prepared), ex.translated);
                        }
#endif
                }
    }
}

TEST_F(StretchTest, DoubleRepeatsEveryPixelAndHalfTakesEverySecond) {
    for (int depth : DEPTHS) {
        SCOPED_TRACE("depth " + std::to_string(depth));
        BitmapPtr s = make(depth, 10, 10);
        fill_distinct(s.get(), 1);
        BitmapPtr big = make(depth, 20, 20), small = make(depth, 5, 5);
        stretch_blit(s.get(), big.get(), 0, 0, 10, 10, 0, 0, 20, 20);
        stretch_blit(s.get(), small.get(), 0, 0, 10, 10, 0, 0, 5, 5);
        // At step 0.5, destination columns 6 and 7 both show source column 3. At step 2.0,
        // destination column 3 shows source column 6.
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x) ASSERT_EQ(raw_get(big.get(), x, y), raw_get(s.get(), x / 2, y / 2));
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 5; ++x) ASSERT_EQ(raw_get(small.get(), x, y), raw_get(s.get(), 2 * x, 2 * y));
    }
}

TEST_F(StretchTest, ClippedColumnsAdvanceTheFirstSample) {
    BitmapPtr s = make(8, 40, 4);
    fill_distinct(s.get(), 2);
    BitmapPtr d = make(8, 40, 4);
    bitmap_set_clip(d.get(), 3, 0, 40, 4);
    // xstep = 30/21 in 16.16; three columns clipped move X on by three steps.
    stretch_blit(s.get(), d.get(), 4, 0, 30, 4, 0, 0, 21, 4);
    // The step truncates to 93622, so the first sample is 262144 + 280866 = 543010, which lies in
    // source column 8. The three skipped steps must use this truncated value, or the entry's
    // source_x would differ from the expected one. The width left is 21 - 3 = 18.
    const int32_t xstep = (30 << 16) / 21;
    const StretcherEntry* used = nullptr;
    for (const StretcherEntry& e : stretcher_cache)
        if (e.stamp == stretcher_use_counter) used = &e;
    ASSERT_NE(used, nullptr);
    EXPECT_EQ(used->source_x, (4 << 16) + 3 * xstep);
    EXPECT_EQ(used->step, xstep);
    EXPECT_EQ(used->width, 18);
    EXPECT_EQ(raw_get(d.get(), 3, 0), raw_get(s.get(), ((4 << 16) + 3 * xstep) >> 16, 0));
}

TEST_F(StretchTest, RepeatedGeometryReusesItsRoutineAndANinthReplacesTheOldest) {
    BitmapPtr s = make(16, 64, 8);
    fill_distinct(s.get(), 4);
    BitmapPtr d = make(16, 64, 8);
    // Geometries differ by width only.
    auto stretch = [&](int w) { stretch_blit(s.get(), d.get(), 0, 0, 32, 8, 0, 0, w, 8); };
    stretch(10);
    // Kept as a copy, because the second stretch updates the stamp of the entry itself.
    const StretcherEntry first = stretcher_cache[0];
    ASSERT_NE(first.prepared, nullptr);
    stretch(10);
    EXPECT_EQ(stretcher_use_counter, 2);
    EXPECT_EQ(stretcher_cache[0].prepared, first.prepared);
    EXPECT_EQ(stretcher_cache[0].stamp, 2);
    // Stamps still at 0 show that the repeated geometry did not take a second entry.
    for (int i = 1; i < STRETCHER_CACHE_ENTRIES; ++i) EXPECT_EQ(stretcher_cache[i].stamp, 0) << i;

    // Fills the remaining entries in order, so that entry i holds width 10 + i.
    for (int w = 11; w < 11 + STRETCHER_CACHE_ENTRIES - 1; ++w) stretch(w);
    for (const StretcherEntry& e : stretcher_cache) EXPECT_NE(e.prepared, nullptr);
    // Entry 0 had stamp 2 and width 11 has stamp 3, so without this call width 40 would replace
    // entry 0 instead.
    stretch(10);  // entry 0 is now the most recent; entry 1 (width 11) the oldest
    stretch(40);
    EXPECT_EQ(stretcher_cache[1].width, 40);
    EXPECT_EQ(stretcher_cache[1].stamp, stretcher_use_counter);
    EXPECT_EQ(stretcher_cache[0].width, 10);
    for (int i = 2; i < STRETCHER_CACHE_ENTRIES; ++i) EXPECT_EQ(stretcher_cache[i].width, 10 + i) << i;
}

TEST_F(StretchTest, CounterWrapForgetsEveryStamp) {
    BitmapPtr s = make(8, 16, 4), d = make(8, 32, 4);
    fill_distinct(s.get(), 4);
    stretch_blit(s.get(), d.get(), 0, 0, 16, 4, 0, 0, 20, 4);
    stretch_blit(s.get(), d.get(), 0, 0, 16, 4, 0, 0, 24, 4);
    // Puts the counter at its limit, so the next use has to restart it. Entry 0 still carries
    // stamp 1 from the first stretch, the same value the restarted counter gets; unless the old
    // stamps were cleared, it would tie with the entry used now.
    stretcher_use_counter = INT32_MAX;
    stretch_blit(s.get(), d.get(), 0, 0, 16, 4, 0, 0, 24, 4);
    EXPECT_EQ(stretcher_use_counter, 1);
    EXPECT_EQ(stretcher_cache[0].stamp, 0);
    EXPECT_EQ(stretcher_cache[1].stamp, 1);
}

TEST_F(StretchTest, MaskedStretchLeavesTheDestinationUnderTheMask) {
    for (int depth : DEPTHS) {
        SCOPED_TRACE("depth " + std::to_string(depth));
        BitmapPtr sprite = make(depth, 4, 2);
        // Row 0 alternates drawn and masked pixels, and row 1 is masked throughout.
        for (int x = 0; x < 4; ++x) {
            raw_put(sprite.get(), x, 0, x % 2 ? mask_color(depth) : distinct_value(depth, x, 0));
            raw_put(sprite.get(), x, 1, mask_color(depth));
        }
        BitmapPtr d = make(depth, 12, 6);
        fill_distinct(d.get(), 7);
        BitmapPtr before = clone(d.get());
        // Here the destination comes first, the reverse of stretch_blit.
        stretch_masked(d.get(), sprite.get(), 2, 1, 8, 4);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 12; ++x) {
                // The sprite is doubled, so its row 0 covers y = 1 and 2, and source columns 0 and
                // 2 cover x = 2, 3, 6 and 7. Rows 3 and 4 lie under the masked row and must stay
                // as they were.
                const bool drawn = y >= 1 && y < 3 && x >= 2 && x < 10 && ((x - 2) / 2) % 2 == 0;
                ASSERT_EQ(raw_get(d.get(), x, y),
                          drawn ? raw_get(sprite.get(), (x - 2) / 2, 0) : raw_get(before.get(), x, y))
                    << x << "," << y;
            }
    }
}

TEST_F(StretchTest, RefusesSourcesOfAnotherDepth) {
    BitmapPtr s = make(16, 8, 8), d = make(32, 8, 8);
    fill_distinct(s.get(), 1);
    fill_distinct(d.get(), 2);
    BitmapPtr before = clone(d.get());
    stretch_blit(s.get(), d.get(), 0, 0, 8, 8, 0, 0, 8, 8);
    EXPECT_TRUE(bitmaps_equal(d.get(), before.get()));
    // A counter still at 0 shows that the call was refused before it reached the cache.
    EXPECT_EQ(stretcher_use_counter, 0);
}

// ------------------------------------------------------------ generated bytes

namespace {

std::vector<uint8_t> generated(int width_source, int width_dest, bool masked, int dx = 0, bool planar = false,
                               int sx = 0) {
    // The step comes from the two widths as in a real stretch, so generated(3, 2, ...) asks for
    // step 1.5.
    StretcherGeometry g{8, masked, planar, dx, sx << 16, Fixed((int64_t(width_source) << 16) / width_dest),
                        width_dest};
    void* buffer = nullptr;
    int32_t size = 0;
    CodeBuffer out(buffer, size);
    stretcher_generate(out, g);
    // The buffer starts out null and is filled during generation, so it is read only now. The
    // first out.used bytes are copied before the buffer is freed, which is left to this function.
    std::vector<uint8_t> bytes(static_cast<uint8_t*>(buffer), static_cast<uint8_t*>(buffer) + out.used);
    std::free(buffer);
    return bytes;
}

std::vector<uint8_t> cat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// TEST is also a googletest macro, but a function-like one: it expands only before an opening
// parenthesis, so the name works here as long as none follows it.
const std::vector<uint8_t> LOAD = {0x8A, 0x06, 0x46}, TEST = {0x08, 0xC0, 0x74, 0x03},
                           STORE = {0x26, 0x88, 0x07, 0x47}, RET = {0xC3};

}  // namespace

TEST(StretchCode, EightBitRoutines) {
    struct Case {
        const char* name;
        std::vector<uint8_t> code, want;
    };
    // A plain one-to-one line is a block copy with the width as its count; a masked one has to
    // test each pixel. DoubleThree has step 0.5, so six stores share three loads, and MaskedDouble
    // tests its single loaded pixel before each store. When shrinking, LOAD already accounts for
    // one source pixel, so step 3.0 adds only 2. At step 1.5 the position goes 0, 1, 3 in whole
    // pixels, which needs no extra after the first store and one after the second.
    const Case cases[] = {
        {"CopyAtOneToOne", generated(5, 5, false), {0xB9, 5, 0, 0, 0, 0xF2, 0xA4, 0xC3}},
        {"MaskedOneToOne", generated(2, 2, true), cat({LOAD, TEST, STORE, LOAD, TEST, STORE, RET})},
        // Three pixels from one and a half: loads at X = 0 and 1.0; none
        // after the last store.
        {"DoubleThree", generated(3, 6, false), cat({LOAD, STORE, STORE, LOAD, STORE, STORE, LOAD, STORE, STORE, RET})},
        {"MaskedDouble", generated(1, 2, true), cat({LOAD, TEST, STORE, TEST, STORE, RET})},
        {"HalfSkipsOne", generated(4, 2, false), cat({LOAD, STORE, {0x46}, LOAD, STORE, {0x46}, RET})},
        {"ThirdAddsTwo", generated(6, 2, true),
         cat({LOAD, TEST, STORE, {0x81, 0xC6, 2, 0, 0, 0}, LOAD, TEST, STORE, {0x81, 0xC6, 2, 0, 0, 0}, RET})},
        // Source steps 1.5: k = 0, 1, 0 from X = 0, 1.5, 3.0.
        {"TwoThirds", generated(3, 2, false), cat({LOAD, STORE, LOAD, STORE, {0x46}, RET})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.code, c.want);
    }
}

TEST(StretchCode, PlanarRoutineSelectsEachPlane) {
    // Five pixels at one to one from x = 2: planes 2, 3, 0, 1 get 2, 1, 1, 1
    // pixels, each plane's line a copy at step 4.0.
    auto plane = [](int p, const std::vector<uint8_t>& body, bool next_byte, int k) {
        // Each plane's part names its plane by the bit 1 << p, runs the body, then moves on to the
        // start of the next plane's pixels. next_byte is set only after plane 3, since the
        // following pixel is in plane 0 of the next address.
        return cat({{0x56, 0x57, 0xB8, 0x02, uint8_t(1 << p), 0, 0, 0xBA, 0xC4, 0x03, 0, 0, 0x66, 0xEF}, body,
                    {0x5F, 0x5E}, next_byte ? std::vector<uint8_t>{0x47} : std::vector<uint8_t>{},
                    k ? std::vector<uint8_t>{0x81, 0xC6, uint8_t(k), 0, 0, 0} : std::vector<uint8_t>{}});
    };
    // Pixels of one plane lie four apart, so after a LOAD three more source pixels are skipped.
    // Plane 2 gets source pixels 0 and 4 and needs this body twice.
    const std::vector<uint8_t> two = cat({LOAD, STORE, {0x81, 0xC6, 3, 0, 0, 0}, LOAD, STORE, {0x81, 0xC6, 3, 0, 0, 0}});
    const std::vector<uint8_t> one = cat({LOAD, STORE, {0x81, 0xC6, 3, 0, 0, 0}});
    EXPECT_EQ(generated(5, 5, false, 2, true),
              cat({plane(2, two, false, 1), plane(3, one, true, 1), plane(0, one, false, 1), plane(1, one, false, 1),
                   RET}));
}

// ------------------------------------------------------------ planar

TEST_F(StretchTest, PlanarDestinationGetsEveryPlane) {
    const int pitch = 12, height = 10;  // 48 pixels wide
    PlanarWindow window(*machine_, 0x7F0, size_t(pitch) * height);
    // A local copy, so that changing the kind does not touch the shared 8-bit table. It has to
    // stay in scope for as long as the screen is used.
    BitmapVtable planar_ops = linear_vtable_8;
    planar_ops.kind = BITMAP_KIND_PLANAR;
    // The row pointers follow the struct in the same block, so one free releases both.
    Bitmap* screen = static_cast<Bitmap*>(std::calloc(1, sizeof(Bitmap) + height * sizeof(uint8_t*)));
    screen->width = pitch * 4;
    screen->height = height;
    screen->clip_on = -1;
    screen->clip_left = 1;
    screen->clip_right = pitch * 4 - 2;
    screen->clip_top = 0;
    screen->clip_bottom = height;
    screen->ops = &planar_ops;
    screen->line_for_write = screen->line_for_read = linear_row_address;
    screen->selector = window.selector();
    // A row is 12 addresses long, not 48, because each address holds four pixels, one in each
    // plane.
    for (int y = 0; y < height; ++y) screen->rows[y] = window.data() + y * pitch;

    BitmapPtr s = speckled(8, 13, 7);
    for (const Geometry& g : GEOMETRIES)
        for (bool masked : {false, true}) {
            SCOPED_TRACE(std::string(g.name) + (masked ? " masked" : ""));
            for (uint32_t o = 0; o < uint32_t(pitch * height); ++o) {
                // Enables all four planes, so that one write sets four pixels. It is needed before
                // each fill because the previous stretch selects planes one at a time through the
                // same port.
                port_out16(0x3C4, 0x0F02);
                machine_->vga().planar_write8(o, 0xEE);
            }
            // The expected picture as a linear bitmap over the same pixels.
            BitmapPtr want = make(8, pitch * 4, height);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < pitch * 4; ++x) raw_put(want.get(), x, y, 0xEE);
            bitmap_set_clip(want.get(), 1, 0, pitch * 4 - 2, height);
            model_stretch(s.get(), want.get(), g.sx, g.sy, g.sw, g.sh, g.dx, g.dy, g.dw, g.dh, masked);
            stretch_engine(s.get(), screen, g.sx, g.sy, g.sw, g.sh, g.dx, g.dy, g.dw, g.dh, masked);
            const uint8_t* vram = machine_->vga().vram();
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < pitch * 4; ++x)
                    ASSERT_EQ(vram[4 * uint32_t(y * pitch + x / 4) + uint32_t(x & 3)], raw_get(want.get(), x, y))
                        << x << "," << y;
        }
    std::free(screen);
}

// ------------------------------------------------------------ screens

TEST_F(StretchTest, VgaAndModeXScreensGetTheMemoryPicture) {
    for (uint32_t card : {GFX_VGA, GFX_MODEX})
        for (const Executor& ex : EXECUTORS) {
            SCOPED_TRACE(std::string(card == GFX_VGA ? "VGA " : "Mode-X ") + ex.name);
            // Set for each new screen pair, with an empty cache, so both cards are drawn by both
            // executors.
            use_translation(ex.translated);
            // The sub-bitmap's plane offset is 3.
            ScreenAndMemory pair(card, 143, 9, 120, 90);
            ASSERT_TRUE(pair.ok()) << lib_error_text;
            BitmapPtr s = speckled(8, 24, 16);
            for (auto [screen, mem] : {pair.whole(), pair.sub()}) {
                // Screen and memory bitmap get the same clip, since the memory picture serves as
                // the reference here instead of the per-pixel model.
                bitmap_set_clip(screen, 3, 2, 110, 85);
                bitmap_set_clip(mem, 3, 2, 110, 85);
                int shift = 0;
                for (const Geometry& g : GEOMETRIES)
                    for (bool masked : {false, true}) {
                        // The same call goes to both bitmaps, so any difference comes from the
                        // destination's type. Pictures pile up without clearing, and masked
                        // stretches must therefore leave the same earlier pixels showing.
                        for (Bitmap* b : {screen, mem})
                            stretch_engine(s.get(), b, g.sx, g.sy, g.sw, g.sh, g.dx + shift, g.dy + shift / 2, g.dw,
                                           g.dh, masked);
                        // Five columns is one more than a group of four planes, so successive
                        // stretches start in successive planes. Over the 18 cases the shift
                        // reaches 85.
                        shift += 5;
                    }
            }
            EXPECT_TRUE(pair.same_pixels(3000));
        }
}
