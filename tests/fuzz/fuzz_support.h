// What the harnesses share: a private scratch directory and file helpers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include <sanitizer/common_interface_defs.h>

namespace fuzz {

inline std::string& scratch_path() {
    static std::string dir;
    return dir;
}

// Removes the scratch directory and all in it; at exit and when a sanitizer
// stops the process on a finding.
inline void remove_scratch() {
    if (scratch_path().empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(scratch_path(), ignored);
}

// A directory of this process, made once (under /dev/shm when it exists) and
// removed when the process ends.
inline const std::string& scratch() {
    static const bool made = [] {
        std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        std::string pattern = base + "/vintrel-fuzz-XXXXXX";
        if (!mkdtemp(pattern.data())) abort();
        setenv("TMPDIR", pattern.c_str(), 1);
        // Files are named by host path: C: is the host's whole tree.
        setenv("VINTREL_DRIVE_C", "/", 0);
        scratch_path() = pattern;
        std::atexit(remove_scratch);
        __sanitizer_set_death_callback(remove_scratch);
        return true;
    }();
    (void)made;
    return scratch_path();
}

inline std::string path(const char* name) { return scratch() + "/" + name; }

inline void write(const std::string& file, const uint8_t* data, size_t size, const char* prefix = "",
                  size_t prefix_size = 0) {
    FILE* f = fopen(file.c_str(), "wb");
    if (!f) abort();
    if (prefix_size) fwrite(prefix, 1, prefix_size, f);
    if (size) fwrite(data, 1, size, f);
    fclose(f);
}

}  // namespace fuzz
