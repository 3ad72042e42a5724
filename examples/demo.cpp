// The demonstration `make run` shows: four labelled panels in the 320x200
// VGA mode (shapes, the six drawing modes, text with the built-in font, and
// sprites: plain, mirrored, translucent, lit, RLE and compiled). Each panel
// says in its title bar what it shows. In a window the panels take turns
// every four seconds until the window is closed; headless they are saved as
// demo-1-shapes.png ... demo-4-sprites.png in $VINTREL_SCREENSHOT_DIR and the
// program prints where it wrote them.
#include <time.h>

#include <cstdio>

#include "primitives_scene.h"
#include "vintrel/vintrel.h"

using namespace vintrel;

namespace {

// Colours of the shared palette (primitives_scene::make_palette): 0..15
// bright colours, then red, green, blue and grey ramps of 60 entries.
enum : int {
    kBlack = 0, kWhite = 1, kRed = 2, kGreen = 3, kBlue = 4, kYellow = 5, kCyan = 6, kMagenta = 7,
    // The ramps lie end to end: 16 + 60 = 76, 76 + 60 = 136, 136 + 60 = 196 and 196 + 60 = 256. An
    // offset added to a ramp's start must stay within 0 to 59, or the colour comes from the next
    // ramp.
    kOrange = 8, kGrey = 12, kRedRamp = 16, kGreenRamp = 76, kBlueRamp = 136, kGreyRamp = 196,
};

// main fills these in order: the palette, then rgb_map and translucent, then light, which is built
// while rgb_map is the current one. The maps hold palette indices, so a changed palette means
// building them again.
struct Tables {
    Palette palette;
    RgbMap rgb_map;
    ColorMap translucent;
    ColorMap light;
};

// The frame every panel shares: a title bar saying what the panel is and a
// caption line at the bottom.
void panel_frame(Bitmap* b, int number, const char* title, const char* caption) {
    // The panels share one off-screen frame, so it is wiped first or the previous panel would show
    // through.
    clear(b);
    // Corners are inclusive: the title bar takes rows 0 to 11 and the caption rows 189 to 199,
    // which leaves rows 12 to 188 for the panel.
    rectfill(b, 0, 0, 319, 11, kBlueRamp + 30);
    text_mode(-1);
    textout_format(b, text_font, 3, 2, kYellow, "%d/4", number);
    textout(b, text_font, title, 30, 2, kWhite);
    rectfill(b, 0, 189, 319, 199, kGreyRamp + 10);
    textout_middle(b, text_font, caption, 160, 191, kWhite);
}

// A cell with its label under the picture.
void label(Bitmap* b, int x, int y, int w, const char* text) {
    text_mode(-1);
    textout_middle(b, text_font, text, x + w / 2, y, kCyan);
}

// Lays six cells out in three columns and two rows. Cell 4 is column 1, row 1, so x = 1 * 106 + 1
// = 107 and y = 14 + 88 = 102. Its outline ends at y + 85 = 187, just above the caption bar.
void shapes_panel(Bitmap* b) {
    panel_frame(b, 1, "SHAPES", "Outlines, fills, curves, flood fill");
    const int w = 106, h = 88, top = 14;
    for (int cell = 0; cell < 6; ++cell) {
        const int x = (cell % 3) * w + 1, y = top + (cell / 3) * h;
        rect_outline(b, x, y, x + w - 3, y + h - 3, kGrey);
        const int cx = x + w / 2 - 1, cy = y + 36;
        switch (cell) {
            case 0:
                // Twelve rays fan out from the centre to points 8 pixels apart along the top. The
                // colour offset reaches 11 * 5 = 55, still inside the 60-entry ramp.
                for (int i = 0; i < 12; ++i) line(b, cx, cy, x + 4 + i * 8, y + 4, kRedRamp + i * 5);
                for (int i = 0; i < 12; ++i) line(b, cx, cy, x + 4 + i * 8, y + 70, kGreenRamp + i * 5);
                label(b, x, y + h - 13, w, "lines");
                break;
            case 1:
                circlefill(b, cx - 22, cy, 20, kBlue);
                for (int r = 4; r <= 24; r += 5) circle(b, cx + 22, cy, r, kYellow);
                label(b, x, y + h - 13, w, "circles");
                break;
            case 2:
                ellipsefill(b, cx, cy - 18, 40, 10, kGreen);
                ellipse(b, cx, cy + 14, 44, 16, kMagenta);
                arc(b, cx, cy + 14, fixed_from_int(0), fixed_from_int(128), 10, kWhite);
                label(b, x, y + h - 13, w, "ellipses");
                break;
            case 3: {
                triangle(b, x + 8, y + 66, x + 40, y + 6, x + 60, y + 66, kOrange);
                // Ten x,y pairs that alternate between the star's tips and its inner corners. The
                // count given to polygon is of points, 10, not of the 20 numbers.
                const int32_t star[] = {cx + 24, y + 6,  cx + 31, y + 28, cx + 50, y + 28, cx + 35, y + 42,
                                        cx + 42, y + 66, cx + 24, y + 50, cx + 6,  y + 66, cx + 13, y + 42,
                                        cx - 2,  y + 28, cx + 17, y + 28};
                polygon(b, 10, star, kYellow);
                label(b, x, y + h - 13, w, "polygons");
                break;
            }
            case 4: {
                const int32_t curve[8] = {x + 6, y + 66, x + 30, y - 20, x + 70, y + 100, x + 98, y + 10};
                spline(b, curve, kCyan);
                const int32_t curve2[8] = {x + 6, y + 10, x + 40, y + 90, x + 60, y - 10, x + 98, y + 66};
                spline(b, curve2, kRed);
                label(b, x, y + h - 13, w, "splines");
                break;
            }
            case 5:
                // The outlines must be drawn before the fills, as they are what stops them.
                // Circles of radius 14 set 15 apart overlap, so the seeds are chosen inside a
                // single circle: cx - 38 lies in the first (cx - 44 to cx - 16) and left of the
                // second, which starts at cx - 29.
                for (int i = 0; i < 5; ++i) circle(b, cx - 30 + i * 15, cy, 14, kWhite);
                floodfill(b, cx - 38, cy, kRed);
                floodfill(b, cx, cy, kGreen);
                floodfill(b, cx + 38, cy, kBlue);
                label(b, x, y + h - 13, w, "flood fill");
                break;
        }
    }
}

void modes_panel(Bitmap* b, Bitmap* pattern, Tables& t) {
    panel_frame(b, 2, "DRAWING MODES", "One figure in each drawing mode");
    static const char* const names[] = {"solid", "xor", "copy", "s.pat", "mask", "trans"};
    // The colour map is a global that translucent drawing reads, so the caller's map is kept here
    // and put back at the end of the panel.
    ColorMap* previous = current_color_map;
    current_color_map = &t.translucent;
    // The mode number also indexes names, so that array needs an entry for each mode up to
    // DRAW_MODE_TRANS, in the same order.
    for (int mode = 0; mode <= DRAW_MODE_TRANS; ++mode) {
        const int x0 = mode * primitives_scene::CELL_W, y0 = 26;
        // A striped background for XOR and translucency to show on.
        draw_mode_solid();
        rectfill(b, x0, y0, x0 + primitives_scene::CELL_W - 2, y0 + 100, kGreyRamp + 8 + mode * 4);
        // Taking row % 60 keeps the stripe colour within the red ramp.
        for (int row = y0 + 2; row < y0 + 100; row += 6) hline(b, x0, row, x0 + primitives_scene::CELL_W - 2, kRedRamp + row % 60);
        text_mode(-1);
        textout_middle(b, text_font, names[mode], x0 + primitives_scene::CELL_W / 2, 15, kCyan);
        // The pattern goes along only for the modes from DRAW_MODE_COPY_PATTERN to
        // DRAW_MODE_MASKED_PATTERN; the others get a null pointer.
        draw_mode_set(mode, mode >= DRAW_MODE_COPY_PATTERN && mode <= DRAW_MODE_MASKED_PATTERN ? pattern : nullptr, x0,
                      y0);
        primitives_scene::draw_figure(b, x0, y0, 10 + mode * 30);
    }
    // The drawing mode outlives this function. Without the reset, the next panel's fills would
    // still be drawn in the last mode of the loop.
    draw_mode_solid();
    current_color_map = previous;
    textout(b, text_font, "copy:  pattern copied", 8, 134, kWhite);
    textout(b, text_font, "s.pat: pattern in one colour", 8, 146, kWhite);
    textout(b, text_font, "mask:  only the pattern's dots", 8, 158, kWhite);
    textout(b, text_font, "trans: half colour, half backdrop", 8, 170, kWhite);
}

void text_panel(Bitmap* b) {
    panel_frame(b, 3, "TEXT", "Built-in 8x8 font, codes 32 to 255");
    text_mode(-1);
    textout(b, text_font, "textout: left-aligned", 8, 18, kWhite);
    textout_middle(b, text_font, "textout_middle: centred", 160, 30, kYellow);
    rect_outline(b, 7, 40, 312, 50, kGrey);
    // The limits 9 and 311 keep the spread text just inside the outline drawn from 7 to 312.
    textout_spread(b, text_font, "textout_spread fills the box", 9, 311, 42, 100, kGreen);
    // The background colour stays in force for later text until text_mode(-1) makes it transparent
    // again.
    text_mode(kBlueRamp + 20);
    textout(b, text_font, " text_mode(colour): a background ", 8, 56, kWhite);
    text_mode(-1);
    // Labels are four characters of 8 pixels, 32 in all, so a step of 38 leaves a gap of 6 between
    // them.
    for (int i = 0; i < 8; ++i) textout_format(b, text_font, 8 + i * 38, 70, 2 + i, "col%d", 2 + i);
    // Every glyph, 32 to a row.
    for (int code = 32; code < 256; ++code) {
        const char text[2] = {char(code), 0};
        const int n = code - 32;
        // The 224 codes make seven rows. Code 65 gives n = 33, so row 1, column 1, at x = 40 and y
        // = 100. Codes 32 to 127 are white and those from 128 up are orange.
        textout(b, text_font, text, 32 + (n % 32) * 8, 88 + (n / 32) * 12, n < 96 ? kWhite : kOrange);
    }
}

// Returns null when the bitmap cannot be made; otherwise the caller owns the ball and must destroy
// it.
Bitmap* make_ball() {
    Bitmap* ball = bitmap_create_depth(8, 32, 32);
    if (!ball) return nullptr;
    // Pixels left at index 0 are the see-through part of the sprite, so the corners have to be
    // cleared before the ball is drawn.
    clear(ball);
    // Shaded from the blue ramp, brightest towards the upper left.
    for (int r = 15; r > 0; --r) circlefill(ball, 15 - (15 - r) / 3, 15 - (15 - r) / 3, r, kBlueRamp + 59 - r * 3);
    rectfill(ball, 13, 4, 18, 27, kYellow);
    // The bar is symmetrical in the 32x32 square, with 13 columns free on both sides and 4 rows
    // above and below. The triangle in the upper right is what makes the mirrored sprites easy to
    // tell apart.
    triangle(ball, 20, 6, 28, 10, 20, 14, kRed);
    return ball;
}

void sprites_panel(Bitmap* b, Bitmap* ball, Tables& t) {
    panel_frame(b, 4, "SPRITES", "One sprite, eight ways to draw it");
    // A backdrop so that transparency and translucency show.
    for (int y = 12; y < 189; ++y) hline(b, 0, y, 319, kGreenRamp + (y / 4) % 30 + 10);
    for (int x = 0; x < 320; x += 16) vline(b, x, 12, 188, kGreyRamp + 40);
    // Both forms are made from the ball on each call and destroyed before returning. If one cannot
    // be made, its place shows the label without a picture.
    RleSprite* rle = rle_sprite_create(ball);
    CompiledSprite* compiled = compiled_sprite_create(ball, 0);
    const struct {
        const char* name;
        int x, y;
    } places[] = {
        {"plain", 20, 30},    {"v mirror", 100, 30}, {"h mirror", 180, 30}, {"both", 260, 30},
        {"trans", 20, 110},   {"lit", 100, 110},     {"RLE", 180, 110},     {"compiled", 260, 110},
    };
    // The case numbers follow the order of places, so a new entry or a swap there must be matched
    // in the switch.
    for (int i = 0; i < 8; ++i) {
        const int x = places[i].x, y = places[i].y;
        switch (i) {
            case 0: draw_sprite(b, ball, x, y); break;
            case 1: draw_sprite_vmirror(b, ball, x, y); break;
            case 2: draw_sprite_hmirror(b, ball, x, y); break;
            case 3: draw_sprite_vhmirror(b, ball, x, y); break;
            case 4:
                // The translucent and the lit sprite need different maps, so each case sets its
                // own just before drawing.
                current_color_map = &t.translucent;
                draw_trans_sprite(b, ball, x, y);
                break;
            case 5:
                current_color_map = &t.light;
                draw_lit_sprite(b, ball, x, y, 128);
                break;
            case 6:
                if (rle) draw_rle_sprite(b, rle, x, y);
                break;
            case 7:
                if (compiled) draw_compiled_sprite(b, compiled, x, y);
                break;
        }
        // A solid background keeps the labels readable on the striped backdrop; the transparent
        // mode returns after the loop.
        text_mode(kBlack);
        textout_middle(b, text_font, places[i].name, x + 16, y + 38, kWhite);
    }
    text_mode(-1);
    if (rle) rle_sprite_destroy(rle);
    if (compiled) compiled_sprite_destroy(compiled);
}

void sleep_ms(int ms) {
    // Whole seconds and the rest are split because the nanosecond field must stay below one
    // thousand million: 1500 ms becomes 1 s and 500000000 ns.
    timespec ts{ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&ts, nullptr);
}

}  // namespace

int main() {
    if (lib_init() != 0) {
        std::fprintf(stderr, "demo: library start-up failed: %s\n", lib_error_text);
        return 1;
    }
    if (display_start() != 0) return 1;
    if (gfx_set_mode(int(GFX_VGA), 320, 200, 0, 0) != 0) {
        std::fprintf(stderr, "demo: cannot set the 320x200 mode: %s\n", lib_error_text);
        return 1;
    }

    // Static storage keeps the palette and the maps off the stack.
    static Tables tables;
    primitives_scene::make_palette(&tables.palette);
    palette_set(&tables.palette);
    primitives_scene::make_color_map(&tables.palette, &tables.rgb_map, &tables.translucent);
    RgbMap* previous_rgb = current_rgb_map;
    current_rgb_map = &tables.rgb_map;
    // Fades towards a pale yellow (63, 63, 40 on the palette's scale of 0 to 63), which the lit
    // sprite then shows. The RGB map is made current just for this build and the earlier one
    // restored after it.
    colormap_create_light(&tables.light, &tables.palette, 63, 63, 40, nullptr);
    current_rgb_map = previous_rgb;
    Bitmap* pattern = primitives_scene::make_pattern();
    Bitmap* ball = make_ball();
    Bitmap* frame = bitmap_create_depth(8, 320, 200);
    if (!pattern || !ball || !frame) {
        std::fprintf(stderr, "demo: out of memory\n");
        return 1;
    }

    static const char* const files[] = {"demo-1-shapes.png", "demo-2-modes.png", "demo-3-text.png",
                                        "demo-4-sprites.png"};
    const bool window = display_has_window();
    int result = 0;
    // With a window the condition is always true and turn % 4 cycles through the panels; without
    // one the loop ends after four turns.
    for (int turn = 0; window || turn < 4; ++turn) {
        const int panel = turn % 4;
        // Built off screen, then shown at once.
        switch (panel) {
            case 0: shapes_panel(frame); break;
            case 1: modes_panel(frame, pattern, tables); break;
            case 2: text_panel(frame); break;
            case 3: sprites_panel(frame, ball, tables); break;
        }
        // Waiting for the retrace lets the copy start between two screen refreshes, which reduces
        // tearing.
        wait_for_retrace();
        blit(frame, screen_bitmap, 0, 0, 0, 0, 320, 200);
        if (window) {
            // The window's close button (or Ctrl+Alt+Q) ends the program
            // through exit() during one of these waits.
            for (int i = 0; i < 40; ++i) {
                // Forty naps of 100 ms add up to the four seconds. Short naps bring control to
                // platform_idle about ten times a second; a single long one would leave the window
                // unresponsive.
                sleep_ms(100);
                platform_idle();
            }
            continue;
        }
        char path[512];
        // This path serves the messages; the screenshot call below takes the bare file name.
        display_screenshot_path(files[panel], path, sizeof path);
        if (display_screenshot_named(files[panel]) == 0) {
            std::printf("demo: wrote %s\n", path);
        } else {
            std::fprintf(stderr, "demo: cannot write %s\n", path);
            // A failed picture does not stop the run: the remaining panels are still tried and the
            // exit status becomes 1.
            result = 1;
        }
    }
    // Reached in the headless case alone, since the window loop has no end of its own.
    bitmap_destroy(frame);
    bitmap_destroy(ball);
    bitmap_destroy(pattern);
    lib_exit();
    return result;
}
