// The SDL2 window: its own thread renders the machine's VGA frame at the
// VGA's refresh rate, shows it in the monitor's shape of the mode (dots x
// scan lines) filling the window with the aspect kept, handles the window's
// own keys (host/host_keys.h) and turns the window being closed into a quit
// request to the program. Every other event goes to the sinks: the hook for
// the keyboard, mouse and joystick front-ends.
#pragma once

#include <atomic>
#include <string>
#include <thread>

union SDL_Event;

namespace vintrel::pc {

class Machine;

// Receives every event of the window on its thread (what the keyboard, mouse
// and joystick front-ends hook into); `context` is the sink's own device.
using SdlEventSink = void (*)(void* context, const SDL_Event& event);
void add_sdl_event_sink(SdlEventSink sink, void* context);
void remove_sdl_event_sink(SdlEventSink sink, void* context);

class SdlWindow {
public:
    SdlWindow() = default;
    ~SdlWindow() { stop(); }
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;

    // Opens the window on its thread with the SDL video driver `driver`
    // (empty: SDL's choice); false (and no thread) when SDL cannot. A window
    // whose display never answers is abandoned(): its thread still holds the
    // object, which must then be left alive.
    bool start(Machine& machine, const std::string& driver = "");
    void stop();
    bool closed() const { return closed_.load(); }
    bool abandoned() const { return abandoned_; }

private:
    void run();

    Machine* machine_ = nullptr;
    std::string driver_;
    bool abandoned_ = false;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> closed_{false};
    std::atomic<int> started_{0};  // 0 waiting, 1 running, -1 failed
};

}  // namespace vintrel::pc
