// vpack: makes and reads the library's packed files and datafiles.
//
//   vpack pack    [-p PASSWORD] IN OUT        compress IN into OUT ("vpk!")
//   vpack headed  [-p PASSWORD] IN OUT        store IN with the plain header ("vpk.")
//   vpack unpack  [-p PASSWORD] IN OUT        expand a packed or headed file, or
//                                             a datafile#object name, into OUT
//   vpack make    [-p PASSWORD] [-c] OUT.dat PATH...
//                                             build a (compressed) datafile from
//                                             files; a directory becomes a nested
//                                             datafile object; -c also compresses
//                                             each object on its own
//   vpack list    [-p PASSWORD] FILE          tell the kind of FILE and list its objects
//   vpack append  [-p PASSWORD] PROGRAM DATAFILE
//                                             append DATAFILE to PROGRAM, so that
//                                             "#object" names find its objects
//   vpack keyboard [-c] OUT.dat LAYOUT.cfg... build "keyboard.dat" from keyboard
//                                             layout files, each checked first
//
// Objects are named after their files with '.' turned into '_' (so
// "frtext.cfg" is the object "frtext_cfg", as the language lookup expects).
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "vintrel/datafile.h"
#include "vintrel/core.h"
#include "vintrel/filename.h"
#include "vintrel/keyboard.h"
#include "vintrel/packfile.h"

using namespace vintrel;

namespace {

int usage() {
    std::fputs(
        "usage: vpack pack|headed|unpack [-p PASSWORD] IN OUT\n"
        "       vpack make [-p PASSWORD] [-c] OUT.dat PATH...\n"
        "       vpack list [-p PASSWORD] FILE\n"
        "       vpack append [-p PASSWORD] PROGRAM DATAFILE\n"
        "       vpack keyboard [-c] OUT.dat LAYOUT.cfg...\n",
        stderr);
    return 2;
}

int fail(const std::string& what) {
    std::fprintf(stderr, "vpack: %s: %s\n", what.c_str(), std::strerror(errno ? errno : EIO));
    return 1;
}

// Copies everything from `in` to `out`; false when either fails.
bool copy_stream(PackFile* in, PackFile* out) {
    unsigned char buffer[PACKFILE_BUFFER_SIZE];
    int n;
    while ((n = packfile_read(buffer, sizeof buffer, in)) > 0)
        if (packfile_write(buffer, n, out) != n) return false;
    return !packfile_has_error(in) && !packfile_has_error(out);
}

int convert(const char* in_name, const char* in_mode, const char* out_name, const char* out_mode) {
    PackFile* in = packfile_open(in_name, in_mode);
    if (!in) return fail(in_name);
    PackFile* out = packfile_open(out_name, out_mode);
    if (!out) {
        packfile_close(in);
        return fail(out_name);
    }
    bool ok = copy_stream(in, out);
    int in_error = errno;
    packfile_close(in);
    errno = 0;
    packfile_close(out);
    if (!ok || errno) {
        if (!errno) errno = in_error;
        return fail(ok ? out_name : in_name);
    }
    return 0;
}

std::string object_name(const std::string& path) {
    std::string name = filename_name_part(path.c_str());
    std::replace(name.begin(), name.end(), '.', '_');
    return name;
}

bool is_directory(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<std::string> directory_entries(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (struct dirent* e = ::readdir(d))
            if (e->d_name[0] != '.') names.push_back(dir + "/" + e->d_name);
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool write_objects(PackFile* f, const std::vector<std::string>& paths, int pack);

bool write_object(PackFile* f, const std::string& path, int pack) {
    std::string name = object_name(path);
    if (name.empty() || name.size() > DATAFILE_NAME_MAX) {
        std::fprintf(stderr, "vpack: %s: no usable object name\n", path.c_str());
        return false;
    }
    if (datafile_write_property(f, DATAFILE_NAME, name.data(), int(name.size())) != 0) return false;
    if (is_directory(path)) {
        PackFile* chunk = datafile_begin_object(f, DATAFILE_TYPE_FILE, pack);
        if (!chunk) return false;
        std::vector<std::string> inside = directory_entries(path);
        bool ok = datafile_write_count(chunk, int(inside.size())) == 0 && write_objects(chunk, inside, pack);
        ok = !packfile_has_error(chunk) && ok;
        packfile_close_chunk(chunk);
        return ok;
    }
    PackFile* in = packfile_open(path.c_str(), "r");
    if (!in) {
        fail(path);
        return false;
    }
    PackFile* chunk = datafile_begin_object(f, DATAFILE_TYPE_DATA, pack);
    bool ok = chunk && copy_stream(in, chunk);
    if (!ok) fail(path);
    if (chunk) packfile_close_chunk(chunk);
    packfile_close(in);
    return ok;
}

bool write_objects(PackFile* f, const std::vector<std::string>& paths, int pack) {
    for (const auto& path : paths)
        if (!write_object(f, path, pack)) return false;
    return true;
}

int make(const char* out_name, const std::vector<std::string>& paths, int pack) {
    PackFile* f = packfile_open(out_name, "wp");
    if (!f) return fail(out_name);
    bool ok = datafile_write_header(f, int(paths.size())) == 0 && write_objects(f, paths, pack);
    errno = 0;
    packfile_close(f);
    if (!ok || errno) {
        std::remove(out_name);
        return fail(out_name);
    }
    return 0;
}

// Every layout file must read as a layout before any is packed.
bool layouts_valid(const std::vector<std::string>& paths) {
    static KeyLayoutData parsed;
    for (const auto& path : paths) {
        PackFile* in = packfile_open(path.c_str(), "r");
        if (!in) {
            fail(path);
            return false;
        }
        std::string text;
        char buffer[PACKFILE_BUFFER_SIZE];
        int n;
        while ((n = packfile_read(buffer, sizeof buffer, in)) > 0 && text.size() <= size_t(KEY_LAYOUT_MAX_BYTES))
            text.append(buffer, size_t(n));
        packfile_close(in);
        int length = text.size() > size_t(KEY_LAYOUT_MAX_BYTES) ? KEY_LAYOUT_MAX_BYTES + 1 : int(text.size());
        if (keyboard_parse_layout(text.data(), length, &parsed, path.c_str()) != 0) {
            std::fprintf(stderr, "vpack: %s\n", lib_error_text);
            return false;
        }
    }
    return true;
}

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

// Lists the objects of datafile content positioned at its object count.
bool list_objects(PackFile* f, int depth) {
    if (depth > MAX_NESTING) return false;
    packfile_read_be32(f);
    std::string name;
    while (!packfile_at_eof(f)) {
        int word = packfile_read_be32(f);
        if (packfile_at_eof(f) && word == -1) break;
        if (uint32_t(word) == DATAFILE_PROPERTY) {
            uint32_t type = uint32_t(packfile_read_be32(f));
            int size = packfile_read_be32(f);
            if (size < 0) return false;
            if (type == DATAFILE_NAME) {
                std::string value(size_t(std::min(size, DATAFILE_NAME_MAX)), '\0');
                packfile_read(value.data(), int(value.size()), f);
                packfile_skip(f, size - int(value.size()));
                name = value;
            } else {
                packfile_skip(f, size);
            }
            continue;
        }
        PackFile* chunk = packfile_open_chunk(f, 0);
        if (!chunk) return false;
        bool packed = (chunk->flags & PF_PACKED) != 0;
        std::printf("%*s%-24s %s %10d bytes%s\n", depth * 2, "", name.empty() ? "(no name)" : name.c_str(),
                    tag_text(uint32_t(word)).c_str(), packfile_last_file_size,
                    packed ? ", compressed" : "");
        bool ok = true;
        if (uint32_t(word) == DATAFILE_TYPE_FILE) ok = list_objects(chunk, depth + 1);
        packfile_close_chunk(chunk);
        if (!ok || packfile_has_error(f)) return false;
        name.clear();
    }
    return !packfile_has_error(f);
}

int list(const char* file) {
    PackFile* raw = packfile_open(file, "r");
    if (!raw) return fail(file);
    uint32_t magic = uint32_t(packfile_read_be32(raw));
    packfile_close(raw);
    const uint32_t hash = packfile_password_hash();
    const char* kind = magic == (PACK_MAGIC_PACKED ^ hash)  ? "compressed"
                       : magic == (PACK_MAGIC_PLAIN ^ hash) ? "headed plain"
                                                            : "plain (or another password)";
    bool special = std::strchr(file, '#') != nullptr;
    PackFile* f = packfile_open(file, special ? "r" : "rp");
    if (!f) {
        std::printf("%s: %s file\n", file, kind);
        return 0;
    }
    if (uint32_t(packfile_read_be32(f)) != DATAFILE_MAGIC) {
        std::printf("%s: %s file\n", file, special ? "datafile object" : kind);
        packfile_close(f);
        return 0;
    }
    std::printf("%s: %s datafile\n", file, special ? "datafile object holding a" : kind);
    bool ok = list_objects(f, 1);
    packfile_close(f);
    if (!ok) {
        std::fprintf(stderr, "vpack: %s: damaged datafile\n", file);
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    std::string command = argv[1];
    std::vector<std::string> args;
    int pack = 0;
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "-p" && i + 1 < argc) {
            packfile_set_password(argv[++i]);
        } else if (a == "-c") {
            pack = 1;
        } else {
            args.push_back(a);
        }
    }
    if ((command == "pack" || command == "headed" || command == "unpack") && args.size() == 2) {
        if (command == "pack") return convert(args[0].c_str(), "r", args[1].c_str(), "wp");
        if (command == "headed") return convert(args[0].c_str(), "r", args[1].c_str(), "w!");
        bool special = args[0].find('#') != std::string::npos;
        return convert(args[0].c_str(), special ? "r" : "rp", args[1].c_str(), "w");
    }
    if (command == "make" && args.size() >= 2)
        return make(args[0].c_str(), std::vector<std::string>(args.begin() + 1, args.end()), pack);
    if (command == "keyboard" && args.size() >= 2) {
        std::vector<std::string> layouts(args.begin() + 1, args.end());
        if (!layouts_valid(layouts)) return 1;
        return make(args[0].c_str(), layouts, pack);
    }
    if (command == "list" && args.size() == 1) return list(args[0].c_str());
    if (command == "append" && args.size() == 2) {
        if (datafile_append_to_program(args[0].c_str(), args[1].c_str()) != 0) return fail(args[0]);
        return 0;
    }
    return usage();
}
