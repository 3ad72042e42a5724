// The SDL2 window and its render thread.
#include "host/sdl_window.h"

#include <SDL.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "host/frame_pacing.h"
#include "host/host_keys.h"
#include "host/picture_fit.h"
#include "host/png_file.h"
#include "host/screenshot_dir.h"
#include "host/sdl_keyboard.h"
#include "host/window_title.h"
#include "host/x11_errors.h"
#include "platform/machine.h"
#include "platform/renderer.h"
#include "platform/vga.h"
#include "vintrel/platform.h"

namespace vintrel::pc {

namespace {

// Runs the window on a thread of its own, which makes all the SDL video calls from SDL_Init to
// SDL_Quit. start() launches run() and waits on started_ for the outcome; stop() sets stop_, which
// the loop tests once per pass. Each pass takes the pending events, renders the machine's frame,
// adapts texture, title and window size to it, draws and sleeps until the next picture. Events
// that aren't the window's own keys go to the sinks, a list guarded by a mutex.
struct SinkEntry {
    SdlEventSink sink;
    void* context;
};
std::mutex sinks_mutex;
std::vector<SinkEntry> sinks;

// The lock is held while the sinks run, so once remove_sdl_event_sink returns on another thread,
// the removed sink is no longer running and its context can go. A sink must not add or remove
// sinks itself, as that would lock the same mutex again.
void dispatch(const SDL_Event& event) {
    std::lock_guard<std::mutex> lock(sinks_mutex);
    for (const SinkEntry& entry : sinks) entry.sink(entry.context, event);
}

// Largest integer scale at which `w` x `h` fits the usable screen area.
int fitting_scale(SDL_Window* window, int w, int h) {
    SDL_Rect usable{0, 0, 1280, 960};
    // Before the window exists there is no display to ask for, so the first one is used.
    int display = window ? SDL_GetWindowDisplayIndex(window) : 0;
    if (SDL_GetDisplayUsableBounds(display < 0 ? 0 : display, &usable) != 0) usable = SDL_Rect{0, 0, 1280, 960};
    // Nine tenths of the usable area count. With 1920x1040 usable, a 640x400 picture gives
    // min(1728 / 640, 936 / 400) = 2. A picture too large for the screen gives 0, which the clamp
    // raises to 1.
    int scale = std::min((usable.w * 9 / 10) / std::max(w, 1), (usable.h * 9 / 10) / std::max(h, 1));
    return std::clamp(scale, 1, 3);
}

uint64_t now_ns() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000000u + uint64_t(ts.tv_nsec);
}

// The deadline is absolute and on the same clock as now_ns(), so a sleep cut short by a signal
// resumes towards the same moment instead of starting its full length again.
void sleep_until_ns(uint64_t deadline) {
    timespec ts{time_t(deadline / 1000000000u), long(deadline % 1000000000u)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) != 0) {
    }
}

}  // namespace

void add_sdl_event_sink(SdlEventSink sink, void* context) {
    std::lock_guard<std::mutex> lock(sinks_mutex);
    sinks.push_back(SinkEntry{sink, context});
}

void remove_sdl_event_sink(SdlEventSink sink, void* context) {
    std::lock_guard<std::mutex> lock(sinks_mutex);
    // Function and context must both match, so one function can serve several devices and lose
    // just one of them.
    std::erase_if(sinks, [&](const SinkEntry& e) { return e.sink == sink && e.context == context; });
}

bool SdlWindow::start(Machine& machine, const std::string& driver) {
    if (thread_.joinable()) return true;
    machine_ = &machine;
    driver_ = driver;
    stop_ = false;
    closed_ = false;
    // The flags are reset before the thread exists; a reset after its creation could wipe out the
    // result that run() reports.
    started_ = 0;
    thread_ = std::thread([this] { run(); });
    // The display answered the probe, but a server that stops answering
    // must not hold the program either.
    const uint64_t give_up = now_ns() + 10ull * 1000000000u;
    while (started_.load() == 0 && now_ns() < give_up) sleep_until_ns(now_ns() + 5000000);
    if (started_.load() == 0) {
        std::fprintf(stderr, "vintrel: no window (the display did not answer within 10 s)\n");
        // If SDL_Init returns after all, run() sees this flag and quits SDL without opening a
        // window. The thread is detached because joining it could wait forever.
        stop_ = true;
        thread_.detach();
        abandoned_ = true;
        return false;
    }
    if (started_.load() < 0) {
        thread_.join();
        return false;
    }
    return true;
}

void SdlWindow::stop() {
    if (!thread_.joinable()) return;
    stop_ = true;
    // A thread can't join itself, so a stop() that arrives on the window's own thread detaches it
    // instead.
    if (thread_.get_id() == std::this_thread::get_id()) {
        thread_.detach();
        return;
    }
    thread_.join();
}

void SdlWindow::run() {
    // The library owns the fatal and break signals; SDL must leave them alone.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    // Setting started_ releases the waiting start(). The message is printed from SDL_GetError(),
    // so call this before any cleanup that could change or clear the error.
    auto fail = [this](const char* what) {
        std::fprintf(stderr, "vintrel: no window (%s: %s)\n", what, SDL_GetError());
        started_ = -1;
    };
    // A real driver for the display that was probed; SDL's invisible
    // offscreen and dummy drivers only when the user names them.
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    // An empty SDL_VIDEODRIVER counts as not set.
    const bool user_driver = asked && *asked;
    if (!user_driver && !driver_.empty()) SDL_SetHint(SDL_HINT_VIDEODRIVER, driver_.c_str());
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return fail("SDL_Init");
    const char* chosen = SDL_GetCurrentVideoDriver();
    if (!user_driver && chosen && (std::strcmp(chosen, "offscreen") == 0 || std::strcmp(chosen, "dummy") == 0)) {
        SDL_SetError("SDL offers only its invisible \"%s\" driver", chosen);
        fail("SDL_Init");
        SDL_Quit();
        return;
    }
    // start() may have given up, or stop() been called, while SDL_Init was still busy.
    if (stop_.load()) {
        SDL_Quit();
        return;
    }

    // One frame is rendered ahead of the window because its size decides the window's: 320x200
    // with dots and lines doubled is 640x400, and at scale 2 the window opens at 1280x800.
    Frame frame;
    render_frame(*machine_, frame);
    int shown_w = frame.width * frame.dot_width, shown_h = frame.height * frame.line_height;
    const int scale = fitting_scale(nullptr, shown_w, shown_h);
    SDL_Window* window = SDL_CreateWindow("Vintrel", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, shown_w * scale,
                                          shown_h * scale, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window) {
        fail("SDL_CreateWindow");
        SDL_Quit();
        return;
    }
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer) {
        fail("SDL_CreateRenderer");
        SDL_DestroyWindow(window);
        SDL_Quit();
        return;
    }
    SDL_Texture* texture = nullptr;
    // The zeros make the first pass create the texture and set the title. logical_w == 0 also
    // marks that pass as the first, so the window just opened isn't resized.
    int texture_w = 0, texture_h = 0, logical_w = 0, logical_h = 0, title_w = 0, title_h = 0, title_bits = 0;
    const char* title_leds = nullptr;  // the keyboard LEDs the title shows
    const std::string name = program_name();
    HostKeyFilter host_keys;
    std::atomic<bool> window_gone{false};
    guard_x11_errors(window, &window_gone);
    started_ = 1;

    while (!stop_.load()) {
        // Destroyed by another client: that is a close too.
        if (window_gone.load()) {
            // closed_ is exchanged, not just set, so the program gets a single quit request
            // whichever way the window closes. The loop then idles without touching the window
            // until stop() is called.
            if (!closed_.exchange(true)) machine_->request_quit();
            sleep_until_ns(now_ns() + 10000000);
            continue;
        }
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            HostKey action;
            if (host_keys.take(event, &action)) {
                if (action == HostKey::Screenshot) {
                    const std::string path = unused_screenshot_path(name);
                    // The events come before this pass's render, so the screenshot is the frame
                    // rendered last, not a new one.
                    if (write_png(path.c_str(), frame))
                        std::fprintf(stderr, "vintrel: screenshot written to %s\n", path.c_str());
                    else
                        std::fprintf(stderr, "vintrel: cannot write the screenshot %s\n", path.c_str());
                } else if (action == HostKey::FullScreen) {
                    const bool full = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
                    SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
                } else if (action == HostKey::ReleaseMouse) {
                    SDL_SetRelativeMouseMode(SDL_FALSE);
                } else if (action == HostKey::Quit && !closed_.exchange(true)) {
                    SDL_HideWindow(window);
                    machine_->request_quit();
                }
                continue;
            }
            dispatch(event);
            const bool close = event.type == SDL_QUIT ||
                               (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE);
            // Hidden now; destroyed by this thread when the program's exit
            // path stops it, so the display connection closes only once.
            if (close && !closed_.exchange(true)) {
                SDL_HideWindow(window);
                machine_->request_quit();
            }
        }

        render_frame(*machine_, frame);
        if (frame.width != texture_w || frame.height != texture_h) {
            if (texture) SDL_DestroyTexture(texture);
            texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, frame.width,
                                        frame.height);
            texture_w = frame.width;
            texture_h = frame.height;
        }
        shown_w = frame.width * frame.dot_width;
        shown_h = frame.height * frame.line_height;
        const char* leds = keyboard_led_text(*machine_);
        // The LED texts are compared by address, which works because keyboard_led_text returns
        // entries of one static table: equal states give the same pointer.
        if (frame.width != title_w || frame.height != title_h || frame.bits_per_pixel != title_bits ||
            leds != title_leds) {
            const std::string title = window_title(name, frame.width, frame.height, frame.bits_per_pixel, leds);
            SDL_SetWindowTitle(window, title.c_str());
            title_w = frame.width;
            title_h = frame.height;
            title_bits = frame.bits_per_pixel;
            title_leds = leds;
        }
        if (shown_w != logical_w || shown_h != logical_h) {
            // A new mode gets a window of its scan-out shape (320x200 as
            // 640x400), unless the user chose full screen.
            const bool full = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
            if (logical_w != 0 && !full) {
                const int s = fitting_scale(window, shown_w, shown_h);
                SDL_SetWindowSize(window, shown_w * s, shown_h * s);
            }
            logical_w = shown_w;
            logical_h = shown_h;
        }
        if (texture) {
            // SDL's RGB888 takes 32 bits per pixel, so a row is width * 4 bytes, 1280 for a
            // 320-pixel frame.
            SDL_UpdateTexture(texture, nullptr, frame.pixels.data(), frame.width * 4);
            SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
            SDL_RenderClear(renderer);
            int out_w = 0, out_h = 0;
            // On high-DPI displays the output has more pixels than the window's nominal size, so
            // the picture is fitted to the renderer's output.
            SDL_GetRendererOutputSize(renderer, &out_w, &out_h);
            const PictureRect fit = fit_picture(out_w, out_h, shown_w, shown_h);
            const SDL_Rect where{fit.x, fit.y, fit.w, fit.h};
            SDL_RenderCopy(renderer, texture, nullptr, &where);
            SDL_RenderPresent(renderer);
        }

        // The renderer is created without vsync, so this sleep is what paces the loop, and events
        // wait for the next pass.
        const uint64_t wait_ns = ns_until_next_picture(*machine_, machine_->clock().now(), frame.refresh_hz);
        sleep_until_ns(now_ns() + wait_ns);
    }

    if (texture) SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    // This must come after the window is destroyed, whose late errors the handler still takes, and
    // before SDL_Quit closes the display it syncs with. It also has to precede the return, since
    // the handler holds a pointer to the local window_gone.
    unguard_x11_errors();
    SDL_Quit();
}

}  // namespace vintrel::pc
