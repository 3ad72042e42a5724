// The keyboard layout the program's driver shows the host (see
// platform_show_key_layout), for typing text into the machine.
#pragma once

#include "vintrel/platform.h"

namespace vintrel::pc {

// The view last shown, or null when the program has no keyboard driver.
const KeyLayoutView* shown_key_layout();

}  // namespace vintrel::pc
