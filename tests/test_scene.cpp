// The scene renderer: its picture against z-buffered drawing of the same
// polygons, the depth order with its tolerance, the state each polygon keeps
// from when it was added, and the resource-limit codes.
#include <gtest/gtest.h>

#include <cfenv>
#include <memory>
#include <random>
#include <vector>

#include "support/pixel_grid.h"
#include "support/poly_fixture.h"
#include "vintrel/colortable.h"
#include "vintrel/palette.h"
#include "vintrel/polygon.h"

using namespace vintrel;
using namespace vintrel::test;

namespace {

// The averaging translucency map makes blends easy to predict.
class Scene : public PolyFixture {
protected:
    void SetUp() override {
        PolyFixture::SetUp();
        for (int i = 0; i < 256; ++i)
            for (int j = 0; j < 256; ++j) map_->data[i][j] = uint8_t((i + j) / 2);
    }
    ColorMap* map_ = color_map_.get();
};

struct Poly {
    int type;
    PolyVertex v[4];
    double depth;  // middle z, for painting back to front
};

// Rectangles in separate depth slabs (so no two intersect), overlapping on
// screen, each a plane in 1/z tilted within its slab; opaque and see-through
// types mixed. The scene orders the edges on a line by their position half a
// line further down, so where slanted edges of two polygons pass within half
// a step of each other the pixel between them may differ from per-pixel
// depth; vertical sides keep the two orders the same.
std::vector<Poly> slab_polygons(int depth, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> pos(-10, 70), size(10, 40), tilt(-1, 1), uv(-20, 20);
    const int types[] = {POLYTYPE_GCOL, POLYTYPE_GRGB, POLYTYPE_ATEX, POLYTYPE_ATEX_LIT, POLYTYPE_ATEX_MASK,
                         POLYTYPE_ATEX_TRANS, POLYTYPE_ATEX_MASK_TRANS};
    std::vector<Poly> out;
    for (int i = 0; i < 10; ++i) {
        Poly p;
        // The 8-bit lit fillers step light differently with and without the
        // z-buffer, so they are left out there.
        do p.type = types[rng() % 7];
        while (depth == 8 && p.type == POLYTYPE_ATEX_LIT);
        double x = pos(rng), y = pos(rng), w = size(rng), h = size(rng);
        p.depth = 2.5 + i;
        const double inv = 1.0 / p.depth, a = tilt(rng) * inv * 2e-4, b = tilt(rng) * inv * 2e-4;
        double xs[4] = {x, x + w, x + w, x}, ys[4] = {y, y, y + h, y + h};
        for (int k = 0; k < 4; ++k) {
            int32_t c = p.type == POLYTYPE_GRGB ? int32_t(rng() & 0xFFFFFF)
                        : p.type == POLYTYPE_GCOL ? int32_t(depth == 8 ? rng() % 256 : distinct_value(depth, k, i))
                                                  : int32_t(rng() % 256);
            double z = 1.0 / (inv + a * (xs[k] - 30) + b * (ys[k] - 30));
            p.v[k] = vertex(xs[k], ys[k], z, uv(rng), uv(rng), c);
        }
        out.push_back(p);
    }
    return out;
}

BitmapPtr texture(int depth) {
    BitmapPtr t = make(depth, 8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) raw_put(t.get(), x, y, (x + y) % 5 == 0 ? mask_color(depth) : distinct_value(depth, x, y, 3));
    return t;
}

}  // namespace

TEST_F(Scene, RenderEqualsZbufferedDrawingOfNonIntersectingPolygons) {
    for (int depth : DEPTHS) {
        BitmapPtr tex = texture(depth);
        for (unsigned seed = 1; seed <= 6; ++seed) {
            std::vector<Poly> polys = slab_polygons(depth, seed * 13 + unsigned(depth));
            BitmapPtr scene = make(depth, 64, 64), zdrawn = make(depth, 64, 64);
            fill_distinct(scene.get(), 2);
            fill_distinct(zdrawn.get(), 2);
            bitmap_set_clip(scene.get(), 2, 3, 60, 61);
            bitmap_set_clip(zdrawn.get(), 2, 3, 60, 61);

            // Everything with the render's truncating arithmetic, the edge
            // set-up included.
            const int saved = std::fegetround();
            std::fesetround(FE_TOWARDZERO);
            ASSERT_EQ(scene_begin(scene.get(), 100, 20), 0);
            for (Poly& p : polys) {
                PolyVertex* v[4] = {&p.v[0], &p.v[1], &p.v[2], &p.v[3]};
                ASSERT_EQ(scene_add_polygon(p.type, tex.get(), 4, v), 0);
            }
            scene_render();

            // The same polygons z-buffered, painted back to front so that the
            // see-through ones blend over what lies behind them.
            ASSERT_EQ(zbuffer_prepare(zdrawn.get(), 0), 0);
            std::sort(polys.begin(), polys.end(), [](const Poly& a, const Poly& b) { return a.depth > b.depth; });
            for (Poly& p : polys) {
                PolyVertex* v[4] = {&p.v[0], &p.v[1], &p.v[2], &p.v[3]};
                polygon3d(zdrawn.get(), p.type | POLYTYPE_ZBUFFERED, tex.get(), 4, v);
            }
            std::fesetround(saved);
            zbuffer_prepare(nullptr, 0);
            EXPECT_TRUE(bitmaps_equal(scene.get(), zdrawn.get())) << depth << " bits, seed " << seed;
        }
    }
}

TEST_F(Scene, NearlyEqualDepthsAreOrderedBySlopeFurtherRight) {
    // B starts inside A at 1/z 0.5 % above A's (nearer, within the 1 %
    // tolerance) but falls behind A further right: A stays in front. With
    // the slope the other way B is in front.
    for (int sign : {-1, 1}) {
        BitmapPtr b = make(8, 80, 20);
        clear(b.get());
        ASSERT_EQ(scene_begin(b.get(), 10, 4), 0);
        PolyVertex a1 = vertex(0, 0, 1, 0, 0, 1), a2 = vertex(80, 0, 1, 0, 0, 1), a3 = vertex(80, 20, 1, 0, 0, 1),
                   a4 = vertex(0, 20, 1, 0, 0, 1);
        // 1/z from 1.005 at x = 20 by 0.0004 per pixel (signed).
        auto z_at = [sign](double x) { return 1.0 / (1.005 + sign * 0.0004 * (x - 20)); };
        PolyVertex b1 = vertex(20, 0, z_at(20), 0, 0, 2), b2 = vertex(70, 0, z_at(70), 0, 0, 2),
                   b3 = vertex(70, 20, z_at(70), 0, 0, 2), b4 = vertex(20, 20, z_at(20), 0, 0, 2);
        PolyVertex* pa[4] = {&a1, &a2, &a3, &a4};
        PolyVertex* pb[4] = {&b1, &b2, &b3, &b4};
        ASSERT_EQ(scene_add_polygon(POLYTYPE_GCOL, nullptr, 4, pa), 0);
        ASSERT_EQ(scene_add_polygon(POLYTYPE_GCOL, nullptr, 4, pb), 0);
        scene_render();
        EXPECT_EQ(raw_get(b.get(), 40, 10), sign > 0 ? 2u : 1u) << sign;
    }
}

TEST_F(Scene, PolygonsKeepTheStateOfWhenTheyWereAdded) {
    // A flat polygon added in XOR mode is drawn in XOR; a translucent one
    // added at alpha 64 blends at 64 though alpha changed before the render;
    // afterwards the mode is solid and alpha as it was.
    BitmapPtr b = make(16, 40, 20);
    fill_all(b.get(), 0x1234);
    BitmapPtr tex = make(16, 1, 1);
    raw_put(tex.get(), 0, 0, 0x07E0);
    ASSERT_EQ(scene_begin(b.get(), 10, 4), 0);
    PolyVertex f[4] = {vertex(0, 0, 1, 0, 0, 0x0F0F), vertex(15, 0, 1, 0, 0, 0), vertex(15, 20, 1, 0, 0, 0),
                       vertex(0, 20, 1, 0, 0, 0)};
    PolyVertex t[4] = {vertex(20, 0, 1, 0, 0, 0), vertex(40, 0, 1, 0, 0, 0), vertex(40, 20, 1, 0, 0, 0),
                       vertex(20, 20, 1, 0, 0, 0)};
    PolyVertex* pf[4] = {&f[0], &f[1], &f[2], &f[3]};
    PolyVertex* pt[4] = {&t[0], &t[1], &t[2], &t[3]};
    draw_mode_xor(1);
    ASSERT_EQ(scene_add_polygon(POLYTYPE_FLAT, nullptr, 4, pf), 0);
    draw_mode_solid();
    blender_alpha = 64;
    ASSERT_EQ(scene_add_polygon(POLYTYPE_ATEX_TRANS, tex.get(), 4, pt), 0);
    blender_alpha = 200;
    draw_mode_xor(1);
    scene_render();
    EXPECT_EQ(draw_mode, DRAW_MODE_SOLID);
    EXPECT_EQ(blender_alpha, 200);
    EXPECT_EQ(raw_get(b.get(), 5, 5), 0x1234u ^ 0x0F0Fu);
    EXPECT_EQ(raw_get(b.get(), 30, 5), blender_table_16[64](0x07E0, 0x1234));
}

TEST_F(Scene, OpaquePolygonsHideWhatLiesBehindAndSeeThroughOnesShowIt) {
    // Behind: opaque texel 0x10; in front, left half: opaque 0x20; right
    // half: translucent 0x40, blended over 0x10 through the averaging map.
    BitmapPtr b = make(8, 40, 10);
    clear(b.get());
    BitmapPtr back = make(8, 1, 1), front = make(8, 1, 1), glass = make(8, 1, 1);
    raw_put(back.get(), 0, 0, 0x10);
    raw_put(front.get(), 0, 0, 0x20);
    raw_put(glass.get(), 0, 0, 0x40);
    ASSERT_EQ(scene_begin(b.get(), 20, 5), 0);
    auto quad = [](double x0, double x1, double z) {
        return std::vector<PolyVertex>{vertex(x0, 0, z, 0, 0, 0), vertex(x1, 0, z, 0, 0, 0), vertex(x1, 10, z, 0, 0, 0),
                                       vertex(x0, 10, z, 0, 0, 0)};
    };
    auto add = [](int type, Bitmap* tex, std::vector<PolyVertex>& q) {
        PolyVertex* v[4] = {&q[0], &q[1], &q[2], &q[3]};
        return scene_add_polygon(type, tex, 4, v);
    };
    auto qf = quad(0, 20, 1), qg = quad(20, 40, 1), qb = quad(0, 40, 3);
    ASSERT_EQ(add(POLYTYPE_ATEX, front.get(), qf), 0);
    ASSERT_EQ(add(POLYTYPE_ATEX_TRANS, glass.get(), qg), 0);
    ASSERT_EQ(add(POLYTYPE_ATEX, back.get(), qb), 0);
    scene_render();
    for (int x = 0; x < 40; ++x) EXPECT_EQ(raw_get(b.get(), x, 5), x < 20 ? 0x20u : uint32_t(map_->data[0x40][0x10])) << x;
}

TEST_F(Scene, ResourceLimitCodes) {
    BitmapPtr b = make(8, 32, 32);
    PolyVertex a = vertex(1, 1, 1, 0, 0, 5), c = vertex(30, 2, 1, 0, 0, 5), d = vertex(4, 30, 1, 0, 0, 5);
    PolyVertex* v[3] = {&a, &c, &d};

    EXPECT_EQ(scene_begin(b.get(), 0, 1000), 0);
    EXPECT_EQ(scene_add_polygon(POLYTYPE_FLAT, nullptr, 3, v), -1);

    ASSERT_EQ(scene_begin(b.get(), 2, 10), 0);
    EXPECT_EQ(scene_add_polygon(POLYTYPE_FLAT, nullptr, 3, v), -1);

    ASSERT_EQ(scene_begin(b.get(), 100, 2), 0);
    EXPECT_EQ(scene_add_polygon(POLYTYPE_FLAT, nullptr, 3, v), 0);
    EXPECT_EQ(scene_add_polygon(POLYTYPE_FLAT, nullptr, 3, v), 0);
    EXPECT_EQ(scene_add_polygon(POLYTYPE_FLAT, nullptr, 3, v), -2);

    // Texture types without a usable texture, and fewer than three vertices,
    // add nothing.
    ASSERT_EQ(scene_begin(b.get(), 100, 2), 0);
    EXPECT_EQ(scene_add_polygon(POLYTYPE_ATEX, nullptr, 3, v), 1);
    EXPECT_EQ(scene_add_polygon(POLYTYPE_FLAT, nullptr, 2, v), 1);
    EXPECT_EQ(scene_add_polygon(POLYTYPE_FLAT, nullptr, 3, v), 0);
    EXPECT_EQ(scene_add_polygon(POLYTYPE_FLAT, nullptr, 3, v), 0);

    // After a render the scene is full until the next begin, and a second
    // render draws nothing.
    clear(b.get());
    scene_render();
    EXPECT_EQ(raw_get(b.get(), 10, 10), 5u);
    EXPECT_EQ(scene_add_polygon(POLYTYPE_FLAT, nullptr, 3, v), -1);
    clear(b.get());
    scene_render();
    EXPECT_EQ(raw_get(b.get(), 10, 10), 0u);
    ASSERT_EQ(scene_begin(b.get(), 100, 2), 0);
    EXPECT_EQ(scene_add_polygon(POLYTYPE_FLAT, nullptr, 3, v), 0);

    // Allocation failures leave an empty scene without capacity.
    EXPECT_EQ(scene_begin(b.get(), -1, 2), -1);
    EXPECT_EQ(scene_add_polygon(POLYTYPE_FLAT, nullptr, 3, v), -1);
    EXPECT_EQ(scene_begin(b.get(), 10, -1), -2);
    EXPECT_EQ(scene_add_polygon(POLYTYPE_FLAT, nullptr, 3, v), -1);
}

TEST_F(Scene, ZbufferedPolygonsInAScene) {
    // A z-buffered polygon is see-through for the scene and tested per
    // pixel: here the z-buffer holds a nearer value on the left half.
    BitmapPtr b = make(32, 20, 10);
    clear(b.get());
    ASSERT_EQ(zbuffer_prepare(b.get(), 0), 0);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) reinterpret_cast<float*>(zbuffer_current->rows[y])[x] = 2.0f;
    PolyVertex q[4] = {vertex(0, 0, 1, 0, 0, 0x00FF00), vertex(20, 0, 1, 0, 0, 0x00FF00), vertex(20, 10, 1, 0, 0, 0x00FF00),
                       vertex(0, 10, 1, 0, 0, 0x00FF00)};
    PolyVertex* v[4] = {&q[0], &q[1], &q[2], &q[3]};
    ASSERT_EQ(scene_begin(b.get(), 10, 2), 0);
    ASSERT_EQ(scene_add_polygon(POLYTYPE_GRGB | POLYTYPE_ZBUFFERED, nullptr, 4, v), 0);
    scene_render();
    EXPECT_EQ(raw_get(b.get(), 5, 5), 0u);
    EXPECT_EQ(raw_get(b.get(), 15, 5), 0x00FF00u);
}

TEST_F(Scene, FloatPolygonsDrawAsTheFixedOnes) {
    // Quarter-pixel corners and quarter-unit depths are exact in both forms;
    // y stays positive, where rounding up and truncating y + 0.5 agree.
    for (int depth : DEPTHS) {
        BitmapPtr tex = texture(depth);
        std::mt19937 rng{unsigned(depth)};
        BitmapPtr fixed_b = make(depth, 64, 64), float_b = make(depth, 64, 64);
        clear(fixed_b.get());
        clear(float_b.get());
        std::vector<PolyVertex> fv;
        std::vector<PolyVertexF> ff;
        for (int i = 0; i < 8; ++i) {
            float x = float(rng() % 200) / 4 - 5, y = float(rng() % 200) / 4, w = float(20 + rng() % 100) / 4,
                  h = float(20 + rng() % 100) / 4, z = 2.5f + float(rng() % 40) / 4;
            const float xs[4] = {x, x + w, x + w, x}, ys[4] = {y, y, y + h, y + h};
            for (int k = 0; k < 4; ++k) {
                float u = float(int(rng() % 64) - 32) / 4, v = float(int(rng() % 64) - 32) / 4;
                int32_t c = int32_t(rng() % 256);
                ff.push_back(PolyVertexF{xs[k], ys[k], z, u, v, c});
                fv.push_back(vertex(xs[k], ys[k], z, u, v, c));
            }
        }
        for (Bitmap* b : {fixed_b.get(), float_b.get()}) {
            ASSERT_EQ(scene_begin(b, 64, 8), 0);
            for (size_t i = 0; i < fv.size(); i += 4) {
                const int type = POLYTYPE_ATEX_MASK + int(i / 4 % 2);  // affine and perspective, masked
                if (b == fixed_b.get()) {
                    PolyVertex* v[4] = {&fv[i], &fv[i + 1], &fv[i + 2], &fv[i + 3]};
                    ASSERT_EQ(scene_add_polygon(type, tex.get(), 4, v), 0);
                } else {
                    PolyVertexF* v[4] = {&ff[i], &ff[i + 1], &ff[i + 2], &ff[i + 3]};
                    ASSERT_EQ(scene_add_polygon_float(type, tex.get(), 4, v), 0);
                }
            }
            scene_render();
        }
        EXPECT_TRUE(bitmaps_equal(float_b.get(), fixed_b.get())) << depth;
    }
}
