// The DOS file system of the simulated PC: drive letters mapped to host
// directories (C: to a configured root, by default the current directory;
// the others absent unless configured), a current directory per drive, '\\'
// and '/' between components, names looked up without regard to case (an
// exact match first), DOS attributes and packed time stamps, find-first /
// find-next with DOS masks, long names on or off, and a drive for temporary
// files (the host's temporary directory, from Z: down). A name never leads out of its drive's root: ".." at the
// root stays there, and a symbolic link out of the root is refused.
// Serves the platform_dos_* operations.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vintrel::pc {

inline constexpr int DOS_DRIVES = 26;

class DosFileSystem {
public:
    // roots[d]: the host directory of drive d (0 = A:), empty for none (for
    // C:, the current directory).
    DosFileSystem(const std::array<std::string, DOS_DRIVES>& roots, bool long_names);
    ~DosFileSystem();
    DosFileSystem(const DosFileSystem&) = delete;
    DosFileSystem& operator=(const DosFileSystem&) = delete;

    bool drive_mapped(int drive) const { return drive >= 0 && drive < DOS_DRIVES && !drives_[drive].root.empty(); }
    int current_drive() const { return current_drive_; }
    bool long_names() const { return long_names_; }

    // The absolute DOS form of `name` ("C:\\GAMES\\X.CFG"): drive letter,
    // components as given, "." and ".." resolved. False (errno) for a drive
    // with nothing behind it or a name that is too long.
    bool canonical(const char* name, std::string* out) const;
    // The host path `name` leads to: each component matched against the
    // host directory without regard to case; a component with no match
    // keeps its spelling (a file about to be made). False with errno
    // (ENOENT: no such drive; EACCES: a link out of the drive's root).
    bool resolve(const char* name, std::string* host) const;
    // The DOS name of a host file inside one of the drives (its program,
    // for instance); false when no drive holds it.
    bool dos_name_of_host(const std::string& host, std::string* dos);
    // Changes the current drive ("D:") and/or directory of a drive.
    bool change_directory(const char* path);

    struct Entry {
        std::string name;  // upper case when long names are off
        int attributes;
        uint64_t size;
        uint32_t dos_time;  // packed date << 16 | time
    };
    // The directory entries of the pattern's directory that match its mask
    // and the attribute mask, in name order. False (errno) when the
    // directory cannot be read.
    bool find(const char* pattern, int attributes, std::vector<Entry>* out) const;

    // A: and B: over the same directory are one floppy drive with two
    // letters; it answers to one of them at a time (A: at first).
    bool shares_floppy(int drive) const {
        return (drive == 0 || drive == 1) && drive_mapped(0) && drive_mapped(1) &&
               drives_[0].root_real == drives_[1].root_real;
    }
    int floppy_letter() const { return floppy_letter_; }
    void set_floppy_letter(int drive) { floppy_letter_ = drive; }

    // Makes an empty file with a fresh name on the temporary drive and
    // returns its DOS name. Whoever made it removes it.
    bool make_temp_file(std::string* dos_name);

private:
    struct Drive {
        std::string root;       // host directory, no trailing '/' (except "/")
        std::string root_real;  // the same with links resolved
        std::vector<std::string> current;
    };

    bool split(const char* name, int* drive, std::vector<std::string>* parts) const;
    bool map_to_host(int drive, const std::vector<std::string>& parts, std::string* host) const;
    bool inside_root(const Drive& drive, const std::string& host) const;
    bool map_drive(int drive, const std::string& root);

    std::array<Drive, DOS_DRIVES> drives_;
    int current_drive_ = 2;
    bool long_names_ = true;
    int temp_drive_ = -1;
    int floppy_letter_ = 0;
};

// DOS attribute bits.
inline constexpr int DOS_ATTR_READONLY = 0x01;
inline constexpr int DOS_ATTR_HIDDEN = 0x02;
inline constexpr int DOS_ATTR_SYSTEM = 0x04;
inline constexpr int DOS_ATTR_DIRECTORY = 0x10;
inline constexpr int DOS_ATTR_ARCHIVE = 0x20;

// Whether `name` matches the DOS mask (without regard to case; '*' any run,
// '?' one character, "*.*" everything, a mask ending in '.' only names
// without an extension).
bool dos_mask_match(const char* mask, const char* name);

}  // namespace vintrel::pc
