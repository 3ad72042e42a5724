// The display the program sees (include/vintrel/display.h): the SDL window
// or headless, chosen by VINTREL_DISPLAY and by whether the display answers.
#include "vintrel/display.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "host/display_probe.h"
#include "host/sdl_joystick.h"
#include "host/sdl_keyboard.h"
#include "host/sdl_mouse.h"
#include "host/sdl_window.h"
#include "platform/machine.h"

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

enum class DisplayChoice { Auto, Window, Headless };

DisplayChoice display_choice() {
    const char* choice = std::getenv("VINTREL_DISPLAY");
    if (!choice || !*choice) return DisplayChoice::Auto;
    if (std::strcmp(choice, "headless") == 0) return DisplayChoice::Headless;
    if (std::strcmp(choice, "sdl") == 0) return DisplayChoice::Window;
    std::fprintf(stderr,
                 "vintrel: VINTREL_DISPLAY=\"%s\" is neither sdl nor headless; using a window when a display "
                 "answers, else headless\n",
                 choice);
    return DisplayChoice::Auto;
}

// Opens the window when one is wanted and possible. False only when a window
// was asked for (VINTREL_DISPLAY=sdl) and cannot be had.
bool open_window(DisplayState& s) {
    const DisplayChoice choice = display_choice();
    if (choice == DisplayChoice::Headless) return true;
    const bool asked = choice == DisplayChoice::Window;
    const char* otherwise = asked ? "no window, as VINTREL_DISPLAY=sdl asks for one" : "running headless";
    std::string driver;
    // A driver the user names for SDL is taken as it is.
    const char* sdl_driver = std::getenv("SDL_VIDEODRIVER");
    if (!sdl_driver || !*sdl_driver) {
        const pc::DisplayProbe probe = pc::probe_display();
        if (!probe.named) {
            if (asked)
                std::fprintf(stderr, "vintrel: no display to open a window on (DISPLAY and WAYLAND_DISPLAY are "
                                     "empty); VINTREL_DISPLAY=sdl asks for one\n");
            return !asked;
        }
        if (!probe.reachable) {
            std::fprintf(stderr, "vintrel: cannot reach the display %s (%s); %s\n", probe.name.c_str(),
                         probe.problem.c_str(), otherwise);
            return !asked;
        }
        driver = probe.sdl_driver;
    }
    auto window = std::make_unique<pc::SdlWindow>();
    if (window->start(pc::machine(), driver)) {
        s.window = std::move(window);
        pc::connect_window_keyboard(pc::machine());
        pc::connect_window_mouse(pc::machine());
        pc::connect_window_joysticks(pc::machine());
        return true;
    }
    // Its thread may still be waiting for the display with the object.
    if (window->abandoned()) window.release();
    if (!asked) std::fprintf(stderr, "vintrel: running headless\n");
    return !asked;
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
    return open_window(s) ? 0 : -1;
}

bool display_has_window() {
    DisplayState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.window != nullptr;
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
