// The blit timings: the overlapping-blit demonstration, then screen and
// memory sources, aligned, masked and clipped.
#include "test/drawing/drawing_tests.h"

namespace vintrel {

namespace {

// Held at file level because the drawing lambda is passed as a plain function pointer and so can't
// capture a local. timing_blit() owns it: it is created per run, then destroyed and set back to
// null.
Bitmap* blit_image = nullptr;

// Centres the 64-pixel image but keeps x a multiple of four: at width 320, 256 / 8 * 4 gives 128.
int source_x() { return ((test_screen_w() - 64) / 8) * 4; }
int source_y() { return test_origin_y + 32; }

// The 64 x 32 image the timings copy.
Bitmap* make_blit_image() {
    Bitmap* b = bitmap_create(64, 32);
    if (!b) return nullptr;
    // A masked run needs a background in the mask colour, since those are the pixels masked_blit()
    // leaves out.
    fill_all(b, test_blit_masked ? b->ops->mask_pixel : test_color(0));
    circlefill(b, 32, 16, 16, test_color(4));
    circlefill(b, 32, 16, 10, test_color(2));
    circlefill(b, 32, 16, 6, test_color(1));
    line(b, 0, 0, 63, 31, test_color(255));
    line(b, 63, 0, 0, 31, test_color(255));
    rect_outline(b, 8, 4, 56, 28, test_color(3));
    rect_outline(b, 0, 0, 63, 31, test_color(15));
    return b;
}

// Copies a 96 x 96 block one pixel at a time along (dx, dy), `count` times.
void shift_block(int dx, int dy, int count) {
    const int x = test_origin_x + 112, y = test_origin_y + 52;
    for (int i = 0; i < count; ++i) {
        // The rectangles are the same on every pass, yet the picture travels, because each pass
        // reads what the last one wrote. Moving back swaps source and destination.
        if (dx > 0 || dy > 0) blit(screen_bitmap, screen_bitmap, x, y, x + dx, y + dy, 96, 96);
        else blit(screen_bitmap, screen_bitmap, x - dx, y - dy, x, y, 96, 96);
        timer_rest(5);
    }
}

void overlapping_blits() {
    Bitmap* s = screen_bitmap;
    bitmap_set_clip(s, 0, 0, 0, 0);
    fill_all(s, test_color(0));
    textout_middle(s, text_font, "Testing overlapping blits", test_screen_w() / 2, 6, 15);
    for (int i = 0; i < 30; ++i) circle(s, test_origin_x + 160, test_origin_y + 100, i, test_color(i));
    // The shifts on each axis cancel out (16 - 32 + 16). The circles reach 29 pixels from the
    // centre, so at 16 pixels off they still fit inside the 96-pixel block.
    shift_block(1, 0, 16);
    shift_block(-1, 0, 32);
    shift_block(1, 0, 16);
    shift_block(0, 1, 16);
    shift_block(0, -1, 32);
    shift_block(0, 1, 16);
}

}  // namespace

void timing_blit() {
    blit_image = make_blit_image();
    if (!blit_image) {
        fill_all(screen_bitmap, test_color(0));
        textout(screen_bitmap, text_font, "Out of memory!", 50, 50, test_color(15));
        while (!test_wait_exit()) {
        }
        test_count = -1;
        return;
    }
    // Must come after test_run_timing() has cleared the screen, or the source would be wiped.
    if (test_blit_from_screen) blit(blit_image, screen_bitmap, 0, 0, source_x(), source_y(), 64, 32);
    test_timing_loop(
        [](int) {
            int x = 60 + (rand() & 127);
            // Clears the low two bits, so 67 becomes 64.
            if (test_blit_aligned) x &= ~3;
            const int y = 50 + (rand() & 63);
            Bitmap* from = test_blit_from_screen ? screen_bitmap : blit_image;
            const int sx = test_blit_from_screen ? source_x() : 0;
            const int sy = test_blit_from_screen ? source_y() : 0;
            // The on-screen source covers rows 32 to 63 of the test area. The extra 24 makes the
            // lowest y 74, so copies never overwrite it.
            const int dy = test_origin_y + y + (test_blit_from_screen ? 24 : 0);
            if (test_blit_masked) masked_blit(from, screen_bitmap, sx, sy, test_origin_x + x, dy, 64, 32);
            else blit(from, screen_bitmap, sx, sy, test_origin_x + x, dy, 64, 32);
            return 1;
        },
        false);
    bitmap_destroy(blit_image);
    blit_image = nullptr;
}

void test_time_blits() {
    mouse_scare();
    overlapping_blits();
    const struct {
        const char* title;
        int from_screen, aligned, masked, clipped;
    } runs[] = {
        {"timing blit screen->screen", 1, 0, 0, 0},
        {"timing blit screen->screen (aligned)", 1, 1, 0, 0},
        {"timing blit memory->screen", 0, 0, 0, 0},
        {"timing blit memory->screen (aligned)", 0, 1, 0, 0},
        {"timing masked blit screen->screen", 1, 0, 1, 0},
        {"timing masked blit memory->screen", 0, 0, 1, 0},
        {"timing blit [clipped]", 0, 0, 0, 1},
    };
    for (const auto& r : runs) {
        // Masked copies within video memory only where the card does them.
        if (r.masked && r.from_screen && !(gfx_caps & GFX_HW_VRAM_BLIT_MASKED)) continue;
        // Set before the run, as timing_blit() reads the flags both to build its image and on
        // every copy.
        test_blit_from_screen = r.from_screen;
        test_blit_aligned = r.aligned;
        test_blit_masked = r.masked;
        test_run_timing(r.title, r.clipped, timing_blit);
    }
    test_blit_from_screen = test_blit_aligned = test_blit_masked = 0;
    mouse_unscare();
}

}  // namespace vintrel
