// Sets the 320x200 VGA mode and draws every shape: lines, rectangle
// outlines, circles, ellipses, arcs, triangles, polygons, a flood fill,
// splines, XOR drawing, clipping and the trace forms. In a window the picture
// stays until the window is closed; headless (VINTREL_DISPLAY=headless) it is
// saved as shapes.png in $VINTREL_SCREENSHOT_DIR and the program ends.
#include <cstdio>

#include "shapes_scene.h"
#include "vintrel/display.h"
#include "vintrel/gfx.h"
#include "vintrel/vintrel.h"

using namespace vintrel;

int main() {
    if (lib_init() != 0) {
        std::fprintf(stderr, "shapes: library start-up failed\n");
        return 1;
    }
    if (display_start() != 0) return 1;
    if (gfx_set_mode(int(GFX_VGA), 320, 200, 0, 0) != 0) {
        std::fprintf(stderr, "shapes: %s\n", lib_error_text);
        return 1;
    }

    static Palette palette;
    shapes_scene::make_palette(&palette);
    palette_set(&palette);
    shapes_scene::draw(screen_bitmap);

    int result = 0;
    if (display_has_window()) {
        display_run_until_closed();
    } else if (display_screenshot_named("shapes.png") != 0) {
        std::fprintf(stderr, "shapes: cannot write shapes.png\n");
        result = 1;
    }
    return result;
}
