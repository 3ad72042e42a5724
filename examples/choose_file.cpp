// Picks a graphics mode, then a file, then asks whether that was right: the
// mode selector, the file selector and a message box one after the other on
// a 320x200 screen. Prints what was chosen on standard output:
//
//   mode 0x56474120 640x480x8 ok
//   file C:\GAMES\README.TXT
//   answer 1
//
// The file selector lists the simulated PC's drives (VINTREL_DRIVE_A ...
// VINTREL_DRIVE_Z, C: is the current directory unless set). In a window the
// mouse and keyboard work it; headless an input script (VINTREL_SCRIPT)
// must drive it.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vintrel/display.h"
#include "vintrel/vintrel.h"

using namespace vintrel;

namespace {

void usage(FILE* out) {
    std::fprintf(out,
                 "usage: choose_file [EXTENSIONS]\n"
                 "Shows the graphics mode selector, then the file selector (listing only\n"
                 "files with one of EXTENSIONS, e.g. \"txt;doc\", when given), then a message\n"
                 "box with the chosen file, and prints the choices. Esc cancels a selector.\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        usage(stdout);
        return 0;
    }
    if (argc > 2) {
        usage(stderr);
        return 2;
    }
    const char* extensions = argc == 2 ? argv[1] : nullptr;
    if (lib_init() != 0) {
        std::fprintf(stderr, "choose_file: library start-up failed\n");
        return 1;
    }
    if (display_start() != 0) return 1;
    const char* script = std::getenv("VINTREL_SCRIPT");
    if (!display_has_window() && !(script && *script)) {
        std::fprintf(stderr, "choose_file: headless it needs an input script (VINTREL_SCRIPT)\n");
        return 1;
    }
    if (timer_install() != 0 || keyboard_install() != 0) {
        std::fprintf(stderr, "choose_file: cannot install the timer and keyboard\n");
        return 1;
    }
    mouse_install();
    if (gfx_set_mode(int(GFX_VGA), 320, 200, 0, 0) != 0) {
        std::fprintf(stderr, "choose_file: %s\n", lib_error_text);
        return 1;
    }
    palette_set(&palette_default);
    fill_all(screen_bitmap, gui_color_bg);

    int card = 0, width = 320, height = 200, depth = 8;
    const int ok = mode_selector_run(&card, &width, &height, &depth);
    std::printf("mode 0x%08X %dx%dx%d %s\n", unsigned(card), width, height, depth, ok ? "ok" : "cancel");
    std::fflush(stdout);

    char path[80] = "";
    if (file_selector_run("Choose a file", path, extensions)) {
        std::printf("file %s\n", path);
        std::fflush(stdout);
        const int answer = alert_show("You chose", path, nullptr, "&Right", "&Wrong", 'r', 'w');
        std::printf("answer %d\n", answer);
    } else {
        std::printf("no file\n");
    }
    return 0;
}
