// blit between memory bitmaps against SDL_BlitSurface, pixman_blt and
// memcpy; the 8-bit to 16/32-bit conversion blit against SDL_BlitSurface from
// a palettised surface. Whole 16x16 or 640x480 bitmaps per call, the peers
// working on the same source and destination memory.
#include "bench/peers/peers.h"
#include "vintrel/blit.h"

using namespace vintrel;
using peers::Work;

namespace {

// A source picture and a destination of the same size.
struct Pair {
    Bitmap* src;
    Bitmap* dst;
    // Only the source gets a picture; the destination is just allocated, and its pixels come from
    // the copy being measured.
    Pair(int src_depth, int dst_depth, int w, int h)
        : src(peers::make_picture(src_depth, w, h)), dst(bitmap_create_depth(dst_depth, w, h)) {}
    // A Pair owns both bitmaps, so copying one would free them twice.
    ~Pair() {
        bitmap_destroy(src);
        bitmap_destroy(dst);
    }
};

constexpr std::pair<int, int> SIZES[] = {{16, 16}, {640, 480}};

void register_copies() {
    for (int depth : peers::DEPTHS)
        for (auto [w, h] : SIZES) {
            const std::string group = "blit/" + peers::depth_name(depth) + "/" + peers::size_name(w, h) + "/";
            // One call, then its pixels and bytes: 640x480 at 32 bits gives 307200 pixels and
            // 1228800 bytes. The cast comes first so that the products are computed in 64 bits.
            const Work work{1, int64_t(w) * h, int64_t(w) * h * bytes_per_pixel(depth)};
            // Captured by copy, so that the body does not depend on the loop variables staying
            // alive.
            peers::add(group + "vintrel.blit", work, [=](benchmark::State& state) {
                Pair p(depth, depth, w, h);
                for (auto _ : state) {
                    blit(p.src, p.dst, 0, 0, 0, 0, w, h);
                    benchmark::ClobberMemory();
                }
            });
            peers::add(group + "peer.SDL_BlitSurface", work, [=](benchmark::State& state) {
                Pair p(depth, depth, w, h);
                // Declared after the Pair, so the views are destroyed before the bitmaps whose
                // memory they use.
                peers::SdlView s(p.src), d(p.dst);
                for (auto _ : state) {
                    SDL_BlitSurface(s.s, nullptr, d.s, nullptr);
                    benchmark::ClobberMemory();
                }
                // Checked once, after the timed loop, so the comparison costs the measurement
                // nothing. It reads pitch times height bytes from the first row on, which relies
                // on the rows lying one after another in memory.
                if (std::memcmp(p.src->rows[0], p.dst->rows[0], size_t(peers::pitch_of(p.src)) * h) != 0)
                    state.SkipWithError("SDL did not copy the pixels unchanged");
            });
            // pixman copies only 16- and 32-bit pixels.
            if (depth != 8) {
                peers::add(group + "peer.pixman_blt", work, [=](benchmark::State& state) {
                    Pair p(depth, depth, w, h);
                    // The same call serves the trial below and the timed loop, so what was checked
                    // is exactly what is timed. pixman takes strides in 32-bit words, not bytes.
                    auto run = [&] {
                        return pixman_blt(peers::pixman_bits(p.src), peers::pixman_bits(p.dst), peers::pixman_stride(p.src),
                                          peers::pixman_stride(p.dst), depth, depth, 0, 0, 0, 0, w, h);
                    };
                    // pixman_blt returns false when it has no fast path for the request. Trying it
                    // before the timing keeps a refused copy from being reported as a very fast
                    // one.
                    if (!run()) state.SkipWithError("pixman_blt refused");
                    for (auto _ : state) {
                        run();
                        benchmark::ClobberMemory();
                    }
                });
            }
            peers::add(group + "ceiling.memcpy", work, [=](benchmark::State& state) {
                Pair p(depth, depth, w, h);
                for (auto _ : state) {
                    peers::memcpy_rows(p.src, 0, 0, p.dst, 0, 0, w, h);
                    benchmark::ClobberMemory();
                }
            });
        }
}

void register_conversions() {
    // Done before the cases are added, since 8-bit pixels have colours only through a palette and
    // both sides must convert with the same one.
    peers::set_test_palette();
    for (int depth : {16, 32})
        for (auto [w, h] : SIZES) {
            const std::string group = "convert/8to" + std::to_string(depth) + "/" + peers::size_name(w, h) + "/";
            const Work work{1, int64_t(w) * h, int64_t(w) * h * bytes_per_pixel(depth)};
            peers::add(group + "vintrel.blit", work, [=](benchmark::State& state) {
                // The source has 8-bit pixels and the destination the wider ones, so each call
                // reads one byte per pixel and writes two or four.
                Pair p(8, depth, w, h);
                for (auto _ : state) {
                    blit(p.src, p.dst, 0, 0, 0, 0, w, h);
                    benchmark::ClobberMemory();
                }
            });
            peers::add(group + "peer.SDL_BlitSurface", work, [=](benchmark::State& state) {
                Pair p(8, depth, w, h);
                peers::SdlView s(p.src), d(p.dst);
                for (auto _ : state) {
                    SDL_BlitSurface(s.s, nullptr, d.s, nullptr);
                    benchmark::ClobberMemory();
                }
                // Both sides must produce the same picture, or the race is
                // not the same race.
                Bitmap* ours = bitmap_create_depth(depth, w, h);
                // Converted into a bitmap of its own, because p.dst still holds SDL's result and
                // is the other half of the comparison.
                blit(p.src, ours, 0, 0, 0, 0, w, h);
                if (std::memcmp(ours->rows[0], p.dst->rows[0], size_t(peers::pitch_of(ours)) * h) != 0)
                    state.SkipWithError("SDL converted to different pixels");
                bitmap_destroy(ours);
            });
            // The bytes written, copied from a bitmap of the destination depth.
            peers::add(group + "ceiling.memcpy", work, [=](benchmark::State& state) {
                // A plain copy needs equal depths on both sides, so this does not use a Pair with
                // an 8-bit source. For 16x16 at 32 bits it moves 1024 bytes, while the converting
                // cases read only 256.
                Bitmap* src = peers::make_picture(depth, w, h);
                Bitmap* dst = bitmap_create_depth(depth, w, h);
                for (auto _ : state) {
                    peers::memcpy_rows(src, 0, 0, dst, 0, 0, w, h);
                    benchmark::ClobberMemory();
                }
                bitmap_destroy(src);
                bitmap_destroy(dst);
            });
        }
}

// The comma expression runs both functions while the program's static objects are initialised,
// before main; the 0 merely gives the constant a value.
const int registered = (register_copies(), register_conversions(), 0);

}  // namespace
