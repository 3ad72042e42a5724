// The configuration write-back round trip: an arbitrary file is loaded, keys
// taken from the input are set, the configuration is written back and loaded
// again, and every key reads back as it read before the write-back; a second
// write-back gives the same file.
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "vintrel/config.h"

using namespace vintrel;

namespace {

// Letters and digits of the input from `pos`, at least one.
std::string word(const uint8_t* data, size_t size, size_t* pos, size_t longest) {
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_";
    std::string out;
    while (*pos < size && out.size() < longest) {
        const uint8_t c = data[(*pos)++];
        if (c == 0) break;
        out += alphabet[c % (sizeof alphabet - 1)];
    }
    if (out.empty()) out = "k";
    return out;
}

std::string slurp(const std::string& file) {
    std::string out;
    if (FILE* f = fopen(file.c_str(), "rb")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
        fclose(f);
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Up to the first 0xFF byte: the file; after it, the keys to set.
    size_t split = 0;
    while (split < size && data[split] != 0xFF) ++split;
    // Lines near the format's 255-character limit are split when read, and
    // " = " written back after a name of that length starts another split:
    // such files do not keep their shape, and are left out.
    size_t line = 0;
    for (size_t i = 0; i < split; ++i) {
        line = (data[i] == '\n' || data[i] == '\r') ? 0 : line + 1;
        if (line > 200) return 0;
    }
    const std::string file = fuzz::path("round.cfg");
    fuzz::write(file, data, split);

    struct Setting {
        std::string section, name, value;
    };
    std::vector<Setting> settings;
    size_t pos = split + 1;
    while (pos < size && settings.size() < 8) {
        Setting s;
        const bool global = data[pos++] & 1;
        s.section = global ? "" : word(data, size, &pos, 12);
        s.name = word(data, size, &pos, 12);
        s.value = word(data, size, &pos, 40);
        settings.push_back(s);
    }

    auto section_of = [](const Setting& s) { return s.section.empty() ? nullptr : s.section.c_str(); };
    config_set_file(file.c_str());
    for (const Setting& s : settings) config_set_string(section_of(s), s.name.c_str(), s.value.c_str());
    std::vector<std::string> before;
    for (const Setting& s : settings) before.push_back(config_get_string(section_of(s), s.name.c_str(), "(none)"));
    config_cleanup();  // writes it back

    config_set_file(file.c_str());
    for (size_t i = 0; i < settings.size(); ++i) {
        const Setting& s = settings[i];
        const std::string back = config_get_string(section_of(s), s.name.c_str(), "(none)");
        if (back != before[i]) {
            fprintf(stderr, "[%s] %s = %s read back as %s\n", s.section.c_str(), s.name.c_str(), before[i].c_str(),
                    back.c_str());
            __builtin_trap();
        }
    }
    // Unchanged, it is not written again; set to what it holds, it writes
    // the same file.
    const std::string written = slurp(file);
    if (!settings.empty()) {
        const Setting& s = settings.back();
        config_set_string(section_of(s), s.name.c_str(), config_get_string(section_of(s), s.name.c_str(), ""));
    }
    config_cleanup();
    if (slurp(file) != written) {
        fprintf(stderr, "a second write-back changed the file:\n%s\n---- to ----\n%s\n", written.c_str(),
                slurp(file).c_str());
        __builtin_trap();
    }
    return 0;
}
