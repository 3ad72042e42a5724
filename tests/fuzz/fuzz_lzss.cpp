// The LZSS expander on arbitrary streams, at the top of a file and inside a
// chunk; and the coder's round trip on arbitrary data.
#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "vintrel/packfile.h"

using namespace vintrel;

namespace {

size_t drain(PackFile* f) {
    size_t total = 0;
    unsigned char block[1000];
    int n;
    while ((n = packfile_read(block, sizeof block, f)) > 0) total += size_t(n);
    while (packfile_getc(f) >= 0) ++total;
    return total;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string file = fuzz::path("stream");
    // A one-character password from the first byte, for half of the inputs.
    char password[2] = {0, 0};
    if (size > 0 && (data[0] & 0x80)) password[0] = char(data[0] | 1);
    packfile_set_password(password);
    const uint32_t magic = 0x76706B21u ^ packfile_password_hash();
    const char header[4] = {char(magic >> 24), char(magic >> 16), char(magic >> 8), char(magic)};

    fuzz::write(file, data, size, header, 4);
    if (PackFile* f = packfile_open(file.c_str(), "rp")) {
        drain(f);
        packfile_close(f);
    }

    // The same bytes as a packed chunk claiming a large expanded size.
    const char chunk[8] = {char(size >> 24), char(size >> 16), char(size >> 8), char(size), char(0xFF), char(0xFE),
                           0, 0};
    fuzz::write(file, data, size, chunk, 8);
    if (PackFile* f = packfile_open(file.c_str(), "r")) {
        if (PackFile* c = packfile_open_chunk(f, 0)) {
            if (size > 2) packfile_skip(c, data[1] * 64);
            drain(c);
            packfile_close(c);
        } else {
            packfile_close(f);
        }
    }

    // Whatever is compressed expands to the same bytes.
    if (size < 70000) {
        if (PackFile* f = packfile_open(file.c_str(), "wp")) {
            packfile_write(data, int(size), f);
            packfile_close(f);
        }
        std::vector<unsigned char> back(size + 1);
        PackFile* f = packfile_open(file.c_str(), "rp");
        if (!f) abort();
        int got = packfile_read(back.data(), int(size + 1), f);
        if (got != int(size) || std::memcmp(back.data(), data, size) != 0 || packfile_has_error(f)) abort();
        packfile_close(f);
    }
    packfile_set_password(nullptr);
    return 0;
}
