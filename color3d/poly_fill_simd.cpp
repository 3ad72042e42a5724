// The MMX and 3DNow! scanline fillers: two pixels per step in vector
// registers. Their lit fillers do not call the blender: each channel of the
// texel moves towards the depth's blender colour L as
// L + floor((texel - L) * m / 32768), m = light >> 9, taken on the 5 and
// 6-bit fields of 15 and 16-bit pixels and on the bytes of the others. The
// 3DNow! fillers take the texture position of every other pixel from the
// processor's reciprocal estimate of 1/z, without refinement, and the one in
// between from the mean of its neighbours.
#include <emmintrin.h>

#include "color3d/poly_fill.h"

namespace vintrel {
namespace poly {
namespace {

// ------------------------------------------------------------ channel lanes
// Two pixels as eight 16-bit lanes: the three channels of the first pixel
// and a spare lane, then the same for the second.

struct FieldLayout {
    int shift[3];
    int bits[3];
};

template <class D>
FieldLayout fields() {
    if constexpr (D::depth == 15)
        return {{pixel_shift_r15, pixel_shift_g15, pixel_shift_b15}, {5, 5, 5}};
    else
        return {{pixel_shift_r16, pixel_shift_g16, pixel_shift_b16}, {5, 6, 5}};
}

template <class D>
inline __m128i unpack2(uint32_t p0, uint32_t p1) {
    if constexpr (D::bytes >= 3) {
        return _mm_unpacklo_epi8(_mm_set_epi32(0, 0, int(p1), int(p0)), _mm_setzero_si128());
    } else {
        const FieldLayout f = fields<D>();
        auto ch = [&](uint32_t p, int i) { return short((p >> f.shift[i]) & ((1u << f.bits[i]) - 1)); };
        return _mm_set_epi16(0, ch(p1, 2), ch(p1, 1), ch(p1, 0), 0, ch(p0, 2), ch(p0, 1), ch(p0, 0));
    }
}

template <class D>
inline void pack2(__m128i lanes, uint32_t* p0, uint32_t* p1) {
    if constexpr (D::bytes >= 3) {
        const __m128i bytes = _mm_packus_epi16(lanes, lanes);
        *p0 = uint32_t(_mm_cvtsi128_si32(bytes));
        *p1 = uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(bytes, 4)));
    } else {
        const FieldLayout f = fields<D>();
        *p0 = uint32_t(_mm_extract_epi16(lanes, 0)) << f.shift[0] | uint32_t(_mm_extract_epi16(lanes, 1)) << f.shift[1] |
              uint32_t(_mm_extract_epi16(lanes, 2)) << f.shift[2];
        *p1 = uint32_t(_mm_extract_epi16(lanes, 4)) << f.shift[0] | uint32_t(_mm_extract_epi16(lanes, 5)) << f.shift[1] |
              uint32_t(_mm_extract_epi16(lanes, 6)) << f.shift[2];
    }
}

// Lights two texels with levels m0 and m1 (0..32767): with the difference
// doubled, the signed high-half multiply gives floor(diff * m / 32768).
template <class D>
struct PairLight {
    __m128i base;
    PairLight() {
        const uint32_t l = blender_color<D>();
        base = unpack2<D>(l, l);
    }
    void apply(uint32_t t0, int32_t m0, uint32_t t1, int32_t m1, uint32_t* o0, uint32_t* o1) const {
        const __m128i m = _mm_set_epi16(short(m1), short(m1), short(m1), short(m1), short(m0), short(m0),
                                        short(m0), short(m0));
        const __m128i diff = _mm_slli_epi16(_mm_sub_epi16(unpack2<D>(t0, t1), base), 1);
        pack2<D>(_mm_add_epi16(base, _mm_mulhi_epi16(diff, m)), o0, o1);
    }
};

// Collects the pixels of a span two by two and writes each pair lit.
template <class D, bool Mask>
struct LitPairs {
    uint8_t* d;
    int32_t c, dc;
    PairLight<D> light;
    uint32_t held_texel = 0;
    int32_t held_level = 0;
    bool holding = false;

    LitPairs(uint8_t* dest, const PolySegment* s) : d(dest), c(s->c), dc(s->dc) {}
    void put(uint8_t* p, uint32_t texel, uint32_t lit) {
        if (!Mask || texel != D::transparent) D::put(p, lit);
    }
    void add(uint32_t t) {
        const int32_t m = c >> 9;
        c = wrap_add(c, dc);
        if (!holding) {
            held_texel = t;
            held_level = m;
            holding = true;
            return;
        }
        uint32_t o0, o1;
        light.apply(held_texel, held_level, t, m, &o0, &o1);
        put(d, held_texel, o0);
        put(d + D::bytes, t, o1);
        d += 2 * D::bytes;
        holding = false;
    }
    // The odd last pixel.
    void finish() {
        if (!holding) return;
        uint32_t o0, o1;
        light.apply(held_texel, held_level, held_texel, held_level, &o0, &o1);
        put(d, held_texel, o0);
        holding = false;
    }
};

template <class D, bool Persp, bool Mask>
void lit_mmx(uint8_t* d, int w, PolySegment* s) {
    LitPairs<D, Mask> out(d, s);
    if constexpr (!Persp) {
        int32_t u = s->u, v = s->v;
        for (; w > 0; --w, u = wrap_add(u, s->du), v = wrap_add(v, s->dv)) out.add(texel<D>(s, u, v));
    } else {
        Perspective p(s);
        walk_blocks(p, w, [&](int32_t u, int32_t v) { out.add(texel<D>(s, u, v)); });
    }
    out.finish();
}

// Gouraud RGB two pixels per step: lanes 0 and 1 hold the channel of the two
// pixels, stepped by twice the step, so the values are those of the plain
// filler's pixel-by-pixel stepping.
template <class D>
void grgb_mmx(uint8_t* d, int w, PolySegment* s) {
    __m128i r = _mm_set_epi32(0, 0, wrap_add(s->r, s->dr), s->r);
    __m128i g = _mm_set_epi32(0, 0, wrap_add(s->g, s->dg), s->g);
    __m128i b = _mm_set_epi32(0, 0, wrap_add(s->b, s->db), s->b);
    const __m128i dr = _mm_set1_epi32(wrap_add(s->dr, s->dr)), dg = _mm_set1_epi32(wrap_add(s->dg, s->dg)),
                  db = _mm_set1_epi32(wrap_add(s->db, s->db));
    int sr, sg, sb, gshift = 16, rbshift = 16;
    if constexpr (D::depth == 8) {
        sr = 10, sg = 5, sb = 0, gshift = 19, rbshift = 19;
    } else if constexpr (D::depth == 15) {
        sr = pixel_shift_r15, sg = pixel_shift_g15, sb = pixel_shift_b15, gshift = 19, rbshift = 19;
    } else if constexpr (D::depth == 16) {
        sr = pixel_shift_r16, sg = pixel_shift_g16, sb = pixel_shift_b16, gshift = 18, rbshift = 19;
    } else if constexpr (D::depth == 24) {
        sr = pixel_shift_r24, sg = pixel_shift_g24, sb = pixel_shift_b24;
    } else {
        sr = pixel_shift_r32, sg = pixel_shift_g32, sb = pixel_shift_b32;
    }
    const __m128i csr = _mm_cvtsi32_si128(sr), csg = _mm_cvtsi32_si128(sg), csb = _mm_cvtsi32_si128(sb);
    const __m128i crb = _mm_cvtsi32_si128(rbshift), cg = _mm_cvtsi32_si128(gshift);
    for (; w > 0; w -= 2, d += 2 * D::bytes) {
        const __m128i px = _mm_or_si128(_mm_or_si128(_mm_sll_epi32(_mm_sra_epi32(r, crb), csr),
                                                     _mm_sll_epi32(_mm_sra_epi32(g, cg), csg)),
                                        _mm_sll_epi32(_mm_sra_epi32(b, crb), csb));
        uint32_t p0 = uint32_t(_mm_cvtsi128_si32(px));
        uint32_t p1 = uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(px, 4)));
        if constexpr (D::depth == 8) {
            p0 = current_rgb_map->data[p0];
            p1 = current_rgb_map->data[p1];
        }
        D::put(d, p0);
        if (w >= 2) D::put(d + D::bytes, p1);
        r = _mm_add_epi32(r, dr);
        g = _mm_add_epi32(g, dg);
        b = _mm_add_epi32(b, db);
    }
}

// The texture position from the reciprocal estimate, truncated.
inline void estimate(const Perspective& p, int32_t* u, int32_t* v) {
    const float r = _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(p.z)));
    *u = float_trunc(p.fu * r);
    *v = float_trunc(p.fv * r);
}

template <class D, bool Mask>
void lit_3dnow(uint8_t* d, int w, PolySegment* s) {
    LitPairs<D, Mask> out(d, s);
    Perspective p(s);
    int32_t u, v;
    estimate(p, &u, &v);
    for (; w > 0; w -= 2) {
        p.step();
        p.step();
        int32_t nu, nv;
        estimate(p, &nu, &nv);
        out.add(texel<D>(s, u, v));
        if (w >= 2)
            out.add(texel<D>(s, int32_t((int64_t(u) + nu) >> 1), int32_t((int64_t(v) + nv) >> 1)));
        u = nu;
        v = nv;
    }
    out.finish();
}

}  // namespace
}  // namespace poly

using namespace poly;

#define MMX_HIGH(D)                                                                                      \
    {                                                                                                    \
        {}, {grgb_mmx<D>, nullptr}, {grgb_mmx<D>, nullptr}, {}, {}, {}, {}, {lit_mmx<D, false, false>, nullptr}, \
            {lit_mmx<D, true, false>, lit_mmx<D, false, false>}, {lit_mmx<D, false, true>, nullptr},    \
            {lit_mmx<D, true, true>, lit_mmx<D, false, true>}, {}, {}, {}, {},                           \
    }
#define NOW_HIGH(D)                                                                                       \
    {                                                                                                     \
        {}, {}, {}, {}, {}, {}, {}, {}, {lit_3dnow<D, false>, lit_mmx<D, false, false>}, {},              \
            {lit_3dnow<D, true>, lit_mmx<D, false, true>}, {}, {}, {}, {},                                \
    }

const FillerTable poly_fillers_mmx[5] = {
    {{}, {}, {grgb_mmx<Depth8>, nullptr}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}},
    MMX_HIGH(Depth15),
    MMX_HIGH(Depth16),
    MMX_HIGH(Depth24),
    MMX_HIGH(Depth32),
};

const FillerTable poly_fillers_3dnow[5] = {
    {},
    NOW_HIGH(Depth15),
    NOW_HIGH(Depth16),
    NOW_HIGH(Depth24),
    NOW_HIGH(Depth32),
};

#undef MMX_HIGH
#undef NOW_HIGH

}  // namespace vintrel
