// rectfill and clear against SDL_FillRect, pixman_fill and memset, all on
// the same bitmap memory: a whole 16x16 or 640x480 bitmap per call.
#include "bench/peers/peers.h"

using namespace vintrel;
using peers::Work;

namespace {

// The values are raw pixels of the given depth, with differing bytes at 16 and 32 bits, so a fill
// there cannot be reduced to repeating a single byte.
uint32_t fill_color(int depth) { return depth == 8 ? 0x5A : depth == 16 ? 0x5A3C : 0x5A3C1E; }

void register_fills() {
    for (int depth : peers::DEPTHS)
        for (auto [w, h] : {std::pair{16, 16}, std::pair{640, 480}}) {
            const std::string group = "fill/" + peers::depth_name(depth) + "/" + peers::size_name(w, h) + "/";
            const Work work{1, int64_t(w) * h, int64_t(w) * h * bytes_per_pixel(depth)};
            const int color = int(fill_color(depth));

            peers::add(group + "vintrel.rectfill", work, [=](benchmark::State& state) {
                Bitmap* b = bitmap_create_depth(depth, w, h);
                for (auto _ : state) {
                    // Corners are inclusive, hence the - 1: a 16x16 bitmap is filled from 0,0 to
                    // 15,15.
                    rectfill(b, 0, 0, w - 1, h - 1, color);
                    benchmark::ClobberMemory();
                }
                bitmap_destroy(b);
            });
            peers::add(group + "vintrel.clear", work, [=](benchmark::State& state) {
                Bitmap* b = bitmap_create_depth(depth, w, h);
                for (auto _ : state) {
                    clear(b);
                    benchmark::ClobberMemory();
                }
                bitmap_destroy(b);
            });
            peers::add(group + "peer.SDL_FillRect", work, [=](benchmark::State& state) {
                Bitmap* b = bitmap_create_depth(depth, w, h);
                peers::SdlView v(b);
                for (auto _ : state) {
                    // A null rectangle means the whole surface. SDL takes the colour as a finished
                    // pixel value, so the same number goes to both libraries without mapping.
                    SDL_FillRect(v.s, nullptr, uint32_t(color));
                    benchmark::ClobberMemory();
                }
                bitmap_destroy(b);
            });
            peers::add(group + "peer.pixman_fill", work, [=](benchmark::State& state) {
                Bitmap* b = bitmap_create_depth(depth, w, h);
                // A trial before the timing: pixman_fill returns false if it cannot handle the
                // format. After SkipWithError the timed loop runs no iterations, so a refusal
                // yields an error and not a time.
                if (!pixman_fill(peers::pixman_bits(b), peers::pixman_stride(b), depth, 0, 0, w, h, uint32_t(color)))
                    state.SkipWithError("pixman_fill refused");
                for (auto _ : state) {
                    pixman_fill(peers::pixman_bits(b), peers::pixman_stride(b), depth, 0, 0, w, h, uint32_t(color));
                    benchmark::ClobberMemory();
                }
                bitmap_destroy(b);
            });
            peers::add(group + "ceiling.memset", work, [=](benchmark::State& state) {
                Bitmap* b = bitmap_create_depth(depth, w, h);
                for (auto _ : state) {
                    // memset can repeat only one byte, so the low byte of the colour stands in,
                    // 0x3C at 16 bits. The pixels differ from those of the other cases, but the
                    // number of bytes written is the same.
                    peers::memset_rows(b, 0, 0, w, h, color & 0xFF);
                    benchmark::ClobberMemory();
                }
                bitmap_destroy(b);
            });
        }
}

// Registration happens during static initialisation, before main runs.
const int registered = (register_fills(), 0);

}  // namespace
