// Packed-file reading of arbitrary files in every mode: plain, compressed or
// headed ("rp"), under no password and a password, byte by byte and in
// blocks, with numbers, lines, skips and nested chunks.
#include <cstring>

#include "fuzz_support.h"
#include "vintrel/packfile.h"

using namespace vintrel;

namespace {

void read_everything(PackFile* f, int style, int depth) {
    unsigned char block[300];
    char line[64];
    for (int round = 0; round < 4096; ++round) {
        if (packfile_at_eof(f) || packfile_has_error(f)) break;
        switch ((style + round) % 7) {
        case 0: packfile_getc(f); break;
        case 1: packfile_read(block, int(1 + (round * 37) % sizeof block), f); break;
        case 2: packfile_read_be32(f); packfile_read_le16(f); break;
        case 3: packfile_read_line(line, int(sizeof line), f); break;
        case 4: packfile_skip(f, (round * 13) % 700); break;
        case 5:
            if (depth < 3) {
                PackFile* chunk = packfile_open_chunk(f, 0);
                if (chunk) {
                    read_everything(chunk, style + 1, depth + 1);
                    f = packfile_close_chunk(chunk);
                }
            }
            break;
        default: packfile_read_le32(f); packfile_read_be16(f); break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string file = fuzz::path("input.pak");
    // The first byte picks the password and the reading style.
    const int choice = size ? data[0] : 0;
    fuzz::write(file, data, size);
    packfile_set_password((choice & 1) ? "secret" : nullptr);
    for (const char* mode : {"r", "rp"}) {
        PackFile* f = packfile_open(file.c_str(), mode);
        if (!f) continue;
        read_everything(f, choice >> 1, 0);
        packfile_close(f);
    }
    packfile_set_password(nullptr);
    return 0;
}
