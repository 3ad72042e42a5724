// stretch_blit of a 320x200 picture to twice, one and a half times and half
// its size against SDL_BlitScaled (nearest), at 8, 16 and 32 bits, both
// sides on the same source and destination memory. SDL_BlitScaled refuses
// palettised surfaces ("Blit combination not supported"); at 8 bits the
// peer is SDL_SoftStretch, the nearest-pixel stretch that SDL_BlitScaled
// itself runs between surfaces of one format.
//
// SDL samples at pixel centres (the first sample half a step in), we at the
// start of the first pixel. At 2x the two rules pick the same pixels; at 1/2
// ours starts one source pixel in, so both take the odd pixels; at 1.5x no
// whole-pixel start gives SDL's third-of-a-pixel phase, so there each side is
// checked against its own rule over the same source.
#include "bench/peers/peers.h"
#include "vintrel/stretch.h"

using namespace vintrel;
using peers::Work;

namespace {

constexpr int SW = 320, SH = 200;

struct Scale {
    const char* name;
    int dw, dh;
    int start;  // our first source pixel in each direction
    bool same_phase;
};
constexpr Scale SCALES[] = {{"x2", 640, 400, 0, true}, {"x1.5", 480, 300, 0, false}, {"x0.5", 160, 100, 1, true}};

struct Pair {
    Bitmap* src;
    Bitmap* dst;
    Pair(int depth, int dw, int dh) : src(peers::make_picture(depth, SW, SH)), dst(bitmap_create_depth(depth, dw, dh)) {
        clear(dst);
    }
    ~Pair() {
        bitmap_destroy(src);
        bitmap_destroy(dst);
    }
};

// Whether `d` is `s` stretched by nearest sampling with 16.16 steps
// (sw << 16) / dw from the 16.16 start (x0, y0).
bool is_nearest_stretch(const Bitmap* s, const Bitmap* d, int64_t x0, int64_t y0) {
    const int bpp = bytes_per_pixel(d->ops->depth);
    const int64_t xstep = (int64_t(SW) << 16) / d->width, ystep = (int64_t(SH) << 16) / d->height;
    for (int r = 0; r < d->height; ++r) {
        const uint8_t* row = s->rows[(y0 + r * ystep) >> 16];
        for (int j = 0; j < d->width; ++j)
            if (std::memcmp(d->rows[r] + j * bpp, row + ((x0 + j * xstep) >> 16) * bpp, size_t(bpp)) != 0) return false;
    }
    return true;
}

void register_stretches() {
    peers::set_test_palette();
    for (int depth : peers::DEPTHS)
        for (const Scale& sc : SCALES) {
            const std::string group = "stretch/" + peers::depth_name(depth) + "-" + sc.name + "/" +
                                      peers::size_name(SW, SH) + "/";
            const Work work{1, int64_t(sc.dw) * sc.dh, int64_t(sc.dw) * sc.dh * bytes_per_pixel(depth)};
            auto ours = [=](Pair& p) {
                stretch_blit(p.src, p.dst, sc.start, sc.start, SW, SH, 0, 0, sc.dw, sc.dh);
            };
            peers::add(group + "vintrel.stretch_blit", work, [=](benchmark::State& state) {
                Pair p(depth, sc.dw, sc.dh);
                for (auto _ : state) {
                    ours(p);
                    benchmark::ClobberMemory();
                }
                if (!is_nearest_stretch(p.src, p.dst, int64_t(sc.start) << 16, int64_t(sc.start) << 16))
                    state.SkipWithError("stretch_blit did not draw the nearest-pixel picture");
            });
            const bool indexed = depth == 8;
            peers::add(group + (indexed ? "peer.SDL_SoftStretch" : "peer.SDL_BlitScaled"), work, [=](benchmark::State& state) {
                Pair p(depth, sc.dw, sc.dh);
                peers::SdlView s(p.src), d(p.dst);
                SDL_Rect to{0, 0, sc.dw, sc.dh};
                for (auto _ : state) {
                    if (indexed) SDL_SoftStretch(s.s, nullptr, d.s, &to);
                    else SDL_BlitScaled(s.s, nullptr, d.s, &to);
                    benchmark::ClobberMemory();
                }
                const int64_t half_x = ((int64_t(SW) << 16) / sc.dw) / 2, half_y = ((int64_t(SH) << 16) / sc.dh) / 2;
                if (!is_nearest_stretch(p.src, p.dst, half_x, half_y)) {
                    state.SkipWithError("SDL did not draw the nearest-pixel picture");
                    return;
                }
                if (sc.same_phase) {
                    Pair mine(depth, sc.dw, sc.dh);
                    ours(mine);
                    if (std::memcmp(mine.dst->rows[0], p.dst->rows[0], size_t(peers::pitch_of(p.dst)) * sc.dh) != 0)
                        state.SkipWithError("SDL drew a different picture");
                }
            });
            peers::add(group + "ceiling.memcpy", work, [=](benchmark::State& state) {
                Pair p(depth, sc.dw, sc.dh);
                Bitmap* full = peers::make_picture(depth, sc.dw, sc.dh);
                for (auto _ : state) {
                    peers::memcpy_rows(full, 0, 0, p.dst, 0, 0, sc.dw, sc.dh);
                    benchmark::ClobberMemory();
                }
                bitmap_destroy(full);
            });
        }
}

const int registered = (register_stretches(), 0);

}  // namespace
