// Polygon, triangle and flood fills. Both fills keep their bookkeeping in
// scratch_buffer; when it cannot grow they leave the bitmap as it was.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "gfx/shapes_internal.h"
#include "vintrel/core.h"
#include "vintrel/shapes.h"

namespace vintrel {

void* (*shapes_scratch_reserve)(int32_t bytes, int32_t granule) = scratch_reserve;

namespace {

constexpr int32_t SCRATCH_GRANULE = 1024;

// Reserves `count` records of `size` bytes, or returns nullptr.
void* reserve_records(int64_t count, int64_t size) {
    int64_t bytes = count * size;
    if (count < 0 || bytes > INT32_MAX) return nullptr;
    return shapes_scratch_reserve(int32_t(bytes), SCRATCH_GRANULE);
}

// Edge positions wrap like the machine's 32-bit registers; only absurd
// coordinates (beyond the 14 integer bits) ever get there.
constexpr int32_t wrap_add(int32_t a, int32_t b) {
    return int32_t(uint32_t(a) + uint32_t(b));
}

int32_t sort_key(const PolyEdge* e) {
    return wrap_add(e->x, int32_t((int64_t(e->dx) + e->w) / 2));
}

int32_t order_key(const PolyEdge* e) {
    return wrap_add(e->x, e->w / 2);
}

}  // namespace

void polygon(Bitmap* b, int count, const int32_t* points, int color) {
    if (count <= 0) return;
    auto* edges = static_cast<PolyEdge*>(reserve_records(count, sizeof(PolyEdge)));
    if (!edges) return;

    PolyEdge* inactive = nullptr;
    int ymin = INT32_MAX, ymax = INT32_MIN;
    int used = 0;
    for (int i = 0; i < count; ++i) {
        int j = i == 0 ? count - 1 : i - 1;
        int x1 = points[2 * j], y1 = points[2 * j + 1];
        int x2 = points[2 * i], y2 = points[2 * i + 1];
        if (y1 == y2) continue;
        if (y2 < y1) {
            std::swap(x1, x2);
            std::swap(y1, y2);
        }
        PolyEdge* e = &edges[used++];
        e->top = y1;
        e->bottom = y2 - 1;
        e->dx = int32_t(uint64_t(((int64_t(x2) - x1) * (1 << 18)) / (int64_t(y2) - y1)));
        // The pixel centre, just under half a pixel; a left-leaning edge
        // starts at the left end of its first scanline's coverage.
        e->x = int32_t((uint32_t(x1) << 18) | 0x1FFFF);
        if (e->dx < 0) e->x = wrap_add(e->x, int32_t(std::min<int64_t>(int64_t(e->dx) + 0x40000, 0)));
        e->w = int32_t(std::max<int64_t>(std::llabs(e->dx) - 0x40000, 0));

        // Sorted by top; in front of the edges with the same top.
        PolyEdge** link = &inactive;
        PolyEdge* before = nullptr;
        while (*link && (*link)->top < e->top) {
            before = *link;
            link = &(*link)->next;
        }
        e->next = *link;
        e->prev = before;
        if (*link) (*link)->prev = e;
        *link = e;

        ymin = std::min(ymin, e->top);
        ymax = std::max(ymax, e->bottom);
    }
    if (!used) return;
    // The clip rectangle's bottom bounds the walk even with clipping off.
    ymax = std::min(ymax, b->clip_bottom - 1);

    HLineFunc hline = b->ops->hline;
    PolyEdge* active = nullptr;
    int y = ymin;
    if (far_larger_than_clip(b, int64_t(b->clip_top) - ymin)) {
        // Rows far above the clip rectangle draw nothing: the edges are moved
        // on to the row above it at once (positions wrap as step by step),
        // those ended by then are dropped, and the others are taken in order
        // of their positions there.
        y = b->clip_top - 1;
        while (inactive && inactive->top < y) {
            PolyEdge* e = inactive;
            inactive = e->next;
            if (inactive) inactive->prev = nullptr;
            if (e->bottom < y) continue;
            e->x = int32_t(uint32_t(e->x) + uint32_t(e->dx) * uint32_t(int64_t(y) - e->top));
            PolyEdge** link = &active;
            PolyEdge* before = nullptr;
            while (*link && order_key(*link) <= order_key(e)) {
                before = *link;
                link = &(*link)->next;
            }
            e->next = *link;
            e->prev = before;
            if (*link) (*link)->prev = e;
            *link = e;
        }
    }
    for (; y <= ymax; ++y) {
        while (inactive && inactive->top == y) {
            PolyEdge* e = inactive;
            inactive = e->next;
            if (inactive) inactive->prev = nullptr;

            int32_t key = sort_key(e);
            PolyEdge** link = &active;
            PolyEdge* before = nullptr;
            while (*link && sort_key(*link) < key) {
                before = *link;
                link = &(*link)->next;
            }
            e->next = *link;
            e->prev = before;
            if (*link) (*link)->prev = e;
            *link = e;
        }

        for (PolyEdge* e = active; e && e->next; e = e->next->next)
            hline(b, e->x >> 18, y, wrap_add(e->next->x, e->next->w) >> 18, color);

        for (PolyEdge* e = active; e;) {
            PolyEdge* next = e->next;
            if (e->bottom <= y) {
                if (e->prev)
                    e->prev->next = e->next;
                else
                    active = e->next;
                if (e->next) e->next->prev = e->prev;
            } else {
                e->x = wrap_add(e->x, e->dx);
                // Keep the list ordered by the middle of each coverage.
                while (e->prev && order_key(e) < order_key(e->prev)) {
                    PolyEdge* p = e->prev;
                    // Swap e in front of p.
                    if (p->prev)
                        p->prev->next = e;
                    else
                        active = e;
                    if (e->next) e->next->prev = p;
                    e->prev = p->prev;
                    p->next = e->next;
                    e->next = p;
                    p->prev = e;
                }
            }
            e = next;
        }
    }
}

void triangle(Bitmap* b, int x1, int y1, int x2, int y2, int x3, int y3, int color) {
    if (b->ops->triangle && b->ops->triangle(b, x1, y1, x2, y2, x3, y3, color)) return;
    const int32_t points[6] = {x1, y1, x2, y2, x3, y3};
    polygon(b, 3, points, color);
}

// ------------------------------------------------------------ flood fill

namespace {

constexpr int32_t FLOOD_MAX_RECORDS = 32767;  // indices are 16-bit

struct Flood {
    Bitmap* b;
    int s;       // the colour being replaced
    int c;       // the fill colour
    int32_t count;
    bool failed = false;

    FloodSpan* span(int32_t i) const { return static_cast<FloodSpan*>(scratch_buffer) + i; }

    bool pixel_is_s(const uint8_t* row, int x) const {
        switch (b->ops->depth) {
            case 8:
                return row[x] == s;
            case 15:
            case 16: {
                uint16_t v;
                std::memcpy(&v, row + 2 * x, 2);
                return v == s;
            }
            case 24:
                return (row[3 * x] | (row[3 * x + 1] << 8) | (row[3 * x + 2] << 16)) ==
                       (s & 0xFFFFFF);
            default: {
                uint32_t v;
                std::memcpy(&v, row + 4 * x, 4);
                return int(v) == s;
            }
        }
    }

    // Fills the run of s through (x, y) and records it; returns the next
    // column to examine.
    int fill_span(int x, int y) {
        const uint8_t* row = nullptr;
        bool linear = b->ops->kind == BITMAP_KIND_LINEAR;
        auto is_s = [&](int cx) {
            if (linear) return pixel_is_s(row, cx);
            return b->ops->getpixel(b, cx, y) == s;
        };
        if (linear) row = b->line_for_read(b, y);
        if (!is_s(x)) return x + 1;

        int left = x, right = x;
        while (left - 1 >= b->clip_left && is_s(left - 1)) --left;
        while (right + 1 < b->clip_right && is_s(right + 1)) ++right;

        // Make the record first: a span that cannot be recorded is not drawn.
        int32_t index = y;
        if (span(y)->flags & FLOOD_SPAN_USED) {
            if (count >= FLOOD_MAX_RECORDS || !reserve_records(count + 1, sizeof(FloodSpan))) {
                failed = true;
                return right + 2;
            }
            int32_t last = y;
            while (span(last)->next) last = span(last)->next;
            index = count++;
            span(last)->next = int16_t(index);
        }

        b->ops->hline(b, left, y, right, c);

        FloodSpan* r = span(index);
        r->flags = FLOOD_SPAN_USED;
        if (y > b->clip_top) r->flags |= FLOOD_SPAN_CHECK_ABOVE;
        if (y + 1 < b->clip_bottom) r->flags |= FLOOD_SPAN_CHECK_BELOW;
        r->left = int16_t(left);
        r->right = int16_t(right);
        r->y = int16_t(y);
        r->next = 0;
        return right + 2;
    }

    // Fills every run of s in row ny touching columns left..right that is
    // not filled yet. Returns whether it filled anything.
    bool scan_row(int left, int right, int ny) {
        bool filled = false;
        for (int cx = left; cx <= right && !failed;) {
            int32_t found = -1;
            for (int32_t i = ny;; i = span(i)->next) {
                const FloodSpan* r = span(i);
                if ((r->flags & FLOOD_SPAN_USED) && cx >= r->left && cx <= r->right) {
                    found = i;
                    break;
                }
                if (!r->next) break;
            }
            if (found >= 0) {
                cx = span(found)->right + 2;
            } else {
                int next = fill_span(cx, ny);
                if (next > cx + 1) filled = true;
                cx = next;
            }
        }
        return filled;
    }

    // Puts back the colour of every span drawn so far, in solid mode.
    void undo() {
        int32_t mode = draw_mode;
        Bitmap* pattern = draw_pattern;
        int32_t xa = draw_pattern_x_anchor, ya = draw_pattern_y_anchor;
        draw_mode_solid();
        for (int32_t i = 0; i < count; ++i) {
            const FloodSpan* r = span(i);
            if (r->flags & FLOOD_SPAN_USED) b->ops->hline(b, r->left, r->y, r->right, s);
        }
        draw_mode_set(mode, pattern, xa, ya);
    }
};

}  // namespace

void floodfill(Bitmap* b, int x, int y, int color) {
    if (x < b->clip_left || x >= b->clip_right || y < b->clip_top || y >= b->clip_bottom) return;
    // Columns, rows and record numbers are kept in 16 bits.
    if (b->clip_right > 0x7FFF || b->clip_bottom > 0x7FFF) return;
    int s = b->ops->getpixel(b, x, y);
    if (s == color) return;

    int32_t rows = b->clip_bottom;
    if (!reserve_records(rows, sizeof(FloodSpan))) return;
    Flood flood{b, s, color, rows};
    for (int32_t i = 0; i < rows; ++i)
        *flood.span(i) = FloodSpan{0, 0x7FFF, -32768, int16_t(i), 0};

    flood.fill_span(x, y);
    bool filled = true;
    while (filled && !flood.failed) {
        filled = false;
        for (int32_t j = 0; j < flood.count && !flood.failed;) {
            bool here = false;
            FloodSpan* r = flood.span(j);
            int left = r->left, right = r->right, ry = r->y;
            if (r->flags & FLOOD_SPAN_CHECK_BELOW) {
                r->flags &= uint16_t(~FLOOD_SPAN_CHECK_BELOW);
                here |= flood.scan_row(left, right, ry + 1);
            }
            r = flood.span(j);  // the buffer may have moved
            if (r->flags & FLOOD_SPAN_CHECK_ABOVE) {
                r->flags &= uint16_t(~FLOOD_SPAN_CHECK_ABOVE);
                here |= flood.scan_row(left, right, ry - 1);
            }
            filled |= here;
            if (here && j > 0 && j < rows)
                --j;
            else
                ++j;
        }
    }
    if (flood.failed) flood.undo();
}

}  // namespace vintrel
