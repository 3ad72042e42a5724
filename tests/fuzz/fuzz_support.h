// What the harnesses share: a private scratch directory and file helpers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace fuzz {

// A directory of this process, made once (under /dev/shm when it exists).
inline const std::string& scratch() {
    static std::string dir = [] {
        std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        std::string pattern = base + "/vintrel-fuzz-XXXXXX";
        if (!mkdtemp(pattern.data())) abort();
        setenv("TMPDIR", pattern.c_str(), 1);
        return pattern;
    }();
    return dir;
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
