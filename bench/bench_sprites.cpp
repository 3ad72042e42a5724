// Sprite drawing speed: draw_sprite against the RLE sprite and the compiled
// sprite (native translation and interpreter) on a 64x64 disc with a hole,
// whose corners and middle are transparent, at 8, 16 and 32 bits.
#include <benchmark/benchmark.h>

#include "platform/cpu_exec.h"
#include "vintrel/bitmap.h"
#include "vintrel/sprite.h"

using namespace vintrel;

namespace {

constexpr int SIZE = 64;

uint32_t mask_of(int depth) { return depth == 8 ? 0 : depth == 15 ? 0x7C1F : depth == 16 ? 0xF81F : 0xFF00FF; }

// Shape 0: a ring textured with single transparent pixels (many short
// runs); 1: the plain ring, as most sprites are drawn; 2: a small ball in a
// mostly transparent square (a fifth of the pixels visible).
Bitmap* make_disc(int depth, int shape) {
    const bool solid = shape != 0;
    const int outer = shape == 2 ? SIZE / 2 : SIZE, inner = shape == 2 ? 0 : SIZE / 3;
    Bitmap* s = bitmap_create_depth(depth, SIZE, SIZE);
    for (int y = 0; y < SIZE; ++y)
        for (int x = 0; x < SIZE; ++x) {
            int dx = 2 * x - SIZE + 1, dy = 2 * y - SIZE + 1;
            int r2 = dx * dx + dy * dy;
            bool inside = r2 < outer * outer && r2 > inner * inner;
            uint32_t c = uint32_t(x * 37 + y * 11 + 1) & (depth == 8 ? 0xFF : 0x7FFF);
            if (c == mask_of(depth) || (depth == 8 && c == 0)) c = 1;
            // A little texture: every 16th pixel transparent inside the disc.
            if (!solid && (x * 7 + y * 3) % 16 == 0) inside = false;
            s->ops->putpixel(s, x, y, int(inside ? c : mask_of(depth)));
        }
    return s;
}

struct Scene {
    Bitmap* target;
    Bitmap* sprite;
    explicit Scene(const benchmark::State& state)
        : target(bitmap_create_depth(int(state.range(0)), 320, 200)),
          sprite(make_disc(int(state.range(0)), int(state.range(1)))) {}
    ~Scene() {
        bitmap_destroy(sprite);
        bitmap_destroy(target);
    }
    int x(int i) const { return (i * 13) % (320 - SIZE); }
    int y(int i) const { return (i * 7) % (200 - SIZE); }
};

void pixels(benchmark::State& state) { state.SetItemsProcessed(int64_t(state.iterations()) * SIZE * SIZE); }

void BM_draw_sprite(benchmark::State& state) {
    Scene s(state);
    int i = 0;
    for (auto _ : state) {
        s.target->ops->draw_sprite(s.target, s.sprite, s.x(i), s.y(i));
        benchmark::ClobberMemory();
        ++i;
    }
    pixels(state);
}

void BM_draw_rle_sprite(benchmark::State& state) {
    Scene s(state);
    RleSprite* rle = rle_sprite_create(s.sprite);
    int i = 0;
    for (auto _ : state) {
        draw_rle_sprite(s.target, rle, s.x(i), s.y(i));
        benchmark::ClobberMemory();
        ++i;
    }
    rle_sprite_destroy(rle);
    pixels(state);
}

void compiled(benchmark::State& state, bool translate) {
    pc::exec_set_translation(translate);
    Scene s(state);
    CompiledSprite* cs = compiled_sprite_create(s.sprite, 0);
    if (translate && !pc::exec_routine_is_native(cs->prepared[0])) state.SkipWithError("no native translation here");
    int i = 0;
    for (auto _ : state) {
        draw_compiled_sprite(s.target, cs, s.x(i), s.y(i));
        benchmark::ClobberMemory();
        ++i;
    }
    compiled_sprite_destroy(cs);
    pc::exec_set_translation(true);
    pixels(state);
}

void BM_draw_compiled_sprite(benchmark::State& state) { compiled(state, true); }
void BM_draw_compiled_sprite_interpreted(benchmark::State& state) { compiled(state, false); }

}  // namespace

// Arguments: depth, then the shape (see make_disc).
#define SPRITE_CASES ArgsProduct({{8, 16, 32}, {0, 1, 2}})->ArgNames({"depth", "shape"})
BENCHMARK(BM_draw_sprite)->SPRITE_CASES;
BENCHMARK(BM_draw_rle_sprite)->SPRITE_CASES;
BENCHMARK(BM_draw_compiled_sprite)->SPRITE_CASES;
BENCHMARK(BM_draw_compiled_sprite_interpreted)->SPRITE_CASES;
