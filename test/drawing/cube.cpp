// The rotating textured cube of the "polygon&3d()" entry: every polygon type
// in turn, rotated with the arrow keys, zoomed with + and -, the texture
// tiled with Enter.
#include "test/drawing/drawing_tests.h"

namespace vintrel {

namespace {

// Arrow keys are recognised by scan code, the high byte of what key_read returns.
constexpr int SCAN_UP = 0x48, SCAN_LEFT = 0x4B, SCAN_RIGHT = 0x4D, SCAN_DOWN = 0x50;

const char* const polytype_names[POLYTYPE_COUNT] = {
    "POLYTYPE_FLAT",          "POLYTYPE_GCOL",          "POLYTYPE_GRGB",           "POLYTYPE_ATEX",
    "POLYTYPE_PTEX",          "POLYTYPE_ATEX_MASK",     "POLYTYPE_PTEX_MASK",      "POLYTYPE_ATEX_LIT",
    "POLYTYPE_PTEX_LIT",      "POLYTYPE_ATEX_MASK_LIT", "POLYTYPE_PTEX_MASK_LIT",  "POLYTYPE_ATEX_TRANS",
    "POLYTYPE_PTEX_TRANS",    "POLYTYPE_ATEX_MASK_TRANS", "POLYTYPE_PTEX_MASK_TRANS",
};

// Corners 0..7, then the six normal points.
const float cube_points[14][3] = {
    {-32, -32, -32}, {-32, 32, -32}, {32, 32, -32}, {32, -32, -32}, {-32, -32, 32}, {-32, 32, 32}, {32, 32, 32},
    {32, -32, 32},   {-32, -32, -33}, {-32, -32, 33}, {-33, 32, -32}, {33, 32, -32}, {32, -33, 32}, {32, 33, 32},
};
const int cube_faces[6][5] = {
    {0, 3, 2, 1, 8}, {4, 5, 6, 7, 9}, {0, 1, 5, 4, 10}, {2, 3, 7, 6, 11}, {7, 3, 0, 4, 12}, {6, 5, 1, 2, 13},
};
// 31 is the last texel of the 32x32 texture.
const int corner_uv[8][2] = {{0, 0}, {0, 31}, {31, 31}, {31, 0}, {31, 0}, {31, 31}, {0, 31}, {0, 0}};
// One value per corner, read as a palette colour or, for lit types, as a light level.
const int corner_values[8] = {48, 153, 85, 221, 64, 187, 119, 240};

// This range test and the next rely on the order of the polygon types: the lit ones stand together
// and the translucent ones come last.
bool is_lit(int type) { return type >= POLYTYPE_ATEX_LIT && type <= POLYTYPE_PTEX_MASK_LIT; }
bool is_trans(int type) { return type >= POLYTYPE_ATEX_TRANS; }
// The masked translucent types are left out; draw_frame catches them through is_trans.
bool is_masked(int type) {
    return type == POLYTYPE_ATEX_MASK || type == POLYTYPE_PTEX_MASK || type == POLYTYPE_ATEX_MASK_LIT ||
           type == POLYTYPE_PTEX_MASK_LIT;
}

struct Cube {
    float x_angle = -16, y_angle = 24, z = 128;
    int tile = 1;
    int type = POLYTYPE_FLAT;
    // Has no default: it must be filled before the first draw_frame.
    int uv[8][2];
    PolyVertexF v[14];
    bool back[6];
};

// Draws one of the two groups, so that the caller can put the far faces down before the near ones;
// there is no depth buffer.
void draw_faces(Bitmap* work, Bitmap* texture, Cube& cube, bool back) {
    for (int f = 0; f < 6; ++f) {
        if (cube.back[f] != back) continue;
        const int* fc = cube_faces[f];
        quadrangle3d_float(work, cube.type, texture, &cube.v[fc[0]], &cube.v[fc[1]], &cube.v[fc[2]], &cube.v[fc[3]]);
    }
}

void draw_frame(Bitmap* work, Bitmap* texture, Cube& cube) {
    fill_all(work, test_color(8));
    FloatMatrix m, camera;
    matrix_get_transformation_f(&m, 1, cube.x_angle, cube.y_angle, 0, 0, 0, cube.z);
    matrix_get_camera_f(&camera, 0, 0, 0, 0, 0, 1, 0, -1, 0, 32, 1);
    float p[14][3];
    for (int i = 0; i < 14; ++i)
        matrix_apply_f(&m, cube_points[i][0], cube_points[i][1], cube_points[i][2], &p[i][0], &p[i][1], &p[i][2]);
    for (int i = 0; i < 8; ++i) {
        const int value = corner_values[i];
        // The meaning of a corner's colour depends on the type. GRGB wants red, green and blue
        // packed as 0xRRGGBB, lit types want the bare level (85 stays 85), and the others take a
        // colour in the screen's format.
        int color = test_color(value);
        if (cube.type == POLYTYPE_GRGB)
            color = color_get_red(test_color(value)) << 16 | color_get_green(test_color(value)) << 8 |
                    color_get_blue(test_color(value));
        else if (is_lit(cube.type))
            color = value;
        cube.v[i].c = color;
        cube.v[i].u = float(cube.uv[i][0]);
        cube.v[i].v = float(cube.uv[i][1]);
    }
    for (int f = 0; f < 6; ++f) {
        const float* first = p[cube_faces[f][0]];
        const float* normal = p[cube_faces[f][4]];
        const float dot = (normal[0] - first[0]) * first[0] + (normal[1] - first[1]) * first[1] +
                          (normal[2] - first[2]) * first[2];
        cube.back[f] = dot >= 0;
    }
    for (int i = 0; i < 14; ++i) {
        float x, y, z;
        matrix_apply_f(&camera, p[i][0], p[i][1], p[i][2], &x, &y, &z);
        projection_apply_f(x, y, z, &cube.v[i].x, &cube.v[i].y);
        // The depth is kept beside the projected position for the polygon types that need it to
        // map the texture in perspective.
        cube.v[i].z = z;
    }
    ColorMap* table = is_trans(cube.type) ? test_trans_table : test_light_table;
    // A table can be null, for instance when none has been built; the current map then stays.
    if (table) current_color_map = table;
    const bool flat_mode = cube.type == POLYTYPE_FLAT && test_draw_mode != 0;
    // Back faces are drawn only where they can show through the front: masked, translucent, or
    // flat in a draw mode other than 0. They go first so that the front faces cover them.
    if (is_masked(cube.type) || is_trans(cube.type) || flat_mode) draw_faces(work, texture, cube, true);
    if (cube.type == POLYTYPE_FLAT) {
        if (test_trans_table) current_color_map = test_trans_table;
        // Set after the back pass, so the chosen draw mode applies to the front faces only.
        draw_mode_set(test_draw_mode, test_patterns[6], 0, 0);
    }
    draw_faces(work, texture, cube, false);
    // Without this the pattern or blending would carry over into the next frame's back faces and
    // the texts.
    draw_mode_solid();
    if (gfx_current_driver && gfx_current_driver->hook_vsync) gfx_current_driver->hook_vsync();
    // The frame is built off screen and copied in one go, centred: at 640x480 it lands at (256,
    // 176).
    blit(work, screen_bitmap, 0, 0, (test_screen_w() - 128) / 2, (test_screen_h() - 128) / 2, 128, 128);
}

}  // namespace

int test_menu_polygon3d() {
    static const char* const lines[] = {"Use the arrow keys to rotate the", "cube, + and - to zoom, space to",
                                        "change drawing mode, enter to tile", "the texture, and ESC to finish"};
    text_mode(test_color(0));
    // Comes before the screen is cleared, since building the tables draws captions and a progress
    // bar over it.
    test_prepare_tables();
    Bitmap* work = bitmap_create(128, 128);
    Bitmap* texture = bitmap_create(32, 32);
    if (!work || !texture) {
        // Either bitmap may be the one that failed, so the other is freed on its own.
        if (work) bitmap_destroy(work);
        if (texture) bitmap_destroy(texture);
        return GUI_RESULT_REDRAW;
    }
    blit(test_sprite, texture, 0, 0, 0, 0, 32, 32);
    rect_outline(texture, 0, 0, 31, 31, test_color(1));
    mouse_scare();
    Bitmap* s = screen_bitmap;
    bitmap_set_clip(s, 0, 0, 0, 0);
    fill_all(s, test_color(0));
    test_title("3d polygon test");
    for (int i = 0; i < 4; ++i) textout_middle(s, text_font, lines[i], test_screen_w() / 2, 64 + 16 * i, test_color(15));
    projection_set_viewport(0, 0, 128, 128);
    Cube cube;
    for (int i = 0; i < 8; ++i) {
        cube.uv[i][0] = corner_uv[i][0];
        cube.uv[i][1] = corner_uv[i][1];
    }
    // Matches no type, so the first pass prints the name; after that it is redrawn only when the
    // type changes.
    int shown_type = -1;
    for (;;) {
        if (cube.type != shown_type) {
            rectfill(s, 0, 24, test_screen_w(), 32, test_color(0));
            textout_middle(s, text_font, polytype_names[cube.type], test_screen_w() / 2, 24, test_color(255));
            shown_type = cube.type;
        }
        // One frame is drawn for each key read; between keys the loop idles.
        draw_frame(work, texture, cube);
        while (!key_pressed()) platform_idle();
        const int code = key_read();
        const int scan = code >> 8, ch = code & 0xFF;
        if (ch == 27) break;
        if (scan == SCAN_UP) cube.x_angle += 4;
        else if (scan == SCAN_DOWN) cube.x_angle -= 4;
        else if (scan == SCAN_RIGHT) cube.y_angle += 4;
        else if (scan == SCAN_LEFT) cube.y_angle -= 4;
        else if (ch == ' ') cube.type = (cube.type + 1) % POLYTYPE_COUNT;
        else if (ch == 13) {
            // Nonzero coordinates mark the far edge: they go from 31 to 32 * 2 - 1 = 63, which
            // repeats the texture twice each way, and back. Zeros must stay zero, or the two edges
            // could no longer be told apart.
            cube.tile = cube.tile == 1 ? 2 : 1;
            for (auto& uv : cube.uv)
                for (int& t : uv)
                    if (t) t = 32 * cube.tile - 1;
        } else if (ch == '+') {
            // Steps of 16 from 128 stop exactly at 64 here and at 1024 below.
            if (cube.z > 64) cube.z -= 16;
        } else if (ch == '-') {
            if (cube.z < 1024) cube.z += 16;
        }
    }
    // A lit type may have left the lighting table current; the translucency table is put back for
    // the other tests.
    if (test_trans_table) current_color_map = test_trans_table;
    bitmap_destroy(work);
    bitmap_destroy(texture);
    mouse_unscare();
    return GUI_RESULT_REDRAW;
}

}  // namespace vintrel
