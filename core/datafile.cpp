// Datafile objects: opening datafile#object names (also inside nested
// datafile objects and in a datafile appended to the program), and writing
// datafiles.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/packfile_internal.h"
#include "vintrel/datafile.h"
#include "vintrel/filename.h"
#include "vintrel/platform.h"

namespace vintrel {

namespace {

// Finds one object in a datafile and hands it back as a stream, and writes the same layout.
// packfile_open_special splits a name at its first #, checks the datafile and passes the stream to
// packfile_open_object, which walks the entries and calls itself for nested paths. A magic word
// and a count come first, then the objects, each as its properties, a type word and a chunk.
// Writers must keep that order, since a name applies to the object that follows it.
// datafile_append_to_program adds a chunk and a trailer that open_appended finds from the end of
// the program.
bool read_word(PackFile* f, uint32_t* word) {
    unsigned char b[4];
    // A short read leaves *word untouched. The most significant byte comes first, so 00 00 01 2C
    // reads as 300.
    if (packfile_read(b, 4, f) != 4) return false;
    *word = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
    return true;
}

// errno is set after the close, which could change it. Callers may pass errno itself, as the
// argument is taken before the call.
PackFile* fail(PackFile* f, int error) {
    if (f) packfile_close(f);
    errno = error;
    return nullptr;
}

// The chunk of the datafile appended to the program.
PackFile* open_appended() {
    const char* program = file_program_path();
    PackFile* f = packfile_open(program, "r");
    if (!f) return nullptr;
    const int size = f->remaining;
    if (size < 8) return fail(f, ENOTDIR);
    // The trailer is the last eight bytes: a magic word and a length.
    packfile_skip(f, size - 8);
    uint32_t magic = 0, length = 0;
    bool got = read_word(f, &magic) && read_word(f, &length);
    packfile_close(f);
    // The size counts from the chunk to the end of the file, trailer included.
    if (!got || magic != PACK_MAGIC_APPENDED || length < 16 || length > uint32_t(size)) {
        errno = ENOTDIR;
        return nullptr;
    }
    f = packfile_open(program, "r");
    if (!f) return nullptr;
    // The file was opened again because skipping only goes forward. With a size of 100000 and a
    // length of 5008, the chunk starts at 94992.
    packfile_skip(f, size - int(length));
    PackFile* chunk = packfile_open_chunk(f, 0);
    // On success the chunk stands in for f; on failure f is still open and is closed here.
    if (!chunk) return fail(f, errno ? errno : ENOTDIR);
    return chunk;
}

}  // namespace

// The name must contain a #, as hash is used without a test.
PackFile* packfile_open_special(const char* name, const char* mode) {
    if (std::strpbrk(mode, "wW")) {
        errno = EROFS;
        return nullptr;
    }
    if (std::strcmp(name, "#") == 0) return open_appended();

    const char* hash = std::strchr(name, '#');
    // The first # splits the name: a.dat#b#c opens a.dat and leaves b#c as the path inside it. A
    // name like #b has nothing before the #, so # itself is opened, which means the appended
    // datafile.
    std::string datafile = hash == name ? std::string("#") : std::string(name, size_t(hash - name));
    PackFile* f = packfile_open(datafile.c_str(), "rp");
    if (!f) return nullptr;
    uint32_t magic = 0;
    if (!read_word(f, &magic) || magic != DATAFILE_MAGIC) return fail(f, ENOTDIR);
    return packfile_open_object(f, hash + 1);
}

// Takes over f: it is closed on failure and otherwise lives on under the returned chunk. f must
// stand at the object count, just past the magic word; a nested datafile has no magic word, so its
// chunk can be passed on directly.
PackFile* packfile_open_object(PackFile* f, const char* path) {
    size_t len = std::strcspn(path, "#\\/");
    if (len > DATAFILE_NAME_MAX) return fail(f, ENOENT);
    char component[DATAFILE_NAME_MAX + 1];
    std::memcpy(component, path, len);
    component[len] = '\0';
    const char* rest = path[len] ? path + len + 1 : nullptr;

    uint32_t word = 0;
    // The count is read only to get past it, as the loop runs to the end of the data.
    if (!read_word(f, &word)) return fail(f, packfile_has_error(f) ? EFAULT : ENOENT);
    bool marked = false;
    while (!packfile_at_eof(f)) {
        if (!read_word(f, &word)) break;
        if (word == DATAFILE_PROPERTY) {
            uint32_t type = 0, size = 0;
            if (!read_word(f, &type) || !read_word(f, &size)) break;
            if (size > uint32_t(INT_MAX)) return fail(f, EFAULT);
            if (type == DATAFILE_NAME) {
                // Names longer than the 255 characters of a path component
                // can never match one.
                char name[DATAFILE_NAME_MAX + 1];
                int take = size > uint32_t(DATAFILE_NAME_MAX) ? DATAFILE_NAME_MAX : int(size);
                if (packfile_read(name, take, f) != take) break;
                name[take] = '\0';
                if (size <= uint32_t(DATAFILE_NAME_MAX) && ::strcasecmp(name, component) == 0) marked = true;
                if (int(size) > take) packfile_skip(f, int(size) - take);
            } else {
                packfile_skip(f, int(size));
            }
            continue;
        }
        // The word just read was the type of an object, so f now stands at its chunk. marked was
        // set by a name property ahead of it.
        if (marked) {
            PackFile* chunk = packfile_open_chunk(f, 0);
            if (!chunk) return fail(f, errno ? errno : EFAULT);
            if (rest && *rest) return packfile_open_object(chunk, rest);
            return chunk;
        }
        uint32_t data_size = 0;
        if (!read_word(f, &data_size)) break;
        if (data_size > uint32_t(INT_MAX)) return fail(f, EFAULT);
        // Steps over the second word of the chunk header and then the data, which leads to the
        // next entry.
        packfile_skip(f, 4);
        packfile_skip(f, int(data_size));
    }
    return fail(f, packfile_has_error(f) ? EFAULT : ENOENT);
}

// Starts a nested datafile, which has a count but no magic word; a file of its own starts with
// datafile_write_header.
int datafile_write_count(PackFile* f, int count) {
    packfile_write_be32(count, f);
    return packfile_has_error(f) ? -1 : 0;
}

int datafile_write_header(PackFile* f, int count) {
    packfile_write_be32(int(DATAFILE_MAGIC), f);
    return datafile_write_count(f, count);
}

// Properties must be written before the object they describe, because packfile_open_object applies
// a name to the next object it meets.
int datafile_write_property(PackFile* f, uint32_t type, const void* data, int size) {
    if (size < 0) {
        errno = EINVAL;
        return -1;
    }
    packfile_write_be32(int(DATAFILE_PROPERTY), f);
    packfile_write_be32(int(type), f);
    packfile_write_be32(size, f);
    if (packfile_write(data, size, f) != size) return -1;
    return packfile_has_error(f) ? -1 : 0;
}

// The caller writes the data to the returned chunk and must close it with packfile_close_chunk
// before going on with f.
PackFile* datafile_begin_object(PackFile* f, uint32_t type, int pack) {
    packfile_write_be32(int(type), f);
    if (packfile_has_error(f)) return nullptr;
    return packfile_open_chunk(f, pack);
}

int datafile_write_object(PackFile* f, uint32_t type, const void* data, int size, int pack) {
    PackFile* chunk = datafile_begin_object(f, type, pack);
    if (!chunk) return -1;
    int written = packfile_write(data, size, chunk);
    // The chunk is checked before it is closed, and f afterwards, so that errors from closing the
    // chunk into f count too.
    bool failed = written != size || packfile_has_error(chunk);
    packfile_close_chunk(chunk);
    return failed || packfile_has_error(f) ? -1 : 0;
}

int datafile_append_to_program(const char* program, const char* datafile) {
    PackFile* in = packfile_open(datafile, "rp");
    if (!in) return -1;
    uint32_t magic = 0;
    if (!read_word(in, &magic) || magic != DATAFILE_MAGIC) {
        packfile_close(in);
        errno = ENOTDIR;
        return -1;
    }

    // The chunk is made in a file of its own, then added to the program with
    // its trailer.
    char temp[PATH_MAX], temp_host[PATH_MAX];
    if (platform_dos_temp_file(temp, sizeof temp) != 0 || !file_host_path(temp, temp_host, sizeof temp_host)) {
        packfile_close(in);
        return -1;
    }
    PackFile* out = packfile_open(temp, "w");
    PackFile* chunk = out ? packfile_open_chunk(out, 1) : nullptr;
    bool failed = chunk == nullptr;
    if (chunk) {
        // The check above consumed the magic word of the datafile, so it is written again ahead of
        // the copied rest.
        packfile_write_be32(int(DATAFILE_MAGIC), chunk);
        unsigned char buffer[PACKFILE_BUFFER_SIZE];
        int n;
        while ((n = packfile_read(buffer, sizeof buffer, in)) > 0)
            if (packfile_write(buffer, n, chunk) != n) break;
        failed = packfile_has_error(in) || packfile_has_error(chunk);
        // Closing the chunk gives back the file around it, which is then checked and closed in
        // turn.
        out = packfile_close_chunk(chunk);
        failed = failed || packfile_has_error(out);
    }
    packfile_close(in);
    if (out) packfile_close(out);

    int result = -1;
    char host[PATH_MAX];
    if (!failed && file_host_path(program, host, sizeof host)) {
        int source = ::open(temp_host, O_RDONLY | O_CLOEXEC);
        // O_APPEND puts the writes after the program's present contents, which stay as they are.
        int target = ::open(host, O_WRONLY | O_APPEND | O_CLOEXEC);
        struct stat st;
        if (source >= 0 && target >= 0 && ::fstat(source, &st) == 0) {
            bool ok = true;
            unsigned char buffer[PACKFILE_BUFFER_SIZE];
            ssize_t n;
            while (ok && (n = ::read(source, buffer, sizeof buffer)) > 0) ok = ::write(target, buffer, size_t(n)) == n;
            // Counts the chunk file and the trailer itself, as open_appended expects: a chunk file
            // of 5000 bytes gives 5008.
            uint32_t total = uint32_t(st.st_size) + 8;
            unsigned char trailer[8] = {
                uint8_t(PACK_MAGIC_APPENDED >> 24), uint8_t(PACK_MAGIC_APPENDED >> 16),
                uint8_t(PACK_MAGIC_APPENDED >> 8),  uint8_t(PACK_MAGIC_APPENDED),
                uint8_t(total >> 24), uint8_t(total >> 16), uint8_t(total >> 8), uint8_t(total)};
            if (ok && ::write(target, trailer, 8) == 8) result = 0;
            if (result != 0) errno = EFAULT;
        }
        if (source >= 0) ::close(source);
        if (target >= 0) ::close(target);
    } else if (!failed) {
        errno = ENAMETOOLONG;
    } else if (errno == 0) {
        errno = EFAULT;
    }
    ::unlink(temp_host);
    return result;
}

}  // namespace vintrel
