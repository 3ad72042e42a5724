// A plain model of the polygon rasterizer for tests: triangles are drawn
// pixel by pixel from the edge, span and pixel rules written out directly
// (closed forms for the integer interpolants, the float ones stepped as the
// rules step them), into an ordinary memory bitmap and z-buffer.
#pragma once

#include <xmmintrin.h>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "support/pixel_grid.h"
#include "vintrel/colortable.h"
#include "vintrel/palette.h"
#include "vintrel/polygon.h"

namespace vintrel::test {

// Which fillers the model imitates.
enum class FillerKind { Normal, Mmx, Now3d, Zbuffered };

// Truncates towards zero whatever rounding mode is set, which matters because triangle() changes
// the mode while it scans flat polygons.
inline int32_t trunc_f(float f) { return _mm_cvttss_si32(_mm_set_ss(f)); }
// Rounds by the current SSE rounding mode, by default to nearest with ties to even, so 2.5 gives 2
// and 3.5 gives 4.
inline int32_t round_f(float f) { return _mm_cvtss_si32(_mm_set_ss(f)); }
// Keeps the low 32 bits. Sums are formed in 64 bits and cut here, so they wrap like 32-bit
// registers without signed overflow.
inline int32_t wrap32(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }

// The low byte of type indexes a 15-entry table, so it must be 0 to 14; triangle() clamps it
// first. The model itself tests three bits: 0x01 for one flat colour, 0x20 for perspective texture
// coordinates and 0x80 for vertex colours packed in the bitmap's own format.
inline int32_t ref_flags(int type, int depth) {
    static const int32_t f[15] = {0x01, 0x02, 0x04, 0x08, 0x70, 0x08, 0x70, 0x0A,
                                  0x72, 0x0A, 0x72, 0x08, 0x70, 0x08, 0x70};
    int t = type & 0xFF;
    int32_t flags = f[t];
    // A single colour can be interpolated as one number only when it is a palette index. At other
    // depths it is split into channels, which bit 0x80 asks for.
    if (t == POLYTYPE_GCOL && depth != 8) flags = 0x84;
    if (type & POLYTYPE_ZBUFFERED) flags |= 0x110;
    return flags;
}

// One non-horizontal edge, with its values at line top and their change per line. Lines top to
// bottom are both included. x has 18 fraction bits, the other integers 16; z holds 1/z, and fu and
// fv hold u/z and v/z.
struct RefEdge {
    int top = 0, bottom = 0;
    int32_t x = 0, dx = 0;
    int32_t c = 0, dc = 0, ch[3] = {}, dch[3] = {}, u = 0, v = 0, du = 0, dv = 0;
    float z = 0, dz = 0, fu = 0, fv = 0, dfu = 0, dfv = 0;
    int line = 0;  // lines stepped so far
};

// Without bit 0x80 the colour is read as 8-8-8 with the first channel highest: 0x123456 gives
// 0x12, 0x34, 0x56.
inline void ref_channels(int32_t c, int32_t flags, int depth, int32_t out[3]) {
    if (flags & 0x80) {
        out[0] = color_get_red_depth(depth, c);
        out[1] = color_get_green_depth(depth, c);
        out[2] = color_get_blue_depth(depth, c);
    } else {
        out[0] = (c >> 16) & 0xFF;
        out[1] = (c >> 8) & 0xFF;
        out[2] = c & 0xFF;
    }
}

// The two ends must round to different lines, otherwise lines is 0 and the divisions fail;
// triangle() skips such edges. The vertices are taken by value so that they can be swapped top
// first.
inline RefEdge ref_edge(PolyVertex a, PolyVertex b, int32_t flags, int depth) {
    if (b.y < a.y) std::swap(a, b);
    RefEdge e;
    e.top = (a.y + 0x8000) >> 16;
    // The end line belongs to the next edge. With y from 1.5 to 4.25, top is 2 and bottom is 3, so
    // lines is 2 and edges meeting at a vertex never share a line.
    e.bottom = ((b.y + 0x8000) >> 16) - 1;
    int lines = e.bottom - e.top + 1;
    e.dx = int32_t(int64_t(b.x - a.x) * 4 / lines);
    // The bias is one unit less than half a pixel, so exact halves round down: x = 2.5 gives
    // 655360 + 131071 = 786431, and shifting right by 18 gives 2.
    e.x = a.x * 4 + 0x1FFFF;
    float gap = 1.0f / float(lines);
    e.c = int32_t(uint32_t(a.c) << 16) + 0x8000;
    // The difference is taken in unsigned arithmetic, where wrapping is defined, and only then
    // read as signed.
    e.dc = trunc_f(gap * float(int32_t((uint32_t(b.c) - uint32_t(a.c)) << 16)));
    int32_t ca[3], cb[3];
    ref_channels(a.c, flags, depth, ca);
    ref_channels(b.c, flags, depth, cb);
    for (int i = 0; i < 3; ++i) {
        e.ch[i] = ca[i] * 65536 + 0x8000;
        e.dch[i] = trunc_f(gap * float((cb[i] - ca[i]) * 65536));
    }
    e.u = a.u + 0x8000;
    e.v = a.v + 0x8000;
    e.du = trunc_f(gap * float(b.u - a.u));
    e.dv = trunc_f(gap * float(b.v - a.v));
    // u/z, v/z and 1/z change linearly across the screen while u and v do not, so these are what
    // gets interpolated. A vertex z of 0 would make the reciprocal infinite.
    float za = 1.0f / (float(a.z) / 65536.0f), zb = 1.0f / (float(b.z) / 65536.0f);
    e.z = za;
    e.dz = gap * (zb - za);
    e.fu = za * float(a.u + 0x8000);
    e.fv = za * float(a.v + 0x8000);
    e.dfu = gap * (zb * float(b.u + 0x8000) - e.fu);
    e.dfv = gap * (zb * float(b.v + 0x8000) - e.fv);
    return e;
}

// The edge's values at line top + k: integers in closed form, floats skipped
// in double precision to the clip top and stepped from there.
struct EdgeAt {
    int32_t x, c, ch[3], u, v;
    float z, fu, fv;
};

// Tiles the texture by masking, so width and height must be powers of two. Negative coordinates
// wrap too: column -1 in a 32-wide texture reads column 31.
inline uint32_t ref_texel(const Bitmap* tex, int32_t u, int32_t v) {
    int w = tex->width, h = tex->height;
    return raw_get(tex, (u >> 16) & (w - 1), (v >> 16) & (h - 1));
}

// Integer division truncates towards zero, so the negative branch rounds the magnitude up to get a
// floor. With p = 11, l = 20 and m = 16384 the change is -4.5, taken as -5, giving 15.
inline int ref_lit_channel(int p, int l, int m) {
    int diff = (p - l) * m;
    return l + (diff >= 0 ? diff / 32768 : -((-diff + 32767) / 32768));
}

// The vector fillers' lighting: each 5/6-bit field or byte moved from the
// blender colour towards the texel by m / 32768, rounding down.
inline uint32_t ref_vector_light(int depth, uint32_t t, int m) {
    uint32_t l = depth == 15 ? uint32_t(blender_color_15)
                 : depth == 16 ? uint32_t(blender_color_16)
                 : depth == 24 ? uint32_t(blender_color_24)
                               : uint32_t(blender_color_32);
    int shifts[3], bits[3];
    if (depth == 15) {
        int s[3] = {pixel_shift_r15, pixel_shift_g15, pixel_shift_b15}, b[3] = {5, 5, 5};
        std::copy(s, s + 3, shifts), std::copy(b, b + 3, bits);
    } else if (depth == 16) {
        int s[3] = {pixel_shift_r16, pixel_shift_g16, pixel_shift_b16}, b[3] = {5, 6, 5};
        std::copy(s, s + 3, shifts), std::copy(b, b + 3, bits);
    } else {
        // The bytes are lit independently, so their positions can be fixed here whatever the
        // colour order is.
        int s[3] = {0, 8, 16}, b[3] = {8, 8, 8};
        std::copy(s, s + 3, shifts), std::copy(b, b + 3, bits);
    }
    uint32_t out = 0;
    for (int i = 0; i < 3; ++i) {
        int mask = (1 << bits[i]) - 1;
        int p = int(t >> shifts[i]) & mask, q = int(l >> shifts[i]) & mask;
        out |= uint32_t(ref_lit_channel(p, q, m)) << shifts[i];
    }
    // At 32 bits the top byte is lit like the other three instead of being kept or cleared.
    if (depth == 32) out |= uint32_t(ref_lit_channel(int(t >> 24), int(l >> 24), m)) << 24;
    return out;
}

// Draws one triangle per call: triangle() builds the edges, at_line() evaluates them on each line,
// and span() fills between the two active ones. Both bitmaps are borrowed and must outlive the
// model. The z-buffer may be null, in which case no depth test is made.
class PolyModel {
public:
    PolyModel(Bitmap* target, Bitmap* zbuffer) : b_(target), zb_(zbuffer) {}

    void triangle(int type, Bitmap* tex, const PolyVertex* a, const PolyVertex* b, const PolyVertex* c,
                  FillerKind kind) {
        depth_ = b_->ops->depth;
        type_ = type & 0x10F;
        // After the mask above only 15 can exceed the table, and it is treated as 14; the z-buffer
        // bit is kept.
        if ((type_ & 0xFF) > 14) type_ = (type_ & 0x100) | 14;
        t_ = type_ & 0xFF;
        flags_ = ref_flags(type_, depth_);
        tex_ = tex;
        kind_ = kind;
        const PolyVertex* v[3] = {a, b, c};
        std::vector<RefEdge> edges;
        for (int i = 0; i < 3; ++i) {
            const PolyVertex* p = v[i == 0 ? 2 : i - 1];
            const PolyVertex* q = v[i];
            int ya = (p->y + 0x8000) >> 16, yb = (q->y + 0x8000) >> 16;
            // An edge that rounds to a single line covers nothing and would divide by zero in
            // ref_edge().
            if (ya == yb) continue;
            edges.push_back(ref_edge(*p, *q, flags_, depth_));
            advance_to_clip(edges.back());
        }
        // Flat polygons are scanned with truncating float arithmetic.
        const int saved_round = std::fegetround();
        // Set only after the edges are built, so their setup keeps the caller's rounding mode. The
        // mode is thread-wide state and is put back after the last line.
        if (flags_ & 1) std::fesetround(FE_TOWARDZERO);
        for (int y = b_->clip_top; y < b_->clip_bottom; ++y) {
            std::vector<EdgeAt> active;
            std::vector<int32_t> keys;
            for (auto& e : edges) {
                if (y < e.top || y > e.bottom) continue;
                EdgeAt at = at_line(e, y);
                active.push_back(at);
                // Compares the edges half a line further down, so two that start from the same
                // vertex with equal x are ordered by their slopes.
                keys.push_back(at.x + e.dx / 2);
            }
            if (active.size() < 2) continue;
            if (keys[1] < keys[0]) std::swap(active[0], active[1]);
            span(y, active[0], active[1], a->c);
        }
        std::fesetround(saved_round);
    }

private:
    // Edges starting above the clip rectangle are advanced to it as the
    // rasterizer does when it sets them up: floats in double precision.
    void advance_to_clip(RefEdge& e) const {
        // The top moves along with the values, so at_line() counts its steps from the clip top. An
        // edge that ends above the clip ends up with top past bottom and is never active.
        if (e.top >= b_->clip_top) return;
        const int d = b_->clip_top - e.top;
        e.x = wrap32(int64_t(e.x) + int64_t(d) * e.dx);
        e.c = wrap32(int64_t(e.c) + int64_t(d) * e.dc);
        for (int i = 0; i < 3; ++i) e.ch[i] = wrap32(int64_t(e.ch[i]) + int64_t(d) * e.dch[i]);
        e.u = wrap32(int64_t(e.u) + int64_t(d) * e.du);
        e.v = wrap32(int64_t(e.v) + int64_t(d) * e.dv);
        e.z = float(double(e.z) + double(d) * e.dz);
        e.fu = float(double(e.fu) + double(d) * e.dfu);
        e.fv = float(double(e.fv) + double(d) * e.dfv);
        e.top = b_->clip_top;
    }

    EdgeAt at_line(const RefEdge& e, int y) const {
        int k = y - e.top;
        EdgeAt at;
        at.x = wrap32(int64_t(e.x) + int64_t(k) * e.dx);
        at.c = wrap32(int64_t(e.c) + int64_t(k) * e.dc);
        for (int i = 0; i < 3; ++i) at.ch[i] = wrap32(int64_t(e.ch[i]) + int64_t(k) * e.dch[i]);
        at.u = wrap32(int64_t(e.u) + int64_t(k) * e.du);
        at.v = wrap32(int64_t(e.v) + int64_t(k) * e.dv);
        float z = e.z, fu = e.fu, fv = e.fv;
        // Added line by line on purpose: each addition rounds, and a single k * dz could differ in
        // the last bits and move a texel or flip a depth test.
        for (int i = 0; i < k; ++i) {
            z += e.dz;
            fu += e.dfu;
            fv += e.dfv;
        }
        at.z = z;
        at.fu = fu;
        at.fv = fv;
        return at;
    }

    void span(int y, const EdgeAt& l, const EdgeAt& r, int32_t colour) {
        int x1 = l.x >> 18, x2 = r.x >> 18, w = x2 - x1;
        if (w <= 0 || b_->clip_left >= x2 || x1 >= b_->clip_right) return;
        if (t_ == POLYTYPE_FLAT && !(type_ & 0x100)) {
            // This loop includes x2, unlike the general path below: with x1 = 3 and x2 = 6 it
            // fills 3 to 6, where the other fills 3 to 5.
            for (int x = std::max(x1, b_->clip_left); x <= std::min(x2, b_->clip_right - 1); ++x)
                raw_put(b_, x, y, uint32_t(colour));
            return;
        }
        float gap = 1.0f / float(w);
        auto step = [gap](int32_t a, int32_t b) { return trunc_f(float(int32_t(uint32_t(b) - uint32_t(a))) * gap); };
        int32_t c = l.c, dc = step(l.c, r.c);
        // A z-buffered flat polygon comes through here, so its colour is pinned to the first
        // vertex's.
        if (flags_ & 1) c = colour, dc = 0;
        int32_t ch[3], dch[3];
        for (int i = 0; i < 3; ++i) ch[i] = l.ch[i], dch[i] = step(l.ch[i], r.ch[i]);
        int32_t u = l.u, v = l.v, du = step(l.u, r.u), dv = step(l.v, r.v);
        float z = l.z, dz = (r.z - l.z) * gap, fu = l.fu, fv = l.fv, dfu = (r.fu - l.fu) * gap,
              dfv = (r.fv - l.fv) * gap;
        int x0 = x1;
        if (x0 < b_->clip_left) {
            // Pixels left of the clip are skipped in one step. Integers give the same result as
            // stepping, while floats are computed in double and rounded once.
            int k = b_->clip_left - x0;
            c = wrap32(int64_t(c) + int64_t(k) * dc);
            for (int i = 0; i < 3; ++i) ch[i] = wrap32(int64_t(ch[i]) + int64_t(k) * dch[i]);
            u = wrap32(int64_t(u) + int64_t(k) * du);
            v = wrap32(int64_t(v) + int64_t(k) * dv);
            z = float(double(z) + double(k) * dz);
            fu = float(double(fu) + double(k) * dfu);
            fv = float(double(fv) + double(k) * dfv);
            x0 = b_->clip_left;
        }
        int n = std::min(x1 + w, b_->clip_right) - x0;
        bool persp = (flags_ & 0x20) != 0;
        // With constant depth the mapping is affine, so one division gives the start and the step,
        // and the per-pixel divisions are avoided.
        if (persp && dz == 0.0f) {
            persp = false;
            u = trunc_f(fu / z), v = trunc_f(fv / z), du = trunc_f(dfu / z), dv = trunc_f(dfv / z);
        }
        std::vector<int32_t> us(n), vs(n);
        if (!persp) {
            for (int j = 0; j < n; ++j) us[j] = wrap32(int64_t(u) + int64_t(j) * du), vs[j] = wrap32(int64_t(v) + int64_t(j) * dv);
        } else {
            positions(fu, fv, z, dfu, dfv, dz, n, b_->rows[y] + x0 * bytes_per_pixel(depth_), us, vs);
        }
        // An 8.8 copy of the colour that steps by dc >> 8 and so loses the low bits of dc. From c
        // = 0x8000 with dc = 511, after 200 pixels it gives level 1, where the exact value gives
        // 2.
        uint16_t acc = uint16_t(c >> 8);
        float zz = z;
        for (int j = 0; j < n; ++j, zz += dz) {
            int x = x0 + j;
            int32_t cj = wrap32(int64_t(c) + int64_t(j) * dc);
            if (zb_ && (type_ & 0x100)) {
                float* cell = reinterpret_cast<float*>(zb_->rows[y]) + x;
                // The buffer holds 1/z as floats, so larger is nearer and a tie is drawn. acc must
                // still advance on hidden pixels to stay in step with x. The depth is stored
                // before the texel is examined, so a transparent texel updates it too.
                if (zz < *cell) {
                    acc = uint16_t(acc + (dc >> 8));
                    continue;
                }
                *cell = zz;
            }
            uint32_t px;
            bool skip = false;
            if (t_ == POLYTYPE_FLAT) {
                px = uint32_t(c);
            } else if (t_ == POLYTYPE_GCOL && depth_ == 8) {
                px = uint32_t(cj >> 16) & 0xFF;
            } else if (t_ <= POLYTYPE_GRGB) {
                int32_t rgb[3];
                for (int i = 0; i < 3; ++i) rgb[i] = wrap32(int64_t(ch[i]) + int64_t(j) * dch[i]);
                px = compose(rgb);
            } else {
                uint32_t tx = ref_texel(tex_, us[j], vs[j]);
                bool masked = t_ == 5 || t_ == 6 || t_ == 9 || t_ == 10 || t_ == 13 || t_ == 14;
                skip = masked && tx == mask_color(depth_);
                px = tx;
                if (t_ >= 7 && t_ <= 10) {
                    // Only the plain 8-bit filler takes its light level from the truncated
                    // accumulator; the others use the exact colour.
                    int level = depth_ == 8 && kind_ == FillerKind::Normal ? acc >> 8 : (cj >> 16) & 0xFF;
                    if (kind_ == FillerKind::Mmx || kind_ == FillerKind::Now3d)
                        px = ref_vector_light(depth_, tx, cj >> 9);
                    else if (depth_ == 8)
                        px = current_color_map->data[level][tx];
                    else
                        px = blend(tx, depth_ == 8 ? 0 : blender_colour(), level);
                } else if (t_ >= 11) {
                    // Translucent types read the pixel already there, so the result depends on
                    // drawing order.
                    uint32_t d = raw_get(b_, x, y);
                    px = depth_ == 8 ? current_color_map->data[tx][d] : blend(tx, d, blender_alpha);
                }
            }
            acc = uint16_t(acc + (dc >> 8));
            if (!skip) raw_put(b_, x, y, px);
        }
    }

    // Fills us and vs with 16.16 texture coordinates for n pixels. addr is the first pixel's
    // address, used only for its alignment.
    void positions(float fu, float fv, float z, float dfu, float dfv, float dz, int n, const uint8_t* addr,
                   std::vector<int32_t>& us, std::vector<int32_t>& vs) {
        // The values of u/z, v/z and 1/z at every pixel up to n + 4.
        std::vector<float> pu(n + 5), pv(n + 5), pz(n + 5);
        // The extra entries are needed because a block starting at the last pixel reads the values
        // four pixels on, at index n + 3.
        for (int j = 0; j < n + 5; ++j) {
            pu[j] = fu, pv[j] = fv, pz[j] = z;
            fu += dfu, fv += dfv, z += dz;
        }
        auto exact = [&](int j, int32_t* u, int32_t* v) {
            *u = round_f(pu[j] / pz[j]);
            *v = round_f(pv[j] / pz[j]);
        };
        if (kind_ == FillerKind::Now3d) {
            auto est = [&](int j, int32_t* u, int32_t* v) {
                // This reciprocal is an estimate good to about 12 bits, so its results differ from
                // a true division.
                float r = _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(pz[j])));
                *u = trunc_f(pu[j] * r);
                *v = trunc_f(pv[j] * r);
            };
            for (int j = 0; j < n; j += 2) {
                int32_t u0, v0, u2, v2;
                est(j, &u0, &v0);
                est(j + 2, &u2, &v2);
                us[j] = u0, vs[j] = v0;
                // Odd pixels take the mean of their even neighbours, rounded down: 100 and 107
                // give 103. The right neighbour is computed even when it lies past the span.
                if (j + 1 < n) us[j + 1] = int32_t((int64_t(u0) + u2) >> 1), vs[j + 1] = int32_t((int64_t(v0) + v2) >> 1);
            }
            return;
        }
        auto block = [&](int j, int count) {
            int32_t u, v, nu, nv;
            exact(j, &u, &v);
            exact(j + 4, &nu, &nv);
            // Divides at both ends of four pixels and steps linearly between them. From 1000 to
            // 1010 the step is 2, giving 1000, 1002, 1004, 1006; the next block restarts from its
            // own division, so the lost remainder does not build up.
            const int32_t su = wrap32(int64_t(nu) - u) >> 2, sv = wrap32(int64_t(nv) - v) >> 2;
            for (int i = 0; i < count; ++i) us[j + i] = wrap32(u + int64_t(i) * su), vs[j + i] = wrap32(v + int64_t(i) * sv);
        };
        if (depth_ == 8 && kind_ == FillerKind::Normal) {
            int j = 0;
            // Blocks start at addresses divisible by 4, with exact divisions before and after. For
            // an address ending in 2 and n = 9, pixels 0 and 1 are exact, 2 to 5 form a block and
            // 6 to 8 are exact.
            for (; j < n && (reinterpret_cast<uintptr_t>(addr + j) & 3); ++j) exact(j, &us[j], &vs[j]);
            for (; j + 4 <= n; j += 4) block(j, 4);
            for (; j < n; ++j) exact(j, &us[j], &vs[j]);
        } else {
            // Here blocks start at the span's first pixel whatever its address, and a short last
            // block still takes its slope from four pixels on.
            for (int j = 0; j < n; j += 4) block(j, std::min(4, n - j));
        }
    }

    uint32_t blender_colour() const {
        switch (depth_) {
        case 15: return uint32_t(blender_color_15);
        case 16: return uint32_t(blender_color_16);
        case 24: return uint32_t(blender_color_24);
        default: return uint32_t(blender_color_32);
        }
    }
    uint32_t blend(uint32_t x, uint32_t y, int alpha) const {
        // Depths 24 and 32 share a table. The alpha picks the function, one for each of 256
        // levels.
        const BlenderFunc* t = depth_ == 15 ? blender_table_15 : depth_ == 16 ? blender_table_16 : blender_table_24;
        return t[alpha & 0xFF](x, y);
    }
    // Channels are 16.16 values from 0 to 255, so shifting by 19 keeps the top 5 bits and by 18
    // the top 6. At 16 bits 200, 100, 50 become 25, 25, 6. Red is always placed highest; the pixel
    // shift variables are not consulted.
    uint32_t compose(const int32_t rgb[3]) const {
        switch (depth_) {
        case 8: return current_rgb_map->data[(rgb[0] >> 19) * 1024 + (rgb[1] >> 19) * 32 + (rgb[2] >> 19)];
        case 15: return uint32_t((rgb[0] >> 19) << 10 | (rgb[1] >> 19) << 5 | (rgb[2] >> 19));
        case 16: return uint32_t((rgb[0] >> 19) << 11 | (rgb[1] >> 18) << 5 | (rgb[2] >> 19));
        default: return uint32_t((rgb[0] >> 16) << 16 | (rgb[1] >> 16) << 8 | (rgb[2] >> 16));
        }
    }

    Bitmap* b_;
    Bitmap* zb_;
    // Set afresh by each triangle() call and read by the private methods, so these hold only for
    // the triangle being drawn.
    int depth_ = 8, type_ = 0, t_ = 0;
    int32_t flags_ = 0;
    Bitmap* tex_ = nullptr;
    FillerKind kind_ = FillerKind::Normal;
};

}  // namespace vintrel::test
