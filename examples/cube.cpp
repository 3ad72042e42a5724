// Sets the 320x200 VGA mode and shows a rotating, texture-mapped, lit cube
// drawn with the polygon rasterizer beside a small scene drawn by the
// scanline scene renderer. In a window it turns until the window is closed;
// headless (VINTREL_DISPLAY=headless) it saves two frames, cube.png and
// cube_turned.png, in $VINTREL_SCREENSHOT_DIR and ends.
#include <cstdio>
#include <memory>

#include "cube_scene.h"
#include "vintrel/blit.h"
#include "vintrel/display.h"
#include "vintrel/gfx.h"
#include "vintrel/timer.h"
#include "vintrel/vintrel.h"

using namespace vintrel;

int main() {
    if (lib_init() != 0) {
        std::fprintf(stderr, "cube: library start-up failed\n");
        return 1;
    }
    if (display_start() != 0) return 1;
    const bool window = display_has_window();
    if (window && timer_install() != 0) {
        std::fprintf(stderr, "cube: cannot install the timer\n");
        return 1;
    }
    if (gfx_set_mode(int(GFX_VGA), 320, 200, 0, 0) != 0) {
        std::fprintf(stderr, "cube: %s\n", lib_error_text);
        return 1;
    }
    auto tables = std::make_unique<cube_scene::Tables>();
    cube_scene::make_tables(tables.get());
    palette_set(&tables->palette);
    Bitmap* bricks = cube_scene::make_brick_texture(*tables);
    Bitmap* glass = cube_scene::make_glass_texture(*tables);
    Bitmap* frame = bitmap_create(320, 200);
    if (!bricks || !glass || !frame) {
        std::fprintf(stderr, "cube: out of memory\n");
        return 1;
    }

    int result = 0;
    if (window) {
        for (float angle = 0;; angle += 1.0f) {
            cube_scene::draw(frame, tables.get(), bricks, glass, angle);
            wait_for_retrace();
            blit(frame, screen_bitmap, 0, 0, 0, 0, 320, 200);
        }
    } else {
        const struct {
            float angle;
            const char* name;
        } shots[] = {{20.0f, "cube.png"}, {52.0f, "cube_turned.png"}};
        for (const auto& shot : shots) {
            cube_scene::draw(frame, tables.get(), bricks, glass, shot.angle);
            blit(frame, screen_bitmap, 0, 0, 0, 0, 320, 200);
            if (display_screenshot_named(shot.name) != 0) {
                std::fprintf(stderr, "cube: cannot write %s\n", shot.name);
                result = 1;
            }
        }
    }
    bitmap_destroy(frame);
    bitmap_destroy(glass);
    bitmap_destroy(bricks);
    return result;
}
