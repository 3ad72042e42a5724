// rotate_sprite of a 64x64 and a 256x256 round sprite (transparent outside
// its circle) at three angles against pixman's nearest-filter affine
// composite (OVER, a8r8g8b8 source with alpha 0 where ours has the mask
// colour) of the same sprite onto the same 32-bit destination memory. The
// pixman transform is set up to sample exactly the pixels our walk samples,
// and the pictures are compared afterwards.
#include "bench/peers/peers.h"
#include "gfx/rotate_internal.h"
#include "vintrel/rotate.h"

using namespace vintrel;
using peers::Work;

namespace {

struct Angle {
    const char* name;
    Fixed angle;
};
constexpr Angle ANGLES[] = {{"22.5deg", 0x100000}, {"45deg", 0x200000}, {"90deg", 0x400000}};
constexpr int SIZES[] = {64, 256};

Bitmap* round_sprite(int size) {
    Bitmap* b = bitmap_create_depth(32, size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const int dx = 2 * x - size + 1, dy = 2 * y - size + 1;
            const bool inside = dx * dx + dy * dy < size * size;
            b->ops->putpixel(b, x, y, int(inside ? peers::texture(32, x, y) : peers::mask_of(32)));
        }
    return b;
}

struct Scene {
    int size, dsize, at;
    Bitmap* sprite;
    Bitmap* dst;
    explicit Scene(int n)
        : size(n), dsize(n * 3 / 2), at((n * 3 / 2 - n) / 2), sprite(round_sprite(n)),
          dst(bitmap_create_depth(32, dsize, dsize)) {
        clear(dst);
    }
    ~Scene() {
        bitmap_destroy(sprite);
        bitmap_destroy(dst);
    }
};

// Our picture, the low 24 bits of each pixel.
bool same_picture(Bitmap* a, Bitmap* b) {
    for (int y = 0; y < a->height; ++y)
        for (int x = 0; x < a->width; ++x)
            if ((getpixel(a, x, y) ^ getpixel(b, x, y)) & 0xFFFFFF) return false;
    return true;
}

void register_rotations() {
    for (int n : SIZES)
        for (const Angle& a : ANGLES) {
            const std::string group = "rotate/32bpp-" + std::string(a.name) + "/" + peers::size_name(n, n) + "/";
            const Work work{1, int64_t(n) * n, int64_t(n) * n * 4};
            peers::add(group + "vintrel.rotate_sprite", work, [=](benchmark::State& state) {
                Scene s(n);
                for (auto _ : state) {
                    rotate_sprite(s.dst, s.sprite, s.at, s.at, a.angle);
                    benchmark::ClobberMemory();
                }
            });
            peers::add(group + "peer.pixman_composite_nearest", work, [=](benchmark::State& state) {
                Scene s(n);
                // The sprite premultiplied: opaque where ours is drawn, zero
                // where ours has the mask colour.
                std::vector<uint32_t> argb(size_t(n) * n);
                for (int y = 0; y < n; ++y)
                    for (int x = 0; x < n; ++x) {
                        const uint32_t p = uint32_t(getpixel(s.sprite, x, y));
                        argb[size_t(y) * n + x] = p == peers::mask_of(32) ? 0 : 0xFF000000u | p;
                    }
                pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, n, n, argb.data(), n * 4);
                pixman_image_t* dst = pixman_image_create_bits(PIXMAN_x8r8g8b8, s.dsize, s.dsize,
                                                               peers::pixman_bits(s.dst), peers::pitch_of(s.dst));
                RotateBox box;
                if (!rotate_sprite_box(s.dst, s.sprite, s.at, s.at, a.angle, FIXED_ONE, &box)) {
                    state.SkipWithError("empty box");
                    return;
                }
                // Destination pixel (left + i, top + j) is sampled at the
                // transform of (i + 0.5, j + 0.5), less 1/65536, floored;
                // ours at u + i b + j e + 0.5, floored.
                pixman_transform_t t;
                auto half = [](int32_t p, int32_t q) { return int32_t((int64_t(p) + q + 1) >> 1); };
                pixman_transform_init_identity(&t);
                t.matrix[0][0] = box.b;
                t.matrix[0][1] = box.e;
                t.matrix[0][2] = box.u + 0x8001 - half(box.b, box.e);
                t.matrix[1][0] = box.c;
                t.matrix[1][1] = box.d;
                t.matrix[1][2] = box.v + 0x8001 - half(box.c, box.d);
                pixman_image_set_transform(src, &t);
                pixman_image_set_filter(src, PIXMAN_FILTER_NEAREST, nullptr, 0);
                pixman_image_set_repeat(src, PIXMAN_REPEAT_NONE);
                for (auto _ : state) {
                    pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dst, 0, 0, 0, 0, box.left, box.top,
                                             box.width, box.height);
                    benchmark::ClobberMemory();
                }
                pixman_image_unref(src);
                pixman_image_unref(dst);
                Scene mine(n);
                rotate_sprite(mine.dst, mine.sprite, mine.at, mine.at, a.angle);
                if (!same_picture(mine.dst, s.dst)) state.SkipWithError("pixman drew a different picture");
            });
        }
}

const int registered = (register_rotations(), 0);

}  // namespace
