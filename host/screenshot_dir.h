// Where screenshots go: $VINTREL_SCREENSHOT_DIR when it names a directory
// that can be written, else the current directory (said once on standard
// error, naming the variable, its value and why).
#pragma once

#include <string>

namespace vintrel::pc {

// The directory, with a trailing '/' (empty for the current directory).
std::string screenshot_dir();

// A file name in screenshot_dir() not yet taken: "stem-001.png", ...
std::string unused_screenshot_path(const std::string& stem);

}  // namespace vintrel::pc
