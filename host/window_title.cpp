// The window's title.
#include "host/window_title.h"

#include <cstdio>

#include "host/host_keys.h"
#include "platform/keyboard_controller.h"
#include "platform/machine.h"
#include "vintrel/platform.h"

namespace vintrel::pc {

// Builds the title's parts and joins them. The program's name is whatever follows the last
// separator of its path, with "vintrel" standing in when nothing is left.
std::string program_name() {
    const char* path = platform_executable_path();
    if (!path || !*path) return "vintrel";
    // The path may be the PC's own ("C:\\GAMES\\DEMO") or the host's.
    const char* name = path;
    // The colon counts as a separator too, so "C:DEMO" gives "DEMO".
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\' || *p == ':') name = p + 1;
    return *name ? name : "vintrel";
}

const char* keyboard_led_text(Machine& machine) {
    static const char* const texts[8] = {"",         "Scroll",     "Num",          "Num Scroll",
                                         "Caps",     "Caps Scroll", "Num Caps",    "Num Caps Scroll"};
    // Bit 0 is Scroll, bit 1 Num and bit 2 Caps, so 5 gives "Caps Scroll"; the mask keeps the
    // index inside the table.
    return texts[machine.keyboard().keyboard().leds() & 7];
}

std::string window_title(const std::string& name, int width, int height, int bits_per_pixel, const char* leds) {
    char title[256];
    std::snprintf(title, sizeof title, "%s - Vintrel %dx%dx%d%s%s - %s", name.c_str(), width, height, bits_per_pixel,
                  *leds ? " - LEDs " : "", leds, host_keys_help);
    return title;
}

}  // namespace vintrel::pc
