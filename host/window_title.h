// What the window's title says (the browser page shows the same as the
// document title): the program, the mode, the keyboard LEDs and the host
// keys.
#pragma once

#include <string>

namespace vintrel::pc {

class Machine;

// The program's own name, for the title and the screenshot files.
std::string program_name();

// The LEDs the program last set ("Num Caps Scroll", or "" when all are off).
const char* keyboard_led_text(Machine& machine);

// "NAME - Vintrel 320x200x8 - LEDs Num - <host keys>".
std::string window_title(const std::string& name, int width, int height, int bits_per_pixel, const char* leds);

}  // namespace vintrel::pc
