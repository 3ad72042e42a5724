// Configuration files ([section] and name = value lines), typed queries,
// setters with write-back, a stack of configurations, an override, section
// hooks, and message translation through a language file.
#pragma once

namespace vintrel {

inline constexpr int CONFIG_STACK_DEPTH = 4;
inline constexpr int CONFIG_LINE_MAX = 255;
inline constexpr int CONFIG_ARGV_MAX = 16;

struct ConfigEntry {
    char* name;  // setting name, "[section]", or null for blank and comment lines
    char* data;  // value; the whole line for lines without a name
    ConfigEntry* next;
};

struct ConfigFile {
    ConfigEntry* head;
    char* filename;  // written back there when dirty; null for none
    int dirty;
};

using ConfigIntGetter = int (*)(const char* name, int def);
using ConfigStringGetter = const char* (*)(const char* name, const char* def);
using ConfigStringSetter = void (*)(const char* name, const char* value);

struct ConfigHook {
    char* section;  // bracketed
    ConfigIntGetter int_getter;
    ConfigStringGetter string_getter;
    ConfigStringSetter string_setter;
    ConfigHook* next;
};

extern ConfigFile* config_stack[CONFIG_STACK_DEPTH];
extern ConfigFile* config_override;
extern ConfigFile* config_language;
extern ConfigFile* config_system;
extern ConfigHook* config_hooks;

void config_set_file(const char* file);
void config_set_data(const char* text, int length);
void config_override_file(const char* file);
void config_override_data(const char* text, int length);
void config_push_state();
void config_pop_state();

void config_hook_section(const char* section, ConfigIntGetter int_getter, ConfigStringGetter string_getter,
                         ConfigStringSetter string_setter);
int config_section_is_hooked(const char* section);

const char* config_get_string(const char* section, const char* name, const char* def);
int config_get_int(const char* section, const char* name, int def);
int config_get_hex(const char* section, const char* name, int def);
float config_get_float(const char* section, const char* name, float def);
int config_get_id(const char* section, const char* name, int def);
// Up to 16 words of the value (a static array, overwritten by the next call),
// or null with *count = 0 when the setting is missing.
char** config_get_argv(const char* section, const char* name, int* count);

// The translation of `message` in the current language, or `message` itself.
const char* config_get_text(const char* message);

void config_set_string(const char* section, const char* name, const char* value);
void config_set_int(const char* section, const char* name, int value);
void config_set_hex(const char* section, const char* name, int value);
void config_set_float(const char* section, const char* name, float value);
void config_set_id(const char* section, const char* name, int value);

// Loads the language file named by the "language" setting.
void config_reload_texts();
// The start-up step of lib_init: the same as config_reload_texts.
void config_load_language();
// Loads `name` from `dir` (a directory with its separator, or "") into the
// language configuration, falling back to the object of "language.dat".
// Returns 0, or -1 when neither exists.
int config_load_language(const char* name, const char* dir);

// Discards every configuration (writing back changed ones) and the hooks.
void config_cleanup();

}  // namespace vintrel
