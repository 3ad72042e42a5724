// VESA screens beside memory bitmaps: a whole-screen rectfill, a
// whole-screen blit from memory and a 64x64 sprite with transparent holes on
// a 640x480 screen at 8 and 32 bits, on a memory bitmap of the same size, on
// a memory bitmap whose rows lie as far apart as the banked screen's (rows
// widened to divide the 64 KB window), on the linear frame buffer ('VB2L')
// and on the banked window ('VB2B', 64 KB windows), and a fill of a band of
// rows inside one bank. Cases are named "<routine>/<depth>/<target>" for
// bench/vesa_table.py; banked cases count the window moves per call. Also
// the cost of one bank switch by itself: made by a row function (drawn
// through the window's view), and made by code that then uses the window at
// 0xA0000 itself (the window re-mapped).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/machine.h"
#include "platform/vesa_bios.h"
#include "vintrel/vintrel.h"

using namespace vintrel;

namespace {

constexpr int W = 640, H = 480;
enum Target { MEMORY, MEMORY_PITCH, LINEAR, BANKED };
const char* const TARGET_NAMES[] = {"memory", "memory_pitch", "linear", "banked"};

// The bitmap a case draws on: a memory bitmap, or the screen in the mode the
// case needs (set again only when another case changed it).
Bitmap* target(int depth, Target where) {
    static bool started = lib_init() == 0;
    static Bitmap* memory[33] = {};
    static int mode_depth = 0;
    static Target mode_target = MEMORY;
    if (!started) std::exit(1);
    if (where == MEMORY) {
        if (!memory[depth]) memory[depth] = bitmap_create_depth(depth, W, H);
        return memory[depth];
    }
    static Bitmap* pitched[33] = {};
    if (where == MEMORY_PITCH) {
        if (!pitched[depth]) {
            const Bitmap* screen = target(depth, BANKED);
            const int pitch = int(screen->rows[1] - screen->rows[0]);
            Bitmap* whole = bitmap_create_depth(depth, pitch / ((depth + 7) / 8), H);
            pitched[depth] = whole ? bitmap_create_sub(whole, 0, 0, W, H) : nullptr;
            if (!pitched[depth]) std::exit(1);
        }
        return pitched[depth];
    }
    if (mode_depth != depth || mode_target != where) {
        gfx_set_color_depth(depth);
        if (gfx_set_mode(int(where == LINEAR ? GFX_VESA2L : GFX_VESA2B), W, H, 0, 0) != 0) {
            std::fprintf(stderr, "bench_vesa: %s\n", lib_error_text);
            std::exit(1);
        }
        mode_depth = depth;
        mode_target = where;
    }
    return screen_bitmap;
}

Bitmap* source_image(int depth) {
    static Bitmap* images[33] = {};
    if (!images[depth]) {
        Bitmap* s = bitmap_create_depth(depth, W, H);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) putpixel(s, x, y, depth == 8 ? (x * 3 + y) & 0xFF : color_make_depth(depth, x, y, x ^ y));
        images[depth] = s;
    }
    return images[depth];
}

Bitmap* sprite_image(int depth) {
    static Bitmap* sprites[33] = {};
    if (!sprites[depth]) {
        Bitmap* s = bitmap_create_depth(depth, 64, 64);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                putpixel(s, x, y, ((x ^ y) & 7) ? (depth == 8 ? 1 + x + y : color_make_depth(depth, 4 * x, 4 * y, 99)) : s->ops->mask_pixel);
        sprites[depth] = s;
    }
    return sprites[depth];
}

uint64_t window_moves() { return pc::machine().vesa_bios().window_moves(); }

template <class Draw>
void run(benchmark::State& state, int depth, Target where, int64_t pixels, Draw draw) {
    Bitmap* b = target(depth, where);
    const uint64_t moves = window_moves();
    int i = 0;
    for (auto _ : state) {
        draw(b, i++);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * pixels);
    state.counters["bank_switches"] =
        benchmark::Counter(double(window_moves() - moves), benchmark::Counter::kAvgIterations);
}

void rectfill_case(benchmark::State& state, int depth, Target where) {
    run(state, depth, where, W * H, [](Bitmap* b, int i) { rectfill(b, 0, 0, W - 1, H - 1, i & 0x7F); });
}

// Sixteen whole rows at the top: inside the first bank at either depth, so
// a banked screen pays only its row function, no switch.
void band_case(benchmark::State& state, int depth, Target where) {
    run(state, depth, where, W * 16, [](Bitmap* b, int i) { rectfill(b, 0, 0, W - 1, 15, i & 0x7F); });
}

void blit_case(benchmark::State& state, int depth, Target where) {
    Bitmap* source = source_image(depth);
    run(state, depth, where, W * H, [source](Bitmap* b, int) { blit(source, b, 0, 0, 0, 0, W, H); });
}

void sprite_case(benchmark::State& state, int depth, Target where) {
    Bitmap* sprite = sprite_image(depth);
    // Across the screen, so that sprites meet bank boundaries as they come.
    run(state, depth, where, 64 * 64, [sprite](Bitmap* b, int i) {
        draw_sprite(b, sprite, (i * 37) % (W - 64), (i * 23) % (H - 64));
    });
}

// One window move by itself: rows of two banks asked for in turn.
void BM_bank_switch(benchmark::State& state) {
    Bitmap* b = target(8, BANKED);
    const int far_row = H - 1;
    if (screen_line_window[far_row] == screen_line_window[0]) state.SkipWithError("one bank only");
    for (auto _ : state) {
        benchmark::DoNotOptimize(b->line_for_write(b, 0));
        benchmark::DoNotOptimize(b->line_for_write(b, far_row));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 2);
}

// One window move by code that goes on through the window at 0xA0000
// itself: interrupt 0x10 function 0x4F05 for two banks in turn, the window
// re-mapped each time.
void BM_bank_switch_remapped(benchmark::State& state) {
    Bitmap* b = target(8, BANKED);
    const int far_bank = screen_line_window[H - 1];
    volatile uint8_t* window = platform_conventional(0xA0000);
    for (auto _ : state)
        for (int bank : {0, far_bank}) {
            RealModeRegs regs{};
            regs.eax = 0x4F05;
            regs.edx = uint32_t(bank);
            platform_real_interrupt(0x10, &regs);
            window[0] = uint8_t(bank);
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * 2);
    // The row functions' cache no longer says where the window is.
    window_cache_read = window_cache_write = -1;
    (void)b;
}

const int registered = [] {
    for (int depth : {8, 32})
        for (Target where : {MEMORY, MEMORY_PITCH, LINEAR, BANKED}) {
            // Appended piece by piece: "/" + std::to_string(...) trips a false
            // overlap warning in gcc 12's optimised string code.
            std::string tail = "/";
            tail += std::to_string(depth);
            tail += "/";
            tail += TARGET_NAMES[where];
            benchmark::RegisterBenchmark(("rectfill" + tail).c_str(), rectfill_case, depth, where);
            benchmark::RegisterBenchmark(("rectfill_band" + tail).c_str(), band_case, depth, where);
            benchmark::RegisterBenchmark(("blit" + tail).c_str(), blit_case, depth, where);
            benchmark::RegisterBenchmark(("draw_sprite" + tail).c_str(), sprite_case, depth, where);
        }
    benchmark::RegisterBenchmark("bank_switch", BM_bank_switch);
    benchmark::RegisterBenchmark("bank_switch_remapped", BM_bank_switch_remapped);
    return 0;
}();

}  // namespace
