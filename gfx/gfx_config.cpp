// The configuration's choice of graphics drivers: keys "gfx_card" (index 0)
// and "gfx_card1" ... "gfx_card254", each a driver tag.
#include <cstdio>

#include "vintrel/config.h"
#include "vintrel/gfx.h"

namespace vintrel {

// The tag the key names (main section), 0 when it is absent.
uint32_t gfx_config_card(int index) {
    char key[24] = "gfx_card";
    if (index > 0) std::snprintf(key, sizeof key, "gfx_card%d", index);
    return uint32_t(config_get_id(nullptr, key, 0));
}

}  // namespace vintrel
