// Configuration files and message translation.
#pragma once

namespace vintrel {

// The translation of `message` in the current language, or `message` itself.
const char* config_get_text(const char* message);
// Loads the language texts named by the "language" key (start-up step).
void config_load_language();

}  // namespace vintrel
