// The configuration parser on arbitrary text, every query and setter, and the
// write-back of what it parsed.
#include <string>

#include "fuzz_support.h"
#include "vintrel/config.h"

using namespace vintrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    config_set_data(text, int(size));
    // Names and sections taken from the input itself, as well as fixed ones.
    std::string word(text, size < 40 ? size : 40);
    const char* sections[] = {nullptr, "s", "[s]", "#sys", word.c_str()};
    for (const char* section : sections) {
        for (const char* name : {"a", "#a", "[s]", word.c_str()}) {
            config_get_string(section, name, "d");
            config_get_int(section, name, 1);
            config_get_hex(section, name, 2);
            config_get_float(section, name, 3.0f);
            config_get_id(section, name, 4);
            int count = 0;
            config_get_argv(section, name, &count);
            if (count < 0 || count > CONFIG_ARGV_MAX) __builtin_trap();
        }
    }
    config_get_text("Not a valid VGA resolution");
    config_get_text(word.c_str());
    config_override_data(text, int(size));
    config_get_string("s", "a", nullptr);

    // Parsed lines are written back and read again.
    const std::string file = fuzz::path("fuzz.cfg");
    fuzz::write(file, data, size);
    config_set_file(file.c_str());
    config_set_string(word.c_str(), "added", word.c_str());
    config_set_string(nullptr, word.c_str(), "x");
    config_set_string("s", "a", "");
    config_set_id("s", "id", int(size * 0x01010101u));
    config_set_hex("s", "hex", int(size) - 5);
    config_push_state();
    config_set_data(text, int(size));
    config_pop_state();
    config_cleanup();
    config_set_file(file.c_str());
    const char* back = config_get_string(word.c_str(), "added", nullptr);
    (void)back;
    config_cleanup();
    return 0;
}
