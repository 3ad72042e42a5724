// vpack: makes and reads the library's packed files and datafiles.
//
// Every command writes its output beside the target under a temporary name
// and renames it over the target once all of it is written, so the old file
// survives any failure. Inputs that are the output itself are refused before
// anything is touched. Objects are named after their files with '.' turned
// into '_' (so "frtext.cfg" is the object "frtext_cfg", as the language
// lookup expects).
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

#include "replacement_file.h"
#include "vintrel/core.h"
#include "vintrel/datafile.h"
#include "vintrel/filename.h"
#include "vintrel/keyboard.h"
#include "vintrel/packfile.h"

using namespace vintrel;
using vintrel::tools::ReplacementFile;

namespace {

const char help_text[] =
    "usage: vpack COMMAND [-p PASSWORD] [-c] ARGUMENTS\n"
    "\n"
    "Makes and reads the packed files and datafiles of the Vintrel library.\n"
    "\n"
    "  pack IN OUT        compress IN into OUT (a \"vpk!\" file)\n"
    "                       vpack pack level.txt level.vpk\n"
    "  headed IN OUT      store IN unchanged behind the plain header (\"vpk.\")\n"
    "                       vpack headed notes.txt notes.vpk\n"
    "  unpack IN OUT      expand a packed or headed file, or one object of a\n"
    "                     datafile named FILE.dat#OBJECT, into OUT\n"
    "                       vpack unpack game.dat#maps/level1_txt level1.txt\n"
    "  make OUT PATH...   build a compressed datafile from files; a directory\n"
    "                     becomes a nested datafile object; an object is named\n"
    "                     after its file with '.' turned into '_'\n"
    "                       vpack make game.dat frtext.cfg maps\n"
    "  keyboard OUT.dat LAYOUT.cfg...\n"
    "                     build a keyboard layout datafile (\"keyboard.dat\") from\n"
    "                     layout files, each checked first\n"
    "                       vpack keyboard keyboard.dat fr.cfg de.cfg\n"
    "  list FILE          tell what FILE is and list its objects (also of a\n"
    "                     datafile appended to a program)\n"
    "                       vpack list game.dat\n"
    "  append PROGRAM DATAFILE\n"
    "                     add DATAFILE to the end of PROGRAM, where \"#OBJECT\"\n"
    "                     names find its objects\n"
    "                       vpack append mygame game.dat\n"
    "\n"
    "Options:\n"
    "  -p PASSWORD        scramble (or unscramble) with PASSWORD; this hides\n"
    "                     the data from casual eyes but is no encryption\n"
    "  -c                 make, keyboard: also compress each object on its own\n"
    "  -h, --help         show this text\n"
    "\n"
    "Outputs are written beside the target and renamed over it when complete;\n"
    "a failed run leaves the old file as it was.\n";

// Returns the exit status for a wrong command line, 2, so that callers can print and return in one
// statement; complain() does the same with 1 for a run that failed.
int usage_error(const std::string& what, const std::string& usage = "vpack --help lists the commands") {
    std::fprintf(stderr, "vpack: %s\n%s\n", what.c_str(), usage.c_str());
    return 2;
}

int complain(const std::string& message) {
    std::fprintf(stderr, "vpack: %s\n", message.c_str());
    return 1;
}

std::string quoted(const std::string& name) { return "'" + name + "'"; }

// The operating system's reason in words that fit the messages below.
std::string reason(int error) {
    switch (error) {
        case ENOENT: return "no such file";
        case EACCES: case EPERM: return "permission denied";
        case EISDIR: return "is a directory";
        case ENOTDIR: return "a part of the path is not a directory";
        case EROFS: return "read-only file system";
        case ENOSPC: case EDQUOT: return "no space left";
        case EFBIG: return "the file size limit is reached";
        case ENAMETOOLONG: return "name too long";
        default: return std::strerror(error);
    }
}

// The datafile part of a FILE#OBJECT name (all of a name without '#').
std::string file_part(const std::string& name) { return name.substr(0, name.find('#')); }

// Device and inode together name a file whatever path leads to it. Files that do not exist compare
// unequal, even to each other, so an output that is yet to be made matches no input.
struct FileId {
    dev_t device = 0;
    ino_t inode = 0;
    bool exists = false;
    bool operator==(const FileId& o) const { return exists && o.exists && device == o.device && inode == o.inode; }
};

FileId identify(const std::string& path) {
    struct stat st;
    FileId id;
    // stat() follows symbolic links, so a link to the output is recognised as the output.
    if (::stat(path.c_str(), &st) == 0) id = FileId{st.st_dev, st.st_ino, true};
    return id;
}

// Checks that `path` can be read as a file (or a directory when allowed);
// false after saying why.
bool readable(const std::string& path, bool directory_allowed = false) {
    struct stat st;
    // complain() returns 1, which would count as true here; the comma drops it and returns false.
    if (::stat(path.c_str(), &st) != 0) return complain("cannot read " + quoted(path) + ": " + reason(errno)), false;
    if (S_ISDIR(st.st_mode) && !directory_allowed)
        return complain("cannot read " + quoted(path) + ": is a directory"), false;
    // stat() needs no read permission on the file itself, so that is asked for separately.
    if (::access(path.c_str(), R_OK) != 0)
        return complain("cannot read " + quoted(path) + ": " + reason(errno)), false;
    return true;
}

// True means refused, with the message already printed; the caller has only to return.
bool refuse_same_file(const std::string& input, const std::string& output) {
    if (!(identify(input) == identify(output))) return false;
    complain(quoted(input) + " and " + quoted(output) + " are the same file; nothing was written");
    return true;
}

// After the library reported a failed write into `temp`, finds out from the
// file system why (the library's own report only says that it failed).
int write_failure(const std::string& temp) {
    int fd = ::open(temp.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) return errno;
    static const char block[PACKFILE_BUFFER_SIZE] = {};
    int error = 0;
    // Provokes the error again by appending to the file. If 100 bytes are still free, the first
    // write stores those and succeeds, and only the second one fails with the reason. The file
    // holds junk afterwards and must not be committed. 0 means that both writes went through.
    for (int attempt = 0; attempt < 2 && error == 0; ++attempt) {
        ssize_t n = ::write(fd, block, sizeof block);
        if (n < 0) error = errno;
    }
    ::close(fd);
    return error;
}

// The directory where the library keeps the temporary files of chunks.
std::string chunk_directory() {
    const char* dir = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    return dir && *dir ? dir : "/tmp";
}

// A file system that cannot be asked counts as not full, so it never puts a wrong reason into the
// message.
bool full(const std::string& dir) {
    struct statvfs fs;
    return ::statvfs(dir.c_str(), &fs) == 0 && fs.f_bavail == 0;
}

// Must run while the temporary file still exists, that is before out is discarded, because
// write_failure() appends to it.
int write_failed(const std::string& output, const std::string& temp) {
    int error = write_failure(temp);
    // Nothing wrong with the output itself: a chunk's temporary file failed.
    struct rlimit limit;
    // This and the next test only look for a likely cause, so they run just when the probe found
    // none.
    if (error == 0 && ::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) error = EFBIG;
    // Cuts the directory out of the temporary name: "out/.x.Ab12Cd" gives "out/.". Without a
    // slash, npos + 1 wraps to 0 and the result is ".", the current directory.
    if (error == 0 && (full(chunk_directory()) || full(temp.substr(0, temp.rfind('/') + 1) + "."))) error = ENOSPC;
    if (error == ENOSPC || error == EDQUOT || error == EFBIG)
        return complain("no space left writing " + quoted(output) +
                        (error == EFBIG ? " (the file size limit is reached)" : ""));
    if (error) return complain("cannot write " + quoted(output) + ": " + reason(error));
    return complain("cannot write " + quoted(output));
}

// Creates the temporary file beside `output`; false after saying why.
bool begin_output(ReplacementFile& out, const std::string& output) {
    struct stat st;
    // A rename over a directory would fail too, but only after all the work was done.
    if (::stat(output.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return complain("cannot write " + quoted(output) + ": is a directory"), false;
    if (out.create(output)) return true;
    // Saved first, because building the message may change errno. ENOENT can only mean the
    // directory here, as the target itself need not exist.
    int error = errno;
    complain("cannot write " + quoted(output) + ": " + (error == ENOENT ? "no such directory" : reason(error)));
    return false;
}

int finish_output(ReplacementFile& out, const std::string& output) {
    // commit() puts errno back after its own cleanup, so the reason printed below is that of the
    // step that failed.
    if (out.commit()) return 0;
    return complain("cannot write " + quoted(output) + ": " + reason(errno));
}

// Declared early because open_failed() uses it, while its body needs list_objects() further down.
bool datafile_intact(const std::string& file);

// Says why `name` could not be opened for reading by the library.
int open_failed(const std::string& name, bool packed) {
    // Read before any string work can change it. convert() and append() clear errno before they
    // open, so 0 here means that the open failed without a system reason.
    const int error = errno;
    const std::string file = file_part(name);
    if (name.find('#') != std::string::npos) {
        std::string object = name.substr(name.find('#') + 1);
        if (error == ENOENT && file_part(name).empty())
            return complain("the program carries no datafile");
        // A cut-off datafile also ends before the object is found.
        if (error == ENOENT && !datafile_intact(file))
            return complain("cannot read " + quoted(file) + ": file is truncated or damaged");
        if (error == ENOENT) return complain("no such object " + quoted(object) + " in " + quoted(file));
        if (error == ENOTDIR) return complain("cannot read " + quoted(file) + ": not a datafile");
        if (error == EFAULT) return complain("cannot read " + quoted(file) + ": file is truncated or damaged");
    }
    if (error == EDOM || (packed && error == 0))
        return complain("cannot read " + quoted(file) + ": wrong password or not a packed file");
    if (error == ENOTDIR) return complain("cannot read " + quoted(file) + ": not a datafile");
    // EFAULT is left without its system text, which speaks of a bad address and would mislead.
    return complain("cannot read " + quoted(file) + (error > 0 && error != EFAULT ? ": " + reason(error) : ""));
}

// Tells which side failed, so that the caller can name the right file in its message.
enum class Copy { Done, ReadFailed, WriteFailed, Truncated };

// Copies everything from `in` to `out`; `expected` is the size the input
// says it has (-1: unknown).
Copy copy_stream(PackFile* in, PackFile* out, long expected = -1) {
    unsigned char buffer[PACKFILE_BUFFER_SIZE];
    long total = 0;
    int n;
    // The loop ends both at the end of the input and on a read error; the tests after it tell the
    // two apart.
    while ((n = packfile_read(buffer, sizeof buffer, in)) > 0) {
        total += n;
        if (packfile_write(buffer, n, out) != n) return Copy::WriteFailed;
    }
    if (packfile_has_error(in)) return Copy::ReadFailed;
    if (packfile_has_error(out)) return Copy::WriteFailed;
    // An object that says 5000 bytes but yields 4596 is reported as cut off.
    if (expected >= 0 && total < expected) return Copy::Truncated;
    return Copy::Done;
}

// Serves pack, headed and unpack, which differ only in the two modes. Each return without
// finish_output() leaves the target as it was, because the destructor of out removes the temporary
// file.
int convert(const std::string& input, const char* in_mode, const std::string& output, const char* out_mode) {
    const std::string in_file = file_part(input);
    // Compares the datafile itself, without the object name, so unpacking game.dat#x onto game.dat
    // is refused.
    if (!readable(in_file) || refuse_same_file(in_file, output)) return 1;
    errno = 0;
    // The input is opened before the output is begun, so a bad input creates no temporary file.
    PackFile* in = packfile_open(input.c_str(), in_mode);
    if (!in) return open_failed(input, std::strchr(in_mode, 'p') != nullptr);
    // An object of a datafile tells its size, so a cut-off file shows.
    const long expected = input.find('#') != std::string::npos ? packfile_last_file_size : -1;

    ReplacementFile out;
    if (!begin_output(out, output)) {
        packfile_close(in);
        return 1;
    }
    PackFile* f = packfile_open(out.temp().c_str(), out_mode);
    if (!f) {
        packfile_close(in);
        return write_failed(output, out.temp());
    }
    Copy result = copy_stream(in, f, expected);
    packfile_close(in);
    // Asked before the close, after which f may no longer be used.
    const bool write_error = packfile_has_error(f) != 0;
    // The close can still fail while writing out the last data and is judged by errno alone, so an
    // older value has to go first.
    errno = 0;
    packfile_close(f);
    // Replaces only a good result, so that a read failure keeps its own message.
    if (result == Copy::Done && (errno || write_error)) result = Copy::WriteFailed;
    switch (result) {
        case Copy::Done: return finish_output(out, output);
        case Copy::WriteFailed: return write_failed(output, out.temp());
        case Copy::Truncated: return complain("cannot read " + quoted(in_file) + ": file is truncated");
        case Copy::ReadFailed: break;
    }
    return complain("cannot read " + quoted(in_file) + ": file is truncated or damaged");
}

// "maps/level1.txt" becomes "level1_txt". Trailing slashes are cut first so that "maps/" is named
// like "maps"; a path of "/" alone keeps its slash.
std::string object_name(const std::string& path) {
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    std::string name = filename_name_part(trimmed.c_str());
    std::replace(name.begin(), name.end(), '.', '_');
    return name;
}

bool is_directory(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The entries of `dir` in name order, hidden ones left out (so the output's
// own temporary file never packs itself).
std::vector<std::string> directory_entries(const std::string& dir) {
    std::vector<std::string> names;
    // A directory that cannot be opened gives an empty list; check_sources() has tested it with
    // readable() before.
    if (DIR* d = ::opendir(dir.c_str())) {
        while (struct dirent* e = ::readdir(d))
            if (e->d_name[0] != '.') names.push_back(dir + "/" + e->d_name);
        ::closedir(d);
    }
    // readdir() returns entries in no fixed order; sorting makes the same files give the same
    // order of objects in each run.
    std::sort(names.begin(), names.end());
    return names;
}

// Checks every path and everything under it before the output is touched.
bool check_sources(const std::vector<std::string>& paths, const FileId& output, const std::string& output_name,
                   int depth = 0) {
    for (const auto& path : paths) {
        if (!readable(path, true)) return false;
        // Also catches an existing output that lies somewhere inside a directory being packed.
        if (identify(path) == output) {
            complain(quoted(path) + " is the output " + quoted(output_name) + " itself; nothing was written");
            return false;
        }
        std::string name = object_name(path);
        if (name.empty() || name.size() > size_t(DATAFILE_NAME_MAX)) {
            complain(quoted(path) + ": no usable object name (1 to 255 characters)");
            return false;
        }
        if (is_directory(path)) {
            // The paths on the command line are at depth 0. The limit also ends the walk when a
            // symbolic link leads back to a directory above it.
            if (depth >= 64) return complain(quoted(path) + ": directories nested too deeply"), false;
            if (!check_sources(directory_entries(path), output, output_name, depth + 1)) return false;
        }
    }
    return true;
}

struct MakeFailure {
    std::string path;  // the source that could not be read; empty: the output failed
};

// Directories make write_object() and write_objects() call each other, hence the early
// declaration.
bool write_objects(PackFile* f, const std::vector<std::string>& paths, int pack, MakeFailure& failure);

bool write_object(PackFile* f, const std::string& path, int pack, MakeFailure& failure) {
    std::string name = object_name(path);
    // The name goes before its object: list_objects() keeps the last name it has read and gives it
    // to the object that follows.
    if (datafile_write_property(f, DATAFILE_NAME, name.data(), int(name.size())) != 0) return false;
    if (is_directory(path)) {
        PackFile* chunk = datafile_begin_object(f, DATAFILE_TYPE_FILE, pack);
        if (!chunk) return false;
        std::vector<std::string> inside = directory_entries(path);
        // The count and the objects come from the same list, so they agree even if the directory
        // changes meanwhile. Unlike the file as a whole, a nested datafile starts with its count,
        // not with a magic word.
        bool ok = datafile_write_count(chunk, int(inside.size())) == 0 && write_objects(chunk, inside, pack, failure);
        // The chunk has to be asked before it is closed, while f is asked afterwards so that a
        // failure during the close is seen as well.
        ok = !packfile_has_error(chunk) && ok;
        packfile_close_chunk(chunk);
        return ok && !packfile_has_error(f);
    }
    PackFile* in = packfile_open(path.c_str(), "r");
    if (!in) {
        // Setting the path blames the source. If only the output fails, it stays empty and make()
        // goes looking for a write error instead.
        failure.path = path;
        return false;
    }
    PackFile* chunk = datafile_begin_object(f, DATAFILE_TYPE_DATA, pack);
    // Without a chunk nothing can be stored, which is a failure of the output and not of the
    // source.
    Copy result = chunk ? copy_stream(in, chunk) : Copy::WriteFailed;
    if (result == Copy::ReadFailed) failure.path = path;
    if (chunk) packfile_close_chunk(chunk);
    packfile_close(in);
    return result == Copy::Done && !packfile_has_error(f);
}

bool write_objects(PackFile* f, const std::vector<std::string>& paths, int pack, MakeFailure& failure) {
    for (const auto& path : paths)
        if (!write_object(f, path, pack, failure)) return false;
    return true;
}

int make(const std::string& output, const std::vector<std::string>& paths, int pack) {
    // All sources are checked before the temporary file is created, so a wrong path costs no work.
    if (!check_sources(paths, identify(output), output)) return 1;
    ReplacementFile out;
    if (!begin_output(out, output)) return 1;
    // The datafile as a whole is opened in packed mode in any case; pack only adds compression of
    // each object on its own.
    PackFile* f = packfile_open(out.temp().c_str(), "wp");
    if (!f) return write_failed(output, out.temp());
    MakeFailure failure;
    bool ok = datafile_write_header(f, int(paths.size())) == 0 && write_objects(f, paths, pack, failure);
    // As in convert(), the close reports a failure through errno.
    errno = 0;
    packfile_close(f);
    if (ok && errno == 0) return finish_output(out, output);
    // A source that could not be read comes first, since looking for a write error would find no
    // cause.
    if (!failure.path.empty()) return complain("cannot read " + quoted(failure.path));
    return write_failed(output, out.temp());
}

// Every layout file must read as a layout before any is packed.
bool layouts_valid(const std::vector<std::string>& paths) {
    // Scratch space only: each file overwrites it, and just the verdict of the parser is used.
    static KeyLayoutData parsed;
    for (const auto& path : paths) {
        if (!readable(path)) return false;
        PackFile* in = packfile_open(path.c_str(), "r");
        if (!in) return open_failed(path, false), false;
        std::string text;
        char buffer[PACKFILE_BUFFER_SIZE];
        int n;
        // Reading stops soon after the limit is passed, so a huge file is not loaded whole.
        while ((n = packfile_read(buffer, sizeof buffer, in)) > 0 && text.size() <= size_t(KEY_LAYOUT_MAX_BYTES))
            text.append(buffer, size_t(n));
        packfile_close(in);
        // A text that is too long is handed over as exactly one byte above the limit, however long
        // it is, so the parser sees the excess and the length fits an int.
        int length = text.size() > size_t(KEY_LAYOUT_MAX_BYTES) ? KEY_LAYOUT_MAX_BYTES + 1 : int(text.size());
        if (keyboard_parse_layout(text.data(), length, &parsed, path.c_str()) != 0)
            return complain(lib_error_text), false;
    }
    return true;
}

// Takes the bytes from the highest down and shows unprintable ones as '?': 0x41420043 becomes
// "AB?C".
std::string tag_text(uint32_t tag) {
    std::string s;
    for (int shift = 24; shift >= 0; shift -= 8) {
        char c = char((tag >> shift) & 255);
        s += (c >= 32 && c < 127) ? c : '?';
    }
    return s;
}

// Deeper nesting than this is taken for a damaged file.
constexpr int MAX_NESTING = 64;

// Lists the objects of datafile content positioned at its object count
// (walks them without printing when `quiet`); false when the structure breaks
// (a cut-off or damaged file).
bool list_objects(PackFile* f, int depth, bool quiet = false) {
    if (depth > MAX_NESTING) return false;
    // The object count is read only to step over it; the walk goes on to the end of the data.
    packfile_read_be32(f);
    std::string name;
    while (!packfile_at_eof(f)) {
        int word = packfile_read_be32(f);
        // At the end of the data the read gives -1. Both tests are needed, as a word of -1 can
        // also stand in the middle and a valid word can be the last one.
        if (packfile_at_eof(f) && word == -1) break;
        if (uint32_t(word) == DATAFILE_PROPERTY) {
            uint32_t type = uint32_t(packfile_read_be32(f));
            int size = packfile_read_be32(f);
            // A negative size or an end right after the header means a damaged property.
            if (size < 0 || packfile_at_eof(f)) return false;
            if (type == DATAFILE_NAME) {
                // Limits what is allocated for a damaged size. With a maximum of 255, a name of
                // 300 bytes is read up to 255 and the other 45 are skipped, so the next word is
                // still found in its place.
                std::string value(size_t(std::min(size, DATAFILE_NAME_MAX)), '\0');
                if (packfile_read(value.data(), int(value.size()), f) != int(value.size())) return false;
                packfile_skip(f, size - int(value.size()));
                name = value;
            } else {
                packfile_skip(f, size);
            }
            continue;
        }
        // Any word that is no property is taken for an object's type, with its chunk behind it.
        PackFile* chunk = packfile_open_chunk(f, 0);
        if (!chunk) return false;
        const bool packed = (chunk->flags & PF_PACKED) != 0;
        // Copied at once, because walking a nested datafile opens further chunks before the size
        // is compared.
        const int size = packfile_last_file_size;
        if (!quiet)
            std::printf("%*s%-24s %s %10d bytes%s\n", depth * 2, "", name.empty() ? "(no name)" : name.c_str(),
                    tag_text(uint32_t(word)).c_str(), size, packed ? ", compressed" : "");
        bool ok = true;
        if (uint32_t(word) == DATAFILE_TYPE_FILE) {
            ok = list_objects(chunk, depth + 1, quiet);
        } else {
            // Reading the data through shows a chunk that ends early.
            unsigned char buffer[PACKFILE_BUFFER_SIZE];
            long total = 0;
            int n;
            while ((n = packfile_read(buffer, sizeof buffer, chunk)) > 0) total += n;
            ok = total == size && !packfile_has_error(chunk);
        }
        packfile_close_chunk(chunk);
        if (!ok || packfile_has_error(f)) return false;
        // Otherwise an object without a name would be listed under the name of the one before it.
        name.clear();
    }
    return !packfile_has_error(f);
}

// Whether the datafile `file` holds together from start to end.
bool datafile_intact(const std::string& file) {
    PackFile* f = packfile_open(file.c_str(), "rp");
    if (!f) return false;
    // The order counts: reading the magic word leaves the file at the object count, where
    // list_objects() has to start.
    bool ok = uint32_t(packfile_read_be32(f)) == DATAFILE_MAGIC && list_objects(f, 1, true);
    packfile_close(f);
    return ok;
}

// Takes over f, which must stand at the object count, and closes it. Null is accepted, so a caller
// can pass the result of an open directly. Objects found before the damage have already been
// printed when the error comes.
int list_datafile(PackFile* f, const std::string& file, const char* kind) {
    if (!f) return complain("cannot read " + quoted(file));
    std::printf("%s: %s\n", file.c_str(), kind);
    bool ok = list_objects(f, 1);
    packfile_close(f);
    return ok ? 0 : complain("cannot read " + quoted(file) + ": file is truncated or damaged");
}

// Reads without unpacking, so the word is the one on disk, still scrambled if a password was used.
uint32_t first_word(const std::string& file) {
    PackFile* raw = packfile_open(file.c_str(), "r");
    if (!raw) return 0;
    uint32_t word = uint32_t(packfile_read_be32(raw));
    packfile_close(raw);
    return word;
}

// Opens the datafile appended to `program`, positioned at its content, or
// null when the program carries none.
PackFile* open_appended(const std::string& program) {
    struct stat st;
    // The upper bound keeps the offsets below within an int.
    if (::stat(program.c_str(), &st) != 0 || st.st_size < 16 || st.st_size > 0x7FFFFFFF) return nullptr;
    PackFile* f = packfile_open(program.c_str(), "r");
    if (!f) return nullptr;
    // The last 8 bytes hold a magic word and a size counted back from the end of the file. With
    // 100000 bytes and a size of 20000, they start at 99992 and the chunk at 80000.
    packfile_skip(f, int(st.st_size - 8));
    uint32_t magic = uint32_t(packfile_read_be32(f));
    long size = packfile_read_be32(f);
    packfile_close(f);
    // A size above the file's own would make the skip below negative.
    if (magic != PACK_MAGIC_APPENDED || size < 16 || size > st.st_size) return nullptr;
    // Opened anew, because the first pass has already moved past the place where the chunk starts.
    f = packfile_open(program.c_str(), "r");
    if (!f) return nullptr;
    packfile_skip(f, int(st.st_size - size));
    PackFile* chunk = packfile_open_chunk(f, 0);
    if (!chunk) {
        packfile_close(f);
        return nullptr;
    }
    if (uint32_t(packfile_read_be32(chunk)) != DATAFILE_MAGIC) {
        packfile_close(chunk);
        return nullptr;
    }
    // The magic word has been read, so the chunk stands at its object count as list_datafile()
    // needs it. The caller closes it.
    return chunk;
}

int list(const std::string& name) {
    const std::string file = file_part(name);
    if (!readable(file)) return 1;
    if (name.find('#') != std::string::npos) {
        errno = 0;
        PackFile* f = packfile_open(name.c_str(), "r");
        if (!f) return open_failed(name, true);
        const int size = packfile_last_file_size;
        // A nested datafile object is its objects with no magic word before.
        const bool nested = list_objects(f, 1, true);
        packfile_close(f);
        // The walk above has used up the object, so it is opened again for printing. The size test
        // is needed because four bytes or fewer, such as a text "abcd", would be taken for a count
        // with no objects and pass.
        if (nested && size > 4) return list_datafile(packfile_open(name.c_str(), "r"), name, "datafile object holding a datafile");
        std::printf("%s: datafile object of %d bytes\n", name.c_str(), size);
        return 0;
    }

    const uint32_t magic = first_word(file);
    const uint32_t hash = packfile_password_hash();
    // The magic word of a plain datafile is compared as it is; those of packed and headed files
    // are XORed with the password hash. With a wrong password neither of them matches.
    if (magic == DATAFILE_MAGIC) {
        PackFile* f = packfile_open(file.c_str(), "r");
        if (!f) return open_failed(file, false);
        // Steps over the magic word to the object count.
        packfile_read_be32(f);
        return list_datafile(f, file, "plain datafile");
    }
    if (magic == (PACK_MAGIC_PACKED ^ hash) || magic == (PACK_MAGIC_PLAIN ^ hash)) {
        const char* kind = magic == (PACK_MAGIC_PACKED ^ hash) ? "compressed" : "headed plain";
        errno = 0;
        PackFile* f = packfile_open(file.c_str(), "rp");
        if (!f) return open_failed(file, true);
        if (uint32_t(packfile_read_be32(f)) == DATAFILE_MAGIC)
            return list_datafile(f, file, (std::string(kind) + " datafile").c_str());
        std::printf("%s: %s file\n", file.c_str(), kind);
        packfile_close(f);
        return 0;
    }
    // Tried last, because a program begins with bytes of its own and shows its datafile only at
    // the end.
    if (PackFile* appended = open_appended(file)) return list_datafile(appended, file, "program with a datafile appended");
    return complain("cannot read " + quoted(file) + ": wrong password or not a packed file");
}

int append(const std::string& program, const std::string& datafile) {
    if (!readable(program) || !readable(datafile) || refuse_same_file(datafile, program)) return 1;
    errno = 0;
    // Mode "rp" reads the content behind a packed or headed file, so the word tested next is that
    // of the datafile inside.
    PackFile* check = packfile_open(datafile.c_str(), "rp");
    if (!check) return open_failed(datafile, true);
    const bool is_datafile = uint32_t(packfile_read_be32(check)) == DATAFILE_MAGIC;
    packfile_close(check);
    if (!is_datafile) return complain("cannot read " + quoted(datafile) + ": not a datafile");

    // The program is copied beside itself and the datafile added to the copy.
    ReplacementFile out;
    if (!begin_output(out, program)) return 1;
    PackFile* in = packfile_open(program.c_str(), "r");
    PackFile* copy = in ? packfile_open(out.temp().c_str(), "w") : nullptr;
    Copy result = in && copy ? copy_stream(in, copy) : Copy::ReadFailed;
    if (in) packfile_close(in);
    errno = 0;
    if (copy) packfile_close(copy);
    if (result == Copy::Done && errno) result = Copy::WriteFailed;
    if (result == Copy::ReadFailed) return complain("cannot read " + quoted(program));
    if (result != Copy::Done) return write_failed(program, out.temp());
    // Works on the copy, so the program itself stays whole if this fails halfway.
    if (datafile_append_to_program(out.temp().c_str(), datafile.c_str()) != 0) return write_failed(program, out.temp());
    // commit() carries over the old permissions, so the program stays executable.
    return finish_output(out, program);
}

// A max_args of size_t(-1) sets no upper limit.
struct Command {
    const char* name;
    size_t min_args, max_args;
    const char* arguments;
};

// main() compares these names again to choose the work. A new entry without a branch there would
// fall through to append().
constexpr Command commands[] = {
    {"pack", 2, 2, "IN OUT"},      {"headed", 2, 2, "IN OUT"},       {"unpack", 2, 2, "IN OUT"},
    {"make", 2, size_t(-1), "OUT PATH..."}, {"list", 1, 1, "FILE"}, {"append", 2, 2, "PROGRAM DATAFILE"},
    {"keyboard", 2, size_t(-1), "OUT.dat LAYOUT.cfg..."},
};

}  // namespace

int main(int argc, char** argv) {
    // A host tool: the simulated PC's C: is the whole host tree, starting in
    // the current directory, so host paths name files as they are.
    setenv("VINTREL_DRIVE_C", "/", 0);
    // A write over the file size limit must fail with an error, not kill us.
    std::signal(SIGXFSZ, SIG_IGN);
    // Looks through all arguments first, so -h shows the help even after a wrong command or as the
    // value of -p. After "--" it is an ordinary name.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) break;
        if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0) {
            std::fputs(help_text, stdout);
            return 0;
        }
    }
    if (argc < 2) return usage_error("no command given");
    const std::string name = argv[1];
    const Command* command = nullptr;
    for (const Command& c : commands)
        if (name == c.name) command = &c;
    if (!command) return usage_error("unknown command " + quoted(name));

    std::vector<std::string> args;
    int pack = 0;
    bool options = true;
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        if (options && a == "--") {
            options = false;
        } else if (options && a == "-p") {
            if (i + 1 >= argc) return usage_error("option -p needs a password");
            // Set before any file is opened, as the commands run only after this loop.
            packfile_set_password(argv[++i]);
        } else if (options && a == "-c" && (name == "make" || name == "keyboard")) {
            pack = 1;
        } else if (options && a.size() > 1 && a[0] == '-') {
            return usage_error("unknown option " + quoted(a) + " for " + name);
        } else {
            args.push_back(a);
        }
    }
    if (args.size() < command->min_args || args.size() > command->max_args)
        return usage_error("wrong number of arguments for " + name, std::string("usage: vpack ") + command->name + " [-p PASSWORD]" +
                           (name == "make" || name == "keyboard" ? " [-c] " : " ") + command->arguments);

    if (name == "pack") return convert(args[0], "r", args[1], "wp");
    if (name == "headed") return convert(args[0], "r", args[1], "w!");
    // An object of a datafile is read in mode "r", a whole file in mode "rp", which expects a
    // packed or headed one.
    if (name == "unpack") return convert(args[0], args[0].find('#') != std::string::npos ? "r" : "rp", args[1], "w");
    if (name == "make") return make(args[0], std::vector<std::string>(args.begin() + 1, args.end()), pack);
    if (name == "keyboard") {
        std::vector<std::string> layouts(args.begin() + 1, args.end());
        if (!layouts_valid(layouts)) return 1;
        return make(args[0], layouts, pack);
    }
    if (name == "list") return list(args[0]);
    return append(args[0], args[1]);
}
