// Buffered file streams with optional LZSS compression, password scrambling
// of the compressed groups, and chunks (sub-streams stored inside a stream).
// Errors are reported through errno; functions return null, -1 or a short
// count.
#pragma once

#include <cstdint>

namespace vintrel {

inline constexpr int PACKFILE_BUFFER_SIZE = 4096;
inline constexpr int PACKFILE_PASSWORD_SIZE = 256;

inline constexpr int LZSS_RING_SIZE = 4096;
inline constexpr int LZSS_MAX_MATCH = 18;
inline constexpr int LZSS_THRESHOLD = 2;

// Stream flags.
inline constexpr int PF_WRITE = 1;
inline constexpr int PF_PACKED = 2;
inline constexpr int PF_CHUNK = 4;
inline constexpr int PF_EOF = 8;
inline constexpr int PF_ERROR = 16;

// Magic words, the first character most significant.
inline constexpr uint32_t PACK_MAGIC_PACKED = 0x76706B21;  // "vpk!"
inline constexpr uint32_t PACK_MAGIC_PLAIN = 0x76706B2E;   // "vpk."
inline constexpr uint32_t PACK_MAGIC_APPENDED = 0x76706B2B;  // "vpk+"

struct PackFile {
    int handle;
    int flags;
    unsigned char* buffer_pos;
    int buffer_count;
    int remaining;
    PackFile* parent;
    void* codec_state;
    char* temp_name;
    const char* password_pos;
    unsigned char buffer[PACKFILE_BUFFER_SIZE];
};

extern char packfile_password_buffer[PACKFILE_PASSWORD_SIZE];
// The two size words of the chunk most recently opened or closed.
extern int32_t packfile_last_data_size;
extern int32_t packfile_last_file_size;

// Mixes the password into a 32-bit word (0 for no password).
uint32_t packfile_password_hash();
// Copies up to 255 characters of the password; null clears it.
void packfile_set_password(const char* password);

// Modes: "r", "rp" (compressed or headed), "w", "wp" (compressed), "w!"
// (headed plain). Names containing '#' open datafile objects (read only).
PackFile* packfile_open(const char* name, const char* mode);
int packfile_close(PackFile* f);

// Slow paths of the byte access below.
int packfile_refill(PackFile* f);
int packfile_putc_slow(int c, PackFile* f);
int packfile_flush(PackFile* f, bool last);

inline int packfile_getc(PackFile* f) {
    --f->buffer_count;
    if (f->buffer_count > 0) return *f->buffer_pos++;
    if (f->buffer_count == 0) {
        if (f->remaining <= 0) f->flags |= PF_EOF;
        return *f->buffer_pos++;
    }
    return packfile_refill(f);
}

inline int packfile_putc(int c, PackFile* f) {
    if (f->buffer_count + 1 < PACKFILE_BUFFER_SIZE) {
        ++f->buffer_count;
        *f->buffer_pos++ = static_cast<unsigned char>(c);
        return c & 255;
    }
    return packfile_putc_slow(c, f);
}

int packfile_read(void* p, int n, PackFile* f);
int packfile_write(const void* p, int n, PackFile* f);
char* packfile_read_line(char* p, int max, PackFile* f);
int packfile_write_text(const char* s, PackFile* f);

int packfile_read_le16(PackFile* f);
int packfile_read_be16(PackFile* f);
int packfile_read_le32(PackFile* f);
int packfile_read_be32(PackFile* f);
int packfile_write_le16(int v, PackFile* f);
int packfile_write_be16(int v, PackFile* f);
int packfile_write_le32(int v, PackFile* f);
int packfile_write_be32(int v, PackFile* f);

int packfile_skip(PackFile* f, int n);
inline int packfile_at_eof(const PackFile* f) { return (f->flags & PF_EOF) != 0; }
inline int packfile_has_error(const PackFile* f) { return (f->flags & PF_ERROR) != 0; }

PackFile* packfile_open_chunk(PackFile* f, int pack);
PackFile* packfile_close_chunk(PackFile* chunk);

// The LZSS coder and expander behind compressed streams, resumable across
// calls. The states are opaque outside core/.
struct PackEncoderState;
struct PackDecoderState;
PackEncoderState* packfile_new_encoder();
PackDecoderState* packfile_new_decoder();
void packfile_free_encoder(PackEncoderState* state);
void packfile_free_decoder(PackDecoderState* state);
// Compresses n bytes into parent; `last` ends the stream. 0, or -1 when the
// parent fails. `password_pos` scrambles the flag bytes and advances.
int packfile_compress_block(PackFile* parent, PackEncoderState* state, int n, const unsigned char* bytes,
                            bool last, const char** password_pos);
// Expands up to n bytes from parent into out; returns the count produced.
// A stream that ends inside an item sets *truncated.
int packfile_expand_block(PackFile* parent, PackDecoderState* state, int n, unsigned char* out,
                          const char** password_pos, bool* truncated);

}  // namespace vintrel
