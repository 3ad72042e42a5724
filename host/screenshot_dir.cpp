// The screenshot directory and its check.
#include "host/screenshot_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace vintrel::pc {

namespace {

// Why `dir` cannot take screenshots, or null when it can.
const char* unusable(const std::string& dir) {
    struct stat st;
    // Any stat failure other than a missing directory is told in the system's own words.
    if (::stat(dir.c_str(), &st) != 0) return errno == ENOENT ? "no such directory" : std::strerror(errno);
    if (!S_ISDIR(st.st_mode)) return "not a directory";
    // Creating a file in a directory takes both write and search permission.
    if (::access(dir.c_str(), W_OK | X_OK) != 0) return "not writable";
    return nullptr;
}

}  // namespace

std::string screenshot_dir() {
    // The outcome is kept for the variable's value, so the check and its message are repeated only
    // when the value changes. The lock covers these statics, as scripts may run on their own
    // thread.
    static std::mutex mutex;
    static std::string checked_value, result;
    static bool checked = false;
    std::lock_guard<std::mutex> lock(mutex);
    const char* value = std::getenv("VINTREL_SCREENSHOT_DIR");
    std::string dir = value ? value : "";
    if (checked && dir == checked_value) return result;
    checked = true;
    checked_value = dir;
    result.clear();
    if (dir.empty()) return result;
    if (const char* why = unusable(dir)) {
        std::fprintf(stderr, "vintrel: VINTREL_SCREENSHOT_DIR=\"%s\": %s; screenshots go to the current directory\n",
                     dir.c_str(), why);
        return result;
    }
    result = dir.back() == '/' ? dir : dir + "/";
    return result;
}

std::string unused_screenshot_path(const std::string& stem) {
    const std::string dir = screenshot_dir();
    for (int n = 1;; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "-%03d.png", n);
        std::string path = dir + stem + name;
        struct stat st;
        // lstat also sees a dangling link as taken. The search ends at 999999, whose name is
        // returned even if it exists. Nothing is created here, so calls without a write between
        // them give the same path.
        if (::lstat(path.c_str(), &st) != 0 || n >= 999999) return path;
    }
}

}  // namespace vintrel::pc
