// The polygon rasterizer: filler choice, edge set-up with its rounding
// rules, the edge lists, scan conversion and the per-span set-up handed to
// the scanline fillers.
#include <cfenv>
#include <cmath>
#include <type_traits>
#include <utility>

#include "color3d/poly_internal.h"
#include "gfx/linear_draw.h"
#include "vintrel/colortable.h"
#include "vintrel/core.h"
#include "vintrel/palette.h"

namespace vintrel {

// Converts polygons into horizontal spans and passes them to a scanline filler. Choosing the
// filler also fixes the flags that say which values are interpolated; the sides then become edges
// with a start value and a step per line. The scan moves edges from a list sorted by top to one
// sorted by x, and draws between the first two on each line. Two globals carry state to the spans:
// the affine substitute, set when the filler is chosen, and the z-buffer position, set for each
// z-buffered span.
ScanlineFiller poly_affine_alternative = nullptr;
// Written by draw_segment just before it calls a z-buffered filler, which takes its first cell
// from here.
float* poly_zbuffer_position = nullptr;

namespace {

// Fill flags of each type, 8-bit targets and the others.
constexpr int32_t TYPE_FLAGS_8[POLYTYPE_COUNT] = {0x01, 0x02, 0x04, 0x08, 0x70, 0x08, 0x70, 0x0A,
                                                  0x72, 0x0A, 0x72, 0x08, 0x70, 0x08, 0x70};
// Differs from the 8-bit table only at type 1, which interpolates a palette index on 8-bit targets
// and three channels on the others.
constexpr int32_t TYPE_FLAGS_HIGH[POLYTYPE_COUNT] = {0x01, 0x84, 0x04, 0x08, 0x70, 0x08, 0x70, 0x0A,
                                                     0x72, 0x0A, 0x72, 0x08, 0x70, 0x08, 0x70};

// Register arithmetic: sums and products wrap at 32 bits.
constexpr int32_t wrap(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }
constexpr int32_t add(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
constexpr int32_t sub(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }
// Shifting as unsigned keeps the low 32 bits of negative or large values.
constexpr int32_t shl(int32_t a, int n) { return int32_t(uint32_t(a) << n); }

// The smallest n with 2^n >= width: 64 gives 6, 65 gives 7, and 1 or less gives 0. As a row shift
// it is exact only for powers of two, which poly_inputs_ready demands of textures. The limit of 31
// stops the shift from running past the int.
int row_shift_of(int width) {
    int n = 0;
    while (n < 31 && (1 << n) < width) ++n;
    return n;
}

// v & (v - 1) clears the lowest set bit, so only a single-bit value leaves 0: 64 & 63 is 0, but 96
// & 95 is 64.
bool power_of_two(int v) { return v > 0 && (v & (v - 1)) == 0; }

// The channels of a vertex colour: bits 16..23, 8..15 and 0..7, or a pixel
// of the target's depth.
void vertex_channels(int32_t c, int32_t flags, int depth, int32_t rgb[3]) {
    if (flags & EDGE_COLOR_AS_RGB) {
        rgb[0] = color_get_red_depth(depth, c);
        rgb[1] = color_get_green_depth(depth, c);
        rgb[2] = color_get_blue_depth(depth, c);
    } else {
        rgb[0] = (c >> 16) & 0xFF;
        rgb[1] = (c >> 8) & 0xFF;
        rgb[2] = c & 0xFF;
    }
}

// The interpolants common to both vertex forms; u and v in 16.16 and the
// texel-centre offsets already applied by the caller.
struct EndPoint {
    // A whole number, shifted up to 16.16 by init_interpolants.
    int32_t c;
    int32_t u, v;  // 16.16 without the half texel
    // 1/z, u/z and v/z change linearly across the screen, while u and v themselves do not under
    // perspective. That is why these are the values stepped.
    float z;       // 1/z
    float fu, fv;  // u/z, v/z with the half texel
};

void init_interpolants(PolySegment* s, const EndPoint& a, const EndPoint& b, int lines, int32_t flags,
                       int depth) {
    const float gap = 1.0f / float(lines);
    if (flags & EDGE_COLOR) {
        // The added half makes a later >> 16 round to nearest instead of down.
        s->c = add(shl(a.c, 16), 0x8000);
        s->dc = float_trunc(gap * float(shl(sub(b.c, a.c), 16)));
    }
    if (flags & EDGE_RGB) {
        int32_t ca[3], cb[3];
        vertex_channels(a.c, flags, depth, ca);
        vertex_channels(b.c, flags, depth, cb);
        int32_t* value[3] = {&s->r, &s->g, &s->b};
        int32_t* step[3] = {&s->dr, &s->dg, &s->db};
        for (int i = 0; i < 3; ++i) {
            *value[i] = (ca[i] << 16) + 0x8000;
            *step[i] = float_trunc(gap * float((cb[i] - ca[i]) << 16));
        }
    }
    if (flags & EDGE_UV) {
        // Affine u and v get their half texel here, whereas fu and fv arrive with it. The steps
        // are differences, so the offset does not enter them.
        s->u = add(a.u, 0x8000);
        s->v = add(a.v, 0x8000);
        s->du = float_trunc(gap * float(sub(b.u, a.u)));
        s->dv = float_trunc(gap * float(sub(b.v, a.v)));
    }
    // EDGE_UVZ is looked at only under EDGE_INVZ. An affine type with a z-buffer has just
    // EDGE_INVZ and interpolates 1/z alone.
    if (flags & EDGE_INVZ) {
        s->z = a.z;
        s->dz = gap * (b.z - a.z);
        if (flags & EDGE_UVZ) {
            s->fu = a.fu;
            s->fv = a.fv;
            s->dfu = gap * (b.fu - a.fu);
            s->dfv = gap * (b.fv - a.fv);
        }
    }
}

// The records come from scratch memory and are not cleared, so these fields need setting. w takes
// part in the sort key by x, and 0 leaves it without effect.
void clear_links(PolyEdge* e) {
    e->w = 0;
    e->prev = e->next = nullptr;
    e->polygon = nullptr;
}

// Has to round as the edge set-up does: build_edges compares these values to make sure that an
// edge has at least one line.
int rounded_y(const PolyVertex* v) { return fixed_to_int(v->y); }
int rounded_y(const PolyVertexF* v) { return float_trunc(v->y + 0.5f); }

// Makes one edge per side, beginning with the side that closes the outline, so records needs room
// for n entries. A rejected side does not advance used, and the next side reuses its record.
template <class V>
int build_edges(Bitmap* target, int n, V* const v[], int32_t flags, PolyEdge* records, PolyEdge** inactive,
                int* top, int* bottom, ScenePolygon* owner) {
    int used = 0;
    for (int i = 0; i < n; ++i) {
        const V* first = v[i == 0 ? n - 1 : i - 1];
        const V* second = v[i];
        const int ya = rounded_y(first), yb = rounded_y(second);
        // A side within one line covers no scanline, and its line count of 0 would be a divisor in
        // the edge set-up.
        if (ya == yb) continue;
        if (ya < target->clip_top && yb < target->clip_top) continue;
        if (ya >= target->clip_bottom && yb >= target->clip_bottom) continue;
        PolyEdge* e = &records[used];
        if constexpr (std::is_same_v<V, PolyVertex>)
            poly_edge_init(e, first, second, flags, target);
        else
            poly_edge_init_f(e, first, second, flags, target);
        // Moves x and the interpolants down together. With top -5 and clip_top 0, both advance 5
        // lines. The lower end is left as it is, since scan_edges limits the last line.
        if (e->top < target->clip_top) {
            const int d = sub(target->clip_top, e->top);
            e->x = wrap(int64_t(e->x) + int64_t(e->dx) * d);
            poly_segment_skip(&e->dat, d, flags);
            e->top = target->clip_top;
        }
        // Catches a side that ends exactly at the clip edge. From y -5 to 0 with clip_top 0, it
        // passes the tests above, but its last line is -1 and its top is now 0.
        if (e->bottom < e->top) continue;
        e->polygon = owner;
        ++used;
        if (e->top < *top) *top = e->top;
        if (e->bottom > *bottom) *bottom = e->bottom;
        *inactive = edge_list_insert(*inactive, e, 0);
    }
    return used;
}

// Draws the span of line y between edges l and r.
void draw_segment(Bitmap* target, int y, const PolyEdge* l, const PolyEdge* r, ScanlineFiller filler,
                  int32_t flags, int32_t color, PolySegment* s) {
    // x carries 18 fraction bits, with the rounding bias already added by the edge set-up. The
    // right column is excluded from w, so filled spans that share an edge do not overlap.
    int x1 = l->x >> 18;
    int x2 = r->x >> 18;
    int w = x2 - x1;
    // Also keeps w from reaching poly_segment_between as 0, where it is a divisor.
    if (w <= 0 || target->clip_left >= x2 || x1 >= target->clip_right) return;
    if (filler == poly_flat_filler) {
        // Both ends drawn. Kept inside the clip rectangle even when the
        // bitmap's clipping is off, so that nothing lands outside its rows.
        if (x1 < target->clip_left) x1 = target->clip_left;
        if (x2 > target->clip_right - 1) x2 = target->clip_right - 1;
        target->ops->hline(target, x1, y, x2, color);
        return;
    }
    // Steps come from the full width, so this must precede clipping. A span at x1 = -3 with w = 10
    // and clip_left 0 gets steps over 10 pixels, then skips 3 and draws 7.
    poly_segment_between(s, l, r, w, flags, color);
    if (x1 < target->clip_left) {
        poly_segment_skip(s, target->clip_left - x1, flags);
        w -= target->clip_left - x1;
        x1 = target->clip_left;
    }
    if (x1 + w > target->clip_right) w = target->clip_right - x1;
    // Follows the left clip, because the affine u and v are computed from the values at the first
    // pixel drawn.
    if (poly_segment_make_affine(s, flags)) filler = poly_affine_alternative;
    if (flags & EDGE_ZBUF) {
        // Rows and columns the z-buffer does not have are not drawn.
        Bitmap* zb = zbuffer_current;
        if (y >= zb->height || x1 >= zb->width) return;
        if (x1 + w > zb->width) w = zb->width - x1;
        // A cell is a 4-byte float. The address uses the clipped x1, so it matches the first pixel
        // the filler writes.
        poly_zbuffer_position = reinterpret_cast<float*>(zb->line_for_write(zb, y) + x1 * 4);
    }
    // (depth + 1) >> 3 is the bytes per pixel: 1 for 8, 2 for 15 and 16, 3 for 24 and 4 for 32.
    filler(target->line_for_write(target, y) + x1 * ((target->ops->depth + 1) >> 3), w, s);
}

// top must be the smallest top in the list, and the list sorted by top. Edges are taken only when
// their top equals y, so one with an earlier top would block those behind it.
void scan_edges(Bitmap* target, int top, int bottom, PolyEdge* inactive, ScanlineFiller filler, int32_t flags,
                int32_t color, PolySegment* s) {
    if (bottom >= target->clip_bottom) bottom = target->clip_bottom - 1;
    PolyEdge* active = nullptr;
    for (int y = top; y <= bottom; ++y) {
        while (inactive && inactive->top == y) {
            PolyEdge* e = inactive;
            inactive = edge_list_remove(inactive, e);
            active = edge_list_insert(active, e, 1);
        }
        // Only the first two edges by x are joined, giving at most one span per line. That fills a
        // convex outline; further crossings on the line are not drawn.
        if (active && active->next) draw_segment(target, y, active, active->next, filler, flags, color, s);
        for (PolyEdge* e = active; e;) {
            // Read beforehand, since edge_list_remove clears the links of e.
            PolyEdge* next = e->next;
            // bottom is the last line an edge covers, so the edge leaves after that line has been
            // drawn.
            if (y < e->bottom)
                poly_edge_step(e, flags);
            else
                active = edge_list_remove(active, e);
            e = next;
        }
    }
}

// Common body of the public entry points. Whenever an input or memory is missing, it returns
// without drawing and without reporting it.
template <class V>
void draw_polygon(Bitmap* b, int type, Bitmap* texture, int n, V* const v[]) {
    if (n < 2) return;
    PolySegment s{};
    int32_t flags;
    // Comes first because it supplies the flags that the later checks and the edge set-up depend
    // on.
    ScanlineFiller filler = poly_get_filler(type, &flags, &s, texture, b);
    if (!filler || !poly_inputs_ready(type, flags, texture, b)) return;
    if ((flags & EDGE_ZBUF) && !zbuffer_current) return;
    // Multiplied in 64 bits so that a large n is caught before the size is narrowed to 32.
    const int64_t bytes = int64_t(n) * int64_t(sizeof(PolyEdge));
    if (bytes > INT32_MAX) return;
    auto* records = static_cast<PolyEdge*>(scratch_reserve(int32_t(bytes), 1024));
    if (!records) return;
    PolyEdge* inactive = nullptr;
    int top = INT32_MAX, bottom = INT32_MIN;
    if (build_edges(b, n, v, flags, records, &inactive, &top, &bottom, nullptr) == 0) return;
    const bool flat = (flags & EDGE_FLAT) != 0;
    // Flat fills scan with rounding towards zero, which affects the float stepping of 1/z when a
    // z-buffer is used. Edge set-up has already run in the caller's mode, and that mode is put
    // back afterwards.
    const int saved_round = flat ? rounding_mode() : 0;
    if (flat) set_rounding_mode(FE_TOWARDZERO);
    // The first vertex gives the colour of a flat polygon; other types ignore this argument.
    scan_edges(b, top, bottom, inactive, filler, flags, v[0]->c, &s);
    if (flat) set_rounding_mode(saved_round);
}

}  // namespace

// Any depth not listed shares the slot of 32.
int poly_depth_slot(int depth) {
    switch (depth) {
    case 8: return 0;
    case 15: return 1;
    case 16: return 2;
    case 24: return 3;
    default: return 4;
    }
}

int poly_type_index(int type) {
    const int t = type & ~POLYTYPE_ZBUFFERED;
    return t < 0 ? 0 : t > POLYTYPE_COUNT - 1 ? POLYTYPE_COUNT - 1 : t;
}

// Picks the filler and records the flags, the texture addressing and the affine substitute that go
// with it. Texture sizes are not checked here, so poly_inputs_ready must approve them before a
// filler runs.
ScanlineFiller poly_get_filler(int type, int32_t* flags, PolySegment* s, Bitmap* texture, Bitmap* target) {
    const int depth = target->ops->depth;
    const int slot = poly_depth_slot(depth);
    const int index = poly_type_index(type);
    *flags = (depth == 8 ? TYPE_FLAGS_8 : TYPE_FLAGS_HIGH)[index];
    if (texture && texture->height > 0) {
        s->texture = texture->rows[0];
        // size - 1 works as a wrapping mask for powers of two: with width 64, column 70 becomes 70
        // & 63 = 6.
        s->umask = texture->width - 1;
        s->vmask = texture->height - 1;
        s->vshift = row_shift_of(texture->width);
    } else {
        s->texture = nullptr;
        s->umask = s->vmask = s->vshift = 0;
    }
    s->selector = target->selector;
    const FillerEntry* e;
    if (type & POLYTYPE_ZBUFFERED) {
        *flags |= EDGE_ZBUF | EDGE_INVZ;
        // Z-buffered types use the plain fillers whatever the processor offers.
        e = &poly_fillers_zbuffered[slot][index];
    } else if (cpu_info_has_mmx && poly_fillers_mmx[slot][index].filler) {
        // The 3DNow! table is consulted only where the MMX table has an entry; a null there falls
        // back to MMX.
        e = cpu_info_has_3dnow && poly_fillers_3dnow[slot][index].filler ? &poly_fillers_3dnow[slot][index]
                                                                         : &poly_fillers_mmx[slot][index];
    } else {
        e = &poly_fillers_normal[slot][index];
    }
    // Overwritten by the next choice, even with null. Code that chooses several fillers before
    // drawing must keep this value with each.
    poly_affine_alternative = e->affine;
    return e->filler;
}

bool poly_inputs_ready(int type, int32_t flags, const Bitmap* texture, const Bitmap* target) {
    const int index = poly_type_index(type);
    const int depth = target->ops->depth;
    // These range tests rely on the lit types being numbered consecutively and the translucent
    // ones coming last.
    const bool lit = index >= POLYTYPE_ATEX_LIT && index <= POLYTYPE_PTEX_MASK_LIT;
    const bool trans = index >= POLYTYPE_ATEX_TRANS;
    if (depth == 8) {
        if (index == POLYTYPE_GRGB && !current_rgb_map) return false;
        if ((lit || trans) && !current_color_map) return false;
    } else if (lit || trans) {
        // 32-bit targets use the 24-bit blenders, as lit<D> does.
        const BlenderFunc* table = depth == 15 ? blender_table_15 : depth == 16 ? blender_table_16 : blender_table_24;
        if (!table) return false;
    }
    if (!(flags & (EDGE_UV | EDGE_UVZ))) return true;
    if (!texture || texture->ops->depth != target->ops->depth || texture->ops->kind != BITMAP_KIND_LINEAR)
        return false;
    if (!power_of_two(texture->width) || !power_of_two(texture->height)) return false;
    const int64_t row = int64_t(texture->width) * bytes_per_pixel(texture->ops->depth);
    // Fillers reach texels by offset from the first row, so rows must follow without gaps. For a
    // 64 by 64 texture at 16 bits, the last row must start 63 * 128 = 8064 bytes after the first.
    return texture->rows[texture->height - 1] - texture->rows[0] == row * (texture->height - 1);
}

// Orders the ends from top to bottom, then derives the x step and the interpolants. The rounded y
// values must differ, since lines is a divisor.
void poly_edge_init(PolyEdge* e, const PolyVertex* a, const PolyVertex* b, int32_t flags, Bitmap* target) {
    if (b->y < a->y) std::swap(a, b);
    e->top = fixed_to_int(a->y);
    e->bottom = fixed_to_int(b->y) - 1;
    const int lines = add(sub(e->bottom, e->top), 1);
    // Two more fraction bits than 16.16 reduce drift over long edges, but leave x a range of about
    // -8192..8191 before it wraps.
    e->dx = shl(sub(b->x, a->x), 2) / lines;
    // The bias is one unit under half a pixel, so x >> 18 rounds to nearest with exact halves
    // going down: 10.5 gives column 10.
    e->x = add(shl(a->x, 2), 0x1FFFF);
    clear_links(e);
    auto end = [](const PolyVertex* p) {
        EndPoint q;
        q.c = p->c;
        q.u = p->u;
        q.v = p->v;
        q.z = 1.0f / (float(p->z) / 65536.0f);
        // u stays scaled by 65536 inside fu, so fu / z gives a 16.16 position directly.
        q.fu = q.z * float(add(p->u, 0x8000));
        q.fv = q.z * float(add(p->v, 0x8000));
        return q;
    };
    init_interpolants(&e->dat, end(a), end(b), lines, flags, target->ops->depth);
}

// The float counterpart of poly_edge_init, producing the same 18-bit x, line range and scaling, so
// that the scan treats both alike.
void poly_edge_init_f(PolyEdge* e, const PolyVertexF* a, const PolyVertexF* b, int32_t flags, Bitmap* target) {
    if (a->y > b->y) std::swap(a, b);
    e->top = float_trunc(a->y + 0.5f);
    e->bottom = sub(float_trunc(b->y + 0.5f), 1);
    const int lines = add(sub(e->bottom, e->top), 1);
    // 262144 is 2^18. Truncating first leaves llrint a whole number, so the current rounding mode
    // cannot change the result.
    e->dx = wrap(std::llrint(std::trunc(double(b->x - a->x) * 262144.0 / lines)));
    e->x = wrap(std::llrint(std::trunc(double(a->x) * 262144.0 + 0x20000 - 1)));
    clear_links(e);
    EndPoint ea, eb;
    ea.c = a->c;
    eb.c = b->c;
    ea.u = fixed_from_float(a->u);
    ea.v = fixed_from_float(a->v);
    // The step comes from the converted difference, as the fixed form's does.
    eb.u = add(ea.u, fixed_from_float(b->u - a->u));
    eb.v = add(ea.v, fixed_from_float(b->v - a->v));
    ea.z = 1.0f / a->z;
    eb.z = 1.0f / b->z;
    // The half texel is added in texel units before scaling, which matches the 0x8000 of the fixed
    // form.
    ea.fu = ea.z * (a->u + 0.5f) * 65536.0f;
    ea.fv = ea.z * (a->v + 0.5f) * 65536.0f;
    eb.fu = eb.z * (b->u + 0.5f) * 65536.0f;
    eb.fv = eb.z * (b->v + 0.5f) * 65536.0f;
    init_interpolants(&e->dat, ea, eb, lines, flags, target->ops->depth);
}

// Jumps n steps at once. The integer values equal n single steps because both wrap at 32 bits. The
// float values are worked out in double and rounded once, so they may differ slightly from
// repeated adding.
void poly_segment_skip(PolySegment* s, int n, int32_t flags) {
    if (flags & EDGE_COLOR) s->c = wrap(int64_t(s->c) + int64_t(n) * s->dc);
    if (flags & EDGE_RGB) {
        s->r = wrap(int64_t(s->r) + int64_t(n) * s->dr);
        s->g = wrap(int64_t(s->g) + int64_t(n) * s->dg);
        s->b = wrap(int64_t(s->b) + int64_t(n) * s->db);
    }
    if (flags & EDGE_UV) {
        s->u = wrap(int64_t(s->u) + int64_t(n) * s->du);
        s->v = wrap(int64_t(s->v) + int64_t(n) * s->dv);
    }
    if (flags & EDGE_INVZ) {
        s->z = float(double(s->z) + double(n) * s->dz);
        if (flags & EDGE_UVZ) {
            s->fu = float(double(s->fu) + double(n) * s->dfu);
            s->fv = float(double(s->fv) + double(n) * s->dfv);
        }
    }
}

// Must be given the flags used at set-up, because interpolants outside them were never filled in.
void poly_edge_step(PolyEdge* e, int32_t flags) {
    e->x = add(e->x, e->dx);
    PolySegment* s = &e->dat;
    if (flags & EDGE_COLOR) s->c = add(s->c, s->dc);
    if (flags & EDGE_RGB) {
        s->r = add(s->r, s->dr);
        s->g = add(s->g, s->dg);
        s->b = add(s->b, s->db);
    }
    if (flags & EDGE_UV) {
        s->u = add(s->u, s->du);
        s->v = add(s->v, s->dv);
    }
    if (flags & EDGE_INVZ) {
        s->z += s->dz;
        if (flags & EDGE_UVZ) {
            s->fu += s->dfu;
            s->fv += s->dfv;
        }
    }
}

namespace {
int32_t list_key(const PolyEdge* e, int by_x) {
    // Sorting by x half a line further down separates edges that start at one vertex: with x =
    // 1000 and steps of -200 and 200, the keys are 900 and 1100.
    return by_x ? wrap(int64_t(e->x) + (int64_t(e->dx) + e->w) / 2) : e->top;
}
}  // namespace

// Keeps the list ascending and returns its head, which the caller must store. The strict
// comparison puts e in front of entries with an equal key.
PolyEdge* edge_list_insert(PolyEdge* head, PolyEdge* e, int by_x) {
    const int32_t key = list_key(e, by_x);
    PolyEdge* before = nullptr;
    PolyEdge* p = head;
    while (p && list_key(p, by_x) < key) {
        before = p;
        p = p->next;
    }
    e->prev = before;
    e->next = p;
    if (p) p->prev = e;
    if (before) {
        before->next = e;
        return head;
    }
    return e;
}

// Unlinks e without searching, so e must be in this list. The returned head differs from the old
// one only when e was first.
PolyEdge* edge_list_remove(PolyEdge* head, PolyEdge* e) {
    if (e->next) e->next->prev = e->prev;
    if (e->prev) {
        e->prev->next = e->next;
    } else {
        head = e->next;
    }
    e->prev = e->next = nullptr;
    return head;
}

// Sets the left edge's values and the steps per pixel towards the right edge. w must be above 0.
// The texture fields of s are left as poly_get_filler set them. For u going from 0 to 64 texels
// over 128 pixels, du is 32768, or half a texel.
void poly_segment_between(PolySegment* s, const PolyEdge* l, const PolyEdge* r, int w, int32_t flags,
                          int32_t color) {
    const float gap = 1.0f / float(w);
    const PolySegment& a = l->dat;
    const PolySegment& b = r->dat;
    auto step = [gap](int32_t from, int32_t to) { return float_trunc(float(sub(to, from)) * gap); };
    // Flat comes first and stores the raw pixel colour, without the 16.16 scaling of the other
    // case.
    if (flags & EDGE_FLAT) {
        s->c = color;
    } else if (flags & EDGE_COLOR) {
        s->c = a.c;
        s->dc = step(a.c, b.c);
    }
    if (flags & EDGE_RGB) {
        s->r = a.r;
        s->g = a.g;
        s->b = a.b;
        s->dr = step(a.r, b.r);
        s->dg = step(a.g, b.g);
        s->db = step(a.b, b.b);
    }
    if (flags & EDGE_UV) {
        s->u = a.u;
        s->v = a.v;
        s->du = step(a.u, b.u);
        s->dv = step(a.v, b.v);
    }
    if (flags & EDGE_INVZ) {
        s->z = a.z;
        s->dz = (b.z - a.z) * gap;
        if (flags & EDGE_UVZ) {
            s->fu = a.fu;
            s->fv = a.fv;
            s->dfu = (b.fu - a.fu) * gap;
            s->dfv = (b.fv - a.fv) * gap;
        }
    }
}

// With 1/z constant along the span, one division here replaces those in the filler. At z = 0.5, a
// dfu of 32768 becomes a du of 65536, one texel per pixel. After true, the caller must switch to
// the affine filler, which reads u and v.
bool poly_segment_make_affine(PolySegment* s, int32_t flags) {
    if (!(flags & EDGE_AFFINE_IF_FLAT_Z) || s->dz != 0.0f) return false;
    s->u = float_trunc(s->fu / s->z);
    s->v = float_trunc(s->fv / s->z);
    s->du = float_trunc(s->dfu / s->z);
    s->dv = float_trunc(s->dfv / s->z);
    return true;
}

// Gives other files access to the same edge set-up as polygon3d, with an owner stored in the edges
// that are kept.
int poly_build_edges(Bitmap* target, int n, PolyVertex* const v[], int32_t flags, PolyEdge* records,
                     PolyEdge** inactive, int* top, int* bottom, ScenePolygon* owner) {
    return build_edges(target, n, v, flags, records, inactive, top, bottom, owner);
}
int poly_build_edges(Bitmap* target, int n, PolyVertexF* const v[], int32_t flags, PolyEdge* records,
                     PolyEdge** inactive, int* top, int* bottom, ScenePolygon* owner) {
    return build_edges(target, n, v, flags, records, inactive, top, bottom, owner);
}

void polygon3d(Bitmap* b, int type, Bitmap* texture, int n, PolyVertex* vertices[]) {
    draw_polygon(b, type, texture, n, vertices);
}
void polygon3d_float(Bitmap* b, int type, Bitmap* texture, int n, PolyVertexF* vertices[]) {
    draw_polygon(b, type, texture, n, vertices);
}
// The first vertex passed becomes v[0], so it sets the colour of a flat triangle.
void triangle3d(Bitmap* b, int type, Bitmap* texture, PolyVertex* a, PolyVertex* v2, PolyVertex* v3) {
    PolyVertex* v[3] = {a, v2, v3};
    draw_polygon(b, type, texture, 3, v);
}
void triangle3d_float(Bitmap* b, int type, Bitmap* texture, PolyVertexF* a, PolyVertexF* v2, PolyVertexF* v3) {
    PolyVertexF* v[3] = {a, v2, v3};
    draw_polygon(b, type, texture, 3, v);
}
// Corners must be given in order around the outline, as sides join neighbours and the last corner
// to the first.
void quadrangle3d(Bitmap* b, int type, Bitmap* texture, PolyVertex* a, PolyVertex* v2, PolyVertex* v3,
                  PolyVertex* v4) {
    PolyVertex* v[4] = {a, v2, v3, v4};
    draw_polygon(b, type, texture, 4, v);
}
void quadrangle3d_float(Bitmap* b, int type, Bitmap* texture, PolyVertexF* a, PolyVertexF* v2, PolyVertexF* v3,
                        PolyVertexF* v4) {
    PolyVertexF* v[4] = {a, v2, v3, v4};
    draw_polygon(b, type, texture, 4, v);
}

}  // namespace vintrel
