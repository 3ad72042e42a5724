// What every display does alike: screenshots of the frame it shows, as PNG
// files (in the browser the page takes them: host/png_file_web.cpp), and
// waiting for the user to close it.
#include <time.h>

#include <cstdio>
#include <string>

#include "host/png_file.h"
#include "host/screenshot_dir.h"
#include "platform/machine.h"
#include "platform/renderer.h"
#include "vintrel/display.h"
#include "vintrel/platform.h"

namespace vintrel {

int display_screenshot(const char* path) {
    pc::Frame frame;
    pc::render_frame(pc::machine(), frame);
    return pc::write_png(path, frame) ? 0 : -1;
}

int display_screenshot_named(const char* name) {
    const std::string path = pc::screenshot_dir() + name;
    return display_screenshot(path.c_str());
}

int display_screenshot_path(const char* name, char* out, int size) {
    if (!out || size <= 0) return -1;
    const std::string path = pc::screenshot_dir() + (name ? name : "");
    std::snprintf(out, size_t(size), "%s", path.c_str());
    return int(path.size()) < size ? 0 : -1;
}

void display_run_until_closed() {
    if (!display_has_window()) return;
    // Closing the window (or the page's quit key) asks the machine to quit;
    // the next platform call then leaves through exit().
    for (;;) {
        timespec ts{0, 10 * 1000000L};
        nanosleep(&ts, nullptr);
        platform_idle();
    }
}

}  // namespace vintrel
