// Finds out, quickly and without SDL, whether the display named by the
// environment ($DISPLAY, $WAYLAND_DISPLAY) can be reached, so that a server
// that is not there never makes a program wait.
#pragma once

#include <string>

namespace vintrel::pc {

struct DisplayProbe {
    bool named = false;       // a display is named in the environment
    bool reachable = false;   // and its server answers a connection
    std::string name;         // e.g. "DISPLAY=:0"
    std::string sdl_driver;   // the SDL video driver for it ("x11", "wayland")
    std::string problem;      // why it cannot be reached
};

// Tries Wayland first, then X11. Each connection attempt gives up after
// `timeout_ms`.
DisplayProbe probe_display(int timeout_ms = 2000);

// Splits an X display name ("host:N.S", ":N", "unix:N") into the host (empty
// for the local socket) and the display number; false when malformed.
bool parse_x_display(const std::string& name, std::string* host, int* number);

}  // namespace vintrel::pc
