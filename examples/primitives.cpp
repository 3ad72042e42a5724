// Sets the 320x200 VGA mode and draws every primitive in every drawing mode,
// unclipped (top row) and clipped (bottom row). In a window the picture stays
// until the window is closed; headless (VINTREL_DISPLAY=headless) it is saved
// as primitives.png in $VINTREL_SCREENSHOT_DIR and the program ends.
#include <cstdio>

#include "primitives_scene.h"
#include "vintrel/display.h"
#include "vintrel/gfx.h"
#include "vintrel/vintrel.h"

using namespace vintrel;

int main() {
    if (lib_init() != 0) {
        std::fprintf(stderr, "primitives: library start-up failed\n");
        return 1;
    }
    if (display_start() != 0) return 1;
    if (gfx_set_mode(int(GFX_VGA), 320, 200, 0, 0) != 0) {
        std::fprintf(stderr, "primitives: %s\n", lib_error_text);
        return 1;
    }

    static Palette palette;
    static RgbMap rgb_map;
    static ColorMap color_map;
    primitives_scene::make_palette(&palette);
    palette_set(&palette);
    primitives_scene::make_color_map(&palette, &rgb_map, &color_map);
    Bitmap* pattern = primitives_scene::make_pattern();
    if (!pattern) {
        std::fprintf(stderr, "primitives: out of memory\n");
        return 1;
    }

    primitives_scene::draw(screen_bitmap, pattern, &color_map);

    int result = 0;
    if (display_has_window()) {
        display_run_until_closed();
    } else if (display_screenshot_named("primitives.png") != 0) {
        std::fprintf(stderr, "primitives: cannot write primitives.png\n");
        result = 1;
    }
    bitmap_destroy(pattern);
    return result;
}
