// The 3D timings: triangle3d and z-buffered polygon3d for nine polygon
// types, and whole scenes of 5 to 100 triangles for four types.
#include <cstdio>
#include <initializer_list>

#include "test/drawing/drawing_tests.h"

namespace vintrel {

namespace {

// The 3D test area: 512 x 256 pixels.
int area3d_x() { return test_origin_x / 2 + 16; }
int area3d_y() { return test_origin_y / 2 + 20; }

bool lit_or_trans(int type) {
    // Drops the z-buffer flag first, so a combined type is judged by its base type.
    type &= ~POLYTYPE_ZBUFFERED;
    return type == POLYTYPE_ATEX_LIT || type == POLYTYPE_PTEX_LIT || type == POLYTYPE_ATEX_TRANS ||
           type == POLYTYPE_PTEX_TRANS;
}

// Three fresh vertices; `depth` >= 0 replaces the usual random depth.
void random_triangle(PolyVertex v[3], int depth, bool light_levels) {
    // The texture corners are the same for every triangle; only position, depth and colour vary.
    static const int uv[3][2] = {{0, 0}, {0, 8}, {8, 0}};
    for (int i = 0; i < 3; ++i) {
        // The masks match the 512 x 256 area, so vertices always fall inside it.
        v[i].x = fixed_from_int(area3d_x() + (rand() & 511));
        v[i].y = fixed_from_int(area3d_y() + (rand() & 255));
        // A negative depth gives z from 400 to 527; otherwise z lies in depth .. depth + 7.
        v[i].z = fixed_from_int(depth >= 0 ? (rand() & 7) + depth : 400 + (rand() & 127));
        v[i].u = fixed_from_int(uv[i][0]);
        v[i].v = fixed_from_int(uv[i][1]);
        // The same field carries a raw level from 0 to 255 for light, or a finished colour for the
        // other types, so the caller has to choose by polygon type.
        v[i].c = light_levels ? (rand() & 255) : test_color(rand() & 255);
    }
}

void clip_to_3d_area() {
    // The right and bottom edges are inclusive here, hence 511 and 255 for a 512 x 256 area.
    bitmap_set_clip(screen_bitmap, area3d_x(), area3d_y(), area3d_x() + 511, area3d_y() + 255);
}

// Sets the blender for the lit and translucent types; true when the vertex
// colours are light levels.
bool prepare_colors(int type) {
    // Other types leave the blender as it is and get real colours in their vertices.
    if (!lit_or_trans(type)) return false;
    // The last argument drawn first (see timing_primitives.cpp).
    const int a = rand() & 255, b = rand() & 255, g = rand() & 255, r = rand() & 255;
    blender_set_translucent(r, g, b, a);
    return true;
}

// Kept outside the loop function because its drawing callback is a plain function pointer and
// cannot capture a counter.
int zbuffer_calls = 0;

const struct {
    int type;
    const char* name;
} triangle_types[] = {
    {POLYTYPE_FLAT, "flat"},           {POLYTYPE_GCOL, "gcol"},           {POLYTYPE_GRGB, "grgb"},
    {POLYTYPE_ATEX, "atex"},           {POLYTYPE_PTEX, "ptex"},           {POLYTYPE_ATEX_LIT, "atex lit"},
    {POLYTYPE_PTEX_LIT, "ptex lit"},   {POLYTYPE_ATEX_TRANS, "atex trans"}, {POLYTYPE_PTEX_TRANS, "ptex trans"},
};

// Runs `loop` for each of the nine types, titled "timing PREFIX [name]";
// each run ends at its own key press.
void time_each_type(const char* prefix, TimingLoop loop) {
    // The loops take no arguments, so the type reaches them through test_polytype, which must be
    // set before test_run_timing starts.
    for (const auto& t : triangle_types) {
        char title[80];
        std::snprintf(title, sizeof title, "timing %s [%s]", prefix, t.name);
        test_polytype = t.type;
        test_run_timing(title, 0, loop);
    }
}

}  // namespace

void timing_triangle3d() {
    test_timing_loop(
        [](int) {
            PolyVertex v[3];
            // prepare_colors is an argument, so it finishes, blender included, before the vertices
            // are drawn at random.
            random_triangle(v, -1, prepare_colors(test_polytype));
            triangle3d(screen_bitmap, test_polytype, test_patterns[rand() & 7], &v[0], &v[1], &v[2]);
            return 1;
        },
        true);
}

void timing_zbuffer3d() {
    clip_to_3d_area();
    // Done once per run, not per triangle, so the depths build up over the whole timing.
    zbuffer_prepare(screen_bitmap, 0);
    zbuffer_calls = 0;
    test_timing_loop(
        [](int) {
            // Later triangles lie in front of earlier ones.
            if (zbuffer_calls < 2000) ++zbuffer_calls;
            PolyVertex v[3];
            // Each call moves 8 nearer, as wide as the random part, so the bands never overlap:
            // the first triangle has z 29992 to 29999, the second 29984 to 29991. From call 2000
            // on the base stays at 14000, which keeps z positive however long the test runs.
            random_triangle(v, 30000 - 8 * zbuffer_calls, prepare_colors(test_polytype));
            PolyVertex* vs[3] = {&v[0], &v[1], &v[2]};
            polygon3d(screen_bitmap, test_polytype | POLYTYPE_ZBUFFERED, test_patterns[rand() & 7], 3, vs);
            return 1;
        },
        true);
    // Matches the zbuffer_prepare at the start; the clip is then lifted for whatever draws next.
    zbuffer_prepare(nullptr, 0);
    bitmap_set_clip(screen_bitmap, 0, 0, 0, 0);
}

void timing_scene() {
    clip_to_3d_area();
    const bool zbuf = (test_polytype & POLYTYPE_ZBUFFERED) != 0;
    test_timing_loop(
        [](int) {
            test_select_draw_mode();
            scene_begin(screen_bitmap, 3000, 1000);
            // Repeated for every scene, unlike in timing_zbuffer3d, because each scene is a new
            // picture with depths of its own.
            if (test_polytype & POLYTYPE_ZBUFFERED) zbuffer_prepare(screen_bitmap, 0);
            const int base = test_polytype & ~POLYTYPE_ZBUFFERED;
            // Only the lit types take levels here, whereas prepare_colors counts the translucent
            // ones too.
            const bool levels = base == POLYTYPE_ATEX_LIT || base == POLYTYPE_PTEX_LIT;
            for (int i = 0; i < test_scene_triangles; ++i) {
                PolyVertex v[3];
                random_triangle(v, -1, levels);
                PolyVertex* vs[3] = {&v[0], &v[1], &v[2]};
                scene_add_polygon(test_polytype, test_patterns[rand() & 7], 3, vs);
            }
            scene_render();
            // The counter advances by triangles, not scenes, so rates for 5 and for 100 triangles
            // can be compared directly.
            return test_scene_triangles;
        },
        false);
    if (zbuf) zbuffer_prepare(nullptr, 0);
    bitmap_set_clip(screen_bitmap, 0, 0, 0, 0);
}

void test_time_triangle3d() { time_each_type("triangle 3D", timing_triangle3d); }
void test_time_zbuffer3d() { time_each_type("zbuf 3D", timing_zbuffer3d); }

void test_time_scene() {
    const struct {
        int type;
        const char* name;
    } runs[] = {{POLYTYPE_FLAT, "flat"},
                {POLYTYPE_GRGB, "grgb"},
                {POLYTYPE_PTEX_LIT, "ptex lit"},
                {POLYTYPE_PTEX_LIT | POLYTYPE_ZBUFFERED, "ptex lit zbuf"}};
    // timing_scene reads the global count, so it is saved here and put back after the 20 runs
    // (four types with five sizes each).
    const int saved = test_scene_triangles;
    for (const auto& r : runs)
        for (int n : {5, 10, 20, 50, 100}) {
            char title[80];
            std::snprintf(title, sizeof title, "timing %d triangles 3D per scene [%s]", n, r.name);
            test_polytype = r.type;
            test_scene_triangles = n;
            test_run_timing(title, 0, timing_scene);
        }
    test_scene_triangles = saved;
}

}  // namespace vintrel
