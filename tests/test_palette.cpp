// Loading, reading, selecting and fading palettes: what reaches the DAC or
// the driver, when the loader waits for a retrace, and the palette state.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/interrupts.h"
#include "platform/vga.h"
#include "support/fresh_machine.h"
#include "vintrel/gfx.h"
#include "vintrel/palette.h"
#include "vintrel/timer.h"

using namespace vintrel;

namespace {

// Stands in for the DAC write side and the input status register: records
// every load (a write of the write index and the data bytes after it) and
// whether the loader saw a retrace begin since the previous load.
struct DacRecorder {
    // `from` is the value written to port 0x3C8 and `bytes` is what followed on 0x3C9, so a load
    // of n entries holds 3n bytes.
    struct Load {
        int from;
        bool waited;
        std::vector<uint8_t> bytes;
    };
    std::vector<Load> loads;
    int status_reads = 0;
    int phase = 0;
    // A retrace counts as begun only once a clear read has come before a set one. From phase 0 the
    // first three reads show a retrace already running, the next four are clear, and the eighth
    // read sets saw_start.
    bool saw_clear = false;
    bool saw_start = false;
    uint8_t read_index = 0;
    int read_step = 0;

    // What gfx_prepare reads back: an arbitrary but known colour per index.
    static uint8_t hardware_component(int index, int k) { return uint8_t((index * 5 + k * 17) & 63); }

    static uint8_t read(void* self, uint16_t port) {
        auto* d = static_cast<DacRecorder*>(self);
        if (port == 0x3DA) {
            ++d->status_reads;
            // A retrace lasts three reads out of every seven.
            uint8_t v = (d->phase++ % 7) < 3 ? 0x08 : 0x00;
            // The order of the two tests matters: a loader that starts inside a running retrace
            // gets no credit for it and has to see the bit drop and rise again.
            if (!v) d->saw_clear = true;
            else if (d->saw_clear) d->saw_start = true;
            return v;
        }
        if (port == 0x3C9) {
            uint8_t v = hardware_component(d->read_index, d->read_step);
            // Three reads make one colour, then the index moves on by itself as on the real DAC.
            // Being a uint8_t, it goes from 255 back to 0.
            if (++d->read_step == 3) d->read_step = 0, ++d->read_index;
            return v;
        }
        return 0xFF;
    }
    static void write(void* self, uint16_t port, uint8_t value) {
        auto* d = static_cast<DacRecorder*>(self);
        if (port == 0x3C8) {
            d->loads.push_back({value, d->saw_start, {}});
            // Clearing both flags makes each load earn its own wait; otherwise one early retrace
            // would mark all later loads as waited.
            d->saw_clear = d->saw_start = false;
        } else if (port == 0x3C9) {
            // Data sent before any write index has no load to belong to and is dropped, which also
            // keeps back() off an empty vector.
            if (!d->loads.empty()) d->loads.back().bytes.push_back(value);
        } else if (port == 0x3C7) {
            d->read_index = value, d->read_step = 0;
        }
    }

    // The bus hands this object back to read and write as `self`, so the recorder must stay alive
    // and in place while the ports are in use.
    void attach(pc::Machine& m) {
        pc::PortHandlers h;
        h.device = this;
        h.read8 = read;
        h.write8 = write;
        m.bus().map(0x3C7, 0x3C9, h);
        m.bus().map(0x3DA, 0x3DA, h);
    }
};

// A driver that only records its palette hook.
struct HookCall {
    int from, to, vsync;
    std::vector<RgbColor> entries;
};
// Global because the hook is a plain function with no context argument. SetUp empties it, so no
// test sees calls from the one before.
std::vector<HookCall> hook_calls;
void record_palette_hook(const Palette* p, int from, int to, int vsync) {
    // `to` is inclusive, hence the + 1. The colours are copied at the time of the call, so a fade
    // that reuses one buffer still shows each step; entries[0] is colour `from`, not colour 0.
    hook_calls.push_back({from, to, vsync, std::vector<RgbColor>(*p + from, *p + to + 1)});
}
GfxDriver recording_driver = [] {
    // Value initialisation leaves the other members zero, so the tag and the palette hook are all
    // this driver offers.
    GfxDriver d{};
    d.tag = make_tag("TEST");
    d.hook_set_palette = record_palette_hook;
    return d;
}();

class PaletteTest : public ::testing::Test {
protected:
    void SetUp() override {
        hook_calls.clear();
        dac.attach(*machine);
        // The filler holds the index, so a comparison of whole entries notices a lost fourth byte.
        // Entry 70, for example, is {6, 18, 57, 70}.
        for (int i = 0; i < 256; ++i)
            pal[i] = RgbColor{uint8_t(i & 63), uint8_t((i * 3) & 63), uint8_t(63 - (i & 63)), uint8_t(i)};
        // Red is 63 minus the red of `pal`. The two add up to an odd number and so can't be equal,
        // which makes every entry of `other` differ from `pal`.
        for (int i = 0; i < 256; ++i) other[i] = RgbColor{uint8_t(63 - (i & 63)), 10, uint8_t(i >> 2), 0x5A};
    }
    void TearDown() override {
        // These globals belong to the library and outlive the fixture. Left set, they would make a
        // later text mode test look as if a driver were running.
        gfx_current_driver = nullptr;
        if (screen_bitmap) bitmap_destroy(screen_bitmap);
        screen_bitmap = nullptr;
    }

    // Pretends a driver runs a screen of `depth`.
    void enter_mode(int depth) {
        gfx_color_depth = depth;
        screen_bitmap = bitmap_create_depth(depth, 8, 8);
        // A failed ASSERT here returns from enter_mode only, not from the test that called it, and
        // leaves the driver unset.
        ASSERT_NE(screen_bitmap, nullptr);
        gfx_current_driver = &recording_driver;
    }

    // Builds the expected data stream for an inclusive range: entries 10 to 20 give 11 * 3 = 33
    // bytes, without the filler.
    static std::vector<uint8_t> dac_bytes(const Palette& p, int from, int to) {
        std::vector<uint8_t> v;
        for (int i = from; i <= to; ++i) v.insert(v.end(), {p[i].r, p[i].g, p[i].b});
        return v;
    }

    // An independent copy of the blend the library is expected to use. The weights add up to 63
    // but the divisor is 64, so even position 0 falls short of the source: 63 * 63 / 64 is 62. The
    // filler of `out` is not set.
    static void interpolate(const Palette& s, const Palette& d, int pos, Palette& out) {
        for (int i = 0; i < 256; ++i) {
            out[i].r = uint8_t((s[i].r * (63 - pos) + d[i].r * pos) / 64);
            out[i].g = uint8_t((s[i].g * (63 - pos) + d[i].g * pos) / 64);
            out[i].b = uint8_t((s[i].b * (63 - pos) + d[i].b * pos) / 64);
        }
    }

    // Declared first so that the machine exists before the members and the SetUp code that rely on
    // it, and is destroyed after them.
    test::FreshMachine machine;
    DacRecorder dac;
    Palette pal;
    Palette other;
};

// Compares whole entries, filler included, over an inclusive range.
bool same_entries(const Palette& a, const Palette& b, int from, int to) {
    return std::memcmp(&a[from], &b[from], sizeof(RgbColor) * (to - from + 1)) == 0;
}

}  // namespace

TEST_F(PaletteTest, TextModeSetLoadsTheDacAfterARetraceBegins) {
    // -7 is a marker: any write to the map by palette_set would replace it and show up in the loop
    // at the end.
    for (int i = 0; i < 256; ++i) palette_pixel_map[i] = -7;
    palette_set(&pal);
    ASSERT_EQ(dac.loads.size(), 1u);
    EXPECT_EQ(dac.loads[0].from, 0);
    EXPECT_TRUE(dac.loads[0].waited);
    // Three bytes per entry, the filler is not sent.
    EXPECT_EQ(dac.loads[0].bytes, dac_bytes(pal, 0, 255));
    // All four bytes are kept; at depth 8 the pixel map is left alone.
    EXPECT_TRUE(same_entries(palette_current, pal, 0, 255));
    for (int i = 0; i < 256; ++i) EXPECT_EQ(palette_pixel_map[i], -7);
}

TEST_F(PaletteTest, RangesAndSingleColoursLoadOnlyTheirEntries) {
    // Gives the entries outside 10 to 20 known contents, so the checks below can tell an untouched
    // entry from an overwritten one.
    palette_set(&other);
    dac.loads.clear();
    int reads_before = dac.status_reads;

    palette_set_range(&pal, 10, 20, 0);
    ASSERT_EQ(dac.loads.size(), 1u);
    EXPECT_EQ(dac.loads[0].from, 10);
    EXPECT_EQ(dac.loads[0].bytes, dac_bytes(pal, 10, 20));
    EXPECT_EQ(dac.status_reads, reads_before);  // no retrace wait
    EXPECT_TRUE(same_entries(palette_current, other, 0, 9));
    EXPECT_TRUE(same_entries(palette_current, pal, 10, 20));
    EXPECT_TRUE(same_entries(palette_current, other, 21, 255));

    // A single colour never waits, even though a whole palette does.
    RgbColor c{1, 2, 3, 4};
    palette_set_color(255, &c);
    ASSERT_EQ(dac.loads.size(), 2u);
    EXPECT_EQ(dac.loads[1].from, 255);
    EXPECT_EQ(dac.loads[1].bytes, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(dac.status_reads, reads_before);
    RgbColor back;
    palette_get_color(255, &back);
    EXPECT_EQ(std::memcmp(&back, &c, sizeof c), 0);
}

TEST_F(PaletteTest, IndicesOutsideThePaletteAreKeptInside) {
    // Range ends are clamped, not wrapped: -3 becomes 0 and 300 becomes 255, which gives one full
    // load of 768 bytes.
    palette_set_range(&pal, -3, 300, 0);
    ASSERT_EQ(dac.loads.size(), 1u);
    EXPECT_EQ(dac.loads[0].from, 0);
    EXPECT_EQ(dac.loads[0].bytes, dac_bytes(pal, 0, 255));
    palette_set_range(&other, 10, 5, 0);  // empty: nothing happens
    EXPECT_EQ(dac.loads.size(), 1u);
    EXPECT_TRUE(same_entries(palette_current, pal, 0, 255));

    RgbColor c{7, 7, 7, 7};
    // Single indices wrap modulo 256, unlike range ends: 263 lands on entry 7, and -1 below reads
    // entry 255.
    palette_set_color(256 + 7, &c);
    EXPECT_EQ(palette_current[7].g, 7);
    RgbColor back;
    palette_get_color(-1, &back);
    EXPECT_EQ(back.b, pal[255].b);
    EXPECT_EQ(color_get_blue_depth(8, -1), pal[255].b * 255 / 63);

    // A speed below 1 fades in steps of 1 instead of never ending.
    dac.loads.clear();
    // Speed 0 is taken as 1, so the positions run from 0 to 63: 64 steps of two loads each, plus
    // the final load of the destination, make 129.
    palette_fade_from(&pal, &other, 0);
    EXPECT_EQ(dac.loads.size(), 2u * 64 + 1);
    EXPECT_EQ(dac.loads.back().bytes, dac_bytes(other, 0, 255));
}

TEST_F(PaletteTest, FirstReadTakesThePaletteFromTheHardware) {
    Palette p;
    // Nothing has been set yet, so the library has to fill its palette state from the DAC. The
    // recorder answers with hardware_component: index 20, component 1 gives (100 + 17) & 63 = 53.
    palette_get(&p);
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(p[i].r, DacRecorder::hardware_component(i, 0)) << i;
        ASSERT_EQ(p[i].g, DacRecorder::hardware_component(i, 1)) << i;
        ASSERT_EQ(p[i].b, DacRecorder::hardware_component(i, 2)) << i;
    }
    Palette part;
    // The 0x77 pattern shows that entries 4 and 7, right beside the requested range, are not
    // written.
    std::memset(part, 0x77, sizeof part);
    palette_get_range(&part, 5, 6);
    EXPECT_TRUE(same_entries(part, palette_current, 5, 6));
    EXPECT_EQ(part[4].r, 0x77);
    EXPECT_EQ(part[7].r, 0x77);
}

TEST_F(PaletteTest, FadeStepsTwoWaitedLoadsEachThenTheDestination) {
    struct Case {
        int speed;
        // Positions are the multiples of the speed below 64. Speed 21 gives 0, 21, 42 and 63;
        // speed 40 stops after 40 because 80 is past the end; speed 64 and above leave only
        // position 0.
        std::vector<int> positions;
    } cases[] = {
        {64, {0}}, {1000, {0}}, {63, {0, 63}}, {32, {0, 32}}, {21, {0, 21, 42, 63}}, {40, {0, 40}},
    };
    for (const Case& c : cases) {
        dac.loads.clear();
        palette_fade_from_range(&pal, &other, c.speed, 3, 200);
        ASSERT_EQ(dac.loads.size(), 2 * c.positions.size() + 1) << "speed " << c.speed;
        for (size_t k = 0; k < c.positions.size(); ++k) {
            Palette step;
            interpolate(pal, other, c.positions[k], step);
            for (size_t twice = 0; twice < 2; ++twice) {
                const auto& load = dac.loads[2 * k + twice];
                EXPECT_EQ(load.from, 3);
                // Holds for both loads of a pair, since the recorder clears its flags at each one:
                // the second load needs a fresh retrace too.
                EXPECT_TRUE(load.waited);
                EXPECT_EQ(load.bytes, dac_bytes(step, 3, 200)) << "speed " << c.speed << " pos " << c.positions[k];
            }
        }
        EXPECT_TRUE(dac.loads.back().waited);
        // The closing load is needed because the blend never reaches the destination: at position
        // 63 a component of 63 still comes out as 62.
        EXPECT_EQ(dac.loads.back().bytes, dac_bytes(other, 3, 200));
        EXPECT_TRUE(same_entries(palette_current, other, 3, 200));
    }
    // Every step of speed 1.
    dac.loads.clear();
    palette_fade_from(&pal, &other, 1);
    EXPECT_EQ(dac.loads.size(), 2u * 64 + 1);
}

TEST_F(PaletteTest, FadeInAndOutRunBetweenBlackAndThePalette) {
    palette_fade_in(&pal, 64);
    ASSERT_EQ(dac.loads.size(), 3u);
    // At position 0 the destination has weight 0 and the source is black, so all 256 * 3 bytes are
    // zero.
    EXPECT_EQ(dac.loads[0].bytes, std::vector<uint8_t>(768, 0));
    EXPECT_EQ(dac.loads[2].bytes, dac_bytes(pal, 0, 255));

    dac.loads.clear();
    // No source palette is passed: the fade starts from the current palette, which the fade in
    // above left equal to `pal`. Two entries make the six bytes checked below.
    palette_fade_out_range(64, 100, 101);
    ASSERT_EQ(dac.loads.size(), 3u);
    Palette step;
    interpolate(pal, palette_black, 0, step);
    EXPECT_EQ(dac.loads[0].bytes, dac_bytes(step, 100, 101));
    EXPECT_EQ(dac.loads[2].bytes, std::vector<uint8_t>(6, 0));
    EXPECT_TRUE(same_entries(palette_current, pal, 0, 99));
}

TEST_F(PaletteTest, InterpolationUsesWeights63MinusPosAndPos) {
    Palette src, dst, out;
    for (int i = 0; i < 256; ++i) {
        src[i] = RgbColor{uint8_t(i & 63), 0, 63, 0x11};
        dst[i] = RgbColor{63, uint8_t(i >> 2), 0, 0x22};
        // 0xEE can't come out of a blend of 6-bit components, so it marks both the filler and any
        // entry that was not written.
        out[i] = RgbColor{0xEE, 0xEE, 0xEE, 0xEE};
    }
    palette_interpolate(&src, &dst, &out, 63, 0, 255);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(out[i].r, 62) << i;  // 63 in dst stays a step short
        EXPECT_EQ(out[i].g, (i >> 2) * 63 / 64) << i;
        EXPECT_EQ(out[i].b, 0) << i;
        EXPECT_EQ(out[i].filler, 0xEE);
    }
    // The range leaves out entries 0 and 255, which must keep what the first call wrote.
    palette_interpolate(&src, &dst, &out, 0, 1, 254);
    for (int i = 1; i < 255; ++i) {
        EXPECT_EQ(out[i].r, (i & 63) * 63 / 64) << i;
        EXPECT_EQ(out[i].g, 0) << i;
        EXPECT_EQ(out[i].b, 62) << i;
    }
    EXPECT_EQ(out[0].r, 62);  // outside the range: left from the first call
    EXPECT_EQ(out[255].b, 0);
    palette_interpolate(&src, &dst, &out, 32, 7, 7);
    // Position 32 has weights 31 and 32: red is (217 + 2016) / 64 = 34, and blue is 1953 / 64 =
    // 30.
    EXPECT_EQ(out[7].r, (7 * 31 + 63 * 32) / 64);
    EXPECT_EQ(out[7].b, 63 * 31 / 64);
}

TEST_F(PaletteTest, EightBitDriverGetsTheRangeAndTheWaitFlag) {
    enter_mode(8);
    palette_set(&pal);
    RgbColor c{9, 8, 7, 0};
    palette_set_color(42, &c);
    // The last argument is the wait flag and reaches the hook as `vsync`. The copied range starts
    // at 5, so entries[1] is colour 6.
    palette_set_range(&other, 5, 6, 1);
    ASSERT_EQ(hook_calls.size(), 3u);
    EXPECT_EQ(hook_calls[0].from, 0);
    EXPECT_EQ(hook_calls[0].to, 255);
    EXPECT_EQ(hook_calls[0].vsync, 1);
    EXPECT_EQ(hook_calls[0].entries[200].g, pal[200].g);
    EXPECT_EQ(hook_calls[1].from, 42);
    EXPECT_EQ(hook_calls[1].to, 42);
    EXPECT_EQ(hook_calls[1].vsync, 0);
    EXPECT_EQ(hook_calls[1].entries[0].b, 7);
    EXPECT_EQ(hook_calls[2].vsync, 1);
    EXPECT_EQ(hook_calls[2].entries[1].r, other[6].r);
    // The driver loads the hardware; the library does not touch the DAC.
    EXPECT_TRUE(dac.loads.empty());

    hook_calls.clear();
    palette_fade_in_range(&pal, 64, 0, 15);
    ASSERT_EQ(hook_calls.size(), 3u);
    // Two blended steps and the destination, each asking the driver to wait.
    for (const auto& call : hook_calls) EXPECT_EQ(call.vsync, 1);
}

TEST_F(PaletteTest, HighColourModeOnlyUpdatesThePaletteState) {
    enter_mode(16);
    palette_set(&pal);
    // With no hardware palette to animate, the fade leaves just its end state, without a hook
    // call, a DAC load or a status read.
    palette_fade_from(&other, &pal, 64);
    EXPECT_TRUE(hook_calls.empty());
    EXPECT_TRUE(dac.loads.empty());
    EXPECT_EQ(dac.status_reads, 0);  // no retrace waits
    EXPECT_TRUE(same_entries(palette_current, pal, 0, 255));
    // Expands a 6-bit component to 8 bits with truncation: 63 gives 255 and 32 gives 129.
    auto s6 = [](int c) { return c * 255 / 63; };
    for (int i = 0; i < 256; ++i) {
        // Packs 5-6-5 with red on top. Entry 1 of `pal` is {1, 3, 62}: expanded to 4, 12 and 250,
        // then shifted to 0, 3 and 31, it becomes 3 * 32 + 31 = 127.
        int expected = ((s6(pal[i].r) >> 3) << 11) | ((s6(pal[i].g) >> 2) << 5) | (s6(pal[i].b) >> 3);
        ASSERT_EQ(palette_pixel_map[i], expected) << i;
    }
    RgbColor c{63, 63, 63, 0};
    palette_set_color(3, &c);
    EXPECT_EQ(palette_pixel_map[3], 0xFFFF);
}

TEST_F(PaletteTest, SelectAndUnselectSwapStateWithoutHardware) {
    enter_mode(24);
    palette_set(&pal);
    int32_t map_before[256];
    // Kept aside because unselect has to bring back the pixel map along with the colours.
    std::memcpy(map_before, palette_pixel_map, sizeof map_before);

    palette_select(&other);
    EXPECT_TRUE(same_entries(palette_current, other, 0, 255));
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(palette_pixel_map[i], (other[i].r * 255 / 63) << 16 | (10 * 255 / 63) << 8 | (other[i].b * 255 / 63));
    palette_unselect();
    EXPECT_TRUE(same_entries(palette_current, pal, 0, 255));
    EXPECT_EQ(std::memcmp(palette_pixel_map, map_before, sizeof map_before), 0);
    EXPECT_TRUE(hook_calls.empty());
    EXPECT_TRUE(dac.loads.empty());

    // One level only: a second select replaces what the first one saved.
    palette_select(&other);
    palette_select(&pal);
    // Returns to `other`, which was current when the second select ran; the `pal` saved by the
    // first select has been overwritten.
    palette_unselect();
    EXPECT_TRUE(same_entries(palette_current, other, 0, 255));
}

TEST_F(PaletteTest, SelectAtEightBitsLeavesTheIdentityMap) {
    enter_mode(8);
    // At depth 8 a pixel is itself a palette index, so selecting must not put packed colours into
    // the map.
    for (int i = 0; i < 256; ++i) palette_pixel_map[i] = i;
    palette_select(&other);
    palette_unselect();
    palette_select(&pal);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(palette_pixel_map[i], i);
    EXPECT_TRUE(same_entries(palette_current, pal, 0, 255));
    EXPECT_TRUE(hook_calls.empty());
}

// The simulated VGA itself: its DAC ends a fade holding the destination.
namespace {

// The seed shifts each component modulo 64, so ramps with seeds 0 and 29 differ in every component
// of every entry. Entry 10 with seed 29 is {39, 35, 18}.
void fill_ramp(Palette& p, int seed) {
    for (int i = 0; i < 256; ++i)
        p[i] = RgbColor{uint8_t((i + seed) & 63), uint8_t((i * 7 + seed) & 63), uint8_t((255 - i + seed) & 63), 0};
}

void expect_dac_holds(pc::Machine& m, const Palette& p) {
    for (int i = 0; i < 256; ++i) {
        pc::DacEntry e = m.vga().dac_entry(i);
        ASSERT_EQ(e, (pc::DacEntry{p[i].r, p[i].g, p[i].b})) << "entry " << i;
    }
}

}  // namespace

TEST(SimulatedVga, TextModeFadeEndsExactlyOnTheDestination) {
    // No recorder is attached here, so the port writes reach the machine's own VGA and the result
    // is read from its DAC.
    test::FreshMachine machine;
    Palette src, dst;
    fill_ramp(src, 0);
    fill_ramp(dst, 29);
    palette_set(&src);
    expect_dac_holds(*machine, src);
    palette_fade_from(&src, &dst, 8);
    expect_dac_holds(*machine, dst);
    // Starts from the current palette, now `dst`, and has to end on exact zeros.
    palette_fade_out(16);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(machine->vga().dac_entry(i), (pc::DacEntry{0, 0, 0}));
}

TEST(SimulatedVga, VgaModeFadeEndsExactlyOnTheDestination) {
    test::FreshMachine machine;
    gfx_color_depth = 8;
    ASSERT_EQ(gfx_set_mode(GFX_VGA, 320, 200, 0, 0), 0) << lib_error_text;
    Palette dst;
    fill_ramp(dst, 11);
    // Speed 5 blends at 0, 5 and so on up to 60; the closing load is what makes the DAC match
    // exactly.
    palette_fade_in_range(&dst, 5, 0, 255);
    expect_dac_holds(*machine, dst);
    // A single colour lands at once.
    RgbColor c{1, 2, 3, 0};
    palette_set_color(77, &c);
    EXPECT_EQ(machine->vga().dac_entry(77), (pc::DacEntry{1, 2, 3}));
    gfx_set_mode(GFX_CARD_TEXT, 0, 0, 0, 0);
}

TEST(SimulatedVga, WithRetraceSimulationEachLoadFollowsARetraceEvent) {
    test::FreshMachine machine;
    ASSERT_EQ(timer_install(), 0);
    timer_set_retrace_simulation(1);
    ASSERT_NE(timer_retrace_simulation, 0);
    machine->interrupts().run_for(65536 + 17045 * 3);
    Palette p;
    for (int k = 0; k < 3; ++k) {
        fill_ramp(p, k * 5);
        int32_t before = retrace_counter;
        palette_set(&p);
        // The counter has to move during the call: a palette_set that returned without waiting for
        // a retrace event would leave it as it was.
        EXPECT_NE(retrace_counter, before) << "load " << k;
        expect_dac_holds(*machine, p);
    }
    // A single colour does not wait for the next retrace event.
    int32_t before = retrace_counter;
    RgbColor c{4, 5, 6, 0};
    palette_set_color(9, &c);
    EXPECT_EQ(retrace_counter, before);
    timer_remove();
}
