// The DOS file system: drives, names, directory searches, temporaries, and
// the platform_dos_* operations on the current machine's.
#include "platform/dos_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/machine.h"
#include "vintrel/platform.h"

namespace vintrel::pc {

namespace {

// Longest DOS name taken (longer ones are refused rather than cut).
constexpr size_t MAX_NAME = 1024;

bool is_separator(char c) { return c == '/' || c == '\\'; }

// An empty result means the path does not resolve, which is how callers learn that a name does not
// exist yet. The buffer has PATH_MAX bytes because realpath requires that much of a caller's
// buffer.
std::string real_path(const std::string& path) {
    char buffer[PATH_MAX];
    return ::realpath(path.c_str(), buffer) ? std::string(buffer) : std::string();
}

// The root directory already ends in a slash, so it is joined without a second one. Prefix
// comparisons and rfind('/') elsewhere rely on single slashes.
std::string join_host(const std::string& dir, const std::string& name) {
    return dir == "/" ? "/" + name : dir + "/" + name;
}

// Uses lstat, so a symbolic link counts as present even when its target is gone.
bool exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// The spelling under `dir` of a name given in any case: the exact one when
// it is there, else the first in name order that differs only in case.
bool find_in_directory(const std::string& dir, const std::string& name, std::string* found) {
    // The exact spelling is tried first, which spares the directory scan and keeps "Readme" and
    // "README" separately reachable when the host holds both.
    if (exists(join_host(dir, name))) {
        *found = name;
        return true;
    }
    DIR* d = ::opendir(dir.c_str());
    if (!d) return false;
    bool hit = false;
    while (struct dirent* entry = ::readdir(d)) {
        if (::strcasecmp(entry->d_name, name.c_str()) != 0) continue;
        // readdir gives no fixed order, so the smallest spelling is kept. The same name then leads
        // to the same file on every lookup.
        if (!hit || std::strcmp(entry->d_name, found->c_str()) < 0) *found = entry->d_name;
        hit = true;
    }
    ::closedir(d);
    return hit;
}

// `st` comes from stat rather than lstat in find(), so a link to a directory is reported as a
// directory. Read-only reflects the owner's write bit alone, and a leading dot means hidden except
// for "." and "..".
int attributes_of(const char* name, const struct stat& st) {
    int attributes = 0;
    if (S_ISDIR(st.st_mode)) attributes |= DOS_ATTR_DIRECTORY;
    else if (S_ISREG(st.st_mode)) attributes |= DOS_ATTR_ARCHIVE;
    else attributes |= DOS_ATTR_SYSTEM;
    if (!(st.st_mode & S_IWUSR)) attributes |= DOS_ATTR_READONLY;
    if (name[0] == '.' && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0) attributes |= DOS_ATTR_HIDDEN;
    return attributes;
}

// Find-first: read-only and archive files always match; hidden, system and
// directory entries only when the mask asks for them.
bool attributes_match(int attributes, int mask) {
    // Each of the three bits an entry has must also be in the mask, so a hidden directory needs
    // both DOS_ATTR_HIDDEN and DOS_ATTR_DIRECTORY. Bits in the mask that the entry lacks do not
    // exclude it.
    return (attributes & ~mask & (DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_DIRECTORY)) == 0;
}

// Packs local time with the date in the high word and the time in the low word. 2024-03-15
// 10:30:20 gives date 44<<9 | 3<<5 | 15 = 0x586F and time 10<<11 | 30<<5 | 10 = 0x53CA, so
// 0x586F53CA. Seconds are stored halved, and an odd second is lost.
uint32_t dos_time_of(time_t when) {
    struct tm local;
    if (!::localtime_r(&when, &local)) return 0;
    // The year field has seven bits counted from 1980, so years outside 1980 to 2107 are pinned to
    // the nearest end instead of spilling out of the field.
    int year = std::clamp(local.tm_year + 1900 - 1980, 0, 127);
    uint32_t date = (uint32_t(year) << 9) | (uint32_t(local.tm_mon + 1) << 5) | uint32_t(local.tm_mday);
    uint32_t time = (uint32_t(local.tm_hour) << 11) | (uint32_t(local.tm_min) << 5) | uint32_t(local.tm_sec / 2);
    return (date << 16) | time;
}

// Matches without recursion by remembering only the last star. For "*b" against "abb", the star
// first takes nothing, then "a", and after "b" matches too early it takes "ab", which leaves the
// final "b" to match.
bool glob_match(const char* mask, const char* name) {
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*name) {
        if (*mask == '*') {
            star = mask++;
            resume = name;
        } else if (*mask == '?' ||
                   std::tolower(static_cast<unsigned char>(*mask)) == std::tolower(static_cast<unsigned char>(*name))) {
            ++mask;
            ++name;
        } else if (star) {
            // On a mismatch the last star swallows one more character and matching restarts just
            // behind it. Earlier stars need no second try, since the last one can absorb whatever
            // they could.
            mask = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    while (*mask == '*') ++mask;
    // The name is used up here, so the mask matches only if nothing but stars was left of it.
    return *mask == '\0';
}

}  // namespace

// Adds two DOS rules to plain globbing: "*.*" also matches names without a dot, and a trailing dot
// asks for no extension, so "foo." matches "foo" but not "foo.txt".
bool dos_mask_match(const char* mask, const char* name) {
    if (std::strcmp(mask, "*.*") == 0) return true;
    size_t len = std::strlen(mask);
    if (len > 1 && mask[len - 1] == '.') {
        if (std::strchr(name, '.')) return false;
        return glob_match(std::string(mask, len - 1).c_str(), name);
    }
    return glob_match(mask, name);
}

DosFileSystem::DosFileSystem(const std::array<std::string, DOS_DRIVES>& roots, bool long_names)
    : long_names_(long_names) {
    for (int d = 0; d < DOS_DRIVES; ++d)
        if (!roots[size_t(d)].empty()) map_drive(d, roots[size_t(d)]);
    // C: is always there: the current directory unless configured.
    if (roots[2].empty()) map_drive(2, ".");
    // If the preset current drive did not get mapped, the lowest mapped letter takes its place.
    if (!drive_mapped(current_drive_))
        for (int d = 0; d < DOS_DRIVES; ++d)
            if (drive_mapped(d)) {
                current_drive_ = d;
                break;
            }
}

DosFileSystem::~DosFileSystem() = default;

// On failure the drive's slot is left as it was. The root is stored resolved, so inside_root() can
// compare it with other resolved paths as text.
bool DosFileSystem::map_drive(int drive, const std::string& root) {
    std::string real = real_path(root);
    struct stat st;
    if (real.empty() || ::stat(real.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    Drive& d = drives_[size_t(drive)];
    d.root = real;
    d.root_real = real;
    d.current.clear();
    // The drive starts in the host's current directory when that lies in it.
    std::string cwd = real_path(".");
    // The size test leaves the drive at its root when the two paths are equal, and keeps the
    // substr below from starting past the end. With root "/home/u" and host directory
    // "/home/u/src/a", the current directory becomes {"src", "a"}.
    if (inside_root(d, cwd) && cwd.size() > real.size()) {
        std::string rest = cwd.substr(real == "/" ? 1 : real.size() + 1);
        size_t i = 0;
        while (i <= rest.size()) {
            size_t j = rest.find('/', i);
            if (j == std::string::npos) j = rest.size();
            if (j > i) d.current.push_back(rest.substr(i, j - i));
            i = j + 1;
        }
    }
    return true;
}

// `real` must already be resolved. The character after the prefix has to be a slash, so root
// "/data" takes "/data/x" but not "/database".
bool DosFileSystem::inside_root(const Drive& drive, const std::string& real) const {
    if (real.empty()) return false;
    if (drive.root_real == "/") return real[0] == '/';
    return real == drive.root_real ||
           (real.compare(0, drive.root_real.size(), drive.root_real) == 0 && real[drive.root_real.size()] == '/');
}

// Works on the text alone, without looking at the host. With {"A", "B"} current, "..\C" gives
// {"A", "C"} and "\C" gives {"C"}. A name such as "D:x" starts from the current directory of D:,
// not from that of the current drive.
bool DosFileSystem::split(const char* name, int* drive, std::vector<std::string>* parts) const {
    if (std::strlen(name) > MAX_NAME) {
        errno = ENAMETOOLONG;
        return false;
    }
    const char* p = name;
    *drive = current_drive_;
    if (std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':') {
        *drive = std::toupper(static_cast<unsigned char>(p[0])) - 'A';
        p += 2;
    }
    if (!drive_mapped(*drive)) {
        errno = ENOENT;
        return false;
    }
    parts->clear();
    if (!is_separator(*p)) *parts = drives_[size_t(*drive)].current;
    while (*p) {
        while (is_separator(*p)) ++p;
        const char* end = p;
        while (*end && !is_separator(*end)) ++end;
        std::string part(p, size_t(end - p));
        p = end;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // The root's parent is the root.
            if (!parts->empty()) parts->pop_back();
            continue;
        }
        parts->push_back(part);
    }
    return true;
}

// The parts keep the spelling they were given and need not exist. The root alone is written with
// its backslash, as in "C:\".
bool DosFileSystem::canonical(const char* name, std::string* out) const {
    int drive;
    std::vector<std::string> parts;
    if (!split(name, &drive, &parts)) return false;
    *out = std::string(1, char('A' + drive)) + ":";
    if (parts.empty()) *out += '\\';
    for (const std::string& part : parts) *out += "\\" + part;
    return true;
}

// Walks down from the drive's root, correcting the case of each part against the host's directory.
// A name that does not exist still succeeds, so that callers can create it; they must test for
// existence themselves.
bool DosFileSystem::map_to_host(int drive, const std::vector<std::string>& parts, std::string* host) const {
    const Drive& d = drives_[size_t(drive)];
    std::string path = d.root;
    bool matching = true;
    for (const std::string& part : parts) {
        std::string found;
        if (matching && find_in_directory(path, part, &found)) {
            path = join_host(path, found);
        } else {
            // Nothing by that name (yet): the rest keeps its spelling.
            matching = false;
            path = join_host(path, part);
        }
    }
    // Where the name really leads, from its deepest existing part.
    std::string probe = path;
    std::string real;
    // Drops trailing parts until realpath succeeds: for "/r/a/new" with only "/r/a" present, the
    // second try resolves. Links are followed here, so a path that resolves outside the root ends
    // in EACCES, although its text begins with the root.
    for (;;) {
        real = real_path(probe);
        if (!real.empty() || probe.size() <= d.root.size()) break;
        size_t cut = probe.rfind('/');
        probe = cut == 0 ? "/" : probe.substr(0, cut);
    }
    if (!inside_root(d, real)) {
        errno = EACCES;
        return false;
    }
    *host = path;
    return true;
}

bool DosFileSystem::resolve(const char* name, std::string* host) const {
    int drive;
    std::vector<std::string> parts;
    return split(name, &drive, &parts) && map_to_host(drive, parts, host);
}

// Can map a new drive as a side effect, which is why it is not const. The result uses the resolved
// path, so links in `host` do not appear in the DOS name.
bool DosFileSystem::dos_name_of_host(const std::string& host, std::string* dos) {
    std::string real = real_path(host);
    if (real.empty()) {
        // A file not made yet: its directory must be there.
        size_t slash = host.rfind('/');
        if (slash == std::string::npos) return false;
        std::string dir = real_path(slash == 0 ? "/" : host.substr(0, slash));
        if (dir.empty()) return false;
        real = join_host(dir, host.substr(slash + 1));
    }
    auto name_on = [&](int drive) {
        const std::string& root = drives_[size_t(drive)].root_real;
        // For root "/" the leading slash is kept, as it becomes the backslash after the colon. For
        // root "/r", "/r/a/b" leaves "/a/b" and gives "C:\a\b" on C:.
        std::string rest = real.substr(root == "/" ? 0 : root.size());
        std::replace(rest.begin(), rest.end(), '/', '\\');
        *dos = std::string(1, char('A' + drive)) + ":" + (rest.empty() ? "\\" : rest);
    };
    // Tries C: first and wraps round to A: and B: last. The first drive containing the path wins,
    // even if a later one has a root closer to it.
    for (int d = 2; d < DOS_DRIVES + 2; ++d) {
        int drive = d % DOS_DRIVES;
        if (drive == temp_drive_ || !drive_mapped(drive) || !inside_root(drives_[size_t(drive)], real)) continue;
        name_on(drive);
        return true;
    }
    // A file outside every drive (a program started from elsewhere): its
    // directory becomes the first free drive from D: on.
    size_t cut = real.rfind('/');
    std::string dir = cut == 0 ? "/" : real.substr(0, cut);
    for (int drive = 3; drive < DOS_DRIVES; ++drive) {
        if (drive_mapped(drive) || drive == temp_drive_) continue;
        if (!map_drive(drive, dir)) return false;
        // map_drive() may have set the current directory from the host's, so it is put back to the
        // root.
        drives_[size_t(drive)].current.clear();
        name_on(drive);
        return true;
    }
    return false;
}

bool DosFileSystem::change_directory(const char* path) {
    // A bare "D:" only selects the drive and keeps its current directory. A path such as "D:\x"
    // does the reverse: it changes the directory of D: and leaves the selected drive alone.
    if (std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' && path[2] == '\0') {
        int drive = std::toupper(static_cast<unsigned char>(path[0])) - 'A';
        if (!drive_mapped(drive)) {
            errno = ENOENT;
            return false;
        }
        current_drive_ = drive;
        return true;
    }
    int drive;
    std::vector<std::string> parts;
    std::string host;
    if (!split(path, &drive, &parts) || !map_to_host(drive, parts, &host)) return false;
    struct stat st;
    if (::stat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        errno = ENOENT;
        return false;
    }
    // Stored in the caller's spelling; map_to_host() matches the case anew at each use.
    drives_[size_t(drive)].current = parts;
    return true;
}

// Collects and sorts all matches at once. Finding none is still success with an empty list; false
// means that the directory could not be resolved or opened.
bool DosFileSystem::find(const char* pattern, int attributes, std::vector<Entry>* out) const {
    out->clear();
    size_t cut = 0;
    // Cuts behind the last separator or colon, so "C:*.TXT" becomes "C:" and "*.TXT". A pattern
    // with neither gives an empty directory, which split() reads as the current one.
    for (size_t i = 0; pattern[i]; ++i)
        if (is_separator(pattern[i]) || pattern[i] == ':') cut = i + 1;
    std::string dir(pattern, cut);
    std::string mask = pattern + cut;
    if (mask.empty()) mask = "*.*";
    int drive;
    std::vector<std::string> parts;
    std::string host;
    if (!split(dir.c_str(), &drive, &parts) || !map_to_host(drive, parts, &host)) return false;
    DIR* d = ::opendir(host.c_str());
    if (!d) return false;
    const bool at_root = parts.empty();
    while (struct dirent* entry = ::readdir(d)) {
        const char* name = entry->d_name;
        bool dots = std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
        if (dots && at_root) continue;
        if (!dos_mask_match(mask.c_str(), name)) continue;
        struct stat st;
        // An entry whose stat fails, such as a link without a target, is left out.
        if (::stat(join_host(host, name).c_str(), &st) != 0) continue;
        int found = attributes_of(name, st);
        if (!attributes_match(found, attributes)) continue;
        Entry e{name, found, uint64_t(st.st_size), dos_time_of(st.st_mtime)};
        if (!long_names_)
            for (char& c : e.name) c = char(std::toupper(static_cast<unsigned char>(c)));
        out->push_back(e);
    }
    ::closedir(d);
    // Sorting follows the upper-casing above, so the order fits the names the caller sees.
    std::sort(out->begin(), out->end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return true;
}

// The first call claims a drive for the temporary directory, from the last letter down to D:, and
// later calls reuse it. dos_name_of_host() passes over that drive.
bool DosFileSystem::make_temp_file(std::string* dos_name) {
    if (temp_drive_ < 0) {
        const char* tmp = std::getenv("TMPDIR");
        const std::string dir = tmp && *tmp ? tmp : "/tmp";
        for (int drive = DOS_DRIVES - 1; drive >= 3 && temp_drive_ < 0; --drive)
            if (!drive_mapped(drive) && map_drive(drive, dir)) temp_drive_ = drive;
        if (temp_drive_ < 0) {
            errno = ENOSPC;
            return false;
        }
        drives_[size_t(temp_drive_)].current.clear();
    }
    std::string host = join_host(drives_[size_t(temp_drive_)].root, "vintrel-XXXXXX");
    // mkstemp replaces the X's in place and creates the file, so the name is already taken when
    // the descriptor is closed. The file stays for the caller to open by its DOS name.
    int fd = ::mkstemp(host.data());
    if (fd < 0) return false;
    ::close(fd);
    *dos_name = std::string(1, char('A' + temp_drive_)) + ":\\" + host.substr(host.rfind('/') + 1);
    return true;
}

}  // namespace vintrel::pc

namespace vintrel {

using pc::machine;

namespace {

// `size` includes the terminator: four bytes hold "ABC", while "ABCD" is refused and `out` left
// untouched.
bool copy_out(const std::string& text, char* out, size_t size) {
    if (text.size() >= size) {
        errno = ENAMETOOLONG;
        return false;
    }
    std::memcpy(out, text.c_str(), text.size() + 1);
    return true;
}

void fill(const pc::DosFileSystem::Entry& e, DosFindData* found) {
    std::snprintf(found->name, sizeof found->name, "%s", e.name.c_str());
    found->attributes = e.attributes;
    // The DOS size field has 32 bits, so larger files report its maximum instead of a wrapped,
    // small number.
    found->size = e.size > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(e.size);
    found->dos_time = e.dos_time;
}

}  // namespace

// A service that succeeds leaves errno as it found it (the probing on the
// way sets it freely).
class KeepErrnoOnSuccess {
public:
    KeepErrnoOnSuccess() : saved_(errno) {}
    // The object must be constructed before the service runs, since that is when errno is saved.
    // On failure the errno set along the way stays for the caller.
    bool operator()(bool ok) const {
        if (ok) errno = saved_;
        return ok;
    }

private:
    int saved_;
};

// A search is a snapshot taken at opening; files made or deleted later do not change what it
// returns.
struct DosFind {
    std::vector<pc::DosFileSystem::Entry> entries;
    size_t next = 0;
};

// The buffer is written only after the name has resolved and the result fits; otherwise the return
// is -1 with errno set.
int platform_dos_resolve(const char* name, char* host, size_t size) {
    KeepErrnoOnSuccess keep;
    std::string path;
    return keep(machine().dos_files().resolve(name, &path) && copy_out(path, host, size)) ? 0 : -1;
}

int platform_dos_canonical(const char* name, char* out, size_t size) {
    KeepErrnoOnSuccess keep;
    std::string path;
    return keep(machine().dos_files().canonical(name, &path) && copy_out(path, out, size)) ? 0 : -1;
}

// The caller owns the result and hands it to platform_dos_find_close(). A pattern without matches
// still opens, and the first platform_dos_find_next() then reports ENOENT.
DosFind* platform_dos_find_open(const char* pattern, int attributes) {
    KeepErrnoOnSuccess keep;
    auto* find = new DosFind;
    if (!keep(machine().dos_files().find(pattern, attributes, &find->entries))) {
        delete find;
        return nullptr;
    }
    return find;
}

// The end of the list and a null search look the same to the caller: -1 with ENOENT.
int platform_dos_find_next(DosFind* find, DosFindData* found) {
    if (!find || find->next >= find->entries.size()) {
        errno = ENOENT;
        return -1;
    }
    fill(find->entries[find->next++], found);
    return 0;
}

// Null is accepted, as deleting a null pointer does nothing.
void platform_dos_find_close(DosFind* find) { delete find; }

int platform_dos_long_names() { return machine().dos_files().long_names() ? 1 : 0; }

int platform_dos_change_directory(const char* path) {
    KeepErrnoOnSuccess keep;
    return keep(machine().dos_files().change_directory(path)) ? 0 : -1;
}

int platform_dos_temp_file(char* name, size_t size) {
    KeepErrnoOnSuccess keep;
    std::string dos;
    return keep(machine().dos_files().make_temp_file(&dos) && copy_out(dos, name, size)) ? 0 : -1;
}

}  // namespace vintrel
