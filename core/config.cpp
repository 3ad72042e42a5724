// Configuration files and message translation. Every file is read and
// written through PackFile, so datafile#object names work for reading.
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

#include "core/packfile_internal.h"
#include "vintrel/config.h"
#include "vintrel/core.h"
#include "vintrel/filename.h"
#include "vintrel/packfile.h"

namespace vintrel {

// Keeps settings as linked lists of lines, one list per ConfigFile, so a file can be changed and
// written back with its comments, blank lines and order kept. Text passes through next_line and
// parse_line into entries. Lookups ask a section's hook first, then the override, then the current
// file in slot 0 of the stack, or the in-memory system list for names marked with #. Setters only
// mark a list dirty; it is saved when config_destroy discards it. Getters and setters go through
// config_init, which registers the cleanup and loads a default file when slot 0 is empty.
ConfigFile* config_stack[CONFIG_STACK_DEPTH] = {};
// Searched ahead of the current file. It is built without a file name and the setters here do not
// change it, so config_destroy has nothing to save for it.
ConfigFile* config_override = nullptr;
ConfigFile* config_language = nullptr;
// Holds settings whose name or section begins with #. A file could not carry them, because
// parse_line ends a name at #.
ConfigFile* config_system = nullptr;
ConfigHook* config_hooks = nullptr;

namespace {

// Tells whether config_cleanup is registered as an exit function. The cleanup clears it, so a
// later config_init registers it again.
bool config_ready = false;

// Section and entry names are kept within the 255 characters a parsed line
// can hold.
constexpr size_t NAME_MAX_LENGTH = CONFIG_LINE_MAX;

// The cast keeps bytes above 127 from reaching isspace as negative values, which the C library
// does not allow.
bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Takes len bytes and adds the NUL itself, so s need not be terminated there.
char* copy_string(const char* s, size_t len) {
    auto* out = static_cast<char*>(std::malloc(len + 1));
    if (!out) return nullptr;
    std::memcpy(out, s, len);
    out[len] = '\0';
    return out;
}

char* copy_string(const char* s) { return copy_string(s, std::strlen(s)); }

// Either string may be null and then stays null in the entry. A failed copy frees what was already
// made, so the caller gets a whole entry or null.
ConfigEntry* new_entry(const char* name, const char* data) {
    auto* e = static_cast<ConfigEntry*>(std::calloc(1, sizeof(ConfigEntry)));
    if (!e) return nullptr;
    if (name) {
        e->name = copy_string(name);
        if (!e->name) {
            std::free(e);
            return nullptr;
        }
    }
    if (data) {
        e->data = copy_string(data);
        if (!e->data) {
            std::free(e->name);
            std::free(e);
            return nullptr;
        }
    }
    return e;
}

void free_entry(ConfigEntry* e) {
    std::free(e->name);
    std::free(e->data);
    std::free(e);
}

// The length test also keeps name[len - 1] in bounds for an empty name.
bool is_section_header(const char* name) {
    size_t len = std::strlen(name);
    return len >= 2 && name[0] == '[' && name[len - 1] == ']';
}

// The bracketed form of a section ("" for none).
std::string normalise_section(const char* section) {
    if (!section || !*section) return "";
    std::string s;
    if (section[0] != '[') s += '[';
    s += section;
    // Leaves room for the closing bracket: a longer name is cut to 254 characters, and the ] added
    // below makes 255, which still fits on one parsed line.
    if (s.size() > NAME_MAX_LENGTH - 1) s.resize(NAME_MAX_LENGTH - 1);
    // The result is [sound] whether the caller passed sound, [sound or [sound].
    if (s.back() != ']') s += ']';
    return s;
}

bool is_system_setting(const char* name, const std::string& section) {
    return name[0] == '#' || (section.size() >= 2 && section[0] == '[' && section[1] == '#');
}

// Splits off the next line at `pos`: at most 255 characters, ended by CR, LF,
// CR LF or LF CR. A longer line goes on as the next one.
bool next_line(const char* text, int length, int* pos, const char** line, int* line_length) {
    if (*pos >= length) return false;
    *line = text + *pos;
    int n = 0;
    while (*pos + n < length && n < CONFIG_LINE_MAX && text[*pos + n] != '\r' && text[*pos + n] != '\n') ++n;
    *line_length = n;
    *pos += n;
    if (*pos < length && (text[*pos] == '\r' || text[*pos] == '\n')) {
        char end = text[(*pos)++];
        // Only a different character completes a pair. CR LF is one line end, while LF LF is two,
        // so the blank line between them survives.
        if (*pos < length && (text[*pos] == '\r' || text[*pos] == '\n') && text[*pos] != end) ++*pos;
    }
    return true;
}

// Parses one line into a name (empty for none) and its data.
void parse_line(const char* line, int length, std::string* name, std::string* data) {
    // Text after a NUL byte cannot be kept in the entry's strings.
    length = int(strnlen(line, size_t(length)));
    int i = 0;
    while (i < length && is_space(line[i])) ++i;
    name->clear();
    // Blank lines, comments and lines starting with = get no name. The whole line goes into the
    // data unchanged, so write_back can reproduce it.
    if (i == length || line[i] == '#' || line[i] == '=') {
        data->assign(line, size_t(length));
        return;
    }
    int start = i;
    while (i < length && !is_space(line[i]) && line[i] != '=' && line[i] != '#') ++i;
    // A # ends the name but not the data: from the line "volume = 10 # loud" come the name volume
    // and the data "10 # loud".
    name->assign(line + start, size_t(i - start));
    while (i < length && (is_space(line[i]) || line[i] == '=')) ++i;
    int end = length;
    while (end > i && is_space(line[end - 1])) --end;
    data->assign(line + i, size_t(end - i));
}

// Writes the entries back to their file; the old file is replaced only when
// all of it was written. False with errno set when it was not.
bool write_back(ConfigFile* cf) {
    PackFile* f = packfile_open(cf->filename, "w");
    if (!f) return false;
    for (ConfigEntry* e = cf->head; e; e = e->next) {
        if (e->name) {
            packfile_write(e->name, int(std::strlen(e->name)), f);
            // A bracketed name with data of its own (a malformed header line)
            // keeps its separator too, or the data would join the name.
            if (e->name[0] != '[' || (e->data && *e->data)) packfile_write(" = ", 3, f);
        }
        if (e->data) packfile_write(e->data, int(std::strlen(e->data)), f);
        // A nameless entry has written its data alone, which restores comments and blank lines.
        // Lines end in CR LF whatever the file used before.
        packfile_write("\r\n", 2, f);
    }
    // The error flag has to be read before packfile_close gives up the file.
    const bool failed = f->flags & PF_ERROR;
    const int result = packfile_close(f);
    if (failed && errno == 0) errno = EFAULT;
    return !failed && result == 0;
}

void config_destroy(ConfigFile* cf) {
    if (!cf) return;
    // Only a changed list with a file name is saved. Lists made from memory, the override and the
    // language texts have no name.
    if (cf->dirty && cf->filename) {
        // errno is left telling why when the file could not be written.
        int saved = errno;
        errno = 0;
        if (write_back(cf)) errno = saved;
    }
    for (ConfigEntry* e = cf->head; e;) {
        ConfigEntry* next = e->next;
        free_entry(e);
        e = next;
    }
    std::free(cf->filename);
    std::free(cf);
}

// A null filename makes a list that lives in memory only; calloc leaves it empty and not dirty.
ConfigFile* new_config(const char* filename) {
    auto* cf = static_cast<ConfigFile*>(std::calloc(1, sizeof(ConfigFile)));
    if (!cf) return nullptr;
    if (filename) {
        cf->filename = copy_string(filename);
        if (!cf->filename) {
            std::free(cf);
            return nullptr;
        }
    }
    return cf;
}

// Discards *slot and fills it from text.
void config_build(ConfigFile** slot, const char* filename, const char* text, int length) {
    // This may save the old list, and it frees it before filename and text are used, so neither
    // may point into that list.
    config_destroy(*slot);
    *slot = new_config(filename);
    if (!*slot) return;
    // Points at the link to fill next, so entries are appended in file order and the first one
    // needs no special case.
    ConfigEntry** tail = &(*slot)->head;
    int pos = 0;
    const char* line;
    int line_length;
    std::string name, data;
    // Null text, as from a file that could not be read, leaves an empty but usable list.
    while (text && next_line(text, length, &pos, &line, &line_length)) {
        parse_line(line, line_length, &name, &data);
        ConfigEntry* e = new_entry(name.empty() ? nullptr : name.c_str(), data.c_str());
        if (!e) break;
        *tail = e;
        tail = &e->next;
    }
}

// Reads a whole file (or datafile object); an unreadable file gives no text.
char* read_whole(const char* name, int* length) {
    *length = 0;
    PackFile* f = packfile_open(name, "r");
    if (!f) return nullptr;
    char* text = nullptr;
    int capacity = 0;
    for (;;) {
        // Each read asks for a full buffer, so that much room is made first. Capacity grows as B,
        // 2B, 4B, where B is PACKFILE_BUFFER_SIZE, and the limit below stops the doubling before
        // an int could overflow.
        if (capacity - *length < PACKFILE_BUFFER_SIZE) {
            if (capacity > INT_MAX / 2 - PACKFILE_BUFFER_SIZE) break;
            int grown = capacity ? capacity * 2 : PACKFILE_BUFFER_SIZE;
            auto* bigger = static_cast<char*>(std::realloc(text, size_t(grown)));
            if (!bigger) break;
            text = bigger;
            capacity = grown;
        }
        int n = packfile_read(text + *length, PACKFILE_BUFFER_SIZE, f);
        if (n <= 0) break;
        *length += n;
    }
    packfile_close(f);
    // The text has no closing NUL; users go by *length.
    return text;
}

void build_from_file(ConfigFile** slot, const char* file, bool keep_name) {
    int saved = errno;
    // The old list goes before the file is read, because discarding it may save it. Reloading the
    // same file then picks up those changes instead of the text from before them.
    config_destroy(*slot);
    *slot = nullptr;
    int length = 0;
    char* text = read_whole(file, &length);
    config_build(slot, keep_name ? file : nullptr, text, length);
    std::free(text);
    // A missing file is not an error here: the list is simply empty and errno is as the caller had
    // it.
    errno = saved;
}

// With load set, an empty slot 0 is filled from the first default file found. Callers about to
// fill or shift slot 0 pass false, so the default is not read for nothing.
void config_init(bool load) {
    if (!config_ready) {
        lib_add_exit_function(config_cleanup);
        config_ready = true;
    }
    if (load && !config_stack[0]) {
        char candidates[4][PATH_MAX];
        const char* program = file_program_path();
        filename_replace_name(candidates[0], program, "vintrel.cfg", PATH_MAX);
        filename_replace_name(candidates[1], program, "sound.cfg", PATH_MAX);
        if (const char* dir = std::getenv("VINTREL")) {
            filename_append(candidates[2], dir, "vintrel.cfg", PATH_MAX);
            filename_append(candidates[3], dir, "sound.cfg", PATH_MAX);
        } else {
            // Without the environment variable the program's own paths are repeated, so the loop
            // below has four valid strings to check.
            std::strcpy(candidates[2], candidates[0]);
            std::strcpy(candidates[3], candidates[1]);
        }
        int saved = errno;
        // If no candidate exists the first one stays chosen. Its list starts empty, and the first
        // saved setting creates vintrel.cfg under that path.
        int chosen = 0;
        for (int i = 0; i < 4; ++i) {
            if (file_check(candidates[i], 0x21, nullptr)) {
                chosen = i;
                break;
            }
        }
        errno = saved;
        build_from_file(&config_stack[0], candidates[chosen], true);
    }
    if (!config_system) config_system = new_config(nullptr);
}

// Returns the first match, so a later duplicate has no effect. in_section starts true: entries
// ahead of the first header match whatever section is asked for, and for an empty section they are
// the only ordinary entries that can, as no header equals an empty name. On a match *previous gets
// the entry before it, null at the head; otherwise it is left alone.
ConfigEntry* find_entry(ConfigFile* cf, const std::string& section, const char* name, ConfigEntry** previous) {
    if (!cf) return nullptr;
    bool in_section = true;
    ConfigEntry* prev = nullptr;
    for (ConfigEntry* e = cf->head; e; prev = e, e = e->next) {
        // The loop step still runs after continue, so prev can be a nameless line, as unlinking
        // needs.
        if (!e->name) continue;
        if (is_section_header(e->name)) in_section = ::strcasecmp(e->name, section.c_str()) == 0;
        // A name that starts with a bracket looks for a header itself, so it is compared wherever
        // it stands.
        if ((in_section || name[0] == '[') && ::strcasecmp(e->name, name) == 0) {
            if (previous) *previous = prev;
            return e;
        }
    }
    return nullptr;
}

ConfigHook* find_hook(const std::string& section) {
    for (ConfigHook* h = config_hooks; h; h = h->next)
        if (::strcasecmp(h->section, section.c_str()) == 0) return h;
    return nullptr;
}

// The standard conversions of a 32-bit runtime: results beyond the range of
// a 32-bit long saturate.
long clamp_long(long v) {
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return v;
}

// Base 0 accepts prefixes: 0x10 gives 16 and 010 gives 8. Text that is not a number gives 0; def
// is used only for null or empty text.
int convert_int(const char* s, int def) {
    if (!s || !*s) return def;
    return int(clamp_long(std::strtol(s, nullptr, 0)));
}

// Copying before freeing lets value point into the old data, as a string from config_get_string
// may, and keeps the old data when memory runs out.
void replace_data(ConfigEntry* e, const char* value) {
    char* copy = copy_string(value);
    if (!copy) return;
    std::free(e->data);
    e->data = copy;
}

}  // namespace

void config_set_file(const char* file) {
    config_init(false);
    build_from_file(&config_stack[0], file, true);
}

// The new list has no file name, so changes to it are lost once it is discarded. A negative length
// counts as empty.
void config_set_data(const char* text, int length) {
    config_init(false);
    config_build(&config_stack[0], nullptr, text, length < 0 ? 0 : length);
}

void config_override_file(const char* file) {
    config_init(false);
    build_from_file(&config_override, file, false);
}

void config_override_data(const char* text, int length) {
    config_init(false);
    config_build(&config_override, nullptr, text, length < 0 ? 0 : length);
}

// A full stack loses its deepest state, which is saved first if it was changed and has a file.
// Slot 0 is left empty, so the next get or set loads the default file unless config_set_file or
// config_set_data fills it before.
void config_push_state() {
    config_init(false);
    config_destroy(config_stack[CONFIG_STACK_DEPTH - 1]);
    for (int i = CONFIG_STACK_DEPTH - 1; i > 0; --i) config_stack[i] = config_stack[i - 1];
    config_stack[0] = nullptr;
}

// Discards the current state, saving it if needed, and brings back the one pushed before it. With
// nothing pushed, slot 0 becomes null and the next lookup loads the default file.
void config_pop_state() {
    config_init(false);
    config_destroy(config_stack[0]);
    for (int i = 0; i < CONFIG_STACK_DEPTH - 1; ++i) config_stack[i] = config_stack[i + 1];
    config_stack[CONFIG_STACK_DEPTH - 1] = nullptr;
}

void config_hook_section(const char* section, ConfigIntGetter int_getter, ConfigStringGetter string_getter,
                         ConfigStringSetter string_setter) {
    config_init(false);
    std::string sec = normalise_section(section);
    // Walking the links instead of the hooks lets the first hook be unlinked in the same way as a
    // later one.
    for (ConfigHook** link = &config_hooks; *link; link = &(*link)->next) {
        ConfigHook* h = *link;
        if (::strcasecmp(h->section, sec.c_str()) != 0) continue;
        // Three null callbacks remove the hook, and the section is served from the lists again.
        if (!int_getter && !string_getter && !string_setter) {
            *link = h->next;
            std::free(h->section);
            std::free(h);
        } else {
            h->int_getter = int_getter;
            h->string_getter = string_getter;
            h->string_setter = string_setter;
        }
        return;
    }
    auto* h = static_cast<ConfigHook*>(std::calloc(1, sizeof(ConfigHook)));
    if (!h) return;
    h->section = copy_string(sec.c_str());
    if (!h->section) {
        std::free(h);
        return;
    }
    h->int_getter = int_getter;
    h->string_getter = string_getter;
    h->string_setter = string_setter;
    h->next = config_hooks;
    config_hooks = h;
}

int config_section_is_hooked(const char* section) {
    config_init(false);
    return find_hook(normalise_section(section)) ? -1 : 0;
}

// A hook answers for its whole section, with def if it has no string getter, and the lists are not
// searched. An entry with empty data gives def too. The result may point into an entry, so it
// lasts only until that entry is changed or its list is discarded.
const char* config_get_string(const char* section, const char* name, const char* def) {
    config_init(true);
    if (!name) return def;
    std::string sec = normalise_section(section);
    if (ConfigHook* h = find_hook(sec)) return h->string_getter ? h->string_getter(name, def) : def;
    std::string key(name, strnlen(name, NAME_MAX_LENGTH));
    ConfigEntry* e = find_entry(config_override, sec, key.c_str(), nullptr);
    // The override comes first for system settings as well. An override entry with empty data
    // still ends the search, and the caller gets def.
    if (!e) e = find_entry(is_system_setting(name, sec) ? config_system : config_stack[0], sec, key.c_str(), nullptr);
    if (e && e->data && *e->data) return e->data;
    return def;
}

int config_get_int(const char* section, const char* name, int def) {
    config_init(true);
    if (ConfigHook* h = find_hook(normalise_section(section))) {
        if (h->int_getter) return h->int_getter(name, def);
        if (h->string_getter) return convert_int(h->string_getter(name, nullptr), def);
        return def;
    }
    return convert_int(config_get_string(section, name, nullptr), def);
}

int config_get_hex(const char* section, const char* name, int def) {
    const char* s = config_get_string(section, name, nullptr);
    if (!s || !*s) return def;
    long v = clamp_long(std::strtol(s, nullptr, 16));
    // Large bit patterns saturate: FFFFFFFF is clamped to 7FFFFFFF and comes back as -1. Only the
    // exact text 7FFFFFFF, as config_set_hex writes it, keeps that value.
    if (v == 0x7FFFFFFF && std::strcmp(s, "7FFFFFFF") != 0) return -1;
    return int(v);
}

float config_get_float(const char* section, const char* name, float def) {
    const char* s = config_get_string(section, name, nullptr);
    if (!s || !*s) return def;
    return float(std::strtod(s, nullptr));
}

int config_get_id(const char* section, const char* name, int def) {
    const char* s = config_get_string(section, name, nullptr);
    if (!s || !*s) return def;
    char* end = nullptr;
    long v = std::strtol(s, &end, 0);
    // The text counts as a number only if it is one to its last character: 12 gives 12, while 4op
    // is packed as characters below.
    if (end != s && *end == '\0') return int(clamp_long(v));
    uint32_t id = 0;
    size_t len = std::strlen(s);
    for (size_t i = 0; i < 4; ++i) {
        // The first four characters, in upper case and padded with spaces, fill the id from the
        // top byte down: sb becomes S, B and two spaces, 0x53422020.
        unsigned char c = i < len ? static_cast<unsigned char>(std::toupper(static_cast<unsigned char>(s[i]))) : ' ';
        id = (id << 8) | c;
    }
    return int(id);
}

char** config_get_argv(const char* section, const char* name, int* count) {
    // The returned words point into this static buffer, so the next call overwrites them. A value
    // is cut to 255 characters.
    static char buffer[256];
    static char* words[CONFIG_ARGV_MAX + 1];
    const char* s = config_get_string(section, name, nullptr);
    if (!s) {
        if (count) *count = 0;
        return nullptr;
    }
    std::strncpy(buffer, s, sizeof buffer - 1);
    buffer[sizeof buffer - 1] = '\0';
    int n = 0;
    char* p = buffer;
    while (n < CONFIG_ARGV_MAX) {
        while (*p && is_space(*p)) ++p;
        // A # ends the list only at the start of a word: "a b # c" gives a and b, while a#b is one
        // word.
        if (!*p || *p == '#') break;
        words[n++] = p;
        while (*p && !is_space(*p)) ++p;
        if (*p) *p++ = '\0';
    }
    // The extra element of words leaves room for this null even after CONFIG_ARGV_MAX words.
    words[n] = nullptr;
    if (count) *count = n;
    return words;
}

const char* config_get_text(const char* message) {
    if (!message) return message;
    config_init(true);
    std::string key(message);
    // Names from parse_line stop at a space, = or #, so the key must not hold them: the message
    // "Save file" is looked up as Save_file.
    for (char& c : key)
        if (is_space(c) || c == '=' || c == '#') c = '_';
    static const std::string language = "[language]";
    if (ConfigHook* h = find_hook(language)) return h->string_getter ? h->string_getter(key.c_str(), message) : message;
    ConfigEntry* e = find_entry(config_override, language, key.c_str(), nullptr);
    if (!e) e = find_entry(config_stack[0], language, key.c_str(), nullptr);
    if (!e) e = find_entry(config_language, language, key.c_str(), nullptr);
    // The current file can thus replace single texts of the language file. Unlike in
    // config_get_string, an empty entry counts as found and gives an empty text.
    if (e) return e->data ? e->data : "";
    return message;
}

// A null or empty value deletes the entry. A hooked section passes the change to its setter, or
// drops it if there is none. The override is left alone, so a value set here stays hidden while
// the override has the same name.
void config_set_string(const char* section, const char* name, const char* value) {
    config_init(true);
    if (!name || !*name) return;
    std::string sec = normalise_section(section);
    if (ConfigHook* h = find_hook(sec)) {
        if (h->string_setter) h->string_setter(name, value);
        return;
    }
    ConfigFile* target = is_system_setting(name, sec) ? config_system : config_stack[0];
    if (!target) return;
    std::string key(name, strnlen(name, NAME_MAX_LENGTH));
    ConfigEntry* previous = nullptr;
    ConfigEntry* e = find_entry(target, sec, key.c_str(), &previous);
    const bool has_value = value && *value;
    if (e) {
        if (has_value) {
            replace_data(e, value);
        } else {
            (previous ? previous->next : target->head) = e->next;
            free_entry(e);
        }
    } else if (has_value) {
        // Made ahead of any header, so running out of memory here does not leave an empty section
        // behind.
        ConfigEntry* added = new_entry(key.c_str(), value);
        if (!added) return;
        // A setting without a section has to stand before the first header, or it would belong to
        // a section, so it goes in at the front.
        if (sec.empty()) {
            added->next = target->head;
            target->head = added;
        } else {
            ConfigEntry* header = find_entry(target, sec, sec.c_str(), nullptr);
            if (!header) {
                ConfigEntry** tail = &target->head;
                ConfigEntry* last = nullptr;
                while (*tail) {
                    last = *tail;
                    tail = &(*tail)->next;
                }
                // Sets the new header apart from the text before it; a file that already ends in a
                // blank line needs no other.
                if (last && last->data && *last->data) {
                    ConfigEntry* blank = new_entry(nullptr, "");
                    if (blank) {
                        *tail = blank;
                        tail = &blank->next;
                    }
                }
                header = new_entry(sec.c_str(), nullptr);
                if (!header) {
                    free_entry(added);
                    return;
                }
                *tail = header;
            }
            // The section ends at its first blank line.
            ConfigEntry* p = header;
            while (p->next && !(!p->next->name && (!p->next->data || !*p->next->data))) p = p->next;
            // p is the last line before that blank, or the last of the list, so the setting stays
            // above the gap to the next section.
            added->next = p->next;
            p->next = added;
        }
    }
    // Nothing is written yet; config_destroy saves the list when it is discarded.
    target->dirty = 1;
}

void config_set_int(const char* section, const char* name, int value) {
    char text[32];
    std::snprintf(text, sizeof text, "%d", value);
    config_set_string(section, name, text);
}

void config_set_hex(const char* section, const char* name, int value) {
    char text[32];
    // Every negative value becomes the text -1, which config_get_hex reads back as -1.
    if (value < 0)
        std::strcpy(text, "-1");
    else
        std::snprintf(text, sizeof text, "%X", unsigned(value));
    config_set_string(section, name, text);
}

void config_set_float(const char* section, const char* name, float value) {
    char text[64];
    std::snprintf(text, sizeof text, "%f", double(value));
    config_set_string(section, name, text);
}

void config_set_id(const char* section, const char* name, int value) {
    char text[32];
    auto u = uint32_t(value);
    // Negative values and those with a zero top byte are not four packed characters, so they are
    // stored in decimal. The others lose their padding: 0x53422020 becomes SB, which config_get_id
    // packs into the same value again.
    if (value <= 255 || (u >> 24) == 0) {
        std::snprintf(text, sizeof text, "%d", value);
    } else {
        int n = 0;
        for (int shift = 24; shift >= 0; shift -= 8) {
            char c = char((u >> shift) & 255);
            if (c == ' ' || c == '\0') break;
            text[n++] = c;
        }
        text[n] = '\0';
    }
    config_set_string(section, name, text);
}

// dir is joined to name as it stands, so it must be empty or end in a separator. The open is only
// a test: if it fails the current texts stay, otherwise build_from_file opens the path again and
// replaces them.
int config_load_language(const char* name, const char* dir) {
    std::string path = std::string(dir) + name;
    int saved = errno;
    PackFile* f = packfile_open(path.c_str(), "r");
    if (!f && !std::strpbrk(name, "\\/#")) {
        std::string object = name;
        size_t dot = object.rfind('.');
        // The last dot becomes an underscore in the object name: detext.cfg is sought as
        // language.dat#detext_cfg.
        if (dot != std::string::npos) object[dot] = '_';
        object = std::string(dir) + "language.dat#" + object;
        f = packfile_open(object.c_str(), "r");
        path = object;
    }
    if (!f) {
        errno = saved;
        return -1;
    }
    packfile_close(f);
    build_from_file(&config_language, path.c_str(), false);
    errno = saved;
    return 0;
}

void config_reload_texts() {
    const char* setting = config_get_string(nullptr, "language", nullptr);
    std::string name = setting ? setting : "";
    config_destroy(config_language);
    config_language = nullptr;
    if (name.empty()) return;
    if (name.find_first_of("\\/#") != std::string::npos) {
        config_load_language(name.c_str(), "");
        return;
    }
    if (!*filename_extension_part(name.c_str())) {
        // Both de and detext lead to detext.cfg; a name with an extension is used as it is.
        if (name.size() >= 4 && ::strcasecmp(name.c_str() + name.size() - 4, "text") == 0)
            name += ".cfg";
        else
            name += "text.cfg";
    }
    char dir[PATH_MAX];
    filename_replace_name(dir, file_program_path(), "", PATH_MAX);
    if (config_load_language(name.c_str(), dir) == 0) return;
    if (const char* env = std::getenv("VINTREL")) {
        std::string vdir = env;
        // Adds the separator that config_load_language expects. If the path holds none at all,
        // npos differs from the last index too and one is added.
        if (!vdir.empty() && vdir.find_last_of("#/:\\") != vdir.size() - 1) vdir += '\\';
        config_load_language(name.c_str(), vdir.c_str());
    }
}

void config_load_language() { config_reload_texts(); }

// Discarding the lists saves the changed files. Pointers and config_ready are reset, so a later
// config_init can start over.
void config_cleanup() {
    for (auto& slot : config_stack) {
        config_destroy(slot);
        slot = nullptr;
    }
    config_destroy(config_override);
    config_override = nullptr;
    config_destroy(config_language);
    config_language = nullptr;
    config_destroy(config_system);
    config_system = nullptr;
    while (config_hooks) {
        ConfigHook* next = config_hooks->next;
        std::free(config_hooks->section);
        std::free(config_hooks);
        config_hooks = next;
    }
    lib_remove_exit_function(config_cleanup);
    config_ready = false;
}

}  // namespace vintrel
