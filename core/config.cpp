// Configuration files and message translation.
#include "vintrel/config.h"

namespace vintrel {

// No configuration or language file is read yet: every text is its own
// translation.
const char* config_get_text(const char* message) { return message; }

void config_load_language() {}

}  // namespace vintrel
