// What a program sees of the simulated PC's screen: a window on the real
// computer (SDL2) or a headless display that renders frames on demand. The
// choice comes from VINTREL_DISPLAY=sdl|headless; with no setting a window is
// used when a display is named ($DISPLAY or $WAYLAND_DISPLAY), its server
// answers within two seconds and SDL starts on it, else headless. The window
// never uses SDL's invisible drivers unless SDL_VIDEODRIVER names them.
#pragma once

namespace vintrel {

// Starts the display for the current machine. Safe to call more than once;
// the first call decides. Returns 0; a window that cannot be opened falls
// back to headless with one line on standard error saying why, except when
// VINTREL_DISPLAY=sdl asked for it: then the result is -1 (after the line).
int display_start();

// Whether a window is shown (false when headless or not started).
bool display_has_window();

// Writes the frame the VGA currently scans out as a PNG file at `path` (one
// image pixel per frame pixel: mode 13h gives 320x200, text mode 640x400).
// Works with or without display_start. Returns 0, or -1 when the file cannot
// be written.
int display_screenshot(const char* path);

// Writes a screenshot named `name` into $VINTREL_SCREENSHOT_DIR (default, or
// when that cannot be written: the current directory). Returns 0 or -1.
int display_screenshot_named(const char* name);

// Copies into `out` (`size` bytes, always terminated) the path
// display_screenshot_named(name) writes to. Returns 0, or -1 when it does
// not fit.
int display_screenshot_path(const char* name, char* out, int size);

// Keeps the window showing until the user closes it; closing ends the program
// through exit(), so the library's exit functions run. Headless: returns at
// once.
void display_run_until_closed();

// Closes the window and stops its thread (also done at exit).
void display_stop();

}  // namespace vintrel
