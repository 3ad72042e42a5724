// The display the program sees (include/vintrel/display.h): the SDL window
// or headless, chosen by VINTREL_DISPLAY, and PNG screenshots of the frame.
#include "vintrel/display.h"

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "host/png_file.h"
#include "host/sdl_window.h"
#include "platform/machine.h"
#include "platform/renderer.h"
#include "vintrel/platform.h"

namespace vintrel {

namespace {

struct DisplayState {
    std::mutex mutex;
    bool started = false;
    bool exit_hooked = false;
    std::unique_ptr<pc::SdlWindow> window;
};

DisplayState& state() {
    // Never destroyed: the window thread is stopped by the exit hook.
    static DisplayState* s = new DisplayState;
    return *s;
}

bool want_window() {
    const char* choice = std::getenv("VINTREL_DISPLAY");
    if (choice && std::strcmp(choice, "headless") == 0) return false;
    if (choice && std::strcmp(choice, "sdl") == 0) return true;
    if (choice && *choice) std::fprintf(stderr, "vintrel: unknown VINTREL_DISPLAY \"%s\"\n", choice);
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

}  // namespace

int display_start() {
    DisplayState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.started) return 0;
    s.started = true;
    if (!s.exit_hooked) {
        s.exit_hooked = true;
        std::atexit(display_stop);
    }
    if (want_window()) {
        auto window = std::make_unique<pc::SdlWindow>();
        if (window->start(pc::machine())) s.window = std::move(window);
        else std::fprintf(stderr, "vintrel: running headless\n");
    }
    return 0;
}

bool display_has_window() {
    DisplayState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.window != nullptr;
}

int display_screenshot(const char* path) {
    pc::Frame frame;
    pc::render_frame(pc::machine(), frame);
    return pc::write_png(path, frame) ? 0 : -1;
}

int display_screenshot_named(const char* name) {
    const char* dir = std::getenv("VINTREL_SCREENSHOT_DIR");
    std::string path = dir && *dir ? std::string(dir) + "/" + name : std::string(name);
    return display_screenshot(path.c_str());
}

void display_run_until_closed() {
    if (!display_has_window()) return;
    // Closing the window asks the machine to quit; the next platform call
    // then leaves through exit().
    for (;;) {
        timespec ts{0, 10 * 1000000L};
        nanosleep(&ts, nullptr);
        platform_idle();
    }
}

void display_stop() {
    DisplayState& s = state();
    std::unique_ptr<pc::SdlWindow> window;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        window = std::move(s.window);
        s.started = false;
    }
    if (window) window->stop();
}

}  // namespace vintrel
