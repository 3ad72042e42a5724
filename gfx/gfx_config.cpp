// The configuration's choice of graphics drivers: keys "gfx_card" (index 0)
// and "gfx_card1" ... "gfx_card254", each a driver tag.
#include "vintrel/gfx.h"

namespace vintrel {

// The configuration file reader is not wired in yet, so every key reads as
// absent, exactly as with no configuration file.
uint32_t gfx_config_card(int index) {
    (void)index;
    return 0;
}

}  // namespace vintrel
