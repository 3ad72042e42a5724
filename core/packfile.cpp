// Buffered streams: plain, compressed ("vpk!") and headed plain ("vpk.")
// files, and chunks nested inside them.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/file_replace.h"
#include "core/packfile_internal.h"
#include "vintrel/datafile.h"
#include "vintrel/filename.h"
#include "vintrel/platform.h"

namespace vintrel {

// Implements buffered byte streams that can be stacked. A stream either owns a file handle or
// works through its parent: packfile_refill pulls bytes up when a reader's buffer is used up, and
// packfile_flush pushes a writer's bytes down. A compressed file is thus two streams, a codec
// stream over a plain one. A chunk being written gathers in a temporary file, which
// packfile_close_chunk copies into the container behind its two sizes, so nested chunks must be
// closed innermost first. Failures travel as errno plus PF_ERROR.
char packfile_password_buffer[PACKFILE_PASSWORD_SIZE] = "";
// Sizes of the chunk most recently opened for reading or closed after writing: bytes stored in the
// container, then bytes after expansion.
int32_t packfile_last_data_size = 0;
int32_t packfile_last_file_size = 0;

// XORs each character into one of four byte lanes, the fifth landing on the first again; "AB"
// gives 0x41 ^ 0x4200 = 0x4241. The result masks the magic words, so a wrong password normally
// shows up as an unknown header.
uint32_t packfile_password_hash() {
    uint32_t hash = 0;
    for (int i = 0; packfile_password_buffer[i]; ++i) {
        // The cast through int8_t fixes the sign whatever the platform's char is: 0xE9 becomes
        // 0xFFFFFFE9 and also flips the lanes above its own.
        auto c = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(packfile_password_buffer[i])));
        hash ^= c << (8 * (i % 4));
    }
    return hash;
}

void packfile_set_password(const char* password) {
    // Clearing everything and copying at most one byte less than the size keeps the buffer
    // terminated. Open streams point into it, so a change reaches them too.
    std::memset(packfile_password_buffer, 0, sizeof packfile_password_buffer);
    if (password) std::strncpy(packfile_password_buffer, password, PACKFILE_PASSWORD_SIZE - 1);
}

namespace {

PackFile* new_stream() {
    auto* f = static_cast<PackFile*>(std::malloc(sizeof(PackFile)));
    if (!f) {
        errno = ENOMEM;
        return nullptr;
    }
    f->handle = -1;
    f->flags = 0;
    f->buffer_pos = f->buffer;
    // A count of 0 marks the uninitialised buffer as empty. For a reader, remaining counts the
    // bytes still to fetch beyond the buffer; for a writer, the bytes already flushed.
    f->buffer_count = 0;
    f->remaining = 0;
    f->parent = nullptr;
    f->codec_state = nullptr;
    f->temp_name = nullptr;
    f->password_pos = packfile_password_buffer;
    return f;
}

// PF_WRITE tells which type codec_state points to, so the flag must be right from the moment a
// codec is attached.
void free_codec(PackFile* f) {
    if (!f->codec_state) return;
    if (f->flags & PF_WRITE)
        packfile_free_encoder(static_cast<PackEncoderState*>(f->codec_state));
    else
        packfile_free_decoder(static_cast<PackDecoderState*>(f->codec_state));
    f->codec_state = nullptr;
}

// Reads a 32-bit big-endian word; false when the data ends first.
bool read_word(PackFile* f, uint32_t* word) {
    unsigned char b[4];
    if (packfile_read(b, 4, f) != 4) return false;
    *word = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
    return true;
}

// Continues after partial writes and interrupted calls; a result below n tells the caller that
// writing failed.
ssize_t write_all(int handle, const unsigned char* p, size_t n) {
    size_t done = 0;
    while (done < n) {
        ssize_t w = ::write(handle, p + done, n - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) break;
        done += size_t(w);
    }
    return ssize_t(done);
}

ssize_t read_all(int handle, unsigned char* p, size_t n) {
    size_t done = 0;
    while (done < n) {
        ssize_t r = ::read(handle, p + done, n - done);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        done += size_t(r);
    }
    return ssize_t(done);
}

PackFile* open_plain_read(const char* name) {
    char host[PATH_MAX];
    if (!file_host_path(name, host, sizeof host)) return nullptr;
    struct stat st;
    if (::stat(host, &st) != 0) return nullptr;
    // Like the DOS directory lookup, a directory is no file to open.
    if (S_ISDIR(st.st_mode)) {
        errno = ENOENT;
        return nullptr;
    }
    PackFile* f = new_stream();
    if (!f) return nullptr;
    // This size decides where reading stops, so bytes appended to the file later are not seen.
    f->remaining = st.st_size > INT_MAX ? INT_MAX : int(st.st_size);
    f->handle = ::open(host, O_RDONLY | O_CLOEXEC);
    if (f->handle < 0) {
        std::free(f);
        errno = -1;
        return nullptr;
    }
    return f;
}

}  // namespace

PackFile* packfile_open(const char* name, const char* mode) {
    if (!name || !mode) {
        errno = EINVAL;
        return nullptr;
    }
    if (std::strchr(name, '#')) return packfile_open_special(name, mode);
    if (file_drive_check(name) != 0) return nullptr;

    errno = 0;
    bool write = false, packed = false, headed = false;
    // Later letters override earlier ones: "w!" writes plain data behind a header, and a '!' after
    // 'p' cancels packing. Unknown letters are ignored.
    for (const char* m = mode; *m; ++m) {
        switch (*m) {
            case 'r': case 'R': write = false; break;
            case 'w': case 'W': write = true; break;
            case 'p': case 'P': packed = true; break;
            case '!': packed = false; headed = true; break;
            default: break;
        }
    }
    const uint32_t hash = packfile_password_hash();

    if (write) {
        PackFile* f = new_stream();
        if (!f) return nullptr;
        f->flags = PF_WRITE;
        if (packed) {
            f->flags |= PF_PACKED;
            f->codec_state = packfile_new_encoder();
            if (!f->codec_state) {
                std::free(f);
                errno = ENOMEM;
                return nullptr;
            }
            f->parent = packfile_open(name, "w");
            if (!f->parent) {
                free_codec(f);
                std::free(f);
                return nullptr;
            }
            // The magic word goes to the parent uncompressed, so a reader can check it before
            // decoding. remaining starts at 4 to count it, because packfile_close_chunk subtracts
            // 4 for packed and headed streams alike.
            packfile_write_be32(int(PACK_MAGIC_PACKED ^ hash), f->parent);
            f->remaining = 4;
        } else {
            char host[PATH_MAX];
            if (!file_host_path(name, host, sizeof host)) {
                std::free(f);
                return nullptr;
            }
            // Written beside the old file, which it replaces at close.
            f->handle = replacement_open(host);
            if (f->handle < 0) {
                std::free(f);
                return nullptr;
            }
            errno = 0;
            f->remaining = 0;
        }
        if (headed) packfile_write_be32(int(PACK_MAGIC_PLAIN ^ hash), f);
        return f;
    }

    if (packed) {
        PackFile* f = new_stream();
        if (!f) return nullptr;
        f->codec_state = packfile_new_decoder();
        if (!f->codec_state) {
            std::free(f);
            errno = ENOMEM;
            return nullptr;
        }
        f->parent = packfile_open(name, "r");
        if (!f->parent) {
            free_codec(f);
            std::free(f);
            return nullptr;
        }
        uint32_t magic = 0;
        bool got = read_word(f->parent, &magic);
        if (got && magic == (PACK_MAGIC_PACKED ^ hash)) {
            f->flags = PF_PACKED;
            // The expanded length is not known here, so the limit is left open and packfile_refill
            // ends the stream when the parent runs out.
            f->remaining = INT_MAX;
            return f;
        }
        if (got && magic == (PACK_MAGIC_PLAIN ^ hash)) {
            // A headed plain file needs no decoder: the parent, already past its magic word, is
            // handed out by itself.
            PackFile* parent = f->parent;
            free_codec(f);
            std::free(f);
            return parent;
        }
        packfile_close(f->parent);
        free_codec(f);
        std::free(f);
        if (errno == 0) errno = EDOM;
        return nullptr;
    }

    return open_plain_read(name);
}

// Closes the parents below the stream as well, so using this on a chunk being read also closes its
// container; packfile_close_chunk leaves that open. The result is errno, which an earlier failure
// may have set.
int packfile_close(PackFile* f) {
    if (!f) return errno;
    while ((f->flags & PF_WRITE) && (f->flags & PF_CHUNK)) f = packfile_close_chunk(f);
    // Must come before free_codec, since the encoder still has to put out its final data.
    if (f->flags & PF_WRITE) packfile_flush(f, true);
    free_codec(f);
    if (f->parent) {
        // A failed layer above fails the file below, so it is not kept.
        if ((f->flags & PF_WRITE) && (f->flags & PF_ERROR)) f->parent->flags |= PF_ERROR;
        packfile_close(f->parent);
    } else if (f->handle >= 0) {
        if (f->flags & PF_WRITE) {
            // The old file is replaced only by a complete new one.
            if (!replacement_close(f->handle, !(f->flags & PF_ERROR)) && errno == 0) errno = EFAULT;
        } else {
            ::close(f->handle);
        }
    }
    std::free(f->temp_name);
    std::free(f);
    return errno;
}

// Overwrites the buffer, so its old contents must be used up. The first new byte is returned
// directly and the rest stay buffered: a chunk with 10 bytes left yields one byte, buffer_count 9
// and remaining 0.
int packfile_refill(PackFile* f) {
    if ((f->flags & (PF_EOF | PF_ERROR)) || f->remaining <= 0) {
        f->flags |= PF_EOF;
        f->buffer_count = 0;
        return -1;
    }
    const int n = f->remaining < PACKFILE_BUFFER_SIZE ? f->remaining : PACKFILE_BUFFER_SIZE;
    int got = 0;
    bool failed = false;
    if (f->parent) {
        bool truncated = false;
        if (f->flags & PF_PACKED) {
            got = packfile_expand_block(f->parent, static_cast<PackDecoderState*>(f->codec_state), n, f->buffer,
                                        &f->password_pos, &truncated);
        } else {
            while (got < n) {
                int c = packfile_getc(f->parent);
                if (c < 0) break;
                f->buffer[got++] = static_cast<unsigned char>(c);
            }
        }
        // A chunk knows its size: data that stops short of it was cut off.
        if ((f->flags & PF_CHUNK) && got < n) truncated = true;
        if ((f->parent->flags & PF_ERROR) || truncated) failed = true;
        // The parent may be exhausted while the decoder is still inside a match longer than this
        // block, and ending here would lose its tail. Otherwise remaining becomes 0, and
        // subtracting got can take it below zero, hence the <= 0 tests.
        if ((f->parent->flags & PF_EOF) &&
            !((f->flags & PF_PACKED) && packfile_decoder_pending(static_cast<PackDecoderState*>(f->codec_state))))
            f->remaining = 0;
    } else {
        got = int(read_all(f->handle, f->buffer, size_t(n)));
        if (got < n) failed = true;
    }
    f->remaining -= got;
    if (failed) {
        // What arrived before the fault is still delivered; the stream then
        // ends with the error set.
        errno = EFAULT;
        f->flags |= PF_ERROR;
        f->remaining = 0;
    }
    if (got <= 0) {
        f->flags |= PF_EOF;
        f->buffer_count = 0;
        return -1;
    }
    f->buffer_pos = f->buffer + 1;
    f->buffer_count = got - 1;
    // The end is flagged together with the last byte, not on the read after it, so callers can
    // test PF_EOF between reads.
    if (f->buffer_count <= 0 && f->remaining <= 0) f->flags |= PF_EOF;
    return f->buffer[0];
}

// Sends the buffer through the codec to the parent, or straight to the handle. An unpacked chunk
// has its container as parent, yet still writes to its own temporary file here.
int packfile_flush(PackFile* f, bool last) {
    const int count = f->buffer_count;
    // The encoder needs the final call even when no bytes are left, so that it can finish its
    // output.
    if (count > 0 || ((f->flags & PF_PACKED) && last)) {
        if (f->flags & PF_PACKED) {
            if (packfile_compress_block(f->parent, static_cast<PackEncoderState*>(f->codec_state), count, f->buffer,
                                        last, &f->password_pos) < 0) {
                errno = EFAULT;
                f->flags |= PF_ERROR;
                return -1;
            }
        } else if (count > 0) {
            if (write_all(f->handle, f->buffer, size_t(count)) != count) {
                errno = EFAULT;
                f->flags |= PF_ERROR;
                return -1;
            }
        }
        f->remaining += count;
    }
    f->buffer_pos = f->buffer;
    f->buffer_count = 0;
    return 0;
}

int packfile_putc_slow(int c, PackFile* f) {
    if (packfile_flush(f, false) < 0) return -1;
    f->buffer[0] = static_cast<unsigned char>(c);
    f->buffer_pos = f->buffer + 1;
    f->buffer_count = 1;
    return c & 255;
}

// Copies buffered data in bulk and uses packfile_getc to trigger the next fill. Asking for 10
// bytes with 3 buffered takes 3, then 1 from the refill, then 6 by copying. A result below n means
// the data ended or failed.
int packfile_read(void* p, int n, PackFile* f) {
    auto* out = static_cast<unsigned char*>(p);
    int done = 0;
    while (done < n) {
        if (f->buffer_count > 0) {
            int take = n - done < f->buffer_count ? n - done : f->buffer_count;
            std::memcpy(out + done, f->buffer_pos, size_t(take));
            f->buffer_pos += take;
            f->buffer_count -= take;
            done += take;
            if (f->buffer_count == 0 && f->remaining <= 0) f->flags |= PF_EOF;
            continue;
        }
        int c = packfile_getc(f);
        if (c < 0) break;
        out[done++] = static_cast<unsigned char>(c);
    }
    return done;
}

// Accepted bytes may still sit in the buffer, so a disk error can surface as late as
// packfile_close.
int packfile_write(const void* p, int n, PackFile* f) {
    const auto* in = static_cast<const unsigned char*>(p);
    int done = 0;
    while (done < n) {
        if (packfile_putc(in[done], f) < 0) break;
        ++done;
    }
    return done;
}

// The newline is consumed but not stored, and carriage returns are dropped. max includes the
// terminator: with max 4, "abcdef" arrives as "abc" and then "def".
char* packfile_read_line(char* p, int max, PackFile* f) {
    if (max <= 0) return nullptr;
    if (f->flags & PF_EOF) {
        p[0] = '\0';
        return nullptr;
    }
    int stored = 0;
    while (stored < max - 1) {
        int c = packfile_getc(f);
        if (c < 0 || c == '\n') break;
        if (c == '\r') continue;
        p[stored++] = static_cast<char>(c);
    }
    p[stored] = '\0';
    // errno is not cleared on entry, so a value left by an earlier call makes even a complete line
    // come back as null.
    return errno ? nullptr : p;
}

int packfile_write_text(const char* s, PackFile* f) {
    for (; *s; ++s) {
        if (*s == '\n') packfile_putc('\r', f);
        packfile_putc(static_cast<unsigned char>(*s), f);
    }
    return errno ? -1 : 0;
}

namespace {

// Reads `count` bytes, -1 as soon as one is missing.
int read_bytes(PackFile* f, int count, int* b) {
    for (int i = 0; i < count; ++i)
        if ((b[i] = packfile_getc(f)) < 0) return -1;
    return 0;
}

}  // namespace

int packfile_read_le16(PackFile* f) {
    int b[2];
    if (read_bytes(f, 2, b) < 0) return -1;
    return b[0] | (b[1] << 8);
}

int packfile_read_be16(PackFile* f) {
    int b[2];
    if (read_bytes(f, 2, b) < 0) return -1;
    return (b[0] << 8) | b[1];
}

// A result of -1 is ambiguous, since the bytes FF FF FF FF give it too; read_word avoids this by
// returning success separately.
int packfile_read_le32(PackFile* f) {
    int b[4];
    if (read_bytes(f, 4, b) < 0) return -1;
    return int(uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24));
}

int packfile_read_be32(PackFile* f) {
    int b[4];
    if (read_bytes(f, 4, b) < 0) return -1;
    return int((uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]));
}

int packfile_write_le16(int v, PackFile* f) {
    if (packfile_putc(v & 255, f) < 0 || packfile_putc((v >> 8) & 255, f) < 0) return -1;
    return v;
}

int packfile_write_be16(int v, PackFile* f) {
    if (packfile_putc((v >> 8) & 255, f) < 0 || packfile_putc(v & 255, f) < 0) return -1;
    return v;
}

int packfile_write_le32(int v, PackFile* f) {
    auto u = uint32_t(v);
    for (int shift = 0; shift < 32; shift += 8)
        if (packfile_putc(int((u >> shift) & 255), f) < 0) return -1;
    return v;
}

// Unsigned shifts write a negative value as its two's complement bytes, which packed chunk sizes
// rely on: -100 goes out as FF FF FF 9C.
int packfile_write_be32(int v, PackFile* f) {
    auto u = uint32_t(v);
    for (int shift = 24; shift >= 0; shift -= 8)
        if (packfile_putc(int((u >> shift) & 255), f) < 0) return -1;
    return v;
}

// Skipping 100 bytes with 30 buffered and 50 remaining in a plain file drops the 30, seeks over
// the 50 and flags the end; the excess is ignored.
int packfile_skip(PackFile* f, int n) {
    if (f->flags & PF_WRITE) return -1;
    errno = 0;
    if (n <= 0) return 0;
    if (f->buffer_count > 0) {
        int take = n < f->buffer_count ? n : f->buffer_count;
        f->buffer_pos += take;
        f->buffer_count -= take;
        n -= take;
        if (f->buffer_count == 0 && f->remaining <= 0) f->flags |= PF_EOF;
    }
    if (n <= 0 || (f->flags & PF_EOF)) return errno;
    if (f->flags & PF_PACKED) {
        // Compressed data can only be skipped by expanding it.
        while (n-- > 0)
            if (packfile_getc(f) < 0) break;
        return errno;
    }
    // The buffer is empty by now, so the handle or parent stands exactly at the next byte and can
    // be moved directly.
    int rest = n < f->remaining ? n : f->remaining;
    if (rest <= 0) return errno;
    if (f->parent) {
        packfile_skip(f->parent, rest);
    } else if (::lseek(f->handle, rest, SEEK_CUR) < 0) {
        errno = EFAULT;
        f->flags |= PF_ERROR;
    }
    f->remaining -= rest;
    if (f->remaining <= 0) f->flags |= PF_EOF;
    return errno;
}

namespace {

// out receives the library form of the name, while the list of temporaries holds the host path;
// remove_temporary converts again to match it.
bool make_temp_name(char* out, size_t size) {
    char host[PATH_MAX];
    if (platform_dos_temp_file(out, size) != 0) return false;
    if (!file_host_path(out, host, sizeof host)) return false;
    if (!temporary_add(host)) {
        ::unlink(host);
        return false;
    }
    return true;
}

void remove_temporary(const char* name) {
    char host[PATH_MAX];
    if (!file_host_path(name, host, sizeof host)) return;
    ::unlink(host);
    temporary_forget(host);
}

}  // namespace

// Starts a chunk inside f, which must not be used directly until the chunk is closed. Writing goes
// to a temporary file, as the sizes that precede the data are known only at the end.
PackFile* packfile_open_chunk(PackFile* f, int pack) {
    if (f->flags & PF_WRITE) {
        char temp[PATH_MAX];
        if (!make_temp_name(temp, sizeof temp)) return nullptr;
        PackFile* chunk = packfile_open(temp, pack ? "wp" : "w!");
        if (!chunk) {
            remove_temporary(temp);
            return nullptr;
        }
        chunk->temp_name = strdup(temp);
        if (!chunk->temp_name) {
            packfile_close(chunk);
            remove_temporary(temp);
            errno = ENOMEM;
            return nullptr;
        }
        // A packed chunk is two streams deep, so the container is linked beneath the inner plain
        // one.
        if (pack)
            chunk->parent->parent = f;
        else
            chunk->parent = f;
        chunk->flags |= PF_CHUNK;
        return chunk;
    }

    // The header holds the stored size, then the expanded size, which is negative for a packed
    // chunk: -100 means decode until 100 bytes have come out.
    uint32_t data_size = 0, file_size = 0;
    if (!read_word(f, &data_size) || !read_word(f, &file_size)) {
        errno = EFAULT;
        return nullptr;
    }
    packfile_last_data_size = int32_t(data_size);
    packfile_last_file_size = int32_t(file_size);
    PackFile* chunk = new_stream();
    if (!chunk) return nullptr;
    chunk->flags = PF_CHUNK;
    chunk->parent = f;
    // Each chunk scrambles its groups from the first password character, as
    // its writer did in a stream of its own.
    chunk->password_pos = packfile_password_buffer;
    if (packfile_last_file_size < 0) {
        chunk->codec_state = packfile_new_decoder();
        if (!chunk->codec_state) {
            std::free(chunk);
            errno = ENOMEM;
            return nullptr;
        }
        // The most negative size has no positive twin: read to the end.
        packfile_last_file_size =
            packfile_last_file_size == INT32_MIN ? INT32_MAX : -packfile_last_file_size;
        chunk->remaining = packfile_last_file_size;
        chunk->flags |= PF_PACKED;
    } else {
        chunk->remaining = packfile_last_file_size;
    }
    return chunk;
}

PackFile* packfile_close_chunk(PackFile* chunk) {
    if (!(chunk->flags & PF_WRITE)) {
        // Reading out the rest leaves the parent at the first byte after the chunk, even if the
        // caller stopped early.
        while (packfile_getc(chunk) >= 0) {
        }
        PackFile* parent = chunk->parent;
        free_codec(chunk);
        std::free(chunk);
        return parent;
    }

    // Flushed plus buffered bytes, less the magic word: 10 data bytes still in the buffer give 10
    // + 4 - 4 when packed and 14 + 0 - 4 when headed.
    packfile_last_file_size = chunk->buffer_count + chunk->remaining - 4;
    PackFile* parent;
    // Unlinking the container here and clearing PF_CHUNK below keep packfile_close from closing
    // the container or calling back into this function. The temporary name is detached because it
    // is needed after the stream is freed.
    if (chunk->flags & PF_PACKED) {
        parent = chunk->parent->parent;
        chunk->parent->parent = nullptr;
    } else {
        parent = chunk->parent;
        chunk->parent = nullptr;
    }
    char* temp = chunk->temp_name;
    chunk->temp_name = nullptr;
    chunk->flags &= ~PF_CHUNK;
    // packfile_close answers with errno, so an older error is set aside; otherwise it would count
    // as a failure of this chunk.
    int saved = errno;
    errno = 0;
    if (packfile_close(chunk) != 0) parent->flags |= PF_ERROR;
    if (errno == 0) errno = saved;

    PackFile* in = packfile_open(temp, "r");
    if (in) {
        // Nothing has been read yet, so remaining is the whole file size; the 4 is the magic word,
        // which is not copied. A packed chunk of 100 bytes with a 64-byte file is stored as 60,
        // -100 and the 60 coded bytes.
        packfile_last_data_size = in->remaining - 4;
        uint32_t magic = 0;
        read_word(in, &magic);
        int stored_size = magic == (PACK_MAGIC_PACKED ^ packfile_password_hash()) ? -packfile_last_file_size
                                                                                  : packfile_last_file_size;
        packfile_write_be32(packfile_last_data_size, parent);
        packfile_write_be32(stored_size, parent);
        unsigned char copy[PACKFILE_BUFFER_SIZE];
        int n;
        while ((n = packfile_read(copy, sizeof copy, in)) > 0)
            if (packfile_write(copy, n, parent) != n) break;
        packfile_close(in);
    } else {
        parent->flags |= PF_ERROR;
        errno = EFAULT;
    }
    if (file_drive_check(temp) == 0) remove_temporary(temp);
    std::free(temp);
    return parent;
}

const char* file_program_path() {
    const char* path = platform_executable_path();
    return path ? path : "";
}

}  // namespace vintrel
