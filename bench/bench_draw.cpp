// The linear drawing routines against plain memset over the same bytes: solid
// runs and rectangles at every depth, and XOR and pattern runs at 8 bits.
#include <benchmark/benchmark.h>

#include <cstring>

#include "vintrel/bitmap.h"

using namespace vintrel;

namespace {

void BM_hline(benchmark::State& state) {
    int depth = int(state.range(0));
    Bitmap* b = bitmap_create_depth(depth, 640, 4);
    int x = 0;
    for (auto _ : state) {
        // The left end cycles through columns 0 to 3 and the right end moves in by the same
        // amount, so runs of every start alignment are timed. At x = 3 the run covers columns 3 to
        // 636.
        hline(b, x & 3, 1, 639 - (x & 3), 0x123456);
        benchmark::ClobberMemory();
        ++x;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 636 * bytes_per_pixel(depth));
    bitmap_destroy(b);
}
BENCHMARK(BM_hline)->Arg(8)->Arg(15)->Arg(24)->Arg(32);

void BM_memset_row(benchmark::State& state) {
    int bytes = int(state.range(0));
    static uint8_t row[640 * 4 + 16];
    for (auto _ : state) {
        // Starting one byte in keeps the destination unaligned. The longest run, 2544 bytes, still
        // ends inside the 2576-byte row.
        std::memset(row + 1, 0x12, size_t(bytes));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
}
// A run of 636 pixels at one, two, three and four bytes each, the counterparts of the depths given
// to BM_hline.
BENCHMARK(BM_memset_row)->Arg(636)->Arg(636 * 2)->Arg(636 * 3)->Arg(636 * 4);

void BM_rectfill_screen(benchmark::State& state) {
    int depth = int(state.range(0));
    Bitmap* b = bitmap_create_depth(depth, 320, 200);
    for (auto _ : state) {
        // The corners are inclusive, so these cover 320x200 pixels, the area the byte count uses.
        rectfill(b, 0, 0, 319, 199, 7);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 320 * 200 * bytes_per_pixel(depth));
    bitmap_destroy(b);
}
BENCHMARK(BM_rectfill_screen)->Arg(8)->Arg(16)->Arg(24)->Arg(32);

void BM_hline_mode8(benchmark::State& state) {
    Bitmap* b = bitmap_create_depth(8, 640, 4);
    Bitmap* pattern = bitmap_create_depth(8, 8, 8);
    fill_all(pattern, 3);
    // The drawing mode outlasts the call, so it goes back to solid before the pattern is destroyed
    // and before another benchmark draws.
    draw_mode_set(int(state.range(0)), pattern, 0, 0);
    for (auto _ : state) {
        hline(b, 1, 1, 638, 9);
        benchmark::ClobberMemory();
    }
    draw_mode_solid();
    state.SetBytesProcessed(int64_t(state.iterations()) * 638);
    bitmap_destroy(pattern);
    bitmap_destroy(b);
}
BENCHMARK(BM_hline_mode8)->Arg(DRAW_MODE_XOR)->Arg(DRAW_MODE_COPY_PATTERN)->Arg(DRAW_MODE_MASKED_PATTERN);

void BM_putpixel(benchmark::State& state) {
    Bitmap* b = bitmap_create_depth(int(state.range(0)), 320, 200);
    int i = 0;
    for (auto _ : state) {
        // Walks the bitmap row by row and wraps after 64000 pixels: i = 321 lands on column 1 of
        // row 1.
        putpixel(b, i % 320, (i / 320) % 200, i);
        ++i;
    }
    bitmap_destroy(b);
}
BENCHMARK(BM_putpixel)->Arg(8)->Arg(32);

}  // namespace
