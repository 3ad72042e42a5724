// Long runs with the widest moves the processor has: 32-byte stores and
// loads where AVX2 exists, 16-byte ones otherwise, the choice made once when
// the program is loaded.
#include <cstring>

#include "gfx/linear_draw.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VINTREL_WIDEST __attribute__((target_clones("avx2", "default")))
#else
#define VINTREL_WIDEST
#endif

namespace vintrel::linear {

namespace {
using Block = uint64_t __attribute__((vector_size(32), may_alias, aligned(32)));
using LooseBlock = uint64_t __attribute__((vector_size(32), may_alias, aligned(1)));
}  // namespace

VINTREL_WIDEST void fill_wide(uint8_t* w, size_t bytes, uint64_t wide) {
    const Block v = {wide, wide, wide, wide};
    Block* p = reinterpret_cast<Block*>(w);
    for (; bytes >= 128; bytes -= 128, p += 4) {
        p[0] = v;
        p[1] = v;
        p[2] = v;
        p[3] = v;
    }
    for (; bytes >= 32; bytes -= 32) *p++ = v;
}

// Four blocks are loaded before any of them is stored, and blocks go from
// the first to the last: with w at or below r, no store reaches source bytes
// still to be loaded.
VINTREL_WIDEST void move_wide(uint8_t* w, const uint8_t* r, size_t bytes) {
    auto* o = reinterpret_cast<LooseBlock*>(w);
    auto* i = reinterpret_cast<const LooseBlock*>(r);
    for (; bytes >= 128; bytes -= 128, o += 4, i += 4) {
        const LooseBlock a = i[0], b = i[1], c = i[2], d = i[3];
        o[0] = a;
        o[1] = b;
        o[2] = c;
        o[3] = d;
    }
    for (; bytes >= 32; bytes -= 32) *o++ = *i++;
    if (bytes) std::memmove(o, i, bytes);
}

}  // namespace vintrel::linear
