// A dialog with every standard item and a menu bar: labels, an edit box, a
// check box, two radio groups, two sliders, a list with several items
// flagged, buttons, a word-wrapped text box, a bitmap, an icon button, a
// box, F1 for an about box, and File, View (with a submenu, a ticked and a
// disabled item) and Help menus. When the dialog closes the program prints
// which item closed it and what every item holds.
//
// The mouse, the keyboard and a joystick (VINTREL_JOYSTICK) work it. In a
// window it runs until OK, Esc or File > Quit. Headless with an input
// script (VINTREL_SCRIPT) the script drives it; headless with neither it
// saves dialog.png (dialog32.png at 32 bits) in $VINTREL_SCREENSHOT_DIR.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dialog_scene.h"
#include "vintrel/display.h"
#include "vintrel/vintrel.h"

using namespace vintrel;

namespace {

void usage(FILE* out) {
    std::fprintf(out,
                 "usage: dialog [--depth 8|32]\n"
                 "Shows a dialog with every standard item and a menu bar on a 320x200 screen\n"
                 "at 8 bits (the VGA) or 32 bits (a VESA mode). Tab and the arrows move the\n"
                 "focus, Alt and a letter opens a menu, Esc closes the dialog.\n");
}

}  // namespace

int main(int argc, char** argv) {
    int depth = 8;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            usage(stdout);
            return 0;
        }
        if (!std::strcmp(argv[i], "--depth") && i + 1 < argc) {
            const char* value = argv[++i];
            if (!std::strcmp(value, "8") || !std::strcmp(value, "32")) {
                depth = std::atoi(value);
                continue;
            }
            std::fprintf(stderr, "dialog: --depth takes 8 or 32 (found \"%s\")\n", value);
            return 2;
        }
        std::fprintf(stderr, "dialog: unknown argument \"%s\"\n", argv[i]);
        usage(stderr);
        return 2;
    }

    if (lib_init() != 0) {
        std::fprintf(stderr, "dialog: library start-up failed\n");
        return 1;
    }
    if (display_start() != 0) return 1;
    if (timer_install() != 0 || keyboard_install() != 0) {
        std::fprintf(stderr, "dialog: cannot install the timer and keyboard\n");
        return 1;
    }
    const bool has_mouse = mouse_install() >= 0;
    // The stick moves the focus, its buttons press what has it.
    joystick_install(JOY_TYPE_AUTODETECT);
    gfx_set_color_depth(depth);
    if (gfx_set_mode(depth == 8 ? int(GFX_VGA) : GFX_CARD_AUTO, 320, 200, 0, 0) != 0) {
        std::fprintf(stderr, "dialog: no %d-bit 320x200 mode: %s\n", depth, lib_error_text);
        return 1;
    }
    palette_set(&palette_default);

    static dialog_scene::Scene scene;
    if (!dialog_scene::build(&scene)) {
        std::fprintf(stderr, "dialog: out of memory\n");
        return 1;
    }
    const char* script = std::getenv("VINTREL_SCRIPT");
    const bool interactive = display_has_window() || (script && *script);
    int result = 0;
    if (interactive) {
        if (!has_mouse) std::printf("no mouse: keyboard only\n");
        const int closed_by = dialog_run(scene.items, dialog_scene::NAME);
        char state[512];
        dialog_scene::describe(&scene, state, sizeof state);
        std::printf("closed by %d\n%s\n", closed_by, state);
    } else {
        // One cycle draws the whole dialog.
        DialogRunState* s = dialog_begin(scene.items, dialog_scene::NAME);
        if (s) {
            dialog_step(s);
            dialog_finish(s);
        }
        const char* name = depth == 8 ? "dialog.png" : "dialog32.png";
        if (display_screenshot_named(name) != 0) {
            std::fprintf(stderr, "dialog: cannot write %s\n", name);
            result = 1;
        }
    }
    dialog_scene::destroy(&scene);
    return result;
}
