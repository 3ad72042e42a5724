// Shapes: visit orders of the trace forms, the slot calls the shapes make,
// degenerate sizes, fills against a reference model, failure of the
// scratch buffer, and XOR drawing at every depth.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "gfx/shapes_internal.h"
#include "vintrel/bitmap.h"
#include "vintrel/core.h"
#include "vintrel/shapes.h"

using namespace vintrel;

namespace {

using Point = std::pair<int, int>;
using Points = std::vector<Point>;

const int kDepths[] = {8, 15, 16, 24, 32};

uint32_t color_for(int depth) {
    switch (depth) {
        case 8: return 0x5A;
        case 15: return 0x2A5A;
        case 16: return 0xA5A5;
        case 24: return 0x5AA55A;
        default: return 0xC35AA55A;
    }
}

// A memory bitmap with raw access that does not go through the routines
// under test.
struct Canvas {
    Bitmap* b;
    int depth;
    Canvas(int depth_, int w, int h) : b(bitmap_create_depth(depth_, w, h)), depth(depth_) {
        EXPECT_NE(b, nullptr);
        for (int y = 0; y < h; ++y) std::memset(b->rows[y], 0, size_t(w) * bytes_per_pixel(depth));
    }
    ~Canvas() { bitmap_destroy(b); }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    uint32_t get(int x, int y) const {
        int n = bytes_per_pixel(depth);
        uint32_t v = 0;
        for (int i = 0; i < n; ++i) v |= uint32_t(b->rows[y][x * n + i]) << (8 * i);
        return v;
    }
    void put(int x, int y, uint32_t v) {
        int n = bytes_per_pixel(depth);
        for (int i = 0; i < n; ++i) b->rows[y][x * n + i] = uint8_t(v >> (8 * i));
    }
    std::vector<uint8_t> snapshot() const {
        std::vector<uint8_t> out;
        size_t pitch = size_t(b->width) * bytes_per_pixel(depth);
        for (int y = 0; y < b->height; ++y) out.insert(out.end(), b->rows[y], b->rows[y] + pitch);
        return out;
    }
    void noise(uint32_t seed) {
        std::mt19937 rng(seed);
        size_t pitch = size_t(b->width) * bytes_per_pixel(depth);
        for (int y = 0; y < b->height; ++y)
            for (size_t i = 0; i < pitch; ++i) b->rows[y][i] = uint8_t(rng());
    }
    // The set pixels (non-zero).
    std::set<Point> lit() const {
        std::set<Point> out;
        for (int y = 0; y < b->height; ++y)
            for (int x = 0; x < b->width; ++x)
                if (get(x, y)) out.insert({x, y});
        return out;
    }
};

// Clip rectangle with exclusive right and bottom, as the fields hold it.
void clip_to(Bitmap* b, int left, int top, int right, int bottom) {
    bitmap_set_clip(b, left, top, right - 1, bottom - 1);
}

// ---- a recording table: logs the slot calls, then draws as usual

struct Call {
    char kind;  // 'p' putpixel, 'h' hline, 'v' vline
    int a, b, c;
    int clip_on;
    bool operator==(const Call& o) const {
        return kind == o.kind && a == o.a && b == o.b && c == o.c;
    }
};
std::vector<Call> g_calls;
int g_triangle_answer = 0;
int g_triangle_calls = 0;

void rec_putpixel(Bitmap* b, int x, int y, int color) {
    g_calls.push_back({'p', x, y, 0, b->clip_on});
    linear_vtable_8.putpixel(b, x, y, color);
}
void rec_hline(Bitmap* b, int x1, int y, int x2, int color) {
    g_calls.push_back({'h', x1, y, x2, b->clip_on});
    linear_vtable_8.hline(b, x1, y, x2, color);
}
void rec_vline(Bitmap* b, int x, int y1, int y2, int color) {
    g_calls.push_back({'v', x, y1, y2, b->clip_on});
    linear_vtable_8.vline(b, x, y1, y2, color);
}
int rec_triangle(Bitmap*, int, int, int, int, int, int, int) {
    ++g_triangle_calls;
    return g_triangle_answer;
}

struct Recording {
    BitmapVtable table;
    Canvas canvas;
    Recording(int w = 40, int h = 40) : table(linear_vtable_8), canvas(8, w, h) {
        table.putpixel = rec_putpixel;
        table.hline = rec_hline;
        table.vline = rec_vline;
        table.line = generic_line;
        canvas.b->ops = &table;
        g_calls.clear();
    }
    Bitmap* b() { return canvas.b; }
    std::vector<Call> calls(char kind) const {
        std::vector<Call> out;
        for (const Call& c : g_calls)
            if (c.kind == kind) out.push_back(c);
        return out;
    }
    // Rows drawn by hline, with how often each was drawn.
    std::map<int, int> hline_rows() const {
        std::map<int, int> rows;
        for (const Call& c : calls('h')) ++rows[c.b];
        return rows;
    }
};

// ---- trace collection

Points g_trace;
void collect(Bitmap*, int x, int y, int) {
    g_trace.push_back({x, y});
}

Points traced_line(int x1, int y1, int x2, int y2) {
    g_trace.clear();
    trace_line(nullptr, x1, y1, x2, y2, 0, collect);
    return g_trace;
}

void expect_unique(const Points& pts, const char* what) {
    std::set<Point> seen(pts.begin(), pts.end());
    EXPECT_EQ(seen.size(), pts.size()) << what << ": a point was visited twice";
}

// A scratch reservation that fails after `g_reserves_left` successes.
int g_reserves_left = 0;
void* failing_reserve(int32_t bytes, int32_t granule) {
    if (g_reserves_left <= 0) return nullptr;
    --g_reserves_left;
    return scratch_reserve(bytes, granule);
}

}  // namespace

// ------------------------------------------------------------------ lines

TEST(Line, TraceVisitOrders) {
    struct Case {
        const char* name;
        int x1, y1, x2, y2;
        Points expected;
    } cases[] = {
        {"shallow", 0, 0, 4, 2, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}},
        {"shallow backwards", 4, 2, 0, 0, {{4, 2}, {3, 1}, {2, 1}, {1, 0}, {0, 0}}},
        {"mirrored", 0, 0, -4, -2, {{0, 0}, {-1, -1}, {-2, -1}, {-3, -2}, {-4, -2}}},
        {"steep", 0, 0, 1, 3, {{0, 0}, {0, 1}, {1, 2}, {1, 3}}},
        {"diagonal: ties go to x", 0, 0, 2, -2, {{0, 0}, {1, -1}, {2, -2}}},
        {"single point", 7, 7, 7, 7, {{7, 7}}},
    };
    for (const auto& c : cases) EXPECT_EQ(traced_line(c.x1, c.y1, c.x2, c.y2), c.expected) << c.name;

    // Any line: starts and ends at its end points, one step along the major
    // axis per point, every point once.
    std::mt19937 rng(7);
    for (int i = 0; i < 200; ++i) {
        int x1 = int(rng() % 61) - 30, y1 = int(rng() % 61) - 30;
        int x2 = int(rng() % 61) - 30, y2 = int(rng() % 61) - 30;
        Points p = traced_line(x1, y1, x2, y2);
        ASSERT_EQ(int(p.size()), std::max(std::abs(x2 - x1), std::abs(y2 - y1)) + 1);
        EXPECT_EQ(p.front(), Point(x1, y1));
        EXPECT_EQ(p.back(), Point(x2, y2));
        for (size_t k = 1; k < p.size(); ++k) {
            EXPECT_LE(std::abs(p[k].first - p[k - 1].first), 1);
            EXPECT_LE(std::abs(p[k].second - p[k - 1].second), 1);
        }
    }
}

TEST(Line, StraightLinesGoToVlineAndHlineAndClipThere) {
    Recording r;
    clip_to(r.b(), 5, 5, 20, 20);
    generic_line(r.b(), 8, 0, 8, 30, 1);
    generic_line(r.b(), 30, 9, 0, 9, 1);
    EXPECT_EQ(g_calls, (std::vector<Call>{{'v', 8, 0, 30, 0}, {'h', 30, 9, 0, 0}}));
    EXPECT_EQ(r.canvas.get(8, 4), 0u);
    EXPECT_EQ(r.canvas.get(8, 5), 1u);
    EXPECT_EQ(r.canvas.get(8, 20), 0u);
    EXPECT_EQ(r.canvas.get(4, 9), 0u);
    EXPECT_EQ(r.canvas.get(19, 9), 1u);
}

TEST(Line, ClipShortcut) {
    Recording r;
    clip_to(r.b(), 5, 5, 20, 20);

    // Wholly outside: nothing is plotted at all.
    generic_line(r.b(), 0, 0, 4, 30, 1);
    generic_line(r.b(), 21, 0, 39, 3, 1);
    EXPECT_TRUE(g_calls.empty());

    // Wholly inside: plotted with clipping off, which comes back on.
    generic_line(r.b(), 6, 6, 19, 10, 1);
    ASSERT_FALSE(g_calls.empty());
    for (const Call& c : g_calls) EXPECT_EQ(c.clip_on, 0);
    EXPECT_EQ(r.b()->clip_on, -1);

    // Across the edge: every point offered to the clipping putpixel.
    g_calls.clear();
    generic_line(r.b(), 0, 0, 30, 15, 1);
    EXPECT_EQ(r.calls('p').size(), 31u);
    for (const Call& c : g_calls) EXPECT_EQ(c.clip_on, -1);
    for (const Point& p : r.canvas.lit()) {
        EXPECT_GE(p.first, 5);
        EXPECT_LT(p.first, 20);
        EXPECT_GE(p.second, 5);
        EXPECT_LT(p.second, 20);
    }
}

TEST(Line, IsTheLinearTablesLineSlot) {
    for (int depth : kDepths) {
        BitmapVtable* t = gfx_vtable_for_depth(depth);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->line, generic_line) << depth;
    }
    Canvas c(16, 10, 10);
    line(c.b, 1, 1, 5, 3, 0x1234);
    EXPECT_EQ(c.get(1, 1), 0x1234u);
    EXPECT_EQ(c.get(3, 2), 0x1234u);
    EXPECT_EQ(c.get(5, 3), 0x1234u);
    EXPECT_EQ(c.lit().size(), 5u);
}

TEST(RectOutline, DegenerateAndReversedCorners) {
    struct Case {
        const char* name;
        int x1, y1, x2, y2;
        size_t pixels, hlines, vlines;
    } cases[] = {
        {"one pixel", 3, 3, 3, 3, 1, 1, 0},
        {"two by two", 1, 1, 2, 2, 4, 2, 0},
        {"one row", 2, 4, 9, 4, 8, 1, 0},
        {"one column", 4, 1, 4, 6, 6, 2, 1},
        {"reversed", 9, 8, 2, 3, 24, 2, 2},
    };
    for (const auto& c : cases) {
        Recording r;
        draw_mode_xor(1);  // a pixel drawn twice would vanish
        rect_outline(r.b(), c.x1, c.y1, c.x2, c.y2, 1);
        draw_mode_solid();
        EXPECT_EQ(r.canvas.lit().size(), c.pixels) << c.name;
        EXPECT_EQ(r.calls('h').size(), c.hlines) << c.name;
        EXPECT_EQ(r.calls('v').size(), c.vlines) << c.name;
        int lx = std::min(c.x1, c.x2), rx = std::max(c.x1, c.x2);
        int ty = std::min(c.y1, c.y2), by = std::max(c.y1, c.y2);
        EXPECT_EQ(r.canvas.get(lx, ty), 1u) << c.name;
        EXPECT_EQ(r.canvas.get(rx, by), 1u) << c.name;
    }
}

// ------------------------------------------------------------ circles

TEST(Circle, SmallRadii) {
    {
        Canvas c(8, 10, 10);
        circle(c.b, 5, 5, 0, 1);
        EXPECT_EQ(c.lit(), (std::set<Point>{{5, 5}}));
    }
    {
        Canvas c(8, 10, 10);
        circle(c.b, 5, 5, 1, 1);
        EXPECT_EQ(c.lit(), (std::set<Point>{{5, 4}, {4, 5}, {6, 5}, {5, 6}}));
    }
    {
        Recording r;
        circlefill(r.b(), 5, 5, 1, 1);
        EXPECT_EQ(r.canvas.lit(), (std::set<Point>{{5, 4}, {4, 5}, {5, 5}, {6, 5}, {5, 6}}));
        EXPECT_EQ(r.hline_rows(), (std::map<int, int>{{4, 1}, {5, 1}, {6, 1}}));
    }
    {
        Canvas c(8, 10, 10);
        circlefill(c.b, 5, 5, 0, 1);
        EXPECT_EQ(c.lit(), (std::set<Point>{{5, 5}}));
    }
}

TEST(Circle, OutlineOnceAndFillRowsOnce) {
    for (int r = 0; r <= 40; ++r) {
        g_trace.clear();
        trace_circle(nullptr, 0, 0, r, 0, collect);
        expect_unique(g_trace, "circle");
        for (const Point& p : g_trace) {
            double d = std::hypot(p.first, p.second);
            EXPECT_NEAR(d, r, 0.72) << "radius " << r;
        }

        Recording rec(100, 100);
        circlefill(rec.b(), 50, 50, r, 1);
        std::map<int, int> rows = rec.hline_rows();
        EXPECT_EQ(int(rows.size()), 2 * r + 1) << r;
        for (auto [row, n] : rows) {
            EXPECT_EQ(n, 1) << "radius " << r << " row " << row;
            EXPECT_LE(std::abs(row - 50), r);
        }
        // The disc covers its own outline.
        for (const Point& p : g_trace) EXPECT_EQ(rec.canvas.get(50 + p.first, 50 + p.second), 1u) << r;
    }
}

TEST(Circle, ClipShortcut) {
    Recording r(60, 60);
    clip_to(r.b(), 10, 10, 50, 50);
    circle(r.b(), 30, 30, 18, 1);  // box 11..49: inside
    ASSERT_FALSE(g_calls.empty());
    for (const Call& c : g_calls) EXPECT_EQ(c.clip_on, 0);
    EXPECT_EQ(r.b()->clip_on, -1);

    g_calls.clear();
    circle(r.b(), 30, 30, 19, 1);  // box touches the edge: clipped
    for (const Call& c : g_calls) EXPECT_EQ(c.clip_on, -1);

    g_calls.clear();
    circlefill(r.b(), 3, 30, 5, 1);  // right edge of the box is column 9
    ellipse(r.b(), 30, 56, 20, 5, 1);
    ellipsefill(r.b(), 60, 60, 8, 8, 1);
    EXPECT_TRUE(g_calls.empty());
}

// ------------------------------------------------------------ ellipses

TEST(Ellipse, RadiiBelowOneBecomeOne) {
    auto traced = [](int rx, int ry) {
        g_trace.clear();
        trace_ellipse(nullptr, 0, 0, rx, ry, 0, collect);
        return std::set<Point>(g_trace.begin(), g_trace.end());
    };
    EXPECT_EQ(traced(0, 0), traced(1, 1));
    EXPECT_EQ(traced(-3, 0), traced(1, 1));
    EXPECT_EQ(traced(0, 6), traced(1, 6));
    EXPECT_FALSE(traced(1, 1).empty());

    Canvas a(8, 20, 20), b(8, 20, 20);
    ellipse(a.b, 10, 10, 0, 0, 1);
    ellipse(b.b, 10, 10, 1, 1, 1);
    EXPECT_EQ(a.lit(), b.lit());
    ellipsefill(a.b, 10, 10, 0, 0, 2);
    ellipsefill(b.b, 10, 10, 1, 1, 2);
    EXPECT_EQ(a.snapshot(), b.snapshot());
}

TEST(Ellipse, OutlineOnceAndFillRowsOnce) {
    const std::pair<int, int> radii[] = {{1, 1}, {5, 2}, {2, 5}, {10, 10}, {30, 7}, {7, 30}, {25, 24}, {3, 40}};
    for (auto [rx, ry] : radii) {
        g_trace.clear();
        trace_ellipse(nullptr, 0, 0, rx, ry, 0, collect);
        expect_unique(g_trace, "ellipse");
        int maxx = 0, maxy = 0;
        for (const Point& p : g_trace) {
            maxx = std::max(maxx, std::abs(p.first));
            maxy = std::max(maxy, std::abs(p.second));
            // Mirror images are there too.
            EXPECT_NE(std::find(g_trace.begin(), g_trace.end(), Point(-p.first, -p.second)), g_trace.end());
        }
        EXPECT_EQ(maxx, rx) << rx << "x" << ry;
        EXPECT_EQ(maxy, ry) << rx << "x" << ry;

        Recording rec(100, 100);
        ellipsefill(rec.b(), 50, 50, rx, ry, 1);
        std::map<int, int> rows = rec.hline_rows();
        EXPECT_EQ(int(rows.size()), 2 * ry + 1) << rx << "x" << ry;
        for (auto [row, n] : rows) EXPECT_EQ(n, 1) << rx << "x" << ry << " row " << row;
        // Each row of the fill is centred and stays within the outline's
        // extent on that row; the middle row spans the full width.
        std::map<int, int> extent;
        for (const Point& p : g_trace) extent[p.second] = std::max(extent[p.second], std::abs(p.first));
        for (const Call& c : rec.calls('h')) {
            int half = std::abs(c.c - c.a) / 2;
            EXPECT_EQ(c.a + c.c, 100) << "centred";
            EXPECT_LE(half, extent[c.b - 50]) << rx << "x" << ry << " row " << c.b;
        }
        EXPECT_EQ(rec.canvas.get(50 - rx, 50), 1u);
        EXPECT_EQ(rec.canvas.get(50 + rx, 50), 1u);
        EXPECT_EQ(rec.canvas.get(50, 50 - ry), 1u);
        EXPECT_EQ(rec.canvas.get(50, 50 + ry), 1u);
    }
}

// ------------------------------------------------------------ arcs

TEST(Arc, QuarterTurnRunsCounterClockwiseToTheTop) {
    g_trace.clear();
    trace_arc(nullptr, 20, 20, 0, 0x400000, 10, 0, collect);
    ASSERT_GE(g_trace.size(), 10u);
    EXPECT_EQ(g_trace.front(), Point(30, 20));
    EXPECT_EQ(g_trace.back().second, 10);
    EXPECT_LE(g_trace.back().first - 20, 1);
    expect_unique(g_trace, "arc");
    for (size_t k = 1; k < g_trace.size(); ++k) {
        // Up and to the left, one neighbouring pixel at a time.
        int dx = g_trace[k].first - g_trace[k - 1].first, dy = g_trace[k].second - g_trace[k - 1].second;
        EXPECT_TRUE(dx <= 0 && dy <= 0 && dx >= -1 && dy >= -1 && (dx || dy)) << k;
        double d = std::hypot(g_trace[k].first - 20, g_trace[k].second - 20);
        EXPECT_NEAR(d, 10, 0.72);
    }

    // Three quarters: through the leftmost point to the bottom.
    g_trace.clear();
    trace_arc(nullptr, 20, 20, 0, 0xC00000, 10, 0, collect);
    expect_unique(g_trace, "three-quarter arc");
    EXPECT_NE(std::find(g_trace.begin(), g_trace.end(), Point(10, 20)), g_trace.end());
    EXPECT_NE(std::find(g_trace.begin(), g_trace.end(), Point(20, 10)), g_trace.end());
    EXPECT_EQ(g_trace.back().second, 30);
    EXPECT_LE(std::abs(g_trace.back().first - 20), 1);
    for (size_t k = 0; k + 1 < g_trace.size(); ++k)
        EXPECT_FALSE(g_trace[k].first > 20 && g_trace[k].second > 20) << "ran on past the bottom";

    // arc plots through putpixel, clipped.
    Canvas c(8, 40, 40);
    bitmap_set_clip(c.b, 0, 0, 25, 40);
    arc(c.b, 20, 20, 0, 0x400000, 10, 3);
    EXPECT_EQ(c.get(30, 20), 0u);
    EXPECT_EQ(c.get(24, 11), 3u);
}

// ------------------------------------------------------------ polygons

TEST(Polygon, RowsAndEdges) {
    {
        Recording r;
        const int32_t flat[] = {2, 5, 20, 5, 9, 5, 30, 5};
        polygon(r.b(), 4, flat, 1);
        EXPECT_TRUE(g_calls.empty()) << "all vertices on one row";
    }
    {
        Recording r;
        const int32_t square[] = {2, 2, 8, 2, 8, 8, 2, 8};
        polygon(r.b(), 4, square, 1);
        std::vector<Call> expected;
        for (int y = 2; y <= 7; ++y) expected.push_back({'h', 2, y, 8, 0});
        EXPECT_EQ(g_calls, expected);
    }
    {
        // The lowest row of a triangle is not drawn.
        Recording r;
        triangle(r.b(), 10, 2, 2, 10, 18, 10, 1);
        std::map<int, int> rows = r.hline_rows();
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows.begin()->first, 2);
        EXPECT_EQ(rows.rbegin()->first, 9);
        EXPECT_EQ(rows.size(), 8u);
        for (int x = 0; x < 40; ++x) EXPECT_EQ(r.canvas.get(x, 10), 0u) << x;
    }
    {
        // Rows below the clip rectangle are not walked, even with clipping off.
        Recording r;
        r.b()->clip_on = 0;
        r.b()->clip_bottom = 6;
        const int32_t tall[] = {5, 0, 15, 0, 15, 30, 5, 30};
        polygon(r.b(), 4, tall, 1);
        std::map<int, int> rows = r.hline_rows();
        EXPECT_EQ(rows.rbegin()->first, 5);
    }
}

// Spans of neighbouring edge pairs never meet here; where two edges start at
// a concave vertex both spans include the vertex pixel.
TEST(Polygon, ConcaveShapesDrawEachPixelOnce) {
    const std::vector<int32_t> shapes[] = {
        {2, 2, 30, 2, 30, 30, 22, 30, 22, 10, 10, 10, 10, 30, 2, 30},  // U
        {1, 1, 31, 5, 3, 9, 29, 14, 2, 20, 30, 30},  // zigzag
    };
    for (const auto& pts : shapes) {
        Canvas solid(8, 34, 34), xored(8, 34, 34);
        polygon(solid.b, int(pts.size() / 2), pts.data(), 1);
        draw_mode_xor(1);
        polygon(xored.b, int(pts.size() / 2), pts.data(), 1);
        draw_mode_solid();
        EXPECT_FALSE(solid.lit().empty());
        EXPECT_EQ(solid.snapshot(), xored.snapshot());
    }
}

TEST(Polygon, FailsSafelyWhenScratchCannotGrow) {
    Canvas c(8, 20, 20);
    c.noise(3);
    auto before = c.snapshot();
    const int32_t square[] = {2, 2, 8, 2, 8, 8, 2, 8};

    // More edge records than a reservation can hold: nothing is read or drawn.
    polygon(c.b, 1 << 28, square, 1);
    EXPECT_EQ(c.snapshot(), before);

    shapes_scratch_reserve = failing_reserve;
    g_reserves_left = 0;
    polygon(c.b, 4, square, 1);
    triangle(c.b, 1, 1, 15, 3, 7, 18, 1);
    EXPECT_EQ(c.snapshot(), before);

    g_reserves_left = 1;
    polygon(c.b, 4, square, 1);
    EXPECT_NE(c.snapshot(), before);
    shapes_scratch_reserve = scratch_reserve;
}

TEST(Triangle, UsesTheTableSlotWhenItAnswers) {
    g_triangle_calls = 0;
    Recording r;
    r.table.triangle = rec_triangle;
    g_triangle_answer = 1;
    triangle(r.b(), 1, 1, 10, 1, 5, 8, 1);
    EXPECT_EQ(g_triangle_calls, 1);
    EXPECT_TRUE(g_calls.empty());

    g_triangle_answer = 0;
    triangle(r.b(), 1, 1, 10, 1, 5, 8, 1);
    EXPECT_EQ(g_triangle_calls, 2);
    EXPECT_FALSE(r.calls('h').empty());
}

// ------------------------------------------------------------ flood fill

namespace {

// The reference: a plain breadth-first 4-connected fill within the clip
// rectangle.
void reference_fill(std::vector<uint32_t>& px, int w, int x0, int y0, uint32_t c, int cl, int ct,
                    int cr, int cb) {
    uint32_t s = px[y0 * w + x0];
    if (s == c) return;
    std::vector<Point> todo{{x0, y0}};
    px[y0 * w + x0] = c;
    while (!todo.empty()) {
        auto [x, y] = todo.back();
        todo.pop_back();
        const Point n[4] = {{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}};
        for (auto [nx, ny] : n) {
            if (nx < cl || nx >= cr || ny < ct || ny >= cb) continue;
            if (px[ny * w + nx] != s) continue;
            px[ny * w + nx] = c;
            todo.push_back({nx, ny});
        }
    }
}

std::vector<uint32_t> pixels_of(const Canvas& c) {
    std::vector<uint32_t> out;
    for (int y = 0; y < c.b->height; ++y)
        for (int x = 0; x < c.b->width; ++x) out.push_back(c.get(x, y));
    return out;
}

// A U-shaped hole of colour 0 in a wall of colour 1, with a separate pocket
// of 0 between the arms and one touching the U only diagonally.
void draw_u(Canvas& c, uint32_t hole = 0) {
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 20; ++x) {
            bool arm = y >= 1 && y <= 9 && ((x >= 2 && x <= 4) || (x >= 12 && x <= 14));
            bool base = y >= 7 && y <= 9 && x >= 2 && x <= 14;
            bool pocket = y >= 1 && y <= 4 && x >= 7 && x <= 9;
            bool diagonal = x == 15 && y == 10;
            c.put(x, y, arm || base || pocket || diagonal ? hole : 1);
        }
}

}  // namespace

TEST(Floodfill, ReachesBothArmsOfAU) {
    for (int depth : kDepths) {
        Canvas c(depth, 20, 12);
        draw_u(c);
        uint32_t fill = color_for(depth);
        floodfill(c.b, 3, 1, int(fill));
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 20; ++x) {
                bool arm = y >= 1 && y <= 9 && ((x >= 2 && x <= 4) || (x >= 12 && x <= 14));
                bool base = y >= 7 && y <= 9 && x >= 2 && x <= 14;
                uint32_t want = arm || base ? fill : (y >= 1 && y <= 4 && x >= 7 && x <= 9) || (x == 15 && y == 10) ? 0 : 1;
                EXPECT_EQ(c.get(x, y), want) << depth << " at " << x << "," << y;
            }
    }
}

TEST(Floodfill, OwnColourOutsideClipAndClipped) {
    Recording r(20, 12);
    draw_u(r.canvas);
    auto before = r.canvas.snapshot();
    floodfill(r.b(), 0, 0, 1);  // already the fill colour
    floodfill(r.b(), 25, 3, 5);  // outside the bitmap
    bitmap_set_clip(r.b(), 0, 0, 9, 11);
    floodfill(r.b(), 13, 2, 5);  // outside the clip rectangle
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(r.canvas.snapshot(), before);

    // Inside: the fill stops at the clip rectangle's edge.
    floodfill(r.b(), 3, 1, 5);
    EXPECT_EQ(r.canvas.get(3, 9), 5u);
    EXPECT_EQ(r.canvas.get(9, 8), 5u);
    EXPECT_EQ(r.canvas.get(10, 8), 0u);
    EXPECT_EQ(r.canvas.get(13, 2), 0u);
}

TEST(Floodfill, MatchesAReferenceFillOnRandomMazes) {
    std::mt19937 rng(11);
    for (int depth : kDepths) {
        for (int round = 0; round < 12; ++round) {
            const int w = 48, h = 36;
            Canvas c(depth, w, h);
            // Blobs of walls, dense enough for spirals and many spans per row.
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) c.put(x, y, rng() % 100 < 38 ? 7 : 0);
            int cl = int(rng() % 6), ct = int(rng() % 6), cr = w - int(rng() % 6), cb = h - int(rng() % 6);
            bitmap_set_clip(c.b, cl, ct, cr - 1, cb - 1);
            int x0 = cl + int(rng() % (cr - cl)), y0 = ct + int(rng() % (cb - ct));
            auto expected = pixels_of(c);
            uint32_t fill = color_for(depth);
            reference_fill(expected, w, x0, y0, fill, cl, ct, cr, cb);
            floodfill(c.b, x0, y0, int(fill));
            ASSERT_EQ(pixels_of(c), expected) << "depth " << depth << " round " << round;
        }
    }
}

TEST(Floodfill, FailsSafelyWhenScratchCannotGrow) {
    // A comb: 1-pixel teeth of 0 hanging from row 0, one span per tooth per
    // row.
    auto comb = [](Canvas& c) {
        for (int y = 0; y < c.b->height; ++y)
            for (int x = 0; x < c.b->width; ++x) c.put(x, y, y == 0 || x % 2 == 0 ? 0 : 1);
    };

    Canvas c(8, 64, 20);
    comb(c);
    auto before = c.snapshot();
    shapes_scratch_reserve = failing_reserve;
    for (int successes : {0, 1, 2}) {
        g_reserves_left = successes;
        floodfill(c.b, 0, 0, 9);
        EXPECT_EQ(c.snapshot(), before) << successes << " reservations granted";
    }
    // Also in another drawing mode, which is restored afterwards.
    g_reserves_left = 1;
    draw_mode_xor(1);
    floodfill(c.b, 0, 0, 9);
    EXPECT_EQ(draw_mode, DRAW_MODE_XOR);
    draw_mode_solid();
    EXPECT_EQ(c.snapshot(), before);
    shapes_scratch_reserve = scratch_reserve;

    floodfill(c.b, 0, 0, 9);
    EXPECT_EQ(c.get(62, 19), 9u);
    EXPECT_EQ(c.get(63, 19), 1u);
}

TEST(Floodfill, SpanRecordLimit) {
    auto comb = [](Canvas& c) {
        for (int y = 0; y < c.b->height; ++y)
            for (int x = 0; x < c.b->width; ++x) c.put(x, y, y == 0 || x % 2 == 0 ? 0 : 1);
    };
    {
        // 512 teeth x 69 rows: more spans than 16-bit record numbers reach.
        Canvas c(8, 1024, 70);
        comb(c);
        auto before = c.snapshot();
        floodfill(c.b, 0, 0, 9);
        EXPECT_EQ(c.snapshot(), before);
    }
    {
        // 512 x 59 fits.
        Canvas c(8, 1024, 60);
        comb(c);
        floodfill(c.b, 0, 0, 9);
        EXPECT_EQ(c.get(1022, 59), 9u);
        EXPECT_EQ(c.get(1023, 59), 1u);
    }
}

// ------------------------------------------------------------ splines

TEST(Spline, Points) {
    const int32_t arch[8] = {0, 0, 0, 64, 64, 64, 64, 0};
    int xs[3], ys[3];
    spline_points(arch, 3, xs, ys);
    EXPECT_EQ(xs[0], 0);
    EXPECT_EQ(ys[0], 0);
    EXPECT_EQ(xs[1], 32);
    EXPECT_EQ(ys[1], 48);
    EXPECT_EQ(xs[2], 64);
    EXPECT_EQ(ys[2], 0);

    const int32_t straight[8] = {0, 0, 10, 10, 20, 20, 30, 30};
    int sx[31], sy[31];
    spline_points(straight, 31, sx, sy);
    for (int i = 0; i < 31; ++i) {
        EXPECT_EQ(sx[i], i) << i;
        EXPECT_EQ(sy[i], i) << i;
    }

    // One point is the start; none writes nothing.
    const int32_t pts[8] = {5, -7, 40, 40, -40, 9, 3, 3};
    int one_x = 99, one_y = 99;
    errno = 0;
    spline_points(pts, 1, &one_x, &one_y);
    EXPECT_EQ(one_x, 5);
    EXPECT_EQ(one_y, -7);
    EXPECT_EQ(errno, 0);
    int none_x = 99, none_y = 99;
    spline_points(pts, 0, &none_x, &none_y);
    spline_points(pts, -4, &none_x, &none_y);
    EXPECT_EQ(none_x, 99);
    EXPECT_EQ(none_y, 99);
}

TEST(Spline, FourEqualPointsDrawOnePixel) {
    Recording r;
    const int32_t same[8] = {7, 9, 7, 9, 7, 9, 7, 9};
    spline(r.b(), same, 1);
    EXPECT_EQ(r.canvas.lit(), (std::set<Point>{{7, 9}}));
    EXPECT_EQ(r.calls('v').size(), 63u);  // one single-pixel line per segment
}

TEST(Spline, XorKeepsTheJoints) {
    Canvas solid(8, 70, 70), xored(8, 70, 70);
    const int32_t pts[8] = {2, 60, 10, 2, 60, 5, 66, 66};
    spline(solid.b, pts, 1);
    draw_mode_xor(1);
    spline(xored.b, pts, 1);
    draw_mode_solid();
    // Everything but the end point, which its last segment and the joint
    // toggle turn off again.
    int xs[64], ys[64];
    spline_points(pts, 64, xs, ys);
    auto want = solid.lit();
    want.erase({xs[63], ys[63]});
    EXPECT_EQ(xored.lit(), want);
}

// ------------------------------------------------------------ XOR at every depth

TEST(Shapes, XorTwiceLeavesTheBitmapUnchanged) {
    static const int32_t poly[] = {5, 5, 60, 12, 40, 30, 70, 55, 8, 50, 30, 28};
    static const int32_t curve[8] = {-5, 40, 20, -10, 50, 80, 75, 20};
    using Draw = void (*)(Bitmap*, int);
    const std::pair<const char*, Draw> shapes[] = {
        {"line", [](Bitmap* b, int c) { line(b, -3, 7, 68, 51, c); }},
        {"steep line", [](Bitmap* b, int c) { line(b, 40, -9, 12, 70, c); }},
        {"rect_outline", [](Bitmap* b, int c) { rect_outline(b, 40, 30, 3, 4, c); }},
        {"circle", [](Bitmap* b, int c) { circle(b, 30, 30, 27, c); }},
        {"circlefill", [](Bitmap* b, int c) { circlefill(b, 40, 20, 25, c); }},
        {"ellipse", [](Bitmap* b, int c) { ellipse(b, 32, 30, 30, 11, c); }},
        {"ellipsefill", [](Bitmap* b, int c) { ellipsefill(b, 30, 32, 9, 40, c); }},
        {"arc", [](Bitmap* b, int c) { arc(b, 32, 32, 0x100000, 0xE00000, 20, c); }},
        {"triangle", [](Bitmap* b, int c) { triangle(b, 2, 60, 35, -4, 66, 45, c); }},
        {"polygon", [](Bitmap* b, int c) { polygon(b, 6, poly, c); }},
        {"spline", [](Bitmap* b, int c) { spline(b, curve, c); }},
    };
    for (int depth : kDepths) {
        int color = int(color_for(depth));
        for (bool clipped : {false, true}) {
            for (const auto& [name, draw] : shapes) {
                Canvas c(depth, 64, 60);
                c.noise(uint32_t(depth * 100 + clipped));
                if (clipped) bitmap_set_clip(c.b, 6, 9, 50, 44);
                auto before = c.snapshot();
                draw_mode_xor(1);
                draw(c.b, color);
                EXPECT_NE(c.snapshot(), before) << name << " drew nothing at depth " << depth;
                draw(c.b, color);
                draw_mode_solid();
                EXPECT_EQ(c.snapshot(), before) << name << " depth " << depth << (clipped ? " clipped" : "");
            }
        }

        // The flood fill reads what it fills: twice over the same region.
        // A hole colour that XOR does not turn into the fill colour.
        Canvas u(depth, 20, 12);
        draw_u(u, 3);
        auto before = u.snapshot();
        draw_mode_xor(1);
        floodfill(u.b, 3, 1, 5);
        EXPECT_NE(u.snapshot(), before);
        floodfill(u.b, 3, 1, 5);
        draw_mode_solid();
        EXPECT_EQ(u.snapshot(), before) << "floodfill depth " << depth;
    }
}

TEST(Shapes, OutlinesAndFillsTouchEachPixelOnce) {
    // In XOR mode on a blank bitmap a pixel drawn twice would go dark again:
    // the result must equal solid drawing.
    using Draw = void (*)(Bitmap*, int);
    const std::pair<const char*, Draw> shapes[] = {
        {"circle", [](Bitmap* b, int c) { circle(b, 30, 30, 23, c); }},
        {"circlefill", [](Bitmap* b, int c) { circlefill(b, 30, 30, 23, c); }},
        {"ellipse", [](Bitmap* b, int c) { ellipse(b, 30, 30, 28, 9, c); }},
        {"tall ellipse", [](Bitmap* b, int c) { ellipse(b, 30, 30, 6, 27, c); }},
        {"ellipsefill", [](Bitmap* b, int c) { ellipsefill(b, 30, 30, 28, 9, c); }},
        {"tall ellipsefill", [](Bitmap* b, int c) { ellipsefill(b, 30, 30, 6, 27, c); }},
        {"arc", [](Bitmap* b, int c) { arc(b, 30, 30, 0x300000, 0xF00000, 25, c); }},
        {"line", [](Bitmap* b, int c) { line(b, 55, 3, 2, 41, c); }},
    };
    for (int depth : kDepths) {
        int color = int(color_for(depth));
        for (const auto& [name, draw] : shapes) {
            Canvas solid(depth, 62, 62), xored(depth, 62, 62);
            draw(solid.b, color);
            draw_mode_xor(1);
            draw(xored.b, color);
            draw_mode_solid();
            EXPECT_EQ(xored.snapshot(), solid.snapshot()) << name << " depth " << depth;
        }
    }
}

// ------------------------------------------------------------ extreme arguments

// A radius below one is drawn as one; the clip shortcut judges the shape so
// too, and keeps clipping on for the points outside the clip rectangle.
TEST(ExtremeShapes, NegativeRadiiKeepClippingOn) {
    Recording r(10, 10);
    ellipsefill(r.b(), 5, 0, 3, -1, 1);
    ellipse(r.b(), 5, 0, -4, 3, 1);
    ellipse(r.b(), 9, 9, 3, -2, 1);
    ASSERT_FALSE(g_calls.empty());
    for (const Call& c : g_calls) {
        if (c.b < 0 || c.b >= 10 || (c.kind != 'h' && (c.a < 0 || c.a >= 10))) {
            EXPECT_NE(c.clip_on, 0) << c.kind << " " << c.a << ", " << c.b << " drawn unclipped";
        }
    }
}

namespace {

// The pixels of `draw` on a 64 x 64 window whose top left corner lies at
// (ox, oy) of the shape's plane: drawn on the window's own bitmap, and on a
// bitmap big enough that the shape is of ordinary size there (the window
// copied out of it).
template <class Draw>
void expect_same_window(int ox, int oy, Draw draw, const char* what) {
    Canvas window(8, 64, 64);
    draw(window.b, -ox, -oy);
    const int side = 64 * 160;  // big enough for radii and lengths to 10000
    Canvas big(8, side, 4);
    std::vector<uint8_t> expected;
    // The big canvas is one band of rows at a time, clipped to the window's columns.
    for (int band = 0; band < 16; ++band) {
        fill_all(big.b, 0);
        bitmap_set_clip(big.b, 0, 0, side - 1, 3);
        draw(big.b, -ox + side / 2 - 32, -oy - band * 4);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 64; ++x) expected.push_back(uint8_t(big.get(side / 2 - 32 + x, y)));
    }
    std::vector<uint8_t> got;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) got.push_back(uint8_t(window.get(x, y)));
    EXPECT_EQ(got, expected) << what << " seen from " << ox << ", " << oy;
}

}  // namespace

// Shapes far larger than the clip rectangle leave out what lies wholly
// outside it and still set the same pixels inside it.
TEST(ExtremeShapes, FarLargerShapesSetTheSamePixelsInTheClip) {
    struct Case {
        int ox, oy;
    } windows[] = {{6000 - 32, -32}, {-32, 6000 - 32}, {4200, 4200}, {-4300, 4200}, {4242 - 32, 4242 - 32}};
    for (const Case& w : windows) {
        expect_same_window(w.ox, w.oy, [](Bitmap* b, int dx, int dy) { circle(b, dx, dy, 6000, 1); }, "circle");
        expect_same_window(w.ox, w.oy, [](Bitmap* b, int dx, int dy) { circlefill(b, dx, dy, 6000, 1); },
                           "circlefill");
        expect_same_window(w.ox, w.oy, [](Bitmap* b, int dx, int dy) { line(b, dx - 9000, dy - 3000, dx + 9000, dy + 9001, 1); },
                           "line");
    }
    // Polygon edges keep 14 integer bits (beyond, positions wrap), so the
    // triangle stays within them on both bitmaps.
    for (int top : {-5000, -8000}) {
        expect_same_window(0, 0, [top](Bitmap* b, int dx, int dy) {
            triangle(b, dx + 10, dy + top, dx - 20, dy + 70, dx + 80, dy + 40, 1);
            triangle(b, dx + 3000, dy + top, dx - 3000, dy + 63, dx + 50, dy + 10, 1);
        }, "triangle");
    }
}

namespace {

// Calls noted without drawing: the whole of a shape, however large.
void note_putpixel(Bitmap* b, int x, int y, int) {
    g_calls.push_back({'p', x, y, 0, b->clip_on});
}
void note_hline(Bitmap* b, int x1, int y, int x2, int) {
    g_calls.push_back({'h', x1, y, x2, b->clip_on});
}

// The calls that reach into the rectangle left..right, top..bottom (inclusive).
std::vector<Call> calls_inside(const std::vector<Call>& calls, int left, int top, int right, int bottom) {
    std::vector<Call> out;
    for (const Call& c : calls) {
        const int x1 = c.a, x2 = c.kind == 'h' ? c.c : c.a;
        if (c.b >= top && c.b <= bottom && std::max(x1, x2) >= left && std::min(x1, x2) <= right) out.push_back(c);
    }
    return out;
}

}  // namespace

// Ellipses far larger than the clip rectangle make, inside it, exactly the
// calls of the whole walk, in the same order, for random radii (to 100 000,
// some very flat) and windows on the outline and inside.
TEST(ExtremeShapes, FarLargerEllipsesMakeTheWholeWalksCallsInTheClip) {
    constexpr int left = 20, top = 24, right = 35, bottom = 39;  // 16 x 16: far beyond 1024
    std::mt19937 rng(1312);
    auto radius = [&](bool flat) {
        return flat ? int(rng() % 200) + 1 : int(rng() % 100000) + 1;
    };
    for (int round = 0; round < 240; ++round) {
        const bool fill = round % 2 == 1;
        int rx = radius(round % 7 == 3), ry = radius(round % 5 == 2);
        if (std::max(rx, ry) <= 1100) rx += 1100;
        if (round % 3 == 0) std::swap(rx, ry);
        // A centre that puts the window on the outline (or inside, for fills).
        const double angle = double(rng() % 6283) / 1000.0;
        const double inward = fill && round % 4 == 1 ? double(rng() % 1000) / 1000.0 : 1.0;
        const int jitter = int(rng() % 21) - 10;
        const int x = 28 - int(std::lround(rx * inward * std::cos(angle))) + jitter;
        const int y = 32 - int(std::lround(ry * inward * std::sin(angle))) - jitter;

        // The whole walk: no clipping, calls noted only.
        Recording whole(8, 8);
        whole.table.putpixel = note_putpixel;
        whole.table.hline = note_hline;
        whole.b()->clip_on = 0;
        if (fill)
            ellipsefill(whole.b(), x, y, rx, ry, 1);
        else
            ellipse(whole.b(), x, y, rx, ry, 1);
        const std::vector<Call> expected = calls_inside(g_calls, left, top, right, bottom);

        Recording clipped(64, 64);
        bitmap_set_clip(clipped.b(), left, top, right, bottom);
        if (fill)
            ellipsefill(clipped.b(), x, y, rx, ry, 1);
        else
            ellipse(clipped.b(), x, y, rx, ry, 1);
        const std::vector<Call> got = calls_inside(g_calls, left, top, right, bottom);
        EXPECT_EQ(got, expected) << (fill ? "ellipsefill" : "ellipse") << " " << x << ", " << y << " radii " << rx
                                 << ", " << ry;
        EXPECT_LT(g_calls.size(), 4000u) << "calls outside the clip rectangle";
    }
}

// Arcs far larger than the clip rectangle make, inside it, exactly the calls
// of the whole walk, in the same order, for random radii, centres that put
// the window on the circle, and random start and end angles.
TEST(ExtremeShapes, FarLargerArcsMakeTheWholeWalksCallsInTheClip) {
    constexpr int left = 20, top = 24, right = 35, bottom = 39;
    std::mt19937 rng(2412);
    for (int round = 0; round < 1500; ++round) {
        const int radius = int(rng() % 100000) + 1100;
        const double angle = double(rng() % 6283) / 1000.0;
        const int jitter = int(rng() % 21) - 10;
        const int x = 28 - int(std::lround(radius * std::cos(angle))) + jitter;
        const int y = 32 - int(std::lround(radius * std::sin(angle))) - jitter;
        const Fixed a1 = Fixed(rng() % (256 << 16)), a2 = Fixed(rng() % (256 << 16));

        Recording whole(8, 8);
        whole.table.putpixel = note_putpixel;
        whole.b()->clip_on = 0;
        arc(whole.b(), x, y, a1, a2, radius, 1);
        const std::vector<Call> expected = calls_inside(g_calls, left, top, right, bottom);

        Recording clipped(64, 64);
        bitmap_set_clip(clipped.b(), left, top, right, bottom);
        arc(clipped.b(), x, y, a1, a2, radius, 1);
        const std::vector<Call> got = calls_inside(g_calls, left, top, right, bottom);
        ASSERT_EQ(got, expected) << "arc " << x << ", " << y << " radius " << radius << " angles " << a1 << ", " << a2;
        EXPECT_LT(g_calls.size(), 4000u) << "calls outside the clip rectangle";
    }
}

namespace {
long g_plotted = 0;
void count_putpixel(Bitmap* b, int x, int y, int color) {
    ++g_plotted;
    linear_vtable_8.putpixel(b, x, y, color);
}
void count_hline(Bitmap* b, int x1, int y, int x2, int color) {
    ++g_plotted;
    linear_vtable_8.hline(b, x1, y, x2, color);
}
}  // namespace

// The calls a far-off shape makes are bounded by what the clip rectangle
// can show, however large the shape, and coordinates near the ends of int
// do not wrap.
TEST(ExtremeShapes, FarOffShapesCostWhatCanBeVisible) {
    Canvas c(8, 64, 64);
    BitmapVtable table = linear_vtable_8;
    table.putpixel = count_putpixel;
    table.hline = count_hline;
    table.line = generic_line;
    c.b->ops = &table;
    const struct {
        const char* what;
        bool crosses;  // the bitmap
        void (*draw)(Bitmap*);
    } cases[] = {
        {"circle", true, [](Bitmap* b) { circle(b, 32, 2000000000, 1999999990, 1); }},
        {"circlefill", true, [](Bitmap* b) { circlefill(b, 32, -2000000000, 2000000010, 1); }},
        {"circle at INT_MAX", true, [](Bitmap* b) { circle(b, INT_MAX, 32, INT_MAX - 40, 1); }},
        {"line", true, [](Bitmap* b) { line(b, INT_MIN, INT_MIN + 7, INT_MAX, INT_MAX - 3, 1); }},
        {"triangle", true, [](Bitmap* b) { triangle(b, 5, -2000000000, 0, 60, 60, 50, 1); }},
        {"ellipse", true, [](Bitmap* b) { ellipse(b, 32, 2000000000, 1500000000, 1999999990, 1); }},
        {"wide ellipse", true, [](Bitmap* b) { ellipse(b, -1999999990, 40, 2000000000, 300, 1); }},
        {"ellipsefill", true, [](Bitmap* b) { ellipsefill(b, 2000000000, 32, 2000000010, 1000, 1); }},
        {"tall ellipsefill", true, [](Bitmap* b) { ellipsefill(b, 10, 32, 1999999990, 2000000000, 1); }},
        {"ellipsefill beyond its rows", false, [](Bitmap* b) { ellipsefill(b, 32, 2000000000, 1999999990, 2000000000, 1); }},
        {"arc over the top", true, [](Bitmap* b) { arc(b, 32, 2000000000, 32 << 16, 96 << 16, 1999999990, 1); }},
        {"arc from the right", true, [](Bitmap* b) { arc(b, -1999999990, 40, 0, 64 << 16, 2000000000, 1); }},
        {"arc round the far side", false, [](Bitmap* b) { arc(b, 32, 2000000000, 128 << 16, 192 << 16, 1999999990, 1); }},
        {"arc at INT_MAX", false, [](Bitmap* b) { arc(b, INT_MAX, 32, 0, 255 << 16, 3000, 1); }},
    };
    for (const auto& k : cases) {
        fill_all(c.b, 0);
        g_plotted = 0;
        k.draw(c.b);
        EXPECT_LT(g_plotted, 30000) << k.what;
        int lit = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) lit += c.get(x, y) != 0;
        EXPECT_EQ(lit > 0, k.crosses) << k.what;
    }
}
