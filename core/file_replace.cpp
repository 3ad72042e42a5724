#include "core/file_replace.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "vintrel/platform.h"

namespace vintrel {

namespace {

// One temporary file: its path, and for a replacement the descriptor and the
// target it replaces. A list the signal handler may walk at any moment: a
// node is complete before it is linked in, and unlinked before it is freed.
struct Temporary {
    Temporary* next;
    int handle;
    char* target;
    char path[1];
};

Temporary* volatile temporaries = nullptr;

void at_exit_remove() { temporaries_remove(); }

Temporary* add(const char* path, int handle, const char* target) {
    static bool exit_hooked = false;
    const size_t length = std::strlen(path);
    auto* t = static_cast<Temporary*>(std::malloc(sizeof(Temporary) + length));
    char* target_copy = target ? strdup(target) : nullptr;
    if (!t || (target && !target_copy)) {
        std::free(t);
        std::free(target_copy);
        errno = ENOMEM;
        return nullptr;
    }
    std::memcpy(t->path, path, length + 1);
    t->handle = handle;
    t->target = target_copy;
    t->next = temporaries;
    temporaries = t;
    if (!exit_hooked) {
        platform_atexit(at_exit_remove);
        exit_hooked = true;
    }
    return t;
}

void unlink_node(Temporary* t) {
    for (Temporary* volatile* link = &temporaries; *link; link = &(*link)->next) {
        if (*link == t) {
            *link = t->next;
            break;
        }
    }
    std::free(t->target);
    std::free(t);
}

Temporary* find_handle(int handle) {
    for (Temporary* t = temporaries; t; t = t->next)
        if (t->target && t->handle == handle) return t;
    return nullptr;
}

// The file a rename must replace: through a symbolic link, the file it
// names, so the link stays.
bool resolve_target(const char* host_path, char* out) {
    struct stat st;
    if (::lstat(host_path, &st) == 0 && S_ISLNK(st.st_mode)) return ::realpath(host_path, out) != nullptr;
    if (std::strlen(host_path) >= PATH_MAX) {
        errno = ENAMETOOLONG;
        return false;
    }
    std::strcpy(out, host_path);
    return true;
}

// 0666 less the process's umask. umask can only be read by setting it, so
// it is put straight back; no other thread of ours creates files meanwhile.
mode_t new_file_mode() {
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

int replacement_open(const char* host_path) {
    char target[PATH_MAX];
    if (!resolve_target(host_path, target)) return -1;
    const char* slash = std::strrchr(target, '/');
    const int dir_length = slash ? int(slash - target + 1) : 0;
    char temp[PATH_MAX];
    const int length =
        std::snprintf(temp, sizeof temp, "%.*s.%s.vintrel-XXXXXX", dir_length, target, slash ? slash + 1 : target);
    if (length < 0 || length >= int(sizeof temp)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    const int handle = ::mkostemp(temp, O_CLOEXEC);
    if (handle < 0) return -1;
    // An existing target keeps its permissions; a new file gets what the
    // user's umask gives any new file (mkostemp made it the owner's alone).
    struct stat st;
    ::fchmod(handle, ::stat(target, &st) == 0 ? (st.st_mode & 07777) : new_file_mode());
    if (!add(temp, handle, target)) {
        const int saved = errno;
        ::close(handle);
        ::unlink(temp);
        errno = saved;
        return -1;
    }
    return handle;
}

bool replacement_close(int handle, bool complete) {
    Temporary* t = find_handle(handle);
    if (!t) {
        // Not a replacement: a plain descriptor.
        return ::close(handle) == 0 || !complete;
    }
    int failure = complete ? 0 : (errno ? errno : EIO);
    if (::close(handle) != 0 && !failure) failure = errno;
    if (!failure && ::rename(t->path, t->target) != 0) failure = errno;
    if (failure) ::unlink(t->path);
    unlink_node(t);
    if (failure) errno = failure;
    return failure == 0;
}

bool temporary_add(const char* host_path) { return add(host_path, -1, nullptr) != nullptr; }

void temporary_forget(const char* host_path) {
    for (Temporary* t = temporaries; t; t = t->next) {
        if (!t->target && std::strcmp(t->path, host_path) == 0) {
            unlink_node(t);
            return;
        }
    }
}

void temporaries_remove() {
    for (Temporary* t = temporaries; t; t = t->next) ::unlink(t->path);
}

}  // namespace vintrel
