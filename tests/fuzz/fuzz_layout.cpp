// The keyboard layout reader on arbitrary text: parsed directly and read as a
// file. A refused layout must leave the tables in use untouched; an accepted
// one must keep every dead key inside the scancode range.
#include <cstring>

#include "fuzz_support.h"
#include "vintrel/keyboard.h"

using namespace vintrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static KeyLayoutData parsed;
    const char* text = reinterpret_cast<const char*>(data);
    int length = size > size_t(KEY_LAYOUT_MAX_BYTES) + 1 ? KEY_LAYOUT_MAX_BYTES + 1 : int(size);
    if (keyboard_parse_layout(text, length, &parsed, "fuzz") == 0) {
        if (parsed.accent1 < 0 || parsed.accent1 > 127 || parsed.accent2 < 0 || parsed.accent2 > 127) __builtin_trap();
    }

    static uint8_t before[KEY_LAYOUT_TABLES][KEY_TABLE_SIZE];
    static uint16_t modifiers_before[KEY_TABLE_SIZE];
    for (int slot = 0; slot < KEY_LAYOUT_TABLES; ++slot)
        std::memcpy(before[slot], key_custom_layout.tables[slot], KEY_TABLE_SIZE);
    std::memcpy(modifiers_before, key_modifier_table, sizeof modifiers_before);
    const int32_t active_before = key_custom_active;

    const std::string file = fuzz::path("layout.cfg");
    fuzz::write(file, data, size);
    if (keyboard_read_layout(file.c_str()) != 0) {
        for (int slot = 0; slot < KEY_LAYOUT_TABLES; ++slot)
            if (std::memcmp(before[slot], key_custom_layout.tables[slot], KEY_TABLE_SIZE) != 0) __builtin_trap();
        if (std::memcmp(modifiers_before, key_modifier_table, sizeof modifiers_before) != 0) __builtin_trap();
        if (key_custom_active != active_before) __builtin_trap();
    }
    keyboard_use_standard_layout();
    return 0;
}
