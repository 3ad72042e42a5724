// The normal and z-buffered scanline fillers of every type at every depth,
// each written once over the depth traits, and their tables.
#include "color3d/poly_fill.h"

namespace vintrel {

// Draws one horizontal span per call from the segment's start values and steps, and tabulates the
// fillers by depth slot and polygon type. A textured filler tests z, fetches a texel, drops a
// masked one, shades the rest and writes it, then steps its interpolants whether or not the pixel
// was drawn. Depth, masking, shading and z testing are template arguments, settled at compile
// time. Z-buffered fillers start at poly_zbuffer_position, which must be set before the call. The
// empty filler here is a marker whose address draw_segment compares against.
void poly_flat_filler(uint8_t*, int, PolySegment*) {}

namespace poly {
namespace {

// Plain stores the texel, Lit passes it through lit<D> with the pixel's level, and Trans combines
// it with the pixel already on the target.
enum class Shade { Plain, Lit, Trans };

// The z test of the z-buffered fillers: a pixel is drawn where its 1/z is at
// least what the z-buffer holds, which then takes it. Without the z-buffer
// every pixel passes.
template <bool Z>
struct DepthTest {
    float* cell;
    float z, dz;
    // The global position is read once, here, so it must already point at the cell of the span's
    // first pixel.
    explicit DepthTest(const PolySegment* s) : cell(poly_zbuffer_position), z(s->z), dz(s->dz) {}
    bool pass() {
        // A larger 1/z is nearer. Equality passes, so of two pixels at the same distance the later
        // one wins.
        if (z < *cell) return false;
        *cell = z;
        return true;
    }
    // Has to run for rejected pixels too, or the cell would fall out of line with the destination.
    void next() {
        ++cell;
        z += dz;
    }
};
template <>
struct DepthTest<false> {
    explicit DepthTest(const PolySegment*) {}
    static bool pass() { return true; }
    static void next() {}
};

// The light level of each pixel. The normal 8-bit fillers step it with 8
// fractional bits in a 16-bit accumulator; the others take bits 16..23 of
// the full value.
template <class D, bool Z>
struct LightLevel {
    int32_t c, dc;
    explicit LightLevel(const PolySegment* s) : c(s->c), dc(s->dc) {}
    // The mask keeps the level in 0..255 even when c strays outside, so it can index the 256 light
    // levels. c = 0x808000 gives level 128.
    int level() const { return (c >> 16) & 0xFF; }
    void next() { c = wrap_add(c, dc); }
};
template <>
struct LightLevel<Depth8, false> {
    // Dropping the low 8 bits loses part of small steps: dc = 0x1C0 becomes 1, not 1.75. A
    // negative step works by 16-bit wrapping: dc = -0x100 becomes 0xFFFF, which takes 1 off.
    uint16_t acc, step;
    explicit LightLevel(const PolySegment* s) : acc(uint16_t(s->c >> 8)), step(uint16_t(s->dc >> 8)) {}
    int level() const { return acc >> 8; }
    void next() { acc = uint16_t(acc + step); }
};

// Here s->c is a finished pixel value, not a 16.16 interpolant, so it is written unshifted.
template <class D>
void flat_zbuffered(uint8_t* d, int w, PolySegment* s) {
    DepthTest<true> zt(s);
    for (; w > 0; --w, d += D::bytes, zt.next())
        if (zt.pass()) D::put(d, uint32_t(s->c));
}

// Interpolates a palette index in 16.16; the cast keeps bits 16..23.
template <bool Z>
void gcol8(uint8_t* d, int w, PolySegment* s) {
    DepthTest<Z> zt(s);
    int32_t c = s->c;
    for (; w > 0; --w, ++d, c = wrap_add(c, s->dc), zt.next())
        if (zt.pass()) *d = uint8_t(c >> 16);
}

template <class D, bool Z>
void grgb(uint8_t* d, int w, PolySegment* s) {
    DepthTest<Z> zt(s);
    int32_t r = s->r, g = s->g, b = s->b;
    for (; w > 0; --w, d += D::bytes, r = wrap_add(r, s->dr), g = wrap_add(g, s->dg), b = wrap_add(b, s->db),
                  zt.next())
        if (zt.pass()) D::put(d, compose<D>(r, g, b));
}

template <class D, bool Persp, bool Mask, Shade S, bool Z>
void textured(uint8_t* d, int w, PolySegment* s) {
    DepthTest<Z> zt(s);
    LightLevel<D, Z> light(s);
    // Must be called once per pixel, left to right, because it advances the destination, the z
    // test and the light itself. The walks supply only u and v.
    auto pixel = [&](int32_t u, int32_t v) {
        if (zt.pass()) {
            uint32_t t = texel<D>(s, u, v);
            // The test is on the raw texel, so a texel that lighting turns into the transparent
            // value is still written.
            if (!Mask || t != D::transparent) {
                if constexpr (S == Shade::Lit) t = lit<D>(t, light.level());
                if constexpr (S == Shade::Trans) t = D::trans(t, D::get(d));
                D::put(d, t);
            }
        }
        d += D::bytes;
        zt.next();
        if constexpr (S == Shade::Lit) light.next();
    };
    if constexpr (!Persp) {
        int32_t u = s->u, v = s->v;
        for (; w > 0; --w, u = wrap_add(u, s->du), v = wrap_add(v, s->dv)) pixel(u, v);
    } else {
        Perspective p(s);
        // The walk gets its own copy of d for the alignment test, so the lambda's advance does not
        // disturb it. With w = 10 and an address ending in binary 11, it takes one exact pixel,
        // two blocks of four and one exact pixel.
        if constexpr (D::bytes == 1 && !Z)
            walk_aligned_blocks(p, d, w, pixel);
        else
            walk_blocks(p, w, pixel);
    }
}

}  // namespace
}  // namespace poly

using namespace poly;

// Types 3..14; the PTEX entries carry their ATEX filler as the alternative.
// Copy is the depth whose plain copies are used (15-bit shares the 16-bit
// ones).
#define TEXTURE_ENTRIES(D, Copy, Z)                                                                       \
    {textured<Copy, false, false, Shade::Plain, Z>, nullptr},                                              \
        {textured<Copy, true, false, Shade::Plain, Z>, textured<Copy, false, false, Shade::Plain, Z>},     \
        {textured<D, false, true, Shade::Plain, Z>, nullptr},                                              \
        {textured<D, true, true, Shade::Plain, Z>, textured<D, false, true, Shade::Plain, Z>},             \
        {textured<D, false, false, Shade::Lit, Z>, nullptr},                                               \
        {textured<D, true, false, Shade::Lit, Z>, textured<D, false, false, Shade::Lit, Z>},               \
        {textured<D, false, true, Shade::Lit, Z>, nullptr},                                                \
        {textured<D, true, true, Shade::Lit, Z>, textured<D, false, true, Shade::Lit, Z>},                 \
        {textured<D, false, false, Shade::Trans, Z>, nullptr},                                             \
        {textured<D, true, false, Shade::Trans, Z>, textured<D, false, false, Shade::Trans, Z>},           \
        {textured<D, false, true, Shade::Trans, Z>, nullptr}, {                                            \
        textured<D, true, true, Shade::Trans, Z>, textured<D, false, true, Shade::Trans, Z>                \
    }

// Types 1 and 2 share the channel filler, since pixels above 8 bits hold channels and not palette
// indexes.
#define NORMAL_HIGH(D) \
    {{poly_flat_filler, nullptr}, {grgb<D, false>, nullptr}, {grgb<D, false>, nullptr}, TEXTURE_ENTRIES(D, D, false)}
#define ZBUFFERED_HIGH(D)                                                                             \
    {                                                                                                 \
        {flat_zbuffered<D>, nullptr}, {grgb<D, true>, nullptr}, {grgb<D, true>, nullptr}, TEXTURE_ENTRIES(D, D, true) \
    }

// Indexed by poly_depth_slot, then poly_type_index, so the order of both must match. These are the
// fallback when the vector tables have a null entry, so no filler may be null here.
const FillerTable poly_fillers_normal[5] = {
    {{poly_flat_filler, nullptr}, {gcol8<false>, nullptr}, {grgb<Depth8, false>, nullptr},
     TEXTURE_ENTRIES(Depth8, Depth8, false)},
    {{poly_flat_filler, nullptr}, {grgb<Depth15, false>, nullptr}, {grgb<Depth15, false>, nullptr},
     TEXTURE_ENTRIES(Depth15, Depth16, false)},
    NORMAL_HIGH(Depth16),
    NORMAL_HIGH(Depth24),
    NORMAL_HIGH(Depth32),
};

// Flat spans need a real filler here, because hline would leave the z-buffer untouched.
const FillerTable poly_fillers_zbuffered[5] = {
    {{flat_zbuffered<Depth8>, nullptr}, {gcol8<true>, nullptr}, {grgb<Depth8, true>, nullptr},
     TEXTURE_ENTRIES(Depth8, Depth8, true)},
    {{flat_zbuffered<Depth15>, nullptr}, {grgb<Depth15, true>, nullptr}, {grgb<Depth15, true>, nullptr},
     TEXTURE_ENTRIES(Depth15, Depth16, true)},
    ZBUFFERED_HIGH(Depth16),
    ZBUFFERED_HIGH(Depth24),
    ZBUFFERED_HIGH(Depth32),
};

#undef NORMAL_HIGH
#undef ZBUFFERED_HIGH
#undef TEXTURE_ENTRIES

}  // namespace vintrel
