// blit and masked_blit: clipping, the choice of copy slot (between surfaces,
// within one surface in a safe direction, or through a temporary bitmap for a
// banked screen with a single window) and the converting copy between depths.
#include "vintrel/blit.h"

#include <cstring>
#include <type_traits>
#include <vector>

#include "gfx/linear_draw.h"
#include "vintrel/gfx.h"
#include "vintrel/palette.h"
#include "vintrel/platform.h"

namespace vintrel {

namespace {

// Clips the copy against the whole source and the destination's clip
// rectangle (applied whether or not clipping is on). False when nothing is
// left to copy. Worked in 64 bits so that extreme arguments cannot wrap.
bool clip_copy(const Bitmap* s, const Bitmap* d, int& sx_, int& sy_, int& dx_, int& dy_, int& w_, int& h_) {
    int64_t sx = sx_, sy = sy_, dx = dx_, dy = dy_, w = w_, h = h_;
    if (sx >= s->width || sy >= s->height || dx >= d->clip_right || dy >= d->clip_bottom) return false;
    if (sx < 0) {
        w += sx;
        dx -= sx;
        sx = 0;
    }
    if (sy < 0) {
        h += sy;
        dy -= sy;
        sy = 0;
    }
    if (sx + w > s->width) w = s->width - sx;
    if (sy + h > s->height) h = s->height - sy;
    if (dx < d->clip_left) {
        int64_t n = d->clip_left - dx;
        w -= n;
        sx += n;
        dx = d->clip_left;
    }
    if (dy < d->clip_top) {
        int64_t n = d->clip_top - dy;
        h -= n;
        sy += n;
        dy = d->clip_top;
    }
    if (dx + w > d->clip_right) w = d->clip_right - dx;
    if (dy + h > d->clip_bottom) h = d->clip_bottom - dy;
    if (w <= 0 || h <= 0) return false;
    // Everything now lies inside both bitmaps.
    sx_ = int(sx), sy_ = int(sy), dx_ = int(dx), dy_ = int(dy), w_ = int(w), h_ = int(h);
    return true;
}

// Where pixel (x, y) of b lies in video memory, for ordering copies within
// one surface. Banked rows wrap inside the window, so the window they need is
// added; rows are counted in window steps (the unit of screen_line_window).
intptr_t surface_position(const Bitmap* b, int x, int y) {
    intptr_t p = reinterpret_cast<intptr_t>(b->rows[y]);
    if (b->ops->kind == BITMAP_KIND_PLANAR) p *= 4;
    p += x;
    if (b->line_for_write != linear_row_address && screen_line_window && gfx_current_driver)
        p += intptr_t(screen_line_window[y + b->origin_y]) * gfx_current_driver->window_step;
    return p;
}

void blit_within(Bitmap* s, Bitmap* d, int sx, int sy, int dx, int dy, int w, int h) {
    if (d->line_for_write == d->line_for_read && d->line_for_write != linear_row_address &&
        d->ops->accel_self_copy == 0) {
        // Reading and writing would fight over the one window. The
        // temporary takes the screen's own depth, so the pixels pass
        // through unchanged.
        Bitmap* t = bitmap_create_depth(d->ops->depth, w, h);
        if (!t) return;
        s->ops->copy_to_linear(s, t, sx, sy, 0, 0, w, h);
        d->ops->copy_from_linear(t, d, 0, 0, dx, dy, w, h);
        bitmap_destroy(t);
        return;
    }
    intptr_t s0 = surface_position(s, sx, sy);
    intptr_t s1 = surface_position(s, sx + w, sy + h - 1);
    intptr_t d0 = surface_position(d, dx, dy);
    intptr_t d1 = surface_position(d, dx + w, dy + h - 1);
    if (d1 < s0 || s1 < d0)
        d->ops->copy_within(s, d, sx, sy, dx, dy, w, h);
    else if (s0 < d0)
        d->ops->copy_within_backward(s, d, sx, sy, dx, dy, w, h);
    else
        d->ops->copy_within_forward(s, d, sx, sy, dx, dy, w, h);
}

// ------------------------------------------------------------ conversion

struct Rgb8 {
    int r, g, b;
};

// The dithering tables: row offsets by y AND 7, and threshold bit patterns
// by the dropped low bits (entry k > 0 has k bits set).
constexpr int DITHER_ROW_OFFSET[8] = {1, 5, 2, 7, 4, 0, 6, 3};
constexpr int DITHER_THRESHOLD[8] = {255, 16, 68, 146, 170, 109, 187, 239};

int dither_bit(int threshold, int position) { return (threshold >> (position & 7)) & 1; }

// One component of width `bits` at `shift`, scaled to 8 bits.
template <int Bits>
int component(uint32_t p, int shift) {
    const uint32_t v = (p >> shift) & ((1u << Bits) - 1);
    if constexpr (Bits == 5) return color_scale_5[v];
    else if constexpr (Bits == 6) return color_scale_6[v];
    else return int(v);
}

template <class S>
Rgb8 unpack(uint32_t p) {
    return {component<S::bits_r>(p, S::shift_r()), component<S::bits_g>(p, S::shift_g()),
            component<S::bits_b>(p, S::shift_b())};
}

template <class D>
uint32_t pack(Rgb8 c) {
    if constexpr (D::depth == 8) {
        return uint32_t(color_make_8(c.r, c.g, c.b));
    } else {
        return uint32_t((c.r >> (8 - D::bits_r)) << D::shift_r() | (c.g >> (8 - D::bits_g)) << D::shift_g() |
                        (c.b >> (8 - D::bits_b)) << D::shift_b());
    }
}

// Ordered dithering to 15 or 16 bits for the pixel in column j, row i of the
// copied rectangle.
template <class D>
uint32_t pack_dithered(Rgb8 c, int j, int i) {
    constexpr bool six_bit_green = D::bits_g == 6;
    int o = DITHER_ROW_OFFSET[i & 7];
    int r = c.r / 8, b = c.b / 8, g = six_bit_green ? c.g / 4 : c.g / 8;
    if (c.r & 7) r += dither_bit(DITHER_THRESHOLD[c.r & 7], j + o);
    if (c.b & 7) b += dither_bit(DITHER_THRESHOLD[c.b & 7], j + o + 3);
    if (six_bit_green) {
        if (c.g & 3) g += dither_bit(DITHER_THRESHOLD[(c.g & 3) * 2], j + o + 2);
    } else {
        if (c.g & 7) g += dither_bit(DITHER_THRESHOLD[c.g & 7], j + o + 2);
    }
    if (r > 31) r = 31;
    if (b > 31) b = 31;
    if (g > (six_bit_green ? 63 : 31)) g = six_bit_green ? 63 : 31;
    return uint32_t(r << D::shift_r() | g << D::shift_g() | b << D::shift_b());
}

const uint8_t* source_row(Bitmap* s, int y) {
    // Memory bitmaps are read straight from their rows.
    if (s->selector == platform_data_selector()) return s->rows[y];
    return s->line_for_read(s, y);
}

// The pixel of depth D for each entry of palette_current: a lookup table
// instead of a conversion per pixel. It is kept with the palette and the
// pixel shifts it was made from and made again only when they change, so
// small blits do not pay for 256 conversions each.
template <class D>
using LookupEntry = std::conditional_t<D::bytes == 2, uint16_t, uint32_t>;

template <class D>
const LookupEntry<D>* palette_lookup() {
    struct Cache {
        bool valid = false;
        int shifts[3] = {};
        Palette palette = {};
        LookupEntry<D> table[256] = {};
    };
    static Cache cache;
    const int shifts[3] = {D::shift_r(), D::shift_g(), D::shift_b()};
    if (cache.valid && std::memcmp(cache.shifts, shifts, sizeof shifts) == 0 &&
        std::memcmp(cache.palette, palette_current, sizeof(Palette)) == 0)
        return cache.table;
    for (int i = 0; i < 256; ++i) {
        const RgbColor& e = palette_current[i];
        cache.table[i] = LookupEntry<D>(color_make_depth(D::depth, color_scale_6[e.r & 63], color_scale_6[e.g & 63],
                                                   color_scale_6[e.b & 63]));
    }
    std::memcpy(cache.shifts, shifts, sizeof shifts);
    std::memcpy(cache.palette, palette_current, sizeof(Palette));
    cache.valid = true;
    return cache.table;
}

// One function per depth pair, each with its own register allocation (not
// all folded into the dispatch).
template <class S, class D>
__attribute__((noinline)) void convert_rows(Bitmap* s, Bitmap* d, int sx, int sy, int dx, int dy, int w, int h) {
    using namespace linear;
    if constexpr (S::depth == 8) {
        const LookupEntry<D>* table = palette_lookup<D>();
        const bool memory = s->selector == platform_data_selector();
        for (int i = 0; i < h; ++i) {
            // As source_row, the test made once.
            const uint8_t* r = (memory ? s->rows[sy + i] : s->line_for_read(s, sy + i)) + sx;
            uint8_t* o = write_row(d, dy + i) + dx * D::bytes;
            int j = 0;
            // Four source pixels per load, looked up one by one (the
            // compiler's own vector form of this loop emulates gathers and
            // is slower); four 16-bit results in one 64-bit store.
            for (; j + 4 <= w; j += 4, o += 4 * D::bytes) {
                const uint32_t four = load32(r + j);
                const uint32_t p0 = table[four & 0xFF], p1 = table[(four >> 8) & 0xFF];
                const uint32_t p2 = table[(four >> 16) & 0xFF], p3 = table[four >> 24];
                if constexpr (D::bytes == 2) {
                    store64(o, uint64_t(p0) | uint64_t(p1) << 16 | uint64_t(p2) << 32 | uint64_t(p3) << 48);
                } else {
                    D::put(o, p0);
                    D::put(o + D::bytes, p1);
                    D::put(o + 2 * D::bytes, p2);
                    D::put(o + 3 * D::bytes, p3);
                }
            }
            for (; j < w; ++j, o += D::bytes) D::put(o, table[r[j]]);
        }
    } else {
        constexpr bool can_dither = (S::depth == 24 || S::depth == 32) && (D::depth == 15 || D::depth == 16);
        const bool dither = can_dither && (gfx_color_conversion & GFX_CONVERT_DITHER);
        for (int i = 0; i < h; ++i) {
            const uint8_t* r = source_row(s, sy + i) + sx * S::bytes;
            uint8_t* o = write_row(d, dy + i) + dx * D::bytes;
            for (int j = 0; j < w; ++j, r += S::bytes, o += D::bytes) {
                Rgb8 c = unpack<S>(S::get(r));
                if constexpr (can_dither) {
                    if (dither) {
                        D::put(o, pack_dithered<D>(c, j, i));
                        continue;
                    }
                }
                D::put(o, pack<D>(c));
            }
        }
    }
}

}  // namespace

void blit(Bitmap* s, Bitmap* d, int sx, int sy, int dx, int dy, int w, int h) {
    if (!clip_copy(s, d, sx, sy, dx, dy, w, h)) return;
    if (bitmap_is_same(s, d)) {
        blit_within(s, d, sx, sy, dx, dy, w, h);
    } else if (s->ops->depth != d->ops->depth) {
        blit_convert(s, d, sx, sy, dx, dy, w, h);
    } else if (s->ops->kind == BITMAP_KIND_LINEAR) {
        d->ops->copy_from_linear(s, d, sx, sy, dx, dy, w, h);
    } else {
        s->ops->copy_to_linear(s, d, sx, sy, dx, dy, w, h);
    }
}

void masked_blit(Bitmap* s, Bitmap* d, int sx, int sy, int dx, int dy, int w, int h) {
    if (!clip_copy(s, d, sx, sy, dx, dy, w, h)) return;
    d->ops->masked_blit(s, d, sx, sy, dx, dy, w, h);
}

void blit_convert(Bitmap* s, Bitmap* d, int sx, int sy, int dx, int dy, int w, int h) {
    using namespace linear;
    const int sd = s->ops->depth, dd = d->ops->depth;
    if (s->ops->kind == BITMAP_KIND_PLANAR || d->ops->kind == BITMAP_KIND_PLANAR) {
        for (int i = 0; i < h; ++i)
            for (int j = 0; j < w; ++j) {
                int p = s->ops->getpixel(s, sx + j, sy + i);
                d->ops->putpixel(d, dx + j, dy + i,
                                 color_make_depth(dd, color_get_red_depth(sd, p), color_get_green_depth(sd, p),
                                                  color_get_blue_depth(sd, p)));
            }
        return;
    }
    // The converter of the depth pair, from the traits of both.
    with_depth(sd, [&](auto source) {
        return with_depth(dd, [&](auto dest) {
            if constexpr (source() != dest()) convert_rows<Traits<source>, Traits<dest>>(s, d, sx, sy, dx, dy, w, h);
            return true;
        });
    });
}

}  // namespace vintrel
