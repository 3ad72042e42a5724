// Shared pieces of the side-by-side benchmarks: case registration with the
// counters the table reads, SDL2 surfaces and pixman strides over the very
// pixel memory of a library bitmap (so both sides touch the same bytes with
// the same alignment), and the test images.
//
// Case names: "<family>/<variant>/<size>/<who>.<routine>", who being
// "vintrel" (ours), "peer" (another library or a plain loop) or "ceiling"
// (memset/memcpy of the same bytes). bench/peers/table.py pairs them.
#pragma once

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "vintrel/bitmap.h"
#include "vintrel/palette.h"

namespace peers {

using vintrel::Bitmap;

// Work done by one iteration of a case's loop.
struct Work {
    int64_t calls;
    int64_t pixels;
    int64_t bytes;  // bytes written (what the memset/memcpy ceiling moves)
};

// Many short runs, interleaved with the other cases' (run-bench asks for
// random interleaving): the table takes the fastest repetition, which a busy
// machine disturbs least.
inline constexpr double MIN_TIME = 0.01;
inline constexpr int REPETITIONS = 12;

inline double fastest(const std::vector<double>& v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }

// Registers a case. The counters are per iteration (rates follow from the
// time), so that the "fastest" aggregate keeps them as they are.
template <class Body>
void add(const std::string& name, Work work, Body body) {
    benchmark::RegisterBenchmark(name.c_str(),
                                 [work, body](benchmark::State& state) {
                                     body(state);
                                     state.counters["calls"] = double(work.calls);
                                     state.counters["pixels"] = double(work.pixels);
                                     state.counters["bytes"] = double(work.bytes);
                                 })
        ->MinTime(MIN_TIME)
        ->Repetitions(REPETITIONS)
        ->ComputeStatistics("fastest", fastest)
        ->ReportAggregatesOnly(true)
        ->Unit(benchmark::kNanosecond);
}

inline std::string size_name(int w, int h) { return std::to_string(w) + "x" + std::to_string(h); }
inline std::string depth_name(int depth) { return std::to_string(depth) + "bpp"; }

inline int pitch_of(const Bitmap* b) {
    return b->height > 1 ? int(b->rows[1] - b->rows[0]) : b->width * vintrel::bytes_per_pixel(b->ops->depth);
}

// ------------------------------------------------------------------ SDL2

inline uint32_t sdl_format(int depth) {
    switch (depth) {
    case 8: return SDL_PIXELFORMAT_INDEX8;
    case 15: return SDL_PIXELFORMAT_RGB555;
    case 16: return SDL_PIXELFORMAT_RGB565;
    case 24: return SDL_PIXELFORMAT_RGB24;
    default: return SDL_PIXELFORMAT_RGB888;  // 32 bits, no alpha: blits copy
    }
}

// One palette for every 8-bit surface, so 8-bit to 8-bit blits are plain
// copies (SDL maps identical palettes to the identity).
inline SDL_Palette* shared_palette() {
    static SDL_Palette* palette = [] {
        SDL_Palette* p = SDL_AllocPalette(256);
        SDL_Color colors[256];
        for (int i = 0; i < 256; ++i) {
            const vintrel::RgbColor& e = vintrel::palette_current[i];
            colors[i] = SDL_Color{uint8_t(vintrel::color_scale_6[e.r & 63]), uint8_t(vintrel::color_scale_6[e.g & 63]),
                                  uint8_t(vintrel::color_scale_6[e.b & 63]), 255};
        }
        SDL_SetPaletteColors(p, colors, 0, 256);
        return p;
    }();
    return palette;
}

// An SDL surface over the bitmap's own pixels (rows must be consecutive, as
// in every memory bitmap).
struct SdlView {
    SDL_Surface* s = nullptr;
    explicit SdlView(Bitmap* b) {
        int depth = b->ops->depth;
        s = SDL_CreateRGBSurfaceWithFormatFrom(b->rows[0], b->width, b->height, depth == 15 ? 16 : depth,
                                               pitch_of(b), sdl_format(depth));
        if (s && depth == 8) SDL_SetSurfacePalette(s, shared_palette());
    }
    ~SdlView() { SDL_FreeSurface(s); }
    SdlView(const SdlView&) = delete;
    SdlView& operator=(const SdlView&) = delete;
};

// ------------------------------------------------------------------ pixman

inline uint32_t* pixman_bits(Bitmap* b) { return reinterpret_cast<uint32_t*>(b->rows[0]); }
// pixman counts strides in 32-bit words.
inline int pixman_stride(const Bitmap* b) { return pitch_of(b) / 4; }

// ------------------------------------------------------------------ images

inline uint32_t mask_of(int depth) {
    switch (depth) {
    case 8: return uint32_t(vintrel::MASK_COLOR_8);
    case 15: return uint32_t(vintrel::MASK_COLOR_15);
    case 16: return uint32_t(vintrel::MASK_COLOR_16);
    default: return uint32_t(vintrel::MASK_COLOR_32);
    }
}

// A deterministic opaque colour for pixel (x, y): never the mask colour.
inline uint32_t texture(int depth, int x, int y) {
    uint32_t v = uint32_t(x * 2654435761u ^ y * 40503u) >> 7;
    uint32_t c = depth == 8 ? (v & 0xFF) : depth <= 16 ? (v & 0xFFFF) : (v & 0xFFFFFF);
    if (c == mask_of(depth) || c == 0) c = 1;
    return c;
}

// A w x h bitmap of opaque texture.
inline Bitmap* make_picture(int depth, int w, int h) {
    Bitmap* b = vintrel::bitmap_create_depth(depth, w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b->ops->putpixel(b, x, y, int(texture(depth, x, y)));
    return b;
}

// The sprite: a 32 x 32 ring (transparent corners and middle) with a few
// transparent specks inside, so every row has runs of both kinds.
inline constexpr int SPRITE = 32;
inline Bitmap* make_sprite(int depth) {
    Bitmap* b = vintrel::bitmap_create_depth(depth, SPRITE, SPRITE);
    for (int y = 0; y < SPRITE; ++y)
        for (int x = 0; x < SPRITE; ++x) {
            int dx = 2 * x - SPRITE + 1, dy = 2 * y - SPRITE + 1;
            int r2 = dx * dx + dy * dy;
            bool visible = r2 < SPRITE * SPRITE && r2 > (SPRITE / 3) * (SPRITE / 3) && (x * 7 + y * 3) % 16 != 0;
            b->ops->putpixel(b, x, y, int(visible ? texture(depth, x, y) : mask_of(depth)));
        }
    return b;
}

// A 256-colour palette of distinct colours, made current, so that 8-bit
// conversions have something to look up.
inline void set_test_palette() {
    for (int i = 0; i < 256; ++i)
        vintrel::palette_current[i] = vintrel::RgbColor{uint8_t(i & 63), uint8_t((i * 5) & 63), uint8_t((i * 11) & 63), 0};
}

// ------------------------------------------------------------------ ceiling

inline void memset_rows(Bitmap* b, int x, int y, int w, int h, int value) {
    const int bpp = vintrel::bytes_per_pixel(b->ops->depth);
    for (int i = 0; i < h; ++i) std::memset(b->rows[y + i] + x * bpp, value, size_t(w) * bpp);
}

inline void memcpy_rows(Bitmap* s, int sx, int sy, Bitmap* d, int dx, int dy, int w, int h) {
    const int bpp = vintrel::bytes_per_pixel(d->ops->depth);
    for (int i = 0; i < h; ++i)
        std::memcpy(d->rows[dy + i] + dx * bpp, s->rows[sy + i] + sx * bpp, size_t(w) * bpp);
}

// The depths both the library and the peers have.
inline constexpr int DEPTHS[] = {8, 16, 32};

}  // namespace peers
