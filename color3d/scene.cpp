// The scanline scene renderer: a frame of polygons is collected first, then
// drawn line by line with an active edge list and a list of the polygons
// crossing the line ordered by depth, so that a span is drawn only where the
// front-most opaque polygon, or a see-through polygon in front of it,
// changes.
#include <cfenv>
#include <cmath>
#include <cstdlib>

#include "color3d/poly_internal.h"
#include "vintrel/colortable.h"

namespace vintrel {

// One polygon of the scene: the fill state copied when it is added, its 1/z plane for depth
// ordering, and its place on the line being drawn. The next and prev links hold it in the depth
// list only between its opening and closing edge on a line.
struct ScenePolygon {
    ScenePolygon* next;
    ScenePolygon* prev;
    // Toggled at each edge the walk meets: 1 between the left and right edge, 0 outside. It must
    // be 0 when a line starts, or opening and closing edges swap roles.
    int32_t inside;
    int32_t flags;
    int32_t color;
    float a, b, c;  // 1/z = a x + b y + c
    int32_t mode;
    Bitmap* pattern;
    int32_t x_anchor, y_anchor;
    int32_t alpha;
    int32_t blender_colors[4];
    ColorMap* color_map;
    ScanlineFiller filler;
    ScanlineFiller affine;
    PolyEdge* left;
    // Null from the opening edge until the closing edge is met, or until draw_span finds that edge
    // ahead in the active list.
    PolyEdge* right;
    PolySegment segment;
};

Bitmap* scene_target = nullptr;
// Two 1/z values count as clearly apart when they differ by more than z / scene_depth_gap, so 100
// means about one percent.
float scene_depth_gap = 100.0f;

namespace {

PolyEdge* scene_edges = nullptr;
int scene_edge_capacity = 0;
int scene_edges_used = 0;
ScenePolygon* scene_polygons = nullptr;
int scene_polygon_capacity = 0;
int scene_polygons_used = 0;
// Edges not yet reached by the render. They lie in the scene_edges pool, so this must be cleared
// whenever the pool is freed or reused.
PolyEdge* scene_inactive = nullptr;

// The render's walk along one line.
int scene_last_x = 0;
// The 1/z at scene_last_x, the furthest right end so far of a visible polygon on this line.
// draw_span uses the pair to push the start of a farther span to the right.
float scene_last_z = 0;
ScenePolygon* polygon_list = nullptr;
PolyEdge* active_edges = nullptr;
// Where the next span starts; flush moves it on to the edge just drawn up to.
PolyEdge* last_edge = nullptr;

// Scene flags by type, added to the fill flags.
constexpr int32_t SCENE_FLAGS[POLYTYPE_COUNT] = {0x10,  0x10,  0x10,  0x10,  0x10,  0x210, 0x210, 0x810,
                                                 0x810, 0xA10, 0xA10, 0x210, 0x210, 0x210, 0x210};

void release() {
    std::free(scene_edges);
    std::free(scene_polygons);
    scene_edges = nullptr;
    scene_polygons = nullptr;
    scene_edge_capacity = scene_polygon_capacity = 0;
    scene_edges_used = scene_polygons_used = 0;
    scene_inactive = nullptr;
}

// A negative count gives null, which scene_begin handles like a failed allocation.
template <class T>
T* allocate(int count) {
    if (count < 0) return nullptr;
    return static_cast<T*>(std::calloc(size_t(count), sizeof(T)));
}

float det3(float a, float b, float c, float d, float e, float f, float g, float h, float i) {
    return a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
}

// The plane a x + b y + c = 1/z through three points, by Cramer's rule.
void plane(ScenePolygon* p, const float x[3], const float y[3], const float z[3]) {
    // Multiplying the plane equation by z gives a xz + b yz + c z = 1, so each right-hand side is
    // 1 and no vertex needs a division. For (0,0), (1,0) and (0,1), all at z = 2, det is 8 and c
    // is 4 / 8 = 0.5, with a and b 0.
    float m[3][3];
    for (int i = 0; i < 3; ++i) {
        m[i][0] = x[i] * z[i];
        m[i][1] = y[i] * z[i];
        m[i][2] = z[i];
    }
    float det = det3(m[0][0], m[0][1], m[0][2], m[1][0], m[1][1], m[1][2], m[2][0], m[2][1], m[2][2]);
    // Keeps the divisor away from zero for collinear points. The negated test also catches a NaN,
    // which becomes 1e-10.
    if (!(std::fabs(det) >= 1e-10f)) det = det < 0 ? -1e-10f : 1e-10f;
    p->a = det3(1, m[0][1], m[0][2], 1, m[1][1], m[1][2], 1, m[2][1], m[2][2]) / det;
    p->b = det3(m[0][0], 1, m[0][2], m[1][0], 1, m[1][2], m[2][0], 1, m[2][2]) / det;
    p->c = det3(m[0][0], m[0][1], 1, m[1][0], m[1][1], 1, m[2][0], m[2][1], 1) / det;
}

// Fixed-point vertices have 16 fraction bits, so 65536 becomes 1.0 before the plane is solved.
void plane_of(ScenePolygon* p, PolyVertex* const v[]) {
    float x[3], y[3], z[3];
    for (int i = 0; i < 3; ++i) {
        x[i] = float(v[i]->x) / 65536.0f;
        y[i] = float(v[i]->y) / 65536.0f;
        z[i] = float(v[i]->z) / 65536.0f;
    }
    plane(p, x, y, z);
}

void plane_of(ScenePolygon* p, PolyVertexF* const v[]) {
    float x[3], y[3], z[3];
    for (int i = 0; i < 3; ++i) {
        x[i] = v[i]->x;
        y[i] = v[i]->y;
        z[i] = v[i]->z;
    }
    plane(p, x, y, z);
}

// The saved state and scene flags of a polygon just given its filler.
void prepare(ScenePolygon* p, int type) {
    const int index = poly_type_index(type);
    p->affine = poly_affine_alternative;
    p->inside = 0;
    p->flags |= SCENE_FLAGS[index];
    // A z-buffered polygon may leave pixels undrawn, so it must not end the visible run; the
    // polygons behind it are painted too.
    if (p->flags & EDGE_ZBUF) p->flags |= EDGE_SEE_THROUGH;
    p->color_map = current_color_map;
    p->alpha = blender_alpha;
    if (scene_target->ops->depth == 8) {
        p->flags &= ~EDGE_LIT_BLEND;
    } else if (p->flags & EDGE_LIT_BLEND) {
        // The blender colours are globals that may change before the render, so each lit polygon
        // keeps its own copy and draw_span puts it back.
        p->blender_colors[0] = blender_color_15;
        p->blender_colors[1] = blender_color_16;
        p->blender_colors[2] = blender_color_24;
        p->blender_colors[3] = blender_color_32;
    }
    p->mode = DRAW_MODE_SOLID;
    p->pattern = nullptr;
    p->x_anchor = p->y_anchor = 0;
    if (index == POLYTYPE_FLAT && draw_mode != DRAW_MODE_SOLID) {
        p->flags |= EDGE_DRAW_MODE;
        p->mode = draw_mode;
        // This range test needs the pattern modes to be consecutive values. Of these only the
        // masked pattern lets what is behind show; the other non-solid modes are all treated as
        // see-through below.
        if (draw_mode >= DRAW_MODE_COPY_PATTERN && draw_mode <= DRAW_MODE_MASKED_PATTERN) {
            p->pattern = draw_pattern;
            p->x_anchor = draw_pattern_x_anchor;
            p->y_anchor = draw_pattern_y_anchor;
            if (draw_mode == DRAW_MODE_MASKED_PATTERN) p->flags |= EDGE_SEE_THROUGH;
        } else {
            p->flags |= EDGE_SEE_THROUGH;
        }
    }
}

// Returns 0 when the polygon is added, -1 when the edges do not fit, -2 when no polygon slot is
// left, and 1 when the polygon cannot be drawn. With 8 of 10 edges used, a triangle gives -1. The
// sum is 64-bit so that a huge n cannot overflow it.
template <class V>
int add_polygon(int type, Bitmap* texture, int n, V* const v[]) {
    if (n < 0 || int64_t(scene_edges_used) + n > scene_edge_capacity) return -1;
    if (scene_polygons_used >= scene_polygon_capacity) return -2;
    // The plane needs three vertices.
    if (n < 3 || !scene_target) return 1;
    // The slot is claimed only when scene_polygons_used goes up below, so a polygon turned down
    // before that leaves it for the next one.
    ScenePolygon* p = &scene_polygons[scene_polygons_used];
    *p = ScenePolygon{};
    p->filler = poly_get_filler(type, &p->flags, &p->segment, texture, scene_target);
    if (!p->filler || !poly_inputs_ready(type, p->flags, texture, scene_target)) return 1;
    prepare(p, type);
    ++scene_polygons_used;
    p->color = v[0]->c;
    // Only the first three vertices define the plane; the others are taken to lie in it.
    plane_of(p, v);
    int top = INT32_MAX, bottom = INT32_MIN;
    scene_edges_used += poly_build_edges(scene_target, n, v, p->flags, scene_edges + scene_edges_used,
                                         &scene_inactive, &top, &bottom, p);
    return 0;
}

// Draws the part of p between two edges, in pixels from xs up to but not including xe for the
// scanline fillers. Edge x values carry 18 fraction bits, hence the shifts.
void draw_span(uint8_t* row, int y, PolyEdge* start, PolyEdge* end, ScenePolygon* p) {
    Bitmap* t = scene_target;
    int xs = start->x >> 18;
    int xe = end->x >> 18;
    if (xs < scene_last_x && start->dat.z < scene_last_z) xs = scene_last_x;
    if (xs >= xe || xe <= t->clip_left || xs >= t->clip_right) return;
    if (xs < t->clip_left) xs = t->clip_left;
    if (xe > t->clip_right) xe = t->clip_right;
    // The walk has not met p's closing edge yet, so it is looked for from the span's end onwards
    // and remembered for later spans of this line.
    if (!p->right) {
        for (PolyEdge* e = end; e; e = e->next) {
            if (e->polygon == p) {
                p->right = e;
                break;
            }
        }
        if (!p->right) return;
    }
    int x0 = p->left->x >> 18;
    int w = (p->right->x >> 18) - x0;
    if (w <= 0) return;
    PolySegment* s = &p->segment;
    // The segment is set up over the polygon's full width and then skipped forward, so values at a
    // pixel do not depend on how the line was cut. With p from 10 to 50 and a span from 20 to 30,
    // w starts at 40, the skip of 10 leaves 30, and the trim below leaves 10.
    poly_segment_between(s, p->left, p->right, w, p->flags, p->color);
    if (x0 < xs) {
        poly_segment_skip(s, xs - x0, p->flags);
        w -= xs - x0;
        x0 = xs;
    }
    // A polygon that opened after the span began keeps its own x0: from 15 to 50 in a span from 10
    // to 30, it is drawn for 15 pixels from 15.
    if (x0 + w > xe) w = xe - x0;
    if (w <= 0) return;
    ScanlineFiller filler = p->filler;
    if (poly_segment_make_affine(s, p->flags)) filler = p->affine;
    // The fillers read these globals, so they are set again for each span; scene_render restores
    // the map and alpha at the end.
    current_color_map = p->color_map;
    blender_alpha = p->alpha;
    if (p->flags & EDGE_LIT_BLEND) {
        blender_color_15 = p->blender_colors[0];
        blender_color_16 = p->blender_colors[1];
        blender_color_24 = p->blender_colors[2];
        blender_color_32 = p->blender_colors[3];
    }
    if (filler == poly_flat_filler) {
        // Both ends drawn, kept inside the clip rectangle even with the
        // bitmap's clipping off.
        const int x2 = x0 + w < t->clip_right ? x0 + w : t->clip_right - 1;
        if (p->flags & EDGE_DRAW_MODE) draw_mode_set(p->mode, p->pattern, p->x_anchor, p->y_anchor);
        t->ops->hline(t, x0, y, x2, p->color);
        if (p->flags & EDGE_DRAW_MODE) draw_mode_solid();
        return;
    }
    if (p->flags & EDGE_ZBUF) {
        // Without a z-buffer, or outside it, nothing is drawn.
        Bitmap* zb = zbuffer_current;
        if (!zb || y >= zb->height || x0 >= zb->width) return;
        if (x0 + w > zb->width) w = zb->width - x0;
        poly_zbuffer_position = reinterpret_cast<float*>(zb->line_for_write(zb, y) + x0 * 4);
    }
    // Bytes per pixel from the depth: 8 gives 1, 15 and 16 give 2, 24 gives 3 and 32 gives 4.
    filler(row + x0 * ((t->ops->depth + 1) >> 3), w, s);
}

// The visible run: the list's polygons from the first through those that are
// see-through, up to and including the first that is not.
ScenePolygon* run_end() {
    ScenePolygon* p = polygon_list;
    while (p && (p->flags & EDGE_SEE_THROUGH) && p->next) p = p->next;
    return p;
}

bool in_run(const ScenePolygon* q) {
    // place_of returns null for a polygon that goes behind all others; that does not interrupt the
    // visible run, so no flush is needed.
    if (!q) return false;
    for (ScenePolygon* p = polygon_list; p; p = p->next) {
        if (p == q) return true;
        if (!(p->flags & EDGE_SEE_THROUGH)) break;
    }
    return false;
}

// Paints the run from the last edge to e, deepest first.
void flush(uint8_t* row, int y, PolyEdge* e) {
    // see-through polygons need what is behind them painted first, so the walk goes from the run's
    // end back to the list head.
    ScenePolygon* last = run_end();
    for (ScenePolygon* p = last; p; p = p == polygon_list ? nullptr : p->prev) draw_span(row, y, last_edge, e, p);
    last_edge = e;
}

// A null place appends p at the far end of the list.
void list_insert_before(ScenePolygon* p, ScenePolygon* place) {
    if (!place) {
        ScenePolygon* tail = polygon_list;
        while (tail && tail->next) tail = tail->next;
        p->prev = tail;
        p->next = nullptr;
        if (tail)
            tail->next = p;
        else
            polygon_list = p;
        return;
    }
    p->next = place;
    p->prev = place->prev;
    if (place->prev)
        place->prev->next = p;
    else
        polygon_list = p;
    place->prev = p;
}

// Clearing both links and checking the head makes removing a polygon that is not listed harmless.
void list_remove(ScenePolygon* p) {
    if (p->prev)
        p->prev->next = p->next;
    else if (polygon_list == p)
        polygon_list = p->next;
    if (p->next) p->next->prev = p->prev;
    p->next = p->prev = nullptr;
}

// Where p, starting at x with 1/z z, goes in the depth order.
ScenePolygon* place_of(const ScenePolygon* p, int x, int y, float z) {
    // The list runs from nearest to farthest, and a larger 1/z is nearer. At z = 0.5 and a gap of
    // 100, a q more than 0.005 ahead is passed and one more than 0.005 behind gives the place.
    for (ScenePolygon* q = polygon_list; q; q = q->next) {
        const float d = (q->a * float(x) + q->b * float(y) + q->c) - z;
        if (scene_depth_gap * d > z) continue;
        if (scene_depth_gap * d < -z) return q;
        // Near ties, such as polygons sharing an edge, are settled by the planes 100 pixels
        // further right. With d = 0.001 and a slope difference of -0.0001 the sum is -0.009, so p
        // goes in front of q.
        if (d + 100.0f * (q->a - p->a) > 0) continue;
        return q;
    }
    return nullptr;
}

void walk_line(uint8_t* row, int y) {
    scene_last_x = -10000;
    scene_last_z = 0;
    for (PolyEdge* e = active_edges; e; e = e->next) {
        const int x = e->x >> 18;
        const float z = e->dat.z;
        ScenePolygon* p = e->polygon;
        p->inside ^= 1;
        if (p->inside) {
            p->left = e;
            p->right = nullptr;
            ScenePolygon* place = place_of(p, x, y, z);
            // The run up to this edge is drawn before p joins the list, since p changes what is
            // visible only from here on.
            if (in_run(place)) flush(row, y, e);
            list_insert_before(p, place);
            // When the list was empty no flush has moved last_edge, so the new front polygon
            // starts the span itself.
            if (polygon_list == p) last_edge = e;
        } else {
            p->right = e;
            // A visible polygon is drawn up to its closing edge while still listed; one hidden
            // behind an opaque polygon is just removed.
            if (in_run(p)) {
                flush(row, y, e);
                if (x > scene_last_x) {
                    scene_last_x = x;
                    scene_last_z = z;
                }
            }
            list_remove(p);
        }
    }
}

// Drops the edges ending on line y, steps the others and sorts them again,
// equal keys keeping their order.
void step_edges(int y) {
    PolyEdge* tail = active_edges;
    while (tail && tail->next) tail = tail->next;
    PolyEdge* sorted = nullptr;
    for (PolyEdge* e = tail; e;) {
        // Read before the insertion, which relinks e into the sorted list.
        PolyEdge* prev = e->prev;
        // bottom is the last line an edge takes part in, so an edge with bottom equal to y is
        // dropped here.
        if (e->bottom > y) {
            poly_edge_step(e, e->polygon->flags);
            sorted = edge_list_insert(sorted, e, 1);
        }
        e = prev;
    }
    active_edges = sorted;
}

}  // namespace

// Starts a new scene on b and must come before polygons are added. A zero count frees the pools
// instead. Returns -1 or -2 when the edge or polygon pool cannot be allocated, with both pools
// released.
int scene_begin(Bitmap* b, int edges, int polygons) {
    if (edges == 0 || polygons == 0) {
        release();
        return 0;
    }
    // A pool of the same capacity is kept from scene to scene, with only its used count reset.
    if (edges != scene_edge_capacity) {
        std::free(scene_edges);
        scene_edges = allocate<PolyEdge>(edges);
        if (!scene_edges) {
            release();
            return -1;
        }
        scene_edge_capacity = edges;
    }
    if (polygons != scene_polygon_capacity) {
        std::free(scene_polygons);
        scene_polygons = allocate<ScenePolygon>(polygons);
        if (!scene_polygons) {
            release();
            return -2;
        }
        scene_polygon_capacity = polygons;
    }
    scene_inactive = nullptr;
    scene_target = b;
    scene_edges_used = scene_polygons_used = 0;
    return 0;
}

int scene_add_polygon(int type, Bitmap* texture, int n, PolyVertex* vertices[]) {
    return add_polygon(type, texture, n, vertices);
}

int scene_add_polygon_float(int type, Bitmap* texture, int n, PolyVertexF* vertices[]) {
    return add_polygon(type, texture, n, vertices);
}

// Draws the collected scene once, top to bottom: each line takes in the edges that start on it, is
// walked from left to right, and then has its edges stepped to the next line.
void scene_render() {
    Bitmap* t = scene_target;
    if (!t) return;
    ColorMap* saved_map = current_color_map;
    const int saved_alpha = blender_alpha;
    draw_mode_solid();
    const int saved_round = rounding_mode();
    // Applies to all float work in the render, depth comparisons included, so the caller's mode is
    // put back afterwards.
    set_rounding_mode(FE_TOWARDZERO);
    for (int i = 0; i < scene_polygons_used; ++i) scene_polygons[i].inside = 0;

    polygon_list = nullptr;
    active_edges = nullptr;
    last_edge = nullptr;
    for (int y = t->clip_top; y < t->clip_bottom; ++y) {
        uint8_t* row = t->line_for_write(t, y);
        // Only the head is tested, so the list must be ordered by top with no edge starting above
        // clip_top; such an edge would hold back those behind it.
        while (scene_inactive && scene_inactive->top == y) {
            PolyEdge* e = scene_inactive;
            // An edge has a single pair of links, so it leaves the inactive list before it enters
            // the active one.
            scene_inactive = edge_list_remove(scene_inactive, e);
            active_edges = edge_list_insert(active_edges, e, 1);
        }
        if (active_edges) {
            walk_line(row, y);
            step_edges(y);
        }
    }
    polygon_list = nullptr;
    active_edges = nullptr;
    scene_inactive = nullptr;

    set_rounding_mode(saved_round);
    current_color_map = saved_map;
    blender_alpha = saved_alpha;
    draw_mode_solid();
    // Marks both pools as full, so adding a polygon fails until scene_begin starts the next scene.
    scene_edges_used = scene_edge_capacity;
    scene_polygons_used = scene_polygon_capacity;
}

}  // namespace vintrel
