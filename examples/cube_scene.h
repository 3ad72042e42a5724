// The picture of the cube example at a given angle: on the left a rotating
// cube with a perspective-correct, lit texture drawn face by face with
// back faces culled; on the right a small scene (a Gouraud floor, the same
// cube, and a translucent pane cutting through it) drawn by the scanline
// scene renderer. Kept apart from the program so that a test can draw the
// same frame on a memory bitmap.
#pragma once

#include <algorithm>
#include <cmath>

#include "vintrel/bitmap.h"
#include "vintrel/colortable.h"
#include "vintrel/matrix.h"
#include "vintrel/palette.h"
#include "vintrel/polygon.h"

namespace cube_scene {

using namespace vintrel;

inline constexpr int W = 320, H = 200, TEX = 32;
// Index 0 of the 3-3-2 palette is the mask colour (magenta); 254 is black.
inline constexpr int BLACK = 254;

// The 3-3-2 colour cube with its inverse palette, a light map towards black
// and an even translucency map.
struct Tables {
    Palette palette;
    RgbMap rgb_map;
    ColorMap light;
    ColorMap glass;
};

inline void make_tables(Tables* t) {
    palette_generate_332(&t->palette);
    rgbmap_create(&t->rgb_map, &t->palette, nullptr);
    colormap_create_light(&t->light, &t->palette, 0, 0, 0, nullptr);
    colormap_create_translucent(&t->glass, &t->palette, 128, 128, 128, nullptr);
}

// Bricks: orange with dark mortar lines; the glass texture is a blue grid
// whose holes are the mask colour.
inline Bitmap* make_brick_texture(const Tables& t) {
    Bitmap* b = bitmap_create_depth(8, TEX, TEX);
    if (!b) return nullptr;
    for (int y = 0; y < TEX; ++y)
        for (int x = 0; x < TEX; ++x) {
            bool mortar = y % 8 == 0 || (x + (y / 8 % 2) * 8) % 16 == 0;
            int shade = (x * 7 + y * 13) % 5;
            int r = mortar ? 20 : 52 + shade, g = mortar ? 20 : 22 + shade, b2 = mortar ? 20 : 6;
            b->rows[y][x] = t.rgb_map.data[(r >> 1) * 1024 + (g >> 1) * 32 + (b2 >> 1)];
        }
    return b;
}

inline Bitmap* make_glass_texture(const Tables& t) {
    Bitmap* b = bitmap_create_depth(8, TEX, TEX);
    if (!b) return nullptr;
    const uint8_t blue = t.rgb_map.data[(10 >> 1) * 1024 + (30 >> 1) * 32 + (63 >> 1)];
    for (int y = 0; y < TEX; ++y)
        for (int x = 0; x < TEX; ++x) b->rows[y][x] = (x % 8 < 2 || y % 8 < 2) ? blue : 0;
    return b;
}

// The cube's eight corners and six faces (corner indices, counter-clockwise
// seen from outside).
inline constexpr float CORNERS[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                        {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
inline constexpr int FACES[6][4] = {{0, 1, 2, 3}, {5, 4, 7, 6}, {4, 0, 3, 7}, {1, 5, 6, 2}, {4, 5, 1, 0}, {3, 2, 6, 7}};

// The four screen vertices of each face of the cube turned by `angle` (in
// the maths routines' angle units) and placed `distance` in front of the
// viewer; light level from the face's turn towards a light above left.
// Returns whether the face looks towards the viewer.
struct Face {
    PolyVertexF v[4];
    bool front;
};

inline void cube_faces(float angle, float distance, Face out[6]) {
    FloatMatrix m;
    matrix_get_transformation_f(&m, 1.0f, angle, angle * 0.7f, angle * 0.3f, 0, 0, distance);
    float world[8][3];
    for (int i = 0; i < 8; ++i)
        matrix_apply_f(&m, CORNERS[i][0], CORNERS[i][1], CORNERS[i][2], &world[i][0], &world[i][1], &world[i][2]);
    const float uv[4][2] = {{0, 0}, {TEX, 0}, {TEX, TEX}, {0, TEX}};
    for (int f = 0; f < 6; ++f) {
        const float* a = world[FACES[f][0]];
        const float* b = world[FACES[f][1]];
        const float* c = world[FACES[f][2]];
        float nx, ny, nz;
        vector_cross_product_f(b[0] - a[0], b[1] - a[1], b[2] - a[2], c[0] - b[0], c[1] - b[1], c[2] - b[2], &nx, &ny,
                               &nz);
        vector_normalize_f(&nx, &ny, &nz);
        const float lx = -0.5f, ly = -0.6f, lz = -0.62f;
        const float lit = std::clamp(nx * lx + ny * ly + nz * lz, 0.0f, 1.0f);
        const int level = 60 + int(lit * 195);
        for (int k = 0; k < 4; ++k) {
            const float* p = world[FACES[f][k]];
            PolyVertexF& v = out[f].v[k];
            projection_apply_f(p[0], p[1], p[2], &v.x, &v.y);
            v.z = p[2];
            v.u = uv[k][0];
            v.v = uv[k][1];
            v.c = level;
        }
        out[f].front = vertex_normal_z_f(&out[f].v[0], &out[f].v[1], &out[f].v[2]) < 0;
    }
}

// The whole frame into `b` (320x200, 8 bits) at `angle`.
inline void draw(Bitmap* b, Tables* t, Bitmap* bricks, Bitmap* glass, float angle) {
    current_rgb_map = &t->rgb_map;
    fill_all(b, BLACK);

    // Left: the cube face by face.
    bitmap_set_clip(b, 0, 0, W / 2 - 1, H - 1);
    projection_set_viewport(0, 0, W / 2, H);
    current_color_map = &t->light;
    Face faces[6];
    cube_faces(angle, 4.5f, faces);
    for (Face& f : faces) {
        if (!f.front) continue;
        PolyVertexF* v[4] = {&f.v[0], &f.v[1], &f.v[2], &f.v[3]};
        polygon3d_float(b, POLYTYPE_PTEX_LIT, bricks, 4, v);
    }

    // Right: the scene. Polygons may come in any order; the renderer sorts
    // them per line, and the pane cuts through the cube.
    bitmap_set_clip(b, W / 2, 0, W - 1, H - 1);
    projection_set_viewport(W / 2, 0, W / 2, H);
    scene_begin(b, 64, 16);
    PolyVertexF floor[4];
    const float fc[4][3] = {{-3, 1.6f, 2.5f}, {3, 1.6f, 2.5f}, {3, 1.6f, 9}, {-3, 1.6f, 9}};
    const int32_t floor_colours[4] = {0x4040FF, 0x40FF40, 0xFFFF40, 0xFF4040};
    for (int k = 0; k < 4; ++k) {
        projection_apply_f(fc[k][0], fc[k][1], fc[k][2], &floor[k].x, &floor[k].y);
        floor[k].z = fc[k][2];
        floor[k].u = floor[k].v = 0;
        floor[k].c = floor_colours[k];
    }
    PolyVertexF* fv[4] = {&floor[0], &floor[1], &floor[2], &floor[3]};
    scene_add_polygon_float(POLYTYPE_GRGB, nullptr, 4, fv);
    current_color_map = &t->light;
    cube_faces(-angle * 1.3f, 6.0f, faces);
    for (Face& f : faces) {
        if (!f.front) continue;
        PolyVertexF* v[4] = {&f.v[0], &f.v[1], &f.v[2], &f.v[3]};
        scene_add_polygon_float(POLYTYPE_PTEX_MASK_LIT, bricks, 4, v);
    }
    current_color_map = &t->glass;
    PolyVertexF pane[4];
    const float pc[4][3] = {{-2.2f, -1.4f, 5.0f}, {2.0f, -1.4f, 7.0f}, {2.0f, 1.2f, 7.0f}, {-2.2f, 1.2f, 5.0f}};
    const float puv[4][2] = {{0, 0}, {2 * TEX, 0}, {2 * TEX, TEX}, {0, TEX}};
    for (int k = 0; k < 4; ++k) {
        projection_apply_f(pc[k][0], pc[k][1], pc[k][2], &pane[k].x, &pane[k].y);
        pane[k].z = pc[k][2];
        pane[k].u = puv[k][0];
        pane[k].v = puv[k][1];
        pane[k].c = 0;
    }
    PolyVertexF* pv[4] = {&pane[0], &pane[1], &pane[2], &pane[3]};
    scene_add_polygon_float(POLYTYPE_PTEX_MASK_TRANS, glass, 4, pv);
    scene_render();
    scene_begin(b, 0, 0);
    bitmap_set_clip(b, 0, 0, W - 1, H - 1);
}

}  // namespace cube_scene
