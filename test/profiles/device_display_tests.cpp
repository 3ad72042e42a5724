// Hardware scrolling over the virtual screen (with Mode-X's split screen)
// and the colour-rainbow disc.
#include <cmath>
#include <cstdio>

#include "test/profiles/device_tests.h"

namespace vintrel {

namespace {

// The mask keeps the index within the 256 entries: 256 gives entry 0 and -1 gives entry 255.
int c(int n) { return palette_pixel_map[n & 255]; }

// Compared with bits 8 to 15 of what key_read returns, not with the character in the low byte.
constexpr int kScanUp = 0x48, kScanDown = 0x50, kScanLeft = 0x4B, kScanRight = 0x4D;
constexpr int kScanPageUp = 0x49, kScanPageDown = 0x51;
// The pointer is put back to this spot after each movement, so its distance from here is the
// movement itself and it does not get stuck at an edge during a long scroll.
constexpr int kPointerRest = 32;

bool is_modex() { return gfx_current_driver && gfx_current_driver->tag == GFX_MODEX; }

int clamp(int v, int low, int high) { return v < low ? low : v > high ? high : v; }

void draw_grid(Bitmap* s) {
    const int w = s->width, h = s->height;
    fill_all(s, c(0));
    rect_outline(s, 0, 0, w - 1, h - 1, c(15));
    text_mode(-1);
    char label[8];
    for (int i = 1; i < 16; ++i) {
        const int x = w * i / 16, y = h * i / 16;
        vline(s, x, 1, h - 2, c(i));
        hline(s, 1, y, w - 2, c(i));
        std::snprintf(label, sizeof label, "%x", i);
        textout(s, text_font, label, 2, y - 4, c(15));
        textout(s, text_font, label, w - 9, y - 4, c(15));
        textout(s, text_font, label, x - 4, 2, c(15));
        textout(s, text_font, label, x - 4, h - 9, c(15));
    }
}

void draw_summary(Bitmap* s) {
    const GfxDriver* d = gfx_current_driver;
    char line[192];
    std::snprintf(line, sizeof line, "Graphics driver: %s", d && d->title ? d->title : "");
    textout(s, text_font, line, 32, 32, c(15));
    std::snprintf(line, sizeof line, "Description: %s", d && d->description ? d->description : "");
    textout(s, text_font, line, 32, 48, c(15));
    std::snprintf(line, sizeof line, "Specs: %s", test_resolution_line);
    textout(s, text_font, line, 32, 64, c(15));
    std::snprintf(line, sizeof line, "Color depth: %s", test_depth_line ? test_depth_line : "");
    textout(s, text_font, line, 32, 80, c(15));
    textout(s, text_font, test_caps_line, 32, 96, c(15));
    // Without a scroll hook the keys still change the position in the loop, so this line tells the
    // user why the picture may stay still.
    if (!d || !d->hook_scroll) textout(s, text_font, "Hardware scrolling not supported", 32, 112, c(15));
    else if (is_modex()) textout(s, text_font, "PGUP/PGDN to adjust the split screen", 32, 112, c(15));
}

}  // namespace

// The split is clamped first because the limit of y depends on it. With a virtual screen of
// 800x600, a view of 320x200 and a split of 150, x may reach 480 and y 450. A virtual screen no
// larger than the view pins the position to 0 instead of giving a negative limit.
TestScroll test_clamp_scroll(TestScroll s, int virtual_width, int virtual_height, int visible_width,
                             int visible_height) {
    s.split = clamp(s.split, 1, visible_height);
    s.x = clamp(s.x, 0, virtual_width > visible_width ? virtual_width - visible_width : 0);
    s.y = clamp(s.y, 0, virtual_height > s.split ? virtual_height - s.split : 0);
    return s;
}

// Each pass gathers mouse movement and at most one key into the position, clamps it, and then
// scrolls. A mouse button or a key other than the six ends the loop. The pointer position is saved
// first because the loop keeps moving the pointer to its resting spot.
int test_menu_scrolling() {
    Bitmap* s = screen_bitmap;
    const GfxDriver* d = gfx_current_driver;
    const int visible_width = d ? d->view_width : s->width, visible_height = d ? d->view_height : s->height;
    const int saved_x = mouse_state.x, saved_y = mouse_state.y;
    TestScroll pos{0, 0, visible_height * 3 / 4};
    mouse_show(nullptr);

    bitmap_set_clip(s, 0, 0, s->width - 1, s->height - 1);
    draw_grid(s);
    draw_summary(s);

    mouse_set_position(kPointerRest, kPointerRest);
    for (;;) {
        platform_idle();
        if (mouse_state.buttons) break;
        if (mouse_state.x != kPointerRest || mouse_state.y != kPointerRest) {
            pos.x += mouse_state.x - kPointerRest;
            pos.y += mouse_state.y - kPointerRest;
            mouse_set_position(kPointerRest, kPointerRest);
        }
        if (key_pressed()) {
            const int scan = (key_read() >> 8) & 0xFF;
            if (scan == kScanUp) --pos.y;
            else if (scan == kScanDown) ++pos.y;
            else if (scan == kScanLeft) --pos.x;
            else if (scan == kScanRight) ++pos.x;
            else if (scan == kScanPageUp) ++pos.split;
            else if (scan == kScanPageDown) --pos.split;
            else break;
        }
        // The clamped values are stored back, so pushing on against an edge does not add up and
        // the first step back moves the view at once.
        pos = test_clamp_scroll(pos, s->width, s->height, visible_width, visible_height);
        gfx_scroll(pos.x, pos.y);
        if (is_modex()) modex_split_screen(pos.split);
    }
    while (mouse_state.buttons) platform_idle();
    mouse_set_position(saved_x, saved_y);
    key_clear_buffer();
    // The view goes back to the origin before the pointer is shown again.
    gfx_scroll(0, 0);
    if (is_modex()) modex_split_screen(0);
    mouse_show(s);
    return GUI_RESULT_REDRAW;
}

void test_rainbow_color(float h, float d, int* r, int* g, int* b) {
    const float e = 2 * d;
    const float saturation = e <= 1 ? e : 2 - e;
    const float value = e < 1 ? e : 1;
    color_hsv_to_rgb(h, saturation, value, r, g, b);
}

// Walks 1440 spokes, a quarter of a degree apart, and plots each from the centre outwards to a
// radius of just under 128 pixels. Neighbouring points near the centre fall on the same pixel and
// the last one drawn stays.
int test_menu_rainbows() {
    Bitmap* s = screen_bitmap;
    text_mode(c(0));
    mouse_scare();
    fill_all(s, c(0));
    char title[32];
    std::snprintf(title, sizeof title, "%d bit color...", int(s->ops->depth));
    test_device_title(title);
    const int cx = s->width / 2, cy = s->height / 2;
    // Both accumulated in single precision, so the last ring lies just
    // below the rim.
    for (float h = 0; h < 360; h += 0.25f) {
        const double radians = double(h) * M_PI / 180.0;
        const double cs = std::cos(radians), sn = std::sin(radians);
        for (float d = 0; d < 1; d += 0.005f) {
            int r, g, b;
            test_rainbow_color(h, d, &r, &g, &b);
            // The conversion cuts towards zero, so the offsets stay within 127 pixels of the
            // centre on either side.
            const int x = int(128 * double(d) * cs), y = int(128 * double(d) * sn);
            s->ops->putpixel(s, cx + x, cy + y, color_make(r, g, b));
        }
    }
    textout(s, text_font, "Press a key or mouse button", test_origin_x + 52, s->height - 10, c(15));
    test_wait_key_or_button();
    mouse_unscare();
    return GUI_RESULT_REDRAW;
}

}  // namespace vintrel
