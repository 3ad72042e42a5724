// Mode-X hardware scrolling and the split screen: a 640x400 virtual screen in
// the unchained 320x240 mode, scrolled with pixel precision (start address
// plus pel panning) along a looping path once per retrace, while the bottom
// 40 lines show a fixed status panel through the split screen. The panel is
// the first 40 rows of video memory, where the split part always starts, so
// the playfield lies below it. In a window it runs until the window is
// closed; headless (VINTREL_DISPLAY=headless) it runs for two seconds, saves
// modex_scroll.png in $VINTREL_SCREENSHOT_DIR and ends.
#include <cstdio>

#include "vintrel/display.h"
#include "vintrel/font.h"
#include "vintrel/gfx.h"
#include "vintrel/modex.h"
#include "vintrel/shapes.h"
#include "vintrel/timer.h"
#include "vintrel/vintrel.h"

using namespace vintrel;

namespace {

constexpr int VIEW_W = 320, VIEW_H = 240;
constexpr int PANEL_H = 40;                     // rows 0..39: the split part
constexpr int FIELD_TOP = PANEL_H;              // the playfield below it
constexpr int FIELD_W = 640, FIELD_H = 400 - PANEL_H;
constexpr int SPLIT_LINE = VIEW_H - PANEL_H;

volatile int ticks = 0;
void count_tick() { ticks = ticks + 1; }

void make_palette() {
    Palette pal;
    for (int i = 0; i < 256; ++i) {
        const uint8_t v = uint8_t(i & 63);
        pal[i] = i < 64 ? RgbColor{v, uint8_t(v / 2), 0, 0}
                 : i < 128 ? RgbColor{0, v, uint8_t(v / 2), 0}
                 : i < 192 ? RgbColor{uint8_t(v / 3), 0, v, 0}
                           : RgbColor{v, v, v, 0};
    }
    pal[0] = RgbColor{0, 0, 0, 0};
    palette_set(&pal);
}

// A checkerboard of shaded tiles with rings and labels, so that every
// scroll step shows.
void draw_playfield(Bitmap* b) {
    for (int ty = 0; ty < FIELD_H; ty += 20)
        for (int tx = 0; tx < FIELD_W; tx += 20) {
            const int shade = ((tx / 20 + ty / 20) & 1) ? 64 + 20 + (tx / 20) % 30 : 128 + 10 + (ty / 20) % 40;
            rectfill(b, tx, FIELD_TOP + ty, tx + 19, FIELD_TOP + ty + 19, shade);
        }
    for (int i = 0; i < 12; ++i) {
        const int x = 40 + (i * 151) % 560, y = FIELD_TOP + 30 + (i * 97) % 300;
        circlefill(b, x, y, 18, 10 + i * 4);
        circle(b, x, y, 22, 255);
    }
    text_mode(-1);
    for (int y = 0; y < FIELD_H; y += 80)
        for (int x = 0; x < FIELD_W; x += 160)
            textout_format(b, text_font, x + 8, FIELD_TOP + y + 8, 250, "(%d,%d)", x, y);
}

void draw_panel(Bitmap* b, int x, int y) {
    rectfill(b, 0, 0, VIEW_W - 1, PANEL_H - 1, 200);
    hline(b, 0, 0, VIEW_W - 1, 255);
    text_mode(200);
    textout_format(b, text_font, 8, 8, 255, "Mode-X 320x240, virtual 640x400");
    textout_format(b, text_font, 8, 22, 255, "scroll x %3d  y %3d  split %d", x, y - FIELD_TOP, SPLIT_LINE);
}

}  // namespace

int main() {
    if (lib_init() != 0) {
        std::fprintf(stderr, "modex_scroll: library start-up failed\n");
        return 1;
    }
    if (display_start() != 0) return 1;
    if (timer_install() != 0) {
        std::fprintf(stderr, "modex_scroll: cannot install the timer\n");
        return 1;
    }
    if (gfx_set_mode(int(GFX_MODEX), VIEW_W, VIEW_H, 640, 400) != 0) {
        std::fprintf(stderr, "modex_scroll: %s\n", lib_error_text);
        return 1;
    }
    timer_add_callback(count_tick, 10);
    make_palette();
    draw_playfield(screen_bitmap);
    modex_split_screen(SPLIT_LINE);

    const bool window = display_has_window();
    // Along the edges of the playfield and back, a pixel or two per frame.
    int x = 0, y = FIELD_TOP, dx = 1, dy = 1;
    while (window || ticks < 200) {
        draw_panel(screen_bitmap, x, y);
        gfx_scroll(x, y);
        x += dx;
        y += dy;
        if (x <= 0 || x >= FIELD_W - VIEW_W) dx = -dx;
        if (y <= FIELD_TOP || y >= FIELD_TOP + FIELD_H - SPLIT_LINE) dy = -dy;
    }
    if (display_screenshot_named("modex_scroll.png") != 0) {
        std::fprintf(stderr, "modex_scroll: cannot write modex_scroll.png\n");
        return 1;
    }
    return 0;
}
