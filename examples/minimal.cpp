// The smallest complete program: starts the library, sets the 320x200 VGA
// mode, draws, saves what the screen shows as minimal.png and ends.
#include <vintrel/vintrel.h>

#include <cstdio>

using namespace vintrel;

int main() {
    if (lib_init() != 0) return 1;
    if (gfx_set_mode(int(GFX_VGA), 320, 200, 0, 0) != 0) {
        std::fprintf(stderr, "minimal: %s\n", lib_error_text);
        return 1;
    }
    clear(screen_bitmap);
    rect_outline(screen_bitmap, 10, 10, 309, 189, 15);
    circlefill(screen_bitmap, 160, 100, 60, 1);
    text_mode(-1);
    textout_middle(screen_bitmap, text_font, "Hello from Vintrel", 160, 96, 14);
    if (display_screenshot("minimal.png") != 0) {
        std::fprintf(stderr, "minimal: cannot write minimal.png\n");
        return 1;
    }
    std::printf("wrote minimal.png\n");
    lib_exit();
    return 0;
}
