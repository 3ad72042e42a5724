// A VESA mode in high or true colour: 640x480 at 16 bits (or the depth given
// as the argument: 8, 15, 16, 24, 32) on a 1024x768 virtual screen, through
// the first VESA driver the card accepts (VBE 3.0, 2.0 linear, 2.0 banked,
// 1.x). It draws colour gradients, shapes, a sprite and labels, then scrolls
// the view around the virtual screen by hardware, one step per retrace. The
// card is the simulated PC's VINTREL_CARD (vbe1 gives a banked screen). In a
// window it runs until the window is closed; headless it saves
// vesa_modes-1.png (the top left) and vesa_modes-2.png (scrolled) in
// $VINTREL_SCREENSHOT_DIR and ends.
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "vintrel/vintrel.h"

using namespace vintrel;

namespace {

constexpr int VIEW_W = 640, VIEW_H = 480, FIELD_W = 1024, FIELD_H = 768;

int screen_depth = 16;

// At 8 bits the palette is 3-3-2 and the colour is its index.
int rgb(int r, int g, int b) {
    if (screen_depth == 8) return (r >> 5) << 5 | (g >> 5) << 2 | b >> 6;
    return color_make_depth(screen_depth, r, g, b);
}

void draw_field(Bitmap* b, int depth, const char* description) {
    bitmap_set_clip(b, 0, 0, FIELD_W - 1, FIELD_H - 1);
    // Smooth ramps: red across, green down, blue along the diagonal.
    for (int y = 0; y < FIELD_H; ++y)
        for (int x = 0; x < FIELD_W; ++x)
            putpixel(b, x, y, rgb(x * 255 / (FIELD_W - 1), y * 255 / (FIELD_H - 1), 255 - (x + y) * 255 / (FIELD_W + FIELD_H)));
    // Grey and colour scales along the top.
    for (int i = 0; i < 64; ++i) {
        rectfill(b, 16 + i * 9, 40, 24 + i * 9, 60, rgb(i * 4, i * 4, i * 4));
        rectfill(b, 16 + i * 9, 62, 24 + i * 9, 82, rgb(i * 4, 0, 0));
        rectfill(b, 16 + i * 9, 84, 24 + i * 9, 104, rgb(0, i * 4, 0));
        rectfill(b, 16 + i * 9, 106, 24 + i * 9, 126, rgb(0, 0, i * 4));
    }
    for (int i = 0; i < 16; ++i) {
        const int x = 80 + (i * 197) % 860, y = 180 + (i * 131) % 540;
        circlefill(b, x, y, 36, rgb(255 - i * 16, i * 16, (i * 64) & 255));
        circle(b, x, y, 42, rgb(255, 255, 255));
    }
    for (int i = 0; i < 32; ++i) line(b, 0, FIELD_H - 1, i * 32, 140, rgb(255, 255 - i * 8, i * 8));
    rect_outline(b, 0, 0, FIELD_W - 1, FIELD_H - 1, rgb(255, 255, 0));
    // A sprite with transparent holes, drawn along a diagonal.
    Bitmap* sprite = bitmap_create_depth(depth, 48, 48);
    if (sprite) {
        const int mask = sprite->ops->mask_pixel;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 48; ++x) {
                const int dx = x - 24, dy = y - 24;
                putpixel(sprite, x, y, dx * dx + dy * dy > 23 * 23 ? mask : ((x / 6 + y / 6) & 1) ? rgb(255, 255, 255) : rgb(200, 0, 160));
            }
        for (int i = 0; i < 10; ++i) draw_sprite(b, sprite, 560 + i * 44, 300 + i * 40);
        bitmap_destroy(sprite);
    }
    text_mode(rgb(0, 0, 64));
    textout_format(b, text_font, 16, 16, rgb(255, 255, 255), "%dx%d, %d bits per pixel, virtual %dx%d", VIEW_W, VIEW_H,
                   depth, FIELD_W, FIELD_H);
    textout_format(b, text_font, 16, 28, rgb(255, 255, 0), "%s", description);
    text_mode(-1);
    for (int y = 160; y < FIELD_H; y += 160)
        for (int x = 0; x < FIELD_W; x += 256)
            textout_format(b, text_font, x + 8, y, rgb(255, 255, 255), "(%d,%d)", x, y);
    bitmap_set_clip(b, 0, 0, VIEW_W - 1, VIEW_H - 1);
}

bool screenshot(const char* name) {
    if (display_screenshot_named(name) == 0) return true;
    std::fprintf(stderr, "vesa_modes: cannot write %s\n", name);
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    const int depth = argc > 1 ? std::atoi(argv[1]) : 16;
    if (depth != 8 && depth != 15 && depth != 16 && depth != 24 && depth != 32) {
        std::fprintf(stderr, "vesa_modes: the depth is one of 8, 15, 16, 24, 32, not \"%s\"\n", argv[1]);
        return 1;
    }
    if (lib_init() != 0) {
        std::fprintf(stderr, "vesa_modes: library start-up failed\n");
        return 1;
    }
    if (display_start() != 0) return 1;
    gfx_set_color_depth(depth);
    screen_depth = depth;
    bool opened = false;
    for (uint32_t driver : {GFX_VESA3, GFX_VESA2L, GFX_VESA2B, GFX_VESA1})
        if (!opened && gfx_set_mode(int(driver), VIEW_W, VIEW_H, FIELD_W, FIELD_H) == 0) opened = true;
    if (!opened) {
        std::fprintf(stderr, "vesa_modes: no VESA driver opens %dx%d at %d bits: %s\n", VIEW_W, VIEW_H, depth,
                     lib_error_text);
        return 1;
    }
    if (depth == 8) {
        // A 3-3-2 palette, so that the colours above still mean something.
        Palette p;
        for (int i = 0; i < 256; ++i)
            p[i] = RgbColor{uint8_t((i >> 5) * 63 / 7), uint8_t(((i >> 2) & 7) * 63 / 7), uint8_t((i & 3) * 63 / 3), 0};
        palette_set(&p);
    }
    draw_field(screen_bitmap, depth, gfx_current_driver->description);

    const bool window = display_has_window();
    if (!window && !screenshot("vesa_modes-1.png")) return 1;
    // Around the virtual screen, two pixels a retrace.
    int x = 0, y = 0, dx = 2, dy = 2;
    for (int step = 0; window || step < 72; ++step) {
        gfx_scroll(x, y);
        x += dx;
        y += dy;
        if (x <= 0 || x >= FIELD_W - VIEW_W) dx = -dx;
        if (y <= 0 || y >= FIELD_H - VIEW_H) dy = -dy;
    }
    if (!window && !screenshot("vesa_modes-2.png")) return 1;
    lib_exit();
    return 0;
}
