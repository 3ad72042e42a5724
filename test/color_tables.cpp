// The colour tables of the translucent and lit tests: above 8 bits a
// translucency blender; in 8-bit modes the RGB map, translucency and
// lighting tables, each built once with a progress bar.
#include <cstdlib>

#include "test/test_program.h"

namespace vintrel {

RgbMap* test_rgb_map = nullptr;
ColorMap* test_trans_table = nullptr;
ColorMap* test_light_table = nullptr;

namespace {

void caption(const char* text) {
    fill_all(screen_bitmap, test_color(0));
    textout_middle(screen_bitmap, text_font, text, screen_bitmap->width / 2, 64, test_color(255));
}

}  // namespace

void test_progress(int position) {
    const int left = (screen_bitmap->width - 256) / 2;
    // The frame is drawn one pixel outside the bar, which has room for positions 0 to 256. On a
    // 640-wide screen the bar starts at 192 and ends at 448.
    rect_outline(screen_bitmap, left - 1, 128, (screen_bitmap->width + 256) / 2 + 1, 140, test_color(255));
    rectfill(screen_bitmap, left, 129, left + position, 139, test_color(1));
}

int test_prepare_tables() {
    // Needs no tables and draws nothing, so it returns 0; building tables overwrites the screen
    // and returns the redraw code instead.
    if (screen_bitmap->ops->depth > 8) {
        blender_set_translucent(0, 0, 0, 128);
        return 0;
    }
    if (test_rgb_map && test_trans_table && test_light_table) return 0;
    mouse_scare();
    text_mode(test_color(0));
    if (!test_rgb_map) {
        caption("Creating RGB table");
        // A failed allocation leaves the pointer null, so the next call tries that table again
        // while keeping those already built.
        test_rgb_map = static_cast<RgbMap*>(std::malloc(sizeof(RgbMap)));
        if (test_rgb_map) {
            rgbmap_create(test_rgb_map, &test_palette, test_progress);
            // Set at once, so that the map is current while the two colour tables are built.
            current_rgb_map = test_rgb_map;
        }
    }
    if (!test_trans_table) {
        caption("Creating translucency table");
        test_trans_table = static_cast<ColorMap*>(std::malloc(sizeof(ColorMap)));
        if (test_trans_table) colormap_create_translucent(test_trans_table, &test_palette, 96, 96, 96, test_progress);
    }
    if (!test_light_table) {
        caption("Creating lighting table");
        test_light_table = static_cast<ColorMap*>(std::malloc(sizeof(ColorMap)));
        if (test_light_table) colormap_create_light(test_light_table, &test_palette, 0, 0, 0, test_progress);
    }
    // Set again here because the map may have been built by an earlier call and another one made
    // current since.
    current_rgb_map = test_rgb_map;
    current_color_map = test_trans_table;
    mouse_unscare();
    return GUI_RESULT_REDRAW;
}

void test_free_tables() {
    // The library's current pointers are dropped before the free, but only where they point at
    // these tables; a map set by others stays.
    if (current_rgb_map == test_rgb_map) current_rgb_map = nullptr;
    if (current_color_map == test_trans_table || current_color_map == test_light_table) current_color_map = nullptr;
    std::free(test_rgb_map);
    std::free(test_trans_table);
    std::free(test_light_table);
    // Null pointers make a second call harmless and let test_prepare_tables build the tables anew.
    test_rgb_map = nullptr;
    test_trans_table = nullptr;
    test_light_table = nullptr;
}

}  // namespace vintrel
