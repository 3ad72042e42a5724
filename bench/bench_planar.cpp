// The planar routines on the Mode-X 320x240 screen of the simulated VGA,
// each beside the linear routine doing the same work on a memory bitmap of
// the same size: a whole-screen rectangle fill, a whole-screen blit from
// memory and a 64x64 sprite with transparent holes at every plane offset.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "vintrel/vintrel.h"
#include "vintrel/modex.h"

using namespace vintrel;

namespace {

constexpr int W = 320, H = 240;

// The Mode-X screen, set once for the whole run.
Bitmap* planar_screen() {
    static Bitmap* screen = [] {
        if (gfx_set_mode(int(GFX_MODEX), W, H, 0, 0) != 0) {
            std::fprintf(stderr, "bench_planar: %s\n", lib_error_text);
            std::exit(1);
        }
        return screen_bitmap;
    }();
    return screen;
}

// The same size in memory.
Bitmap* memory_screen() {
    static Bitmap* memory = bitmap_create_depth(8, W, H);
    return memory;
}

Bitmap* target(const benchmark::State& state) { return state.range(0) ? planar_screen() : memory_screen(); }

void label(benchmark::State& state) { state.SetLabel(state.range(0) ? "planar 320x240" : "linear 320x240"); }

void BM_rectfill_320x240(benchmark::State& state) {
    Bitmap* b = target(state);
    int c = 0;
    for (auto _ : state) {
        rectfill(b, 0, 0, W - 1, H - 1, ++c & 0xFF);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * W * H);
    label(state);
}
BENCHMARK(BM_rectfill_320x240)->Arg(0)->Arg(1);

void BM_blit_from_memory_320x240(benchmark::State& state) {
    Bitmap* b = target(state);
    static Bitmap* source = [] {
        Bitmap* s = bitmap_create_depth(8, W, H);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) s->rows[y][x] = uint8_t(x * 3 + y);
        return s;
    }();
    for (auto _ : state) {
        blit(source, b, 0, 0, 0, 0, W, H);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * W * H);
    label(state);
}
BENCHMARK(BM_blit_from_memory_320x240)->Arg(0)->Arg(1);

void BM_draw_sprite_64x64(benchmark::State& state) {
    Bitmap* b = target(state);
    static Bitmap* sprite = [] {
        Bitmap* s = bitmap_create_depth(8, 64, 64);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) s->rows[y][x] = ((x ^ y) & 7) ? uint8_t(1 + x + y) : 0;
        return s;
    }();
    int i = 0;
    for (auto _ : state) {
        draw_sprite(b, sprite, 16 + (i & 3) + (i & 0x70), 40 + (i & 0x3C));
        ++i;
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 64 * 64);
    label(state);
}
BENCHMARK(BM_draw_sprite_64x64)->Arg(0)->Arg(1);

}  // namespace
