// The X error handler of the window thread, reached through the X library
// that SDL has loaded (no link-time dependency on it).
#include "host/x11_errors.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>

#include <cstdio>

namespace vintrel::pc {

namespace {

using ErrorHandler = int (*)(Display*, XErrorEvent*);
using SetErrorHandler = ErrorHandler (*)(ErrorHandler);
using Sync = int (*)(Display*, int);

SetErrorHandler set_handler = nullptr;
Sync sync = nullptr;
Display* display = nullptr;
ErrorHandler previous = nullptr;
std::atomic<unsigned long> watched_window{0};
std::atomic<bool>* window_gone = nullptr;
std::atomic<bool> reported{false};

int on_x_error(Display*, XErrorEvent* e) {
    if ((e->error_code == BadWindow || e->error_code == BadDrawable) && e->resourceid == watched_window.load()) {
        if (window_gone) window_gone->store(true);
        return 0;
    }
    if (!reported.exchange(true))
        std::fprintf(stderr, "vintrel: X error %d (request %d.%d) ignored\n", int(e->error_code), int(e->request_code),
                     int(e->minor_code));
    return 0;
}

}  // namespace

void guard_x11_errors(SDL_Window* window, std::atomic<bool>* gone) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    void* x11 = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (!x11) return;
    set_handler = reinterpret_cast<SetErrorHandler>(::dlsym(x11, "XSetErrorHandler"));
    sync = reinterpret_cast<Sync>(::dlsym(x11, "XSync"));
    ::dlclose(x11);  // still loaded by SDL
    if (!set_handler || !sync) {
        set_handler = nullptr;
        return;
    }
    display = info.info.x11.display;
    watched_window = info.info.x11.window;
    window_gone = gone;
    previous = set_handler(on_x_error);
}

void unguard_x11_errors() {
    if (!set_handler) return;
    // Errors still on their way (from destroying the window) arrive here first.
    sync(display, 0);
    set_handler(previous);
    set_handler = nullptr;
    window_gone = nullptr;
    watched_window = 0;
}

}  // namespace vintrel::pc
