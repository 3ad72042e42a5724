// Run-length-encoded sprites: the encoder and the RLE drawing slots of the
// linear tables (plain, translucent, lit), clipped.
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "gfx/lit_pixel.h"
#include "gfx/sprite_slots.h"
#include "vintrel/colortable.h"
#include "vintrel/core.h"
#include "vintrel/palette.h"
#include "vintrel/sprite.h"

namespace vintrel {

namespace {

// The encoding unit of a depth (one pixel) and its row terminator (the mask
// colour, which never appears as a pixel of a run).
template <class D>
struct RleUnit {
    using U = std::conditional_t<D::bytes == 1, uint8_t, std::conditional_t<D::bytes == 2, uint16_t, uint32_t>>;
    using S = std::make_signed_t<U>;
    static constexpr U terminator = U(D::transparent);
};
static_assert(RleUnit<linear::Depth15>::terminator == MASK_COLOR_15 &&
              RleUnit<linear::Depth16>::terminator == MASK_COLOR_16 &&
              RleUnit<linear::Depth24>::terminator == MASK_COLOR_24 &&
              RleUnit<linear::Depth32>::terminator == MASK_COLOR_32 && RleUnit<linear::Depth8>::terminator == 0);

template <class D>
int32_t encode(Bitmap* b) {
    using Unit = RleUnit<D>;
    using U = typename Unit::U;
    constexpr int32_t unit = sizeof(U);
    const uint32_t mask = Unit::terminator;
    int32_t used = 0;
    // The buffer may move as it grows: positions are kept as offsets.
    auto put = [&](int32_t at, U value) {
        std::memcpy(static_cast<uint8_t*>(scratch_buffer) + at, &value, unit);
    };
    auto append = [&](U value) {
        if (used + unit > scratch_size && !scratch_reserve(used + unit, 1024)) return false;
        put(used, value);
        used += unit;
        return true;
    };
    for (int y = 0; y < b->height; ++y) {
        enum { NONE, SKIP, VISIBLE } open = NONE;
        int count = 0;
        int32_t count_at = 0;
        for (int x = 0; x < b->width; ++x) {
            uint32_t p = uint32_t(b->ops->getpixel(b, x, y));
            if (p == mask) {
                if (open == SKIP && count < 128) {
                    put(count_at, U(-++count));
                } else {
                    open = SKIP;
                    count = 1;
                    count_at = used;
                    if (!append(U(-1))) return -1;
                }
            } else {
                if (open == VISIBLE && count < 127) {
                    put(count_at, U(++count));
                } else {
                    open = VISIBLE;
                    count = 1;
                    count_at = used;
                    if (!append(U(1))) return -1;
                }
                if (!append(U(p))) return -1;
            }
        }
        if (!append(Unit::terminator)) return -1;
    }
    return used;
}

template <class D>
using UnitOf = RleUnit<D>;

template <class D>
typename UnitOf<D>::U read_unit(const uint8_t*& p) {
    typename UnitOf<D>::U u;
    std::memcpy(&u, p, sizeof u);
    p += sizeof u;
    return u;
}

// The next run of a row: false at the row's terminator, else `n` is its
// count (visible pixels, which follow, when positive; skipped ones when
// negative).
template <class D>
bool read_run(const uint8_t*& p, int* n) {
    const auto u = read_unit<D>(p);
    if (u == UnitOf<D>::terminator) return false;
    *n = typename UnitOf<D>::S(u);
    return true;
}

// Moves p past the rest of the row, through its terminator.
template <class D>
void skip_to_terminator(const uint8_t*& p) {
    int n;
    while (read_run<D>(p, &n))
        if (n > 0) p += size_t(n) * sizeof(typename UnitOf<D>::U);
}

// Stores n encoded pixels from `p` at `out`; `back` is the row as read, for
// the modes that need the pixel already there.
// Copies n bytes inline, sixteen at a time: runs are short, too short for a
// call to memcpy to pay.
// The tail is one more move that overlaps what was already copied, so a run
// costs a branch or two whatever its length.
inline void copy_bytes(uint8_t* o, const uint8_t* q, size_t n) {
    if (n >= 16) {
        for (; n > 16; n -= 16, o += 16, q += 16) std::memcpy(o, q, 16);
        std::memcpy(o + n - 16, q + n - 16, 16);
    } else if (n >= 8) {
        std::memcpy(o, q, 8);
        std::memcpy(o + n - 8, q + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(o, q, 4);
        std::memcpy(o + n - 4, q + n - 4, 4);
    } else if (n >= 2) {
        std::memcpy(o, q, 2);
        std::memcpy(o + n - 2, q + n - 2, 2);
    } else if (n) {
        *o = *q;
    }
}

// The value of a plain (not translucent, not lit) visible pixel.
struct PlainPixel {
    uint32_t operator()(uint32_t s, const uint8_t*) const { return s; }
};

template <class D, class Value>
void store_run(uint8_t* out, const uint8_t* back, const uint8_t* p, int n, const Value& value) {
    using U = typename UnitOf<D>::U;
    if constexpr (std::is_same_v<Value, PlainPixel> && sizeof(U) == D::bytes) {
        // Units are the pixels themselves: the run is copied whole.
        copy_bytes(out, p, size_t(n) * sizeof(U));
        return;
    }
    for (int i = 0; i < n; ++i) {
        U s;
        std::memcpy(&s, p + i * sizeof(U), sizeof s);
        D::put(out + i * D::bytes, value(uint32_t(s), back ? back + i * D::bytes : nullptr));
    }
}

template <class D, bool ReadsDest, class Value>
void rle_draw(Bitmap* b, const RleSprite* sprite, int x, int y, const Value& value) {
    using Unit = UnitOf<D>;
    using U = typename Unit::U;
    const uint8_t* p = sprite->data;
    int w = sprite->width, h = sprite->height, lx = 0;
    if (h <= 0) return;
    if (b->clip_on) {
        while (y < b->clip_top) {
            ++y;
            if (--h <= 0) return;
            skip_to_terminator<D>(p);
        }
        // Compared in 64 bits: positions far off the bitmap must not wrap.
        if (int64_t(y) + h > b->clip_bottom) {
            if (int64_t(b->clip_bottom) - y <= 0) return;
            h = b->clip_bottom - y;
        }
        if (int64_t(b->clip_left) - x >= w) return;
        lx = int64_t(b->clip_left) - x > 0 ? b->clip_left - x : 0;
        x += lx;
        w -= lx;
        if (int64_t(x) + w > b->clip_right) {
            if (int64_t(b->clip_right) - x < 0) return;
            w = b->clip_right - x;
        }
    }
    if constexpr (!ReadsDest && std::is_same_v<Value, PlainPixel> && sizeof(U) == D::bytes) {
        if (lx == 0 && w == sprite->width) {
            // Every column visible: the runs are decoded straight through.
            for (; h > 0; --h, ++y) {
                uint8_t* out = linear::write_row(b, y) + x * D::bytes;
                int n;
                while (read_run<D>(p, &n)) {
                    if (n > 0) {
                        copy_bytes(out, p, size_t(n) * sizeof(U));
                        p += size_t(n) * sizeof(U);
                        out += size_t(n) * D::bytes;
                    } else {
                        out += size_t(-n) * D::bytes;
                    }
                }
            }
            return;
        }
    }
    for (; h > 0; --h, ++y) {
        uint8_t* out = b->line_for_write(b, y) + x * D::bytes;
        const uint8_t* back = ReadsDest ? b->line_for_read(b, y) + x * D::bytes : nullptr;
        auto advance = [&](int n) {
            out += n * D::bytes;
            if (back) back += n * D::bytes;
        };
        int remaining = w;
        // Stores a visible run of n pixels; false once the row is full.
        auto visible = [&](const uint8_t* pixels, int n) {
            if (n < remaining) {
                store_run<D>(out, back, pixels, n, value);
                advance(n);
                remaining -= n;
                return true;
            }
            if (remaining > 0) store_run<D>(out, back, pixels, remaining, value);
            return false;
        };
        auto skip = [&](int n) {
            advance(n);
            remaining -= n;
            return remaining > 0;
        };
        bool more = true, ended = false;
        // The clipped-off left part: runs are passed over, and the run the
        // edge falls in is entered part-way.
        int n;
        for (int to_skip = lx; to_skip > 0 && more;) {
            if (!read_run<D>(p, &n)) {
                ended = true;
                break;
            }
            if (n > 0) {
                p += size_t(n) * sizeof(U);
                to_skip -= n;
                if (to_skip < 0) more = visible(p - size_t(-to_skip) * sizeof(U), -to_skip);
            } else {
                to_skip += n;
                if (to_skip < 0) more = skip(-to_skip);
            }
        }
        while (more && !ended) {
            if (!read_run<D>(p, &n)) {
                ended = true;
                break;
            }
            if (n > 0) {
                more = visible(p, n);
                p += size_t(n) * sizeof(U);
            } else {
                more = skip(-n);
            }
        }
        if (!ended) skip_to_terminator<D>(p);
    }
}

}  // namespace

RleSprite* rle_sprite_create(Bitmap* b) {
    int32_t size = 0;
    const int depth = b->ops->depth;
    if (b->height > 0) linear::with_depth(depth, [&](auto d) {
        size = encode<linear::Traits<d>>(b);
        return true;
    });
    if (size < 0) return nullptr;
    auto* s = static_cast<RleSprite*>(std::malloc(sizeof(RleSprite) + size_t(size)));
    if (!s) return nullptr;
    s->width = b->width;
    s->height = b->height;
    s->depth = depth;
    s->size = size;
    if (size) std::memcpy(s->data, scratch_buffer, size_t(size));
    return s;
}

void rle_sprite_destroy(RleSprite* sprite) { std::free(sprite); }

namespace linear {

template <class D>
void draw_rle_sprite(Bitmap* b, const RleSprite* sprite, int x, int y) {
    rle_draw<D, false>(b, sprite, x, y, PlainPixel{});
}

template <class D>
void draw_trans_rle_sprite(Bitmap* b, const RleSprite* sprite, int x, int y) {
    if (!D::trans_ready()) return;
    rle_draw<D, true>(b, sprite, x, y, [](uint32_t s, const uint8_t* d) { return D::trans(s, D::get(d)); });
}

template <class D>
void draw_lit_rle_sprite(Bitmap* b, const RleSprite* sprite, int x, int y, int level) {
    const LitPixel<D> lit(level);
    if (!lit.ready()) return;
    rle_draw<D, false>(b, sprite, x, y, [lit](uint32_t s, const uint8_t*) { return lit(s); });
}

#define VINTREL_RLE_SLOTS(D)                                                         \
    template void draw_rle_sprite<D>(Bitmap*, const RleSprite*, int, int);           \
    template void draw_trans_rle_sprite<D>(Bitmap*, const RleSprite*, int, int);     \
    template void draw_lit_rle_sprite<D>(Bitmap*, const RleSprite*, int, int, int);
VINTREL_RLE_SLOTS(Depth8)
VINTREL_RLE_SLOTS(Depth15)
VINTREL_RLE_SLOTS(Depth16)
VINTREL_RLE_SLOTS(Depth24)
VINTREL_RLE_SLOTS(Depth32)
#undef VINTREL_RLE_SLOTS

}  // namespace linear

}  // namespace vintrel
