// The SDL2 window and its render thread.
#include "host/sdl_window.h"

#include <SDL.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <vector>

#include "platform/machine.h"
#include "platform/renderer.h"
#include "platform/vga.h"

namespace vintrel::pc {

namespace {

struct SinkEntry {
    SdlEventSink sink;
    void* context;
};
std::mutex sinks_mutex;
std::vector<SinkEntry> sinks;

void dispatch(const SDL_Event& event) {
    std::lock_guard<std::mutex> lock(sinks_mutex);
    for (const SinkEntry& entry : sinks) entry.sink(entry.context, event);
}

// Largest integer scale at which `w` x `h` fits the usable screen area.
int fitting_scale(SDL_Window* window, int w, int h) {
    SDL_Rect usable{0, 0, 1280, 960};
    int display = window ? SDL_GetWindowDisplayIndex(window) : 0;
    if (SDL_GetDisplayUsableBounds(display < 0 ? 0 : display, &usable) != 0) usable = SDL_Rect{0, 0, 1280, 960};
    int scale = std::min((usable.w * 9 / 10) / std::max(w, 1), (usable.h * 9 / 10) / std::max(h, 1));
    return std::clamp(scale, 1, 3);
}

uint64_t now_ns() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000000u + uint64_t(ts.tv_nsec);
}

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
    std::erase_if(sinks, [&](const SinkEntry& e) { return e.sink == sink && e.context == context; });
}

bool SdlWindow::start(Machine& machine) {
    if (thread_.joinable()) return true;
    machine_ = &machine;
    stop_ = false;
    closed_ = false;
    started_ = 0;
    thread_ = std::thread([this] { run(); });
    started_.wait(0);
    if (started_.load() < 0) {
        thread_.join();
        return false;
    }
    return true;
}

void SdlWindow::stop() {
    if (!thread_.joinable()) return;
    stop_ = true;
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
    auto fail = [this](const char* what) {
        std::fprintf(stderr, "vintrel: no window (%s: %s)\n", what, SDL_GetError());
        started_ = -1;
        started_.notify_all();
    };
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return fail("SDL_Init");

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
    int texture_w = 0, texture_h = 0, logical_w = 0, logical_h = 0;
    started_ = 1;
    started_.notify_all();

    while (!stop_.load()) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            dispatch(event);
            const bool close = event.type == SDL_QUIT ||
                               (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE);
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
        if (shown_w != logical_w || shown_h != logical_h) {
            char title[64];
            std::snprintf(title, sizeof title, "Vintrel - %dx%d", frame.width, frame.height);
            SDL_SetWindowTitle(window, title);
            // Scan-out shape of the mode (320x200 as 640x400), integer scale,
            // letterboxed when the window has another shape.
            SDL_RenderSetLogicalSize(renderer, shown_w, shown_h);
            SDL_RenderSetIntegerScale(renderer, SDL_TRUE);
            if (logical_w != 0) {
                const int s = fitting_scale(window, shown_w, shown_h);
                SDL_SetWindowSize(window, shown_w * s, shown_h * s);
            }
            logical_w = shown_w;
            logical_h = shown_h;
        }
        if (texture) {
            SDL_UpdateTexture(texture, nullptr, frame.pixels.data(), frame.width * 4);
            SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
            SDL_RenderClear(renderer);
            SDL_RenderCopy(renderer, texture, nullptr, nullptr);
            SDL_RenderPresent(renderer);
        }

        // Take the next picture when the simulated VGA starts scanning out a
        // new frame: a program that copies its frame during the retrace (as
        // after wait_for_retrace) has finished by then, so no picture shows
        // half of one frame and half of the next.
        const uint64_t ticks_now = machine_->clock().now();
        uint64_t wait_ns;
        if (machine_->clock().mode() == ClockMode::Realtime) {
            const uint64_t at = vga_next_frame_start(machine_->vga().snapshot(), ticks_now);
            wait_ns = Clock::ns_from_ticks(at - ticks_now);
        } else {
            wait_ns = uint64_t(1e9 / std::clamp(frame.refresh_hz, 20.0, 200.0));
        }
        wait_ns = std::min<uint64_t>(wait_ns, 50000000);
        sleep_until_ns(now_ns() + wait_ns);
    }

    if (texture) SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
}

}  // namespace vintrel::pc
