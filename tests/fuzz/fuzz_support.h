// What the harnesses share: a private scratch directory and file helpers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace fuzz {

inline std::string& scratch_path() {
    static std::string dir;
    return dir;
}

// Removes the scratch directory and all in it, at exit. A process stopped on
// a finding leaves it behind for the next run to remove: the sanitizers'
// death callback belongs to the fuzzer, which saves the crashing input there.
inline void remove_scratch() {
    if (scratch_path().empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(scratch_path(), ignored);
}

// Removes the scratch directories of harness processes that are gone: a
// finding the fuzzer reports itself (a trap, a time-out) ends the process
// without running the exit functions.
inline void remove_stale_scratch(const std::string& base) {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(base, ignored)) {
        const std::string name = entry.path().filename().string();
        const std::string prefix = "vintrel-fuzz-";
        if (name.rfind(prefix, 0) != 0) continue;
        const long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
        if (pid > 0 && kill(pid_t(pid), 0) != 0 && errno == ESRCH) std::filesystem::remove_all(entry.path(), ignored);
    }
}

// A directory of this process (vintrel-fuzz-PID-XXXXXX), made once under
// /dev/shm when it exists, and removed when the process ends.
inline const std::string& scratch() {
    static const bool made = [] {
        std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        remove_stale_scratch(base);
        std::string pattern = base + "/vintrel-fuzz-" + std::to_string(getpid()) + "-XXXXXX";
        if (!mkdtemp(pattern.data())) abort();
        setenv("TMPDIR", pattern.c_str(), 1);
        // Files are named by host path: C: is the host's whole tree.
        setenv("VINTREL_DRIVE_C", "/", 0);
        scratch_path() = pattern;
        std::atexit(remove_scratch);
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
