// The polygon rasterizer: every type at every depth against the plain model
// of tests/support/poly_reference.h, the rounding and clipping rules, meshes
// without gaps or double pixels, filler choice by the processor flags, the
// vector fillers, and the z-buffer.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "color3d/poly_internal.h"
#include "support/pixel_grid.h"
#include "support/poly_fixture.h"
#include "support/poly_reference.h"
#include "vintrel/colortable.h"
#include "vintrel/core.h"
#include "vintrel/palette.h"
#include "vintrel/polygon.h"

using namespace vintrel;
using namespace vintrel::test;

namespace {

// Draws triangles and quadrangles with the library and checks the pixels, and for z-buffered types
// the depths, against a model, a second library drawing or a worked-out shape; two tests look at
// the filler tables instead. Comparisons with the model go through matches_model, which draws one
// list of random triangles both ways on equal copies. The library takes much of its input from
// globals: the processor flags, the colour and blender tables, the pixel shifts and
// zbuffer_current. Several tests leave these changed, so a test that does not set them depends on
// what the fixture provides.
class Polygon : public PolyFixture {
protected:
    // A texture of distinct texels, about one in eight the mask colour.
    BitmapPtr texture(int depth, int w = 16, int h = 8) {
        BitmapPtr t = make(depth, w, h);
        // 3 shares no factor with 8, so eight texels in a row hold exactly one mask texel, at a
        // place that moves from row to row: row 0 has it at x = 0 and 8, row 1 at x = 1 and 9.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                raw_put(t.get(), x, y, (x * 3 + y * 5) % 8 == 0 ? mask_color(depth) : distinct_value(depth, x, y, 7));
        return t;
    }
};

// A vertex colour suited to the type at the depth.
int32_t colour_for(int type, int depth, std::mt19937& rng) {
    switch (type & 0xFF) {
    case POLYTYPE_FLAT: return int32_t(distinct_value(depth, int(rng() % 100), 3));
    // An 8-bit Gouraud colour is a palette index from 0 to 255; at the other depths a pixel value
    // is given.
    case POLYTYPE_GCOL: return depth == 8 ? int32_t(rng() % 256) : int32_t(distinct_value(depth, int(rng() % 1000), 5));
    case POLYTYPE_GRGB: return int32_t(rng() & 0xFFFFFF);
    default: return int32_t(rng() % 256);
    }
}

struct Triangle {
    PolyVertex v[3];
};

// Random triangles over a 64x48 target, some reaching past its clip edges.
std::vector<Triangle> random_triangles(int type, int depth, int count, unsigned seed) {
    std::mt19937 rng(seed);
    // z starts at 1, which keeps 1/z finite and at most 1. u and v run from -40 to 40, well past
    // the texture on both sides, so wrapping is covered too.
    std::uniform_real_distribution<double> x(-12, 76), y(-10, 58), z(1, 9), uv(-40, 40);
    std::vector<Triangle> out;
    for (int i = 0; i < count; ++i) {
        Triangle t;
        for (auto& v : t.v) v = vertex(x(rng), y(rng), z(rng), uv(rng), uv(rng), colour_for(type, depth, rng));
        out.push_back(t);
    }
    return out;
}

std::string label(int type, int depth) { return "type " + std::to_string(type) + " at " + std::to_string(depth) + " bits"; }

// Draws the triangles with the library and with the model on copies of the
// same picture (and z-buffer) and compares the results.
::testing::AssertionResult matches_model(int type, int depth, Bitmap* tex, FillerKind kind, unsigned seed) {
    BitmapPtr ours = make(depth, 64, 48);
    fill_distinct(ours.get(), seed);
    // The rectangle leaves a margin inside the 64x48 bitmap (the last column is 60, not 63), so a
    // pixel drawn outside it shows up in the comparison.
    bitmap_set_clip(ours.get(), 3, 2, 60, 44);
    BitmapPtr model = clone(ours.get());
    bitmap_set_clip(model.get(), 3, 2, 60, 44);
    BitmapPtr model_z;
    if (type & POLYTYPE_ZBUFFERED) {
        if (zbuffer_prepare(ours.get(), 0) != 0) return ::testing::AssertionFailure() << "no z-buffer";
        // The starting depths run from 0.00 to 0.39. Depths are stored as 1/z, so a polygon at z =
        // 4 has 0.25 and passes at some pixels and fails at others, while one nearer than z = 2.5
        // passes everywhere.
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) reinterpret_cast<float*>(zbuffer_current->rows[y])[x] = float((x * 7 + y * 3) % 40) / 100.0f;
        model_z = clone(zbuffer_current);
    }
    PolyModel ref(model.get(), model_z.get());
    for (const Triangle& t : random_triangles(type, depth, 24, seed)) {
        PolyVertex a = t.v[0], b = t.v[1], c = t.v[2];
        triangle3d(ours.get(), type, tex, &a, &b, &c);
        ref.triangle(type, tex, &a, &b, &c, kind);
    }
    auto result = bitmaps_equal(ours.get(), model.get());
    if (result && model_z) result = bitmaps_equal(zbuffer_current, model_z.get());
    return result;
}

}  // namespace

TEST_F(Polygon, EveryTypeAtEveryDepthMatchesTheModel) {
    for (int depth : DEPTHS) {
        BitmapPtr tex = texture(depth);
        // The seed depends on type and depth, so the cases draw different triangles and a failing
        // one can be repeated by itself. Expecting the plain fillers here relies on the processor
        // flags being off at the start.
        for (int type = 0; type < POLYTYPE_COUNT; ++type)
            EXPECT_TRUE(matches_model(type, depth, tex.get(), FillerKind::Normal, unsigned(type * 31 + depth)))
                << label(type, depth);
    }
}

TEST_F(Polygon, EveryZbufferedTypeAtEveryDepthMatchesTheModel) {
    for (int depth : DEPTHS) {
        BitmapPtr tex = texture(depth);
        for (int type = 0; type < POLYTYPE_COUNT; ++type)
            EXPECT_TRUE(matches_model(type | POLYTYPE_ZBUFFERED, depth, tex.get(), FillerKind::Zbuffered,
                                      unsigned(type * 17 + depth)))
                << label(type | POLYTYPE_ZBUFFERED, depth);
    }
}

TEST_F(Polygon, VectorFillersMatchTheModel) {
    // Gouraud fills give the plain fillers' pixels; the lit ones follow the
    // vector lighting rule, and 3DNow! the reciprocal estimate.
    const int vector_types[] = {POLYTYPE_GCOL, POLYTYPE_GRGB, POLYTYPE_ATEX_LIT, POLYTYPE_PTEX_LIT,
                                POLYTYPE_ATEX_MASK_LIT, POLYTYPE_PTEX_MASK_LIT};
    for (int now : {0, 1}) {
        cpu_info_has_mmx = 1;
        cpu_info_has_3dnow = now;
        for (int depth : DEPTHS) {
            BitmapPtr tex = texture(depth);
            for (int type : vector_types) {
                bool vector = depth != 8 || type == POLYTYPE_GRGB;
                // The first match wins. Types 8 and 10 are the perspective lit ones: with 3DNow!
                // at 16 bits, type 8 is held to the Now3d rule and type 7 to the Mmx rule, while
                // at 8 bits, where GRGB alone has a vector filler, both are held to the Normal
                // one.
                FillerKind kind = !vector                                     ? FillerKind::Normal
                                  : type <= POLYTYPE_GRGB                     ? FillerKind::Normal
                                  : now && depth != 8 && (type == 8 || type == 10) ? FillerKind::Now3d
                                                                              : FillerKind::Mmx;
                EXPECT_TRUE(matches_model(type, depth, tex.get(), kind, unsigned(type + depth * 3 + now)))
                    << label(type, depth) << (now ? " with 3DNow!" : " with MMX");
            }
        }
    }
}

TEST_F(Polygon, VectorGouraudFillsEqualThePlainOnes) {
    for (int depth : DEPTHS) {
        for (int type : {POLYTYPE_GCOL, POLYTYPE_GRGB}) {
            BitmapPtr plain = make(depth, 64, 48), vector = make(depth, 64, 48);
            clear(plain.get());
            clear(vector.get());
            for (const Triangle& t : random_triangles(type, depth, 30, unsigned(depth + type))) {
                PolyVertex a = t.v[0], b = t.v[1], c = t.v[2];
                // Switching the flag between two calls works because the filler is chosen anew in
                // each triangle3d call. Both bitmaps get the same triangles in the same order.
                cpu_info_has_mmx = 0;
                triangle3d(plain.get(), type, nullptr, &a, &b, &c);
                cpu_info_has_mmx = 1;
                triangle3d(vector.get(), type, nullptr, &a, &b, &c);
            }
            EXPECT_TRUE(bitmaps_equal(vector.get(), plain.get())) << label(type, depth);
        }
    }
}

TEST_F(Polygon, FillerChoiceFollowsTheProcessorFlags) {
    struct Case {
        int mmx, now, depth, type;
        const FillerTable* table;
    };
    // The rows set out the order of preference: 3DNow! counts only together with MMX (fifth row),
    // ATEX_LIT has no 3DNow! filler and takes the MMX one (fourth row), a type without a vector
    // filler at its depth takes the plain one, and the z-buffer flag overrides the processor flags
    // (last row).
    const Case cases[] = {
        {0, 0, 16, POLYTYPE_PTEX_LIT, poly_fillers_normal},
        {1, 0, 16, POLYTYPE_PTEX_LIT, poly_fillers_mmx},
        {1, 1, 16, POLYTYPE_PTEX_LIT, poly_fillers_3dnow},
        {1, 1, 16, POLYTYPE_ATEX_LIT, poly_fillers_mmx},
        {0, 1, 32, POLYTYPE_PTEX_LIT, poly_fillers_normal},
        {1, 1, 8, POLYTYPE_PTEX_LIT, poly_fillers_normal},
        {1, 1, 8, POLYTYPE_GRGB, poly_fillers_mmx},
        {1, 0, 24, POLYTYPE_ATEX, poly_fillers_normal},
        {1, 1, 15, POLYTYPE_PTEX_LIT | POLYTYPE_ZBUFFERED, poly_fillers_zbuffered},
    };
    for (const Case& c : cases) {
        cpu_info_has_mmx = c.mmx;
        cpu_info_has_3dnow = c.now;
        BitmapPtr target = make(c.depth, 8, 8);
        BitmapPtr tex = texture(c.depth);
        PolySegment s{};
        int32_t flags = 0;
        ScanlineFiller f = poly_get_filler(c.type, &flags, &s, tex.get(), target.get());
        const FillerEntry& e = c.table[poly_depth_slot(c.depth)][c.type & 0xFF];
        EXPECT_EQ(f, e.filler) << label(c.type, c.depth) << " mmx " << c.mmx << " 3dnow " << c.now;
        // poly_get_filler leaves the affine alternative in a global, so it has to be read before
        // the next call.
        EXPECT_EQ(poly_affine_alternative, e.affine);
        EXPECT_EQ(flags, ref_flags(c.type, c.depth));
        EXPECT_EQ(s.texture, tex->rows[0]);
        // The texture is 16x8: the masks are 16 - 1 and 8 - 1, and the shift is 4 because a row
        // has 1 << 4 = 16 texels.
        EXPECT_EQ(s.umask, 15);
        EXPECT_EQ(s.vmask, 7);
        EXPECT_EQ(s.vshift, 4);
    }
}

TEST_F(Polygon, TablesShareWhatTheyShouldAndLeaveTheRestEmpty) {
    // Copying a texel does not depend on where its colour fields lie, so two depths can share
    // these fillers. The masked ones cannot, as the mask colour differs between 15 and 16 bits.
    EXPECT_EQ(poly_fillers_normal[1][POLYTYPE_ATEX].filler, poly_fillers_normal[2][POLYTYPE_ATEX].filler);
    EXPECT_EQ(poly_fillers_normal[1][POLYTYPE_PTEX].filler, poly_fillers_normal[2][POLYTYPE_PTEX].filler);
    EXPECT_NE(poly_fillers_normal[1][POLYTYPE_ATEX_MASK].filler, poly_fillers_normal[2][POLYTYPE_ATEX_MASK].filler);
    for (int slot = 1; slot < 5; ++slot) {
        EXPECT_EQ(poly_fillers_normal[slot][POLYTYPE_GCOL].filler, poly_fillers_normal[slot][POLYTYPE_GRGB].filler);
        EXPECT_EQ(poly_fillers_3dnow[slot][POLYTYPE_PTEX_LIT].affine, poly_fillers_mmx[slot][POLYTYPE_ATEX_LIT].filler);
    }
    for (int slot = 0; slot < 5; ++slot)
        for (int t = 0; t < POLYTYPE_COUNT; ++t) {
            // The affine twin has the number just below: type 8 pairs with type 7, hence t - 1.
            // The other types have no twin and must hold null.
            bool ptex = t == 4 || t == 6 || t == 8 || t == 10 || t == 12 || t == 14;
            EXPECT_TRUE(poly_fillers_normal[slot][t].filler && poly_fillers_zbuffered[slot][t].filler);
            EXPECT_EQ(poly_fillers_normal[slot][t].affine, ptex ? poly_fillers_normal[slot][t - 1].filler : nullptr);
            EXPECT_EQ(poly_fillers_zbuffered[slot][t].affine, ptex ? poly_fillers_zbuffered[slot][t - 1].filler : nullptr);
            // Slot 0 has an MMX filler for GRGB alone; the other slots have them for the two
            // Gouraud types and the four lit ones, 7 to 10.
            bool mmx = slot == 0 ? t == POLYTYPE_GRGB : (t == 1 || t == 2 || (t >= 7 && t <= 10));
            EXPECT_EQ(poly_fillers_mmx[slot][t].filler != nullptr, mmx) << slot << " " << t;
            bool now = slot != 0 && (t == 8 || t == 10);
            EXPECT_EQ(poly_fillers_3dnow[slot][t].filler != nullptr, now) << slot << " " << t;
        }
    EXPECT_EQ(poly_fillers_normal[0][POLYTYPE_FLAT].filler, poly_flat_filler);
}

TEST_F(Polygon, OutOfRangeTypesAreClamped) {
    for (int depth : {8, 16}) {
        BitmapPtr tex = texture(depth);
        // The low byte is cut to 14, the last type, and the z-buffer bit is kept: 1000 is 0x3E8,
        // whose low byte 0xE8 becomes 0x0E while bit 0x100 stays, giving 0x10E. A negative number
        // counts as type 0 instead, so -3 becomes 0x100 and not 0x10E.
        for (auto [given, meant] : {std::pair{15, 14}, {0x10F, 0x10E}, {-3, 0x100}, {1000, 0x10E}, {0x80, 14}}) {
            BitmapPtr a = make(depth, 32, 32), b = make(depth, 32, 32);
            clear(a.get());
            clear(b.get());
            PolyVertex v1 = vertex(2, 1, 2, 0, 0, 9), v2 = vertex(30, 6, 3, 20, 3, 9), v3 = vertex(8, 29, 5, 4, 15, 9);
            if (given & POLYTYPE_ZBUFFERED) zbuffer_prepare(a.get(), 0);
            triangle3d(a.get(), given, tex.get(), &v1, &v2, &v3);
            if (given & POLYTYPE_ZBUFFERED) zbuffer_prepare(a.get(), 0);
            triangle3d(b.get(), meant, tex.get(), &v1, &v2, &v3);
            EXPECT_TRUE(bitmaps_equal(a.get(), b.get())) << given;
        }
    }
}

// Rows and columns a polygon covers, from its pixels on a cleared target.
struct Coverage {
    // bottom stays -1 when no pixel is set, which later tests use as the sign that nothing was
    // drawn; top is then far below the bitmap.
    int top = 1 << 30, bottom = -1;
    std::vector<int> width;
};
Coverage coverage(const Bitmap* b) {
    Coverage c;
    c.width.assign(size_t(b->height), 0);
    // Zero counts as uncovered, so the target has to be cleared first and drawn in a non-zero
    // colour. width counts the pixels set in a row, not the distance between its ends.
    for (int y = 0; y < b->height; ++y)
        for (int x = 0; x < b->width; ++x)
            if (raw_get(b, x, y)) {
                c.top = std::min(c.top, y);
                c.bottom = std::max(c.bottom, y);
                ++c.width[size_t(y)];
            }
    return c;
}

TEST_F(Polygon, VerticesRoundToRowsAndBottomRowsAreExclusive) {
    struct Case {
        double top_y, bottom_y;
        int first, last;
    };
    // Halves round up, and the rounded bottom row is left out: 10.5 starts at row 11 and 10.49 at
    // row 10, while 20.0 ends at row 19 and 20.5, rounded to 21, at row 20.
    for (const Case& k : {Case{10.5, 20.0, 11, 19}, Case{10.49, 20.0, 10, 19}, Case{10.0, 20.5, 10, 20}}) {
        BitmapPtr b = make(8, 40, 40);
        clear(b.get());
        PolyVertex v1 = vertex(5, k.top_y, 1, 0, 0, 7), v2 = vertex(30, k.top_y, 1, 0, 0, 7),
                   v3 = vertex(30, k.bottom_y, 1, 0, 0, 7), v4 = vertex(5, k.bottom_y, 1, 0, 0, 7);
        quadrangle3d(b.get(), POLYTYPE_FLAT, nullptr, &v1, &v2, &v3, &v4);
        Coverage c = coverage(b.get());
        EXPECT_EQ(c.top, k.first) << k.top_y;
        EXPECT_EQ(c.bottom, k.last) << k.bottom_y;
    }
}

TEST_F(Polygon, FlatTrianglesCoverOneMorePixelPerRowThanTexturedOnes) {
    BitmapPtr tex = make(8, 4, 4);
    fill_all(tex.get(), 3);
    BitmapPtr flat = make(8, 40, 40), textured = make(8, 40, 40);
    clear(flat.get());
    clear(textured.get());
    PolyVertex a = vertex(4.3, 2.2, 1, 0, 0, 3), b = vertex(35.1, 9.7, 1, 0, 0, 3), c = vertex(12.6, 37.4, 1, 0, 0, 3);
    triangle3d(flat.get(), POLYTYPE_FLAT, nullptr, &a, &b, &c);
    triangle3d(textured.get(), POLYTYPE_ATEX, tex.get(), &a, &b, &c);
    Coverage f = coverage(flat.get()), t = coverage(textured.get());
    int rows = 0;
    for (int y = 0; y < 40; ++y)
        if (t.width[size_t(y)] > 0) {
            EXPECT_EQ(f.width[size_t(y)], t.width[size_t(y)] + 1) << "row " << y;
            ++rows;
        }
    // Rows the textured triangle leaves empty are skipped above, so this count keeps the test from
    // passing on no rows at all; the triangle spans about 35.
    EXPECT_GT(rows, 30);
}

TEST_F(Polygon, TrianglesOnOneScanlineAndEmptySpansDrawNothing) {
    BitmapPtr b = make(16, 40, 40);
    clear(b.get());
    // 10.2, 9.8 and 10.4 all round to row 10, so the first row equals the excluded last one and no
    // row is left to draw.
    PolyVertex a = vertex(1, 10.2, 1, 0, 0, 0xFFFF), c = vertex(30, 9.8, 1, 0, 0, 0xFFFF), d = vertex(15, 10.4, 1, 0, 0, 0xFFFF);
    triangle3d(b.get(), POLYTYPE_FLAT, nullptr, &a, &c, &d);
    triangle3d(b.get(), POLYTYPE_GRGB, nullptr, &a, &c, &d);
    EXPECT_EQ(coverage(b.get()).bottom, -1);
}

TEST_F(Polygon, MeshesHaveNoGapsAndNoDoublePixels) {
    // Every pixel drawn adds one through the light-free translucency map,
    // so the count of draws shows at every pixel.
    for (int i = 0; i < 256; ++i)
        for (int j = 0; j < 256; ++j) color_map_->data[i][j] = uint8_t(j + 1);
    BitmapPtr tex = make(8, 4, 4);
    fill_all(tex.get(), 1);
    BitmapPtr b = make(8, 80, 80);
    clear(b.get());
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> jitter(-3.4, 3.4);
    const int n = 6;
    PolyVertex grid[n + 1][n + 1];
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            // Border vertices get a fixed offset, so the mesh has a straight outline: 4.3 rounds
            // to 4, and 4 + 72 + 0.3 rounds to 76, which is excluded. Inner vertices move up to
            // 3.4 either way, which gives the shared edges many slopes.
            bool border = i == 0 || j == 0 || i == n || j == n;
            double x = 4 + i * 12 + (border ? 0.3 : jitter(rng)), y = 4 + j * 12 + (border ? 0.3 : jitter(rng));
            grid[j][i] = vertex(x, y, 1, 0, 0, 0);
        }
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            // The two triangles of a cell share the diagonal from [j][i] to [j + 1][i + 1]. A
            // pixel on a shared edge must belong to one side: if both drew it the count would be
            // 2, if neither did, 0.
            triangle3d(b.get(), POLYTYPE_ATEX_TRANS, tex.get(), &grid[j][i], &grid[j][i + 1], &grid[j + 1][i + 1]);
            triangle3d(b.get(), POLYTYPE_ATEX_TRANS, tex.get(), &grid[j][i], &grid[j + 1][i + 1], &grid[j + 1][i]);
        }
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 80; ++x) {
            uint32_t count = raw_get(b.get(), x, y);
            bool inside = x >= 4 && x < 76 && y >= 4 && y < 76;
            ASSERT_EQ(count, inside ? 1u : 0u) << "(" << x << ", " << y << ")";
        }
}

TEST_F(Polygon, ClippedPolygonsKeepTheirTextureAndShading) {
    // The same polygon with and without a clip rectangle: inside it the
    // pixels agree (the interpolants were advanced over the skipped rows and
    // columns), outside it nothing changed.
    for (int depth : DEPTHS) {
        BitmapPtr tex = texture(depth, 32, 32);
        for (int type : {POLYTYPE_ATEX, POLYTYPE_GRGB, POLYTYPE_ATEX_LIT}) {
            // The 8-bit lit fillers step the light in a 16-bit accumulator
            // that a skip of n pixels does not reproduce exactly.
            if (depth == 8 && type == POLYTYPE_ATEX_LIT) continue;
            BitmapPtr whole = make(depth, 64, 64), clipped = make(depth, 64, 64);
            fill_distinct(whole.get(), 1);
            fill_distinct(clipped.get(), 1);
            bitmap_set_clip(clipped.get(), 13, 17, 50, 40);
            PolyVertex a = vertex(2.5, 3.1, 1, 0, 0, 0x30F080), b = vertex(61.2, 8.8, 1, 31, 2, 0xF02010),
                       c = vertex(20.7, 62.3, 1, 5, 30, 0x1020F0);
            // Lit types read c as a light level, so the RGB values set above are replaced by
            // numbers from 0 to 255.
            if (type == POLYTYPE_ATEX_LIT) a.c = 10, b.c = 250, c.c = 128;
            triangle3d(whole.get(), type, tex.get(), &a, &b, &c);
            triangle3d(clipped.get(), type, tex.get(), &a, &b, &c);
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 64; ++x) {
                    bool inside = x >= 13 && x <= 50 && y >= 17 && y <= 40;
                    uint32_t want = inside ? raw_get(whole.get(), x, y) : distinct_value(depth, x, y, 1);
                    ASSERT_EQ(raw_get(clipped.get(), x, y), want) << label(type, depth) << " (" << x << ", " << y << ")";
                }
        }
    }
}

TEST_F(Polygon, ClipRectangleAppliesEvenWithClippingOff) {
    for (int type : {POLYTYPE_FLAT, POLYTYPE_GCOL}) {
        BitmapPtr b = make(8, 20, 20);
        clear(b.get());
        bitmap_set_clip(b.get(), 5, 5, 14, 14);
        b->clip_on = 0;
        // The triangle covers the whole 20x20 bitmap, so a pixel left at zero is the rectangle's
        // doing.
        PolyVertex v1 = vertex(-30, -30, 1, 0, 0, 9), v2 = vertex(60, -20, 1, 0, 0, 9), v3 = vertex(0, 60, 1, 0, 0, 9);
        triangle3d(b.get(), type, nullptr, &v1, &v2, &v3);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x)
                ASSERT_EQ(raw_get(b.get(), x, y) != 0, x >= 5 && x <= 14 && y >= 5 && y <= 14) << x << "," << y;
    }
}

TEST_F(Polygon, PerspectivePolygonsParallelToTheScreenUseTheAffineFiller) {
    // With z = 1 and whole texel coordinates, u/z divided by z is exact, so
    // the affine alternative gives the affine type's pixels.
    for (int depth : DEPTHS) {
        BitmapPtr tex = texture(depth, 16, 16);
        BitmapPtr a = make(depth, 48, 48), p = make(depth, 48, 48);
        clear(a.get());
        clear(p.get());
        PolyVertex v1 = vertex(3.2, 2.6, 1, 0, 0, 0), v2 = vertex(44.8, 7.1, 1, 16, 0, 0),
                   v3 = vertex(9.3, 45.5, 1, 0, 16, 0);
        // The texture contains mask texels, so the comparison covers skipped pixels as well as
        // copied ones.
        triangle3d(a.get(), POLYTYPE_ATEX_MASK, tex.get(), &v1, &v2, &v3);
        triangle3d(p.get(), POLYTYPE_PTEX_MASK, tex.get(), &v1, &v2, &v3);
        EXPECT_TRUE(bitmaps_equal(p.get(), a.get())) << depth;
    }
}

TEST_F(Polygon, MaskedTexturesSkipTheMaskColour) {
    for (auto [depth, mask] : {std::pair{8, 0u}, {15, 0x7C1Fu}, {16, 0xF81Fu}, {24, 0xFF00FFu}, {32, 0xFF00FFu}}) {
        BitmapPtr tex = make(depth, 2, 2);
        raw_put(tex.get(), 0, 0, mask);
        raw_put(tex.get(), 1, 0, 5);
        raw_put(tex.get(), 0, 1, 5);
        raw_put(tex.get(), 1, 1, mask);
        BitmapPtr b = make(depth, 20, 20);
        fill_all(b.get(), 3);
        PolyVertex v1 = vertex(0, 0, 1, 0, 0, 0), v2 = vertex(20, 0, 1, 2, 0, 0), v3 = vertex(20, 20, 1, 2, 2, 0),
                   v4 = vertex(0, 20, 1, 0, 2, 0);
        quadrangle3d(b.get(), POLYTYPE_ATEX_MASK, tex.get(), &v1, &v2, &v3, &v4);
        // Texel centres: u and v start half a texel in. Pixels next to a
        // texel boundary are left out (the truncated steps move it).
        auto near_boundary = [](int i) { return (i + 5) % 10 <= 1 || (i + 5) % 10 == 9; };
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x)
                if (!near_boundary(x) && !near_boundary(y)) {
                    // Twenty pixels span two texels, ten for each, and the half-texel start moves
                    // the first boundary to x = 5. At x = 7, y = 0, (7 + 5) / 10 gives column 1 in
                    // row 0, which holds 5; at x = 17 column 2 wraps to 0, the mask, and the
                    // background 3 remains. An odd XOR picks the two texels holding 5.
                    ASSERT_EQ(raw_get(b.get(), x, y), (((x + 5) / 10) ^ ((y + 5) / 10)) & 1 ? 5u : 3u) << depth;
                }
    }
}

TEST_F(Polygon, FloatVerticesDrawAsTheFixedOnes) {
    std::mt19937 rng(11);
    for (int depth : DEPTHS) {
        BitmapPtr tex = texture(depth);
        for (int type = 0; type < POLYTYPE_COUNT; ++type) {
            BitmapPtr a = make(depth, 64, 48), b = make(depth, 64, 48);
            clear(a.get());
            clear(b.get());
            for (int i = 0; i < 10; ++i) {
                PolyVertexF f[3];
                PolyVertex v[3];
                for (int k = 0; k < 3; ++k) {
                    // Quarter steps are exact in both forms; y stays positive,
                    // where rounding up and truncating y + 0.5 agree.
                    float x = float(int(rng() % 300) - 20) / 4, y = float(rng() % 220) / 4;
                    // z runs from 1 to 7.75, so dividing by it is defined, and u and w go below
                    // zero to cover wrapping.
                    float z = float(4 + rng() % 28) / 4, u = float(int(rng() % 128) - 64) / 4,
                          w = float(int(rng() % 128) - 64) / 4;
                    int32_t c = colour_for(type, depth, rng);
                    f[k] = PolyVertexF{x, y, z, u, w, c};
                    v[k] = vertex(x, y, z, u, w, c);
                }
                triangle3d_float(a.get(), type, tex.get(), &f[0], &f[1], &f[2]);
                triangle3d(b.get(), type, tex.get(), &v[0], &v[1], &v[2]);
            }
            EXPECT_TRUE(bitmaps_equal(a.get(), b.get())) << label(type, depth);
        }
    }
}

TEST_F(Polygon, TypesWithoutTheirTablesDrawNothing) {
    PolyVertex v1 = vertex(1, 1, 1, 0, 0, 0x808080), v2 = vertex(30, 2, 1, 8, 0, 0x808080), v3 = vertex(5, 30, 1, 0, 8, 0x808080);
    BitmapPtr b8 = make(8, 32, 32), b16 = make(16, 32, 32);
    BitmapPtr t8 = texture(8), t16 = texture(16);
    clear(b8.get());
    clear(b16.get());
    // With both 8-bit tables gone, the three 8-bit draws below have nothing to look colours up in
    // and must return without following the null pointers.
    current_rgb_map = nullptr;
    current_color_map = nullptr;
    triangle3d(b8.get(), POLYTYPE_GRGB, nullptr, &v1, &v2, &v3);
    triangle3d(b8.get(), POLYTYPE_ATEX_LIT, t8.get(), &v1, &v2, &v3);
    triangle3d(b8.get(), POLYTYPE_PTEX_TRANS, t8.get(), &v1, &v2, &v3);
    blender_table_16 = nullptr;
    triangle3d(b16.get(), POLYTYPE_ATEX_MASK_LIT, t16.get(), &v1, &v2, &v3);
    triangle3d(b16.get(), POLYTYPE_ATEX_TRANS, t16.get(), &v1, &v2, &v3);
    EXPECT_EQ(coverage(b8.get()).bottom, -1);
    EXPECT_EQ(coverage(b16.get()).bottom, -1);
}

TEST_F(Polygon, UnsuitableTexturesAndMissingZbufferDrawNothing) {
    BitmapPtr b = make(16, 32, 32);
    clear(b.get());
    // A width of 12 is no power of two, so 12 - 1 = 11 could not serve as a wrapping mask. The
    // second texture has 8-bit texels for a 16-bit target.
    BitmapPtr odd = make(16, 12, 8), other_depth = make(8, 16, 16), big = make(16, 64, 64);
    fill_all(odd.get(), 0x1234);
    fill_all(other_depth.get(), 9);
    // A view keeps its parent's row distance: the rows lie 64 texels apart, not 16, so finding a
    // row by shifting v by 4 would reach the wrong texels.
    BitmapPtr sub(bitmap_create_sub(big.get(), 0, 0, 16, 16));
    fill_all(big.get(), 0x4321);
    PolyVertex v1 = vertex(1, 1, 1, 0, 0, 0), v2 = vertex(30, 2, 1, 8, 0, 0), v3 = vertex(5, 30, 1, 0, 8, 0);
    for (Bitmap* t : {static_cast<Bitmap*>(nullptr), odd.get(), other_depth.get(), sub.get()})
        triangle3d(b.get(), POLYTYPE_PTEX, t, &v1, &v2, &v3);
    triangle3d(b.get(), POLYTYPE_GRGB | POLYTYPE_ZBUFFERED, nullptr, &v1, &v2, &v3);
    EXPECT_EQ(coverage(b.get()).bottom, -1);
    sub.reset();
}

// ------------------------------------------------------------------ z-buffer

TEST_F(Polygon, ZbufferKeepsTheNearestPolygonWhateverTheOrder) {
    for (int depth : DEPTHS) {
        for (bool near_first : {false, true}) {
            BitmapPtr b = make(depth, 40, 40);
            clear(b.get());
            // Zero stands for infinitely far: the stored value is 1/z and a larger one is nearer,
            // so a polygon with positive z is drawn on a cleared buffer.
            ASSERT_EQ(zbuffer_prepare(b.get(), 0), 0);
            // Near: z = 2 across; far: z from 1 to 8, crossing nowhere.
            PolyVertex n1 = vertex(0, 0, 2, 0, 0, 1), n2 = vertex(30, 0, 2, 0, 0, 1), n3 = vertex(0, 30, 2, 0, 0, 1);
            // Here z runs from 3 to 8, so 1/z is at most about 0.333 and stays under the near
            // triangle's 0.5; the expected picture is therefore the same in both orders.
            PolyVertex f1 = vertex(10, 10, 3, 0, 0, 2), f2 = vertex(40, 10, 8, 0, 0, 2), f3 = vertex(10, 40, 3, 0, 0, 2);
            auto draw_near = [&] { triangle3d(b.get(), POLYTYPE_FLAT | POLYTYPE_ZBUFFERED, nullptr, &n1, &n2, &n3); };
            auto draw_far = [&] { triangle3d(b.get(), POLYTYPE_FLAT | POLYTYPE_ZBUFFERED, nullptr, &f1, &f2, &f3); };
            if (near_first) draw_near(), draw_far();
            else draw_far(), draw_near();
            for (int y = 0; y < 40; ++y)
                for (int x = 0; x < 40; ++x) {
                    // The slanted edges lie on x + y = 30 and x + y = 50, and pixels on them are
                    // excluded: row 0 of the near triangle ends at x = 29.
                    bool in_near = x + y < 30, in_far = x >= 10 && y >= 10 && x + y < 50;
                    ASSERT_EQ(raw_get(b.get(), x, y), in_near ? 1u : in_far ? 2u : 0u)
                        << depth << " near first " << near_first << " (" << x << ", " << y << ")";
                    float stored = reinterpret_cast<float*>(zbuffer_current->rows[y])[x];
                    // 1 / 2 = 0.5 is exact. In the far area the depth varies, so the stored value
                    // is compared with itself and just a NaN would fail there.
                    ASSERT_EQ(stored, in_near ? 0.5f : in_far ? stored : 0.0f);
                }
        }
    }
}

TEST_F(Polygon, ZbufferTiesAreDrawnAndMaskedTexelsStillStoreDepth) {
    BitmapPtr b = make(16, 16, 16);
    clear(b.get());
    ASSERT_EQ(zbuffer_prepare(b.get(), 0), 0);
    PolyVertex v1 = vertex(0, 0, 4, 0, 0, 0x1111), v2 = vertex(16, 0, 4, 0, 0, 0x1111), v3 = vertex(16, 16, 4, 0, 0, 0x1111),
               v4 = vertex(0, 16, 4, 0, 0, 0x1111);
    quadrangle3d(b.get(), POLYTYPE_FLAT | POLYTYPE_ZBUFFERED, nullptr, &v1, &v2, &v3, &v4);
    // Same z, new colour: 0.25 meets a stored 0.25, and the later polygon must win the tie.
    for (auto* v : {&v1, &v2, &v3, &v4}) v->c = 0x2222;
    quadrangle3d(b.get(), POLYTYPE_FLAT | POLYTYPE_ZBUFFERED, nullptr, &v1, &v2, &v3, &v4);
    EXPECT_EQ(raw_get(b.get(), 8, 8), 0x2222u);

    // A masked texture nearer than everything: the depth is stored where the
    // texel is transparent, so a later polygon between the two is hidden there.
    zbuffer_prepare(b.get(), 0);
    clear(b.get());
    BitmapPtr tex = make(16, 1, 1);
    // 0xF81F is the 16-bit mask colour, so this single texel makes the whole polygon transparent.
    raw_put(tex.get(), 0, 0, 0xF81F);
    for (auto* v : {&v1, &v2, &v3, &v4}) v->z = fx(1);
    quadrangle3d(b.get(), POLYTYPE_ATEX_MASK | POLYTYPE_ZBUFFERED, tex.get(), &v1, &v2, &v3, &v4);
    EXPECT_EQ(raw_get(b.get(), 8, 8), 0u);
    EXPECT_EQ(reinterpret_cast<float*>(zbuffer_current->rows[8])[8], 1.0f);
    // z = 2 gives 0.5, which loses to the stored 1.0 although the masked polygon left no visible
    // pixel.
    for (auto* v : {&v1, &v2, &v3, &v4}) v->z = fx(2);
    quadrangle3d(b.get(), POLYTYPE_FLAT | POLYTYPE_ZBUFFERED, nullptr, &v1, &v2, &v3, &v4);
    EXPECT_EQ(raw_get(b.get(), 8, 8), 0u);
}

TEST_F(Polygon, ZbufferPrepareLifecycle) {
    BitmapPtr b = make(32, 10, 6);
    EXPECT_EQ(zbuffer_prepare(nullptr, 0), 0);
    EXPECT_EQ(zbuffer_current, nullptr);
    // The fill value is given as the bits of a float: 0x3F800000 is 1.0f, which the last pixel
    // must show.
    ASSERT_EQ(zbuffer_prepare(b.get(), 0x3F800000), 0);
    Bitmap* first = zbuffer_current;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->width, 10);
    EXPECT_EQ(first->height, 6);
    EXPECT_EQ(reinterpret_cast<float*>(first->rows[5])[9], 1.0f);
    // A second prepare keeps the same buffer (even for another size) and clears it.
    BitmapPtr other = make(32, 50, 50);
    ASSERT_EQ(zbuffer_prepare(other.get(), 0), 0);
    EXPECT_EQ(zbuffer_current, first);
    EXPECT_EQ(first->width, 10);
    EXPECT_EQ(reinterpret_cast<float*>(first->rows[5])[9], 0.0f);
    // Drawing into the larger bitmap stays inside the z-buffer.
    PolyVertex v1 = vertex(0, 0, 1, 0, 0, 7), v2 = vertex(50, 0, 1, 0, 0, 7), v3 = vertex(0, 50, 1, 0, 0, 7);
    clear(other.get());
    triangle3d(other.get(), POLYTYPE_GCOL | POLYTYPE_ZBUFFERED, nullptr, &v1, &v2, &v3);
    // The z-buffer is 10x6 and the bitmap 50x50: (2, 2) lies in both, (12, 2) is past the width of
    // 10 and (2, 8) past the height of 6.
    EXPECT_NE(raw_get(other.get(), 2, 2), 0u);
    EXPECT_EQ(raw_get(other.get(), 12, 2), 0u);
    EXPECT_EQ(raw_get(other.get(), 2, 8), 0u);
    EXPECT_EQ(zbuffer_prepare(nullptr, 0), 0);
    EXPECT_EQ(zbuffer_current, nullptr);
}

TEST_F(Polygon, GouraudAndVectorLightingFollowThePixelShifts) {
    // With red and blue swapped, a pure red Gouraud polygon lands in the
    // blue position's bits, and the vector lighting lights the fields where
    // they are.
    pixel_shift_r15 = 0, pixel_shift_b15 = 10;
    pixel_shift_r16 = 0, pixel_shift_b16 = 11;
    pixel_shift_r24 = 0, pixel_shift_b24 = 16;
    pixel_shift_r32 = 0, pixel_shift_b32 = 16;
    for (int depth : {15, 16, 24, 32}) {
        for (int mmx : {0, 1}) {
            cpu_info_has_mmx = mmx;
            BitmapPtr b = make(depth, 16, 16);
            clear(b.get());
            PolyVertex v1 = vertex(0, 0, 1, 0, 0, 0xFF0000), v2 = vertex(16, 0, 1, 0, 0, 0xFF0000),
                       v3 = vertex(0, 16, 1, 0, 0, 0xFF0000);
            triangle3d(b.get(), POLYTYPE_GRGB, nullptr, &v1, &v2, &v3);
            EXPECT_EQ(raw_get(b.get(), 2, 2), uint32_t(color_make_depth(depth, 255, 0, 0))) << depth << " mmx " << mmx;
        }
        // Full light keeps the texel within one step of each field (m is
        // 32704 of 32768 and the products round down).
        cpu_info_has_mmx = 1;
        BitmapPtr tex = make(depth, 1, 1);
        const uint32_t texel = uint32_t(color_make_depth(depth, 255, 128, 0));
        raw_put(tex.get(), 0, 0, texel);
        BitmapPtr b = make(depth, 16, 16);
        PolyVertex v1 = vertex(0, 0, 1, 0, 0, 255), v2 = vertex(16, 0, 1, 0, 0, 255), v3 = vertex(0, 16, 1, 0, 0, 255);
        triangle3d(b.get(), POLYTYPE_ATEX_LIT, tex.get(), &v1, &v2, &v3);
        EXPECT_EQ(raw_get(b.get(), 2, 2), ref_vector_light(depth, texel, 255 << 7)) << depth;
        // A 5-bit red field has steps of about 8 on the 0 to 255 scale, so losing one step from
        // 255 gives about 247, above the limit of 240; with 8-bit fields one step gives 254.
        EXPECT_GE(color_get_red_depth(depth, int(raw_get(b.get(), 2, 2))), depth <= 16 ? 240 : 254) << depth;
    }
}

TEST_F(Polygon, FloatVerticesFarOffOrNotNumbersDrawWithinTheClipRectangle) {
    const float nan = std::nanf("");
    BitmapPtr tex = texture(16);
    BitmapPtr b = make(16, 32, 32);
    fill_distinct(b.get(), 4);
    BitmapPtr before = clone(b.get());
    bitmap_set_clip(b.get(), 4, 4, 28, 28);
    // The cases cover NaN in x and in y, coordinates of 3e9 that do not fit a 32-bit integer
    // (limit 2147483647), and z values of zero, NaN and 1e-30, whose reciprocal is 1e30.
    PolyVertexF cases[][3] = {
        {{nan, 2, 1, 0, 0, 0}, {30, 3, 1, 5, 0, 0}, {5, 30, 1, 0, 5, 0}},
        {{1, nan, 1, 0, 0, 0}, {30, 3, 1, 5, 0, 0}, {5, 30, 1, 0, 5, 0}},
        {{1, -3e9f, 1, 0, 0, 0}, {3e9f, 3, 1, 5, 0, 0}, {5, 3e9f, 1, 0, 5, 0}},
        {{1, 2, 0, 1e9f, 0, 0}, {30, 3, nan, 5, 0, 0}, {5, 30, 1e-30f, 0, nan, 0}},
    };
    for (auto& t : cases)
        for (int type : {POLYTYPE_FLAT, POLYTYPE_GRGB, POLYTYPE_ATEX, POLYTYPE_PTEX_MASK_LIT})
            triangle3d_float(b.get(), type, tex.get(), &t[0], &t[1], &t[2]);
    // What such input draws inside the rectangle is left open; the margin alone is checked, with
    // 28 as the last column and row that may change.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            if (x < 4 || x > 28 || y < 4 || y > 28) {
                ASSERT_EQ(raw_get(b.get(), x, y), raw_get(before.get(), x, y)) << x << ", " << y;
            }
}
