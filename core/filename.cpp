// File-name utilities and the small file-system services (existence and
// attribute checks, sizes, DOS time stamps, removal, directory scans). Files
// are reached through POSIX; names may use '\\' as well as '/'.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fnmatch.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "core/packfile_internal.h"
#include "vintrel/datafile.h"
#include "vintrel/filename.h"
#include "vintrel/platform.h"

namespace vintrel {

namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

// Copies src into dest (size bytes), truncating and terminating.
void copy_bounded(char* dest, const char* src, size_t len, int size) {
    if (size <= 0) return;
    if (len > size_t(size - 1)) len = size_t(size - 1);
    std::memmove(dest, src, len);
    dest[len] = '\0';
}

bool has_wildcard(const char* s) { return std::strpbrk(s, "*?") != nullptr; }

// DOS find-first semantics: read-only and archive files always match; hidden,
// system and directory entries only when the mask asks for them.
bool attributes_match(int attributes, int mask) {
    return (attributes & ~mask & (FILE_ATTR_HIDDEN | FILE_ATTR_SYSTEM | FILE_ATTR_DIRECTORY)) == 0;
}

int attributes_of(const char* host_path, const char* name_part, const struct stat& st) {
    int attributes = 0;
    if (S_ISDIR(st.st_mode))
        attributes |= FILE_ATTR_DIRECTORY;
    else if (S_ISREG(st.st_mode))
        attributes |= FILE_ATTR_ARCHIVE;
    else
        attributes |= FILE_ATTR_SYSTEM;
    (void)host_path;
    if (!(st.st_mode & S_IWUSR)) attributes |= FILE_ATTR_READONLY;
    if (name_part[0] == '.' && std::strcmp(name_part, ".") != 0 && std::strcmp(name_part, "..") != 0)
        attributes |= FILE_ATTR_HIDDEN;
    return attributes;
}

// DOS wildcard match, case-insensitive; "*.*" also matches names without a dot.
bool wildcard_match(const char* pattern, const char* name) {
    if (std::strcmp(pattern, "*.*") == 0) return true;
    return ::fnmatch(pattern, name, FNM_CASEFOLD | FNM_NOESCAPE) == 0;
}

// Length of the directory part of a pattern: up to its last '/', '\\', ':'
// or '#', included.
size_t directory_length(const char* path) {
    size_t cut = 0;
    for (size_t i = 0; path[i]; ++i)
        if (is_separator(path[i]) || path[i] == ':' || path[i] == '#') cut = i + 1;
    return cut;
}

// Calls found(full name, attributes) for each directory entry matching the
// pattern and mask, until it returns false. Returns false (errno set) when
// the directory cannot be read.
template <typename Found>
bool scan_directory(const char* pattern, int attrib, Found found) {
    size_t dir_len = directory_length(pattern);
    std::string dir(pattern, dir_len);
    const char* name_pattern = pattern + dir_len;
    char host_dir[PATH_MAX];
    if (!file_host_path(dir.empty() ? "." : dir.c_str(), host_dir, sizeof host_dir)) return false;
    DIR* d = ::opendir(host_dir);
    if (!d) return false;
    bool more = true;
    while (more) {
        errno = 0;
        struct dirent* entry = ::readdir(d);
        if (!entry) break;
        if (!wildcard_match(name_pattern, entry->d_name)) continue;
        std::string full = dir + entry->d_name;
        char host[PATH_MAX];
        if (!file_host_path(full.c_str(), host, sizeof host)) continue;
        struct stat st;
        if (::stat(host, &st) != 0) continue;
        int attributes = attributes_of(host, entry->d_name, st);
        if (!attributes_match(attributes, attrib)) continue;
        more = found(full.c_str(), attributes);
    }
    ::closedir(d);
    return true;
}

// Finds the first file for a name (wildcards allowed in its name part).
bool find_first(const char* name, int attrib, std::string* full, int* attributes, struct stat* st) {
    if (has_wildcard(filename_name_part(name))) {
        bool hit = false;
        scan_directory(name, attrib, [&](const char* found_name, int found_attributes) {
            *full = found_name;
            *attributes = found_attributes;
            hit = true;
            return false;
        });
        if (!hit) {
            errno = ENOENT;
            return false;
        }
        char host[PATH_MAX];
        return file_host_path(full->c_str(), host, sizeof host) && ::stat(host, st) == 0;
    }
    char host[PATH_MAX];
    if (!file_host_path(name, host, sizeof host)) return false;
    if (::stat(host, st) != 0) return false;
    *attributes = attributes_of(host, filename_name_part(name), *st);
    if (!attributes_match(*attributes, attrib)) {
        errno = ENOENT;
        return false;
    }
    *full = name;
    return true;
}

}  // namespace

bool file_host_path(const char* name, char* out, size_t size) {
    size_t len = std::strlen(name);
    if (len >= size) {
        errno = ENAMETOOLONG;
        return false;
    }
    for (size_t i = 0; i <= len; ++i) out[i] = name[i] == '\\' ? '/' : name[i];
    return true;
}

int file_drive_check(const char* name) {
    int letter = std::tolower(static_cast<unsigned char>(name[0]));
    if ((letter != 'a' && letter != 'b') || name[1] != ':') return 0;
    RealModeRegs regs{};
    regs.eax = 0x440E;
    regs.ebx = 1;
    platform_real_interrupt(0x21, &regs);
    if (regs.flags & FLAG_CARRY) return 0;
    int mapped = int(regs.eax & 0xFF);
    if (mapped != 0 && mapped != letter - 'a' + 1) {
        errno = EACCES;
        return -1;
    }
    return 0;
}

void filename_make_absolute(char* dest, const char* path, int size) {
    const int saved_errno = errno;
    std::string in(path, std::min<size_t>(std::strlen(path), 255));
    const bool trailing = !in.empty() && is_separator(in.back());
    if (in.empty() || in.back() == ':') in += "./";
    for (char& c : in)
        if (c == '\\') c = '/';

    // Absolute against the current directory, "." and ".." resolved.
    std::string full;
    if (in[0] != '/') {
        char cwd[PATH_MAX];
        if (::getcwd(cwd, sizeof cwd)) full = cwd;
        full += '/';
    }
    full += in;
    std::string out;
    size_t i = 0;
    while (i < full.size()) {
        while (i < full.size() && full[i] == '/') ++i;
        size_t j = full.find('/', i);
        if (j == std::string::npos) j = full.size();
        std::string part = full.substr(i, j - i);
        i = j;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            size_t cut = out.rfind('/');
            out.erase(cut == std::string::npos ? 0 : cut);
            continue;
        }
        out += '/';
        out += part;
    }
    if (out.empty()) out.push_back('/');
    if (trailing) out += '/';
    // No doubled separators.
    std::string single;
    for (char c : out)
        if (!(c == '/' && !single.empty() && single.back() == '/')) single += c;
    filename_fix_case(single.data());
    for (char& c : single)
        if (c == '/') c = '\\';
    copy_bounded(dest, single.c_str(), single.size(), size);
    errno = saved_errno;
}

// Long names are always available here: names keep their case.
void filename_fix_case(char* name) { (void)name; }

void filename_fix_slashes(char* name) {
    for (; *name; ++name)
        if (*name == '/') *name = '\\';
}

void filename_replace_name(char* dest, const char* path, const char* name, int size) {
    std::string out(path, directory_length(path));
    out += name;
    copy_bounded(dest, out.c_str(), out.size(), size);
}

void filename_replace_extension(char* dest, const char* name, const char* ext, int size) {
    const char* dot = std::strrchr(name + directory_length(name), '.');
    std::string out(name, dot ? size_t(dot - name) : std::strlen(name));
    out += '.';
    out += ext;
    copy_bounded(dest, out.c_str(), out.size(), size);
}

void filename_append(char* dest, const char* path, const char* name, int size) {
    std::string out(path);
    if (!out.empty()) {
        char last = out.back();
        if (last != '#' && last != '/' && last != ':' && last != '\\') out += '\\';
    }
    out += name;
    copy_bounded(dest, out.c_str(), out.size(), size);
}

const char* filename_name_part(const char* path) {
    const char* p = path;
    if (std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':') p += 2;
    const char* part = p;
    for (; *p; ++p)
        if (is_separator(*p) || *p == ':') part = p + 1;
    return part;
}

const char* filename_extension_part(const char* name) {
    const char* start = name + directory_length(name);
    const char* dot = std::strrchr(start, '.');
    return dot ? dot + 1 : start + std::strlen(start);
}

void filename_add_separator(char* name) {
    size_t len = std::strlen(name);
    if (len == 0) return;
    char last = name[len - 1];
    if (last == '#' || last == '/' || last == ':' || last == '\\') return;
    name[len] = '\\';
    name[len + 1] = '\0';
}

int file_check(const char* name, int attrib, int* attr_out) {
    if (std::strchr(name, '#')) {
        PackFile* f = packfile_open(name, "r");
        if (!f) return 0;
        packfile_close(f);
        if ((attrib & (FILE_ATTR_READONLY | FILE_ATTR_ARCHIVE)) != (FILE_ATTR_READONLY | FILE_ATTR_ARCHIVE))
            return 0;
        if (attr_out) *attr_out = FILE_ATTR_READONLY | FILE_ATTR_ARCHIVE;
        return -1;
    }
    if (file_drive_check(name) != 0) return 0;
    std::string full;
    int attributes = 0;
    struct stat st;
    if (!find_first(name, attrib, &full, &attributes, &st)) return 0;
    if (attr_out) *attr_out = attributes;
    return -1;
}

int file_is_present(const char* name) {
    return file_check(name, FILE_ATTR_READONLY | FILE_ATTR_ARCHIVE, nullptr);
}

int file_get_size(const char* name) {
    if (std::strchr(name, '#')) {
        PackFile* f = packfile_open(name, "r");
        if (!f) return 0;
        int size = packfile_last_file_size;
        packfile_close(f);
        return size;
    }
    if (file_drive_check(name) != 0) return 0;
    std::string full;
    int attributes = 0;
    struct stat st;
    if (!find_first(name, FILE_ATTR_READONLY | FILE_ATTR_HIDDEN | FILE_ATTR_ARCHIVE, &full, &attributes, &st))
        return 0;
    return st.st_size > INT_MAX ? INT_MAX : int(st.st_size);
}

int file_get_time(const char* name) {
    if (std::strchr(name, '#')) {
        errno = ENOSYS;
        return 0;
    }
    if (file_drive_check(name) != 0) return 0;
    std::string full;
    int attributes = 0;
    struct stat st;
    if (!find_first(name, FILE_ATTR_READONLY | FILE_ATTR_HIDDEN | FILE_ATTR_ARCHIVE, &full, &attributes, &st))
        return 0;
    struct tm local;
    time_t when = st.st_mtime;
    if (!::localtime_r(&when, &local)) return 0;
    int year = local.tm_year + 1900 - 1980;
    if (year < 0) year = 0;
    if (year > 127) year = 127;
    uint32_t date = (uint32_t(year) << 9) | (uint32_t(local.tm_mon + 1) << 5) | uint32_t(local.tm_mday);
    uint32_t time = (uint32_t(local.tm_hour) << 11) | (uint32_t(local.tm_min) << 5) | uint32_t(local.tm_sec / 2);
    return int((date << 16) | time);
}

int file_remove(const char* name) {
    if (std::strchr(name, '#')) {
        errno = EROFS;
        return errno;
    }
    if (file_drive_check(name) != 0) return errno;
    char host[PATH_MAX];
    if (!file_host_path(name, host, sizeof host)) return errno;
    errno = 0;
    ::unlink(host);
    return errno;
}

int file_scan(const char* pattern, int attrib, FileScanCallback callback, void* param) {
    if (std::strchr(pattern, '#')) {
        errno = ENOTDIR;
        return 0;
    }
    if (file_drive_check(pattern) != 0) return 0;
    int count = 0;
    bool ok = scan_directory(pattern, attrib, [&](const char* full, int attributes) {
        errno = 0;
        callback(full, attributes, param);
        if (errno) return false;
        ++count;
        return true;
    });
    if (!ok) return 0;
    errno = 0;
    return count;
}

}  // namespace vintrel
