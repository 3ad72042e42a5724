// File-name utilities and the small file-system services (existence and
// attribute checks, sizes, DOS time stamps, removal, directory scans). Names
// are DOS names; the platform's DOS file system finds the files.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "core/packfile_internal.h"
#include "vintrel/datafile.h"
#include "vintrel/filename.h"
#include "vintrel/platform.h"

namespace vintrel {

namespace {

// Accepts both slash styles, since DOS names may be written with either; ':' and '#' are left for
// callers to test themselves.
bool is_separator(char c) { return c == '/' || c == '\\'; }

// Copies src into dest (size bytes), truncating and terminating.
void copy_bounded(char* dest, const char* src, size_t len, int size) {
    // With size 8, at most 7 characters are kept and the terminator takes the eighth byte. A size
    // of zero or less writes nothing, not even a terminator.
    if (size <= 0) return;
    if (len > size_t(size - 1)) len = size_t(size - 1);
    std::memmove(dest, src, len);
    dest[len] = '\0';
}

// Length of the directory part of a pattern: up to its last '/', '\\', ':'
// or '#', included.
size_t directory_length(const char* path) {
    // A bare name gives 0. "C:\GAMES\*.DAT" gives 9, and "A.DAT#B" gives 6, so the '#' stays with
    // the directory part.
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
    // The prefix keeps its final separator, so an entry name can be appended directly to form the
    // full name.
    std::string dir(pattern, directory_length(pattern));
    DosFind* find = platform_dos_find_open(pattern, attrib);
    if (!find) return false;
    DosFindData entry;
    bool more = true;
    while (more && platform_dos_find_next(find, &entry) == 0) {
        std::string full = dir + entry.name;
        more = found(full.c_str(), entry.attributes);
    }
    platform_dos_find_close(find);
    return true;
}

// Finds the first file for a name (wildcards allowed in its name part).
bool find_first(const char* name, int attrib, DosFindData* entry) {
    DosFind* find = platform_dos_find_open(name, attrib);
    if (!find) return false;
    // A search that cannot be opened and one without a match both come out as false.
    bool hit = platform_dos_find_next(find, entry) == 0;
    platform_dos_find_close(find);
    return hit;
}

}  // namespace

bool file_host_path(const char* name, char* out, size_t size) { return platform_dos_resolve(name, out, size) == 0; }

// Returns 0 when the name may be used, or -1 with errno EACCES when a floppy letter is not the one
// currently mapped. Names on other drives, or without a drive, pass without calling the interrupt.
// For "B:\X" the expected number is 2, so a reported 1 is refused, while a reported 0 or a set
// carry flag passes.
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

// Builds the result in local strings and copies it at the end, so dest may be the same buffer as
// path. At most the first 255 characters of path are used. The caller's errno is restored, because
// a failed lookup here is not an error.
void filename_make_absolute(char* dest, const char* path, int size) {
    const int saved_errno = errno;
    std::string in(path, std::min<size_t>(std::strlen(path), 255));
    // Noted before "./" is added, so that only a separator written by the caller is put back after
    // the name is resolved.
    const bool trailing = !in.empty() && is_separator(in.back());
    // An empty name or a bare drive such as "C:" means the current directory; "C:" becomes "C:./"
    // before it is resolved.
    if (in.empty() || in.back() == ':') in += "./";
    // Absolute against the current drive and directory, "." and ".."
    // resolved; a name on no drive is kept as it is.
    char canonical[PATH_MAX];
    std::string out = platform_dos_canonical(in.c_str(), canonical, sizeof canonical) == 0 ? canonical : in;
    if (trailing) out += '/';
    // No doubled separators.
    std::string single;
    // Keeps the first separator of a run. This also removes the second one when the resolved name
    // already ended in a separator and the trailing '/' was added to it.
    for (char c : out)
        if (!(is_separator(c) && !single.empty() && is_separator(single.back()))) single += c;
    filename_fix_case(single.data());
    for (char& c : single)
        if (c == '/') c = '\\';
    copy_bounded(dest, single.c_str(), single.size(), size);
    errno = saved_errno;
}

// Names keep their case where the file system has long names.
void filename_fix_case(char* name) {
    if (platform_dos_long_names()) return;
    // The cast matters for characters above 127: toupper is undefined for negative values other
    // than EOF.
    for (; *name; ++name) *name = char(std::toupper(static_cast<unsigned char>(*name)));
}

void filename_fix_slashes(char* name) {
    for (; *name; ++name)
        if (*name == '/') *name = '\\';
}

// "C:\A\B.TXT" with "C.DAT" gives "C:\A\C.DAT". The name is assembled in a local string first, so
// dest may overlap either input.
void filename_replace_name(char* dest, const char* path, const char* name, int size) {
    std::string out(path, directory_length(path));
    out += name;
    copy_bounded(dest, out.c_str(), out.size(), size);
}

// The dot is looked for after the directory part only, so "C:\V1.0\README" with "TXT" gives
// "C:\V1.0\README.TXT". The extension is passed without its dot, and an empty one leaves a name
// ending in '.'.
void filename_replace_extension(char* dest, const char* name, const char* ext, int size) {
    const char* dot = std::strrchr(name + directory_length(name), '.');
    std::string out(name, dot ? size_t(dot - name) : std::strlen(name));
    out += '.';
    out += ext;
    copy_bounded(dest, out.c_str(), out.size(), size);
}

// An empty path gives the name alone, with no leading separator, so it stays relative to the
// current directory.
void filename_append(char* dest, const char* path, const char* name, int size) {
    std::string out(path);
    if (!out.empty()) {
        char last = out.back();
        if (last != '#' && last != '/' && last != ':' && last != '\\') out += '\\';
    }
    out += name;
    copy_bounded(dest, out.c_str(), out.size(), size);
}

// Returns a pointer into path, not a copy. Here '#' does not end the directory part, unlike in
// directory_length: "A.DAT#B" comes back whole.
const char* filename_name_part(const char* path) {
    const char* p = path;
    if (std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':') p += 2;
    const char* part = p;
    for (; *p; ++p)
        if (is_separator(*p) || *p == ':') part = p + 1;
    return part;
}

// Never returns null: without a dot in the name part the result points at the terminator, an empty
// string.
const char* filename_extension_part(const char* name) {
    const char* start = name + directory_length(name);
    const char* dot = std::strrchr(start, '.');
    return dot ? dot + 1 : start + std::strlen(start);
}

// Works in place, so the buffer needs room for one more character besides the terminator. An empty
// name stays empty, since a lone separator would turn it into the root.
void filename_add_separator(char* name) {
    size_t len = std::strlen(name);
    if (len == 0) return;
    char last = name[len - 1];
    if (last == '#' || last == '/' || last == ':' || last == '\\') return;
    name[len] = '\\';
    name[len + 1] = '\0';
}

// Returns -1 when the file is found and 0 otherwise, and writes attr_out only on success. A name
// with '#' is tested by opening it as a packfile; such an object counts as read-only plus archive,
// so a mask lacking either bit does not find it.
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
    DosFindData entry;
    if (!find_first(name, attrib, &entry)) return 0;
    if (attr_out) *attr_out = entry.attributes;
    return -1;
}

int file_is_present(const char* name) {
    return file_check(name, FILE_ATTR_READONLY | FILE_ATTR_ARCHIVE, nullptr);
}

// Returns 0 for a missing file as well as for an empty one, so the result alone does not prove
// that the file exists.
int file_get_size(const char* name) {
    if (std::strchr(name, '#')) {
        PackFile* f = packfile_open(name, "r");
        if (!f) return 0;
        // Read while the file is still open, before another packfile call can change this shared
        // variable.
        int size = packfile_last_file_size;
        packfile_close(f);
        return size;
    }
    if (file_drive_check(name) != 0) return 0;
    DosFindData entry;
    if (!find_first(name, FILE_ATTR_READONLY | FILE_ATTR_HIDDEN | FILE_ATTR_ARCHIVE, &entry)) return 0;
    // The directory entry holds an unsigned 32-bit size; a 3 GB file is reported as INT_MAX
    // instead of turning negative.
    return entry.size > uint32_t(INT_MAX) ? INT_MAX : int(entry.size);
}

// Returns the packed DOS stamp from the directory entry, or 0 on failure. Objects named with '#'
// are refused with ENOSYS.
int file_get_time(const char* name) {
    if (std::strchr(name, '#')) {
        errno = ENOSYS;
        return 0;
    }
    if (file_drive_check(name) != 0) return 0;
    DosFindData entry;
    if (!find_first(name, FILE_ATTR_READONLY | FILE_ATTR_HIDDEN | FILE_ATTR_ARCHIVE, &entry)) return 0;
    return int(entry.dos_time);
}

// Returns an errno value, 0 meaning success, rather than the -1 of file_check.
int file_remove(const char* name) {
    if (std::strchr(name, '#')) {
        errno = EROFS;
        return errno;
    }
    if (file_drive_check(name) != 0) return errno;
    char host[PATH_MAX];
    if (!file_host_path(name, host, sizeof host)) return errno;
    // A successful unlink does not reset errno, so an old value left in place would be returned as
    // a failure.
    errno = 0;
    ::unlink(host);
    return errno;
}

// The callback stops the scan by setting errno, which is cleared before it is called. The file it
// stopped on is not counted: an error on the third file gives 2. errno ends as 0 even then, so a
// callback that must report its error has to do so through param.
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
