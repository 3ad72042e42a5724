// The test program's shared state: the 10 ms test clock (which also
// refreshes an emulated screen), the test palette, the eight patterns and
// the test sprite.
#include "test/test_program.h"

namespace vintrel {

// Holds the globals that start-up, the timing loops and the profiles share, with the routines that
// fill them. Start-up builds the palette and hooks test_tick to the timer, which from then on
// counts time and, while test_real_screen is set, copies screen_bitmap to it. The patterns and the
// sprite are drawn with test_color, whose values depend on the current mode, so they are made anew
// for a mode, and the old ones are freed first.
volatile int test_seconds = 0;
volatile int test_ticks = 0;
int test_profiling = 0;
int test_draw_mode = 0;
const char* const test_draw_mode_names[6] = {"solid", "xor", "copy pattern", "solid pattern", "masked pattern",
                                             "translucent"};
// Start-up copies the detected flags here, because the 3D profile switches cpu_info_has_mmx itself
// and still has to know what the processor offers.
int test_saved_mmx = 0, test_saved_3dnow = 0;
int test_origin_x = -160, test_origin_y = -100;
Palette test_palette;
Bitmap* test_patterns[8] = {};
Bitmap* test_sprite = nullptr;
RleSprite* test_rle_sprite = nullptr;
Bitmap* volatile test_real_screen = nullptr;
int test_mode_card = 0, test_mode_width = 640, test_mode_height = 480, test_mode_depth = 8;

void test_tick() {
    test_ticks = test_ticks + 1;
    // test_ticks runs from 0 to 99: the hundredth call finds 100, resets it and adds a second, as
    // 100 calls of 10 ms make one.
    if (test_ticks > 99) {
        test_ticks = 0;
        test_seconds = test_seconds + 1;
        // The memory screen shown once a second, converted to the real depth.
        if (Bitmap* real = test_real_screen)
            blit(screen_bitmap, real, 0, 0, 0, 0, screen_bitmap->width, screen_bitmap->height);
    }
}

void test_build_palette(Palette* p) {
    for (int i = 0; i < 32; ++i) (*p)[i] = palette_default[i];
    // Levels rise in steps of 2, so base 32 with i = 31 sets entry 63 to red 62.
    const auto ramp = [p](int base, int i, bool r, bool g, bool b) {
        const uint8_t v = uint8_t(2 * i);
        (*p)[base + i] = RgbColor{uint8_t(r ? v : 0), uint8_t(g ? v : 0), uint8_t(b ? v : 0), 0};
    };
    for (int i = 0; i < 32; ++i) {
        ramp(32, i, true, false, false);
        ramp(64, i, false, true, false);
        ramp(96, i, false, false, true);
        ramp(128, i, true, true, false);
        ramp(160, i, true, false, true);
        ramp(192, i, false, true, true);
    }
    // One step shorter than the other ramps: the greys end at entry 254 with level 60, leaving 255
    // for the black set below.
    for (int i = 0; i <= 30; ++i) ramp(224, i, true, true, true);
    (*p)[255] = RgbColor{0, 0, 0, 0};
}

void test_destroy_patterns_and_sprite() {
    if (test_rle_sprite) rle_sprite_destroy(test_rle_sprite);
    if (test_sprite) bitmap_destroy(test_sprite);
    test_rle_sprite = nullptr;
    test_sprite = nullptr;
    // Taken by reference so that the null lands in the array itself; a repeated call then finds
    // nothing to free.
    for (Bitmap*& pattern : test_patterns) {
        if (pattern) bitmap_destroy(pattern);
        pattern = nullptr;
    }
}

namespace {

Bitmap* blank(int w, int h) {
    Bitmap* b = bitmap_create(w, h);
    // Pixels that are not drawn later keep the mask colour, so masked drawing leaves them out. A
    // failed allocation gives null, which the callers check.
    if (b) fill_all(b, b->ops->mask_pixel);
    return b;
}

void draw_pattern_content(int index, Bitmap* b) {
    const int c = test_color(255);
    switch (index) {
    case 0: putpixel(b, 0, 0, c); break;
    case 1:
        putpixel(b, 0, 0, c);
        putpixel(b, 1, 1, c);
        break;
    case 2:
        vline(b, 0, 0, 4, c);
        hline(b, 0, 0, 4, c);
        break;
    case 3: line(b, 0, 3, 3, 0, c); break;
    case 4:
        for (int i = 0; i <= 14; i += 2) circle(b, 4, 4, i, test_color(i));
        break;
    case 5:
        for (int i = 0; i < 8; ++i) hline(b, 0, i, 8, test_color(i));
        break;
    case 6:
        // The circles sit on the edges and only their inner halves fit. Repeated every 8 pixels,
        // the half at x = 0 meets the one at x = 8 of the neighbouring tile and they form a whole
        // circle.
        circle(b, 0, 4, 3, test_color(2));
        circle(b, 8, 4, 3, test_color(2));
        circle(b, 4, 0, 3, test_color(1));
        circle(b, 4, 8, 3, test_color(1));
        break;
    case 7:
        text_mode(b->ops->mask_pixel);
        textout(b, text_font, "PATTERN!", 0, 0, c);
        break;
    }
}

}  // namespace

void test_make_patterns_and_sprite() {
    test_destroy_patterns_and_sprite();
    static const int sizes[8][2] = {{2, 2}, {2, 2}, {4, 4}, {4, 4}, {8, 8}, {8, 8}, {8, 8}, {64, 8}};
    // Pattern 7 and the sprite's caption both change the text background, so the caller's setting
    // is kept and put back at the end.
    const int saved_background = text_background;
    for (int i = 0; i < 8; ++i) {
        test_patterns[i] = blank(sizes[i][0], sizes[i][1]);
        if (test_patterns[i]) draw_pattern_content(i, test_patterns[i]);
    }
    test_sprite = blank(32, 32);
    if (test_sprite) {
        circlefill(test_sprite, 16, 16, 8, test_color(2));
        circle(test_sprite, 16, 16, 8, test_color(1));
        line(test_sprite, 0, 0, 31, 31, test_color(3));
        line(test_sprite, 31, 0, 0, 31, test_color(3));
        text_mode(-1);
        draw_mode_solid();
        textout(test_sprite, text_font, "Test", 1, 12, test_color(15));
        // Made last, since it is built from the finished sprite. It stays null when the sprite
        // could not be allocated.
        test_rle_sprite = rle_sprite_create(test_sprite);
    }
    text_mode(saved_background);
}

}  // namespace vintrel
