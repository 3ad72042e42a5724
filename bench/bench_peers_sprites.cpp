// A 32x32 sprite with transparent areas drawn onto a 640x480 bitmap:
// masked_blit, draw_sprite, draw_rle_sprite and draw_compiled_sprite against
// SDL_BlitSurface with a colour key, plain and RLE-accelerated. Every side
// draws the same sprite data at the same sequence of positions, and the
// pictures are compared afterwards.
#include <algorithm>

#include "bench/peers/peers.h"
#include "platform/cpu_exec.h"
#include "vintrel/blit.h"
#include "vintrel/sprite.h"

using namespace vintrel;
using peers::SPRITE;
using peers::Work;

namespace {

constexpr int W = 640, H = 480;

// The positions cycle through 64 places, on every alignment.
int pos_x(int64_t i) { return int((i * 13) % 64) * 9 + 1; }
int pos_y(int64_t i) { return int((i * 7) % 64) * 7 + 2; }

struct Scene {
    Bitmap* target;
    Bitmap* sprite;
    explicit Scene(int depth) : target(bitmap_create_depth(depth, W, H)), sprite(peers::make_sprite(depth)) {
        clear(target);
    }
    ~Scene() {
        bitmap_destroy(sprite);
        bitmap_destroy(target);
    }
};

// The reference picture: the sprite masked-blitted at the positions of draws
// first .. end - 1. Positions repeat every 64 draws, so the last 64 draws
// decide every pixel.
Bitmap* reference(int depth, int64_t first, int64_t end) {
    Bitmap* t = bitmap_create_depth(depth, W, H);
    Bitmap* sprite = peers::make_sprite(depth);
    clear(t);
    for (int64_t i = first; i < end; ++i) masked_blit(sprite, t, 0, 0, pos_x(i), pos_y(i), SPRITE, SPRITE);
    bitmap_destroy(sprite);
    return t;
}

bool same_picture(Bitmap* a, Bitmap* b) {
    return std::memcmp(a->rows[0], b->rows[0], size_t(peers::pitch_of(a)) * a->height) == 0;
}

// Runs `draw(i)` per iteration; afterwards checks against masked_blit drawn
// at the same positions.
template <class Draw>
void run(benchmark::State& state, Scene& s, Draw draw) {
    int64_t i = 0;
    for (auto _ : state) {
        draw(i++);
        benchmark::ClobberMemory();
    }
    Bitmap* ref = reference(s.target->ops->depth, std::max<int64_t>(i - 64, 0), i);
    if (!same_picture(ref, s.target)) state.SkipWithError("drew a different picture");
    bitmap_destroy(ref);
}

// An SDL copy of the sprite with the mask colour as its colour key.
SDL_Surface* sdl_sprite(Bitmap* sprite, bool rle) {
    peers::SdlView view(sprite);
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, SPRITE, SPRITE, view.s->format->BitsPerPixel,
                                                    view.s->format->format);
    if (sprite->ops->depth == 8) SDL_SetSurfacePalette(s, peers::shared_palette());
    SDL_BlitSurface(view.s, nullptr, s, nullptr);
    SDL_SetColorKey(s, SDL_TRUE, peers::mask_of(sprite->ops->depth));
    SDL_SetSurfaceRLE(s, rle ? 1 : 0);
    return s;
}

void register_sprites() {
    for (int depth : peers::DEPTHS) {
        const std::string group = "sprite/" + peers::depth_name(depth) + "/32x32/";
        const Work work{1, SPRITE * SPRITE, int64_t(SPRITE) * SPRITE * bytes_per_pixel(depth)};

        peers::add(group + "vintrel.masked_blit", work, [=](benchmark::State& state) {
            Scene s(depth);
            run(state, s, [&](int64_t i) { masked_blit(s.sprite, s.target, 0, 0, pos_x(i), pos_y(i), SPRITE, SPRITE); });
        });
        peers::add(group + "vintrel.draw_sprite", work, [=](benchmark::State& state) {
            Scene s(depth);
            run(state, s, [&](int64_t i) { draw_sprite(s.target, s.sprite, pos_x(i), pos_y(i)); });
        });
        peers::add(group + "vintrel.draw_rle_sprite", work, [=](benchmark::State& state) {
            Scene s(depth);
            RleSprite* rle = rle_sprite_create(s.sprite);
            run(state, s, [&](int64_t i) { draw_rle_sprite(s.target, rle, pos_x(i), pos_y(i)); });
            rle_sprite_destroy(rle);
        });
        peers::add(group + "vintrel.draw_compiled_sprite", work, [=](benchmark::State& state) {
            Scene s(depth);
            CompiledSprite* cs = compiled_sprite_create(s.sprite, 0);
            if (!cs) {
                state.SkipWithError("no compiled sprite");
                return;
            }
            if (!pc::exec_routine_is_native(cs->prepared[0])) state.SetLabel("interpreted");
            run(state, s, [&](int64_t i) { draw_compiled_sprite(s.target, cs, pos_x(i), pos_y(i)); });
            compiled_sprite_destroy(cs);
        });
        for (bool rle : {false, true}) {
            peers::add(group + (rle ? "peer.SDL_BlitSurface_key_RLE" : "peer.SDL_BlitSurface_key"), work,
                       [=](benchmark::State& state) {
                           Scene s(depth);
                           peers::SdlView target(s.target);
                           SDL_Surface* sprite = sdl_sprite(s.sprite, rle);
                           run(state, s, [&](int64_t i) {
                               SDL_Rect r{pos_x(i), pos_y(i), SPRITE, SPRITE};
                               SDL_BlitSurface(sprite, nullptr, target.s, &r);
                           });
                           SDL_FreeSurface(sprite);
                       });
        }
        peers::add(group + "ceiling.memcpy", work, [=](benchmark::State& state) {
            Scene s(depth);
            int64_t i = 0;
            for (auto _ : state) {
                peers::memcpy_rows(s.sprite, 0, 0, s.target, pos_x(i), pos_y(i), SPRITE, SPRITE);
                benchmark::ClobberMemory();
                ++i;
            }
        });
    }
}

const int registered = (register_sprites(), 0);

}  // namespace
