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
// Loads and stores of a block at any address. Through memcpy: a vector type
// declared with alignment 1 gets its natural alignment back in the AVX2 clone
// (gcc), which then emits aligned moves.
typedef uint64_t Vec32 __attribute__((vector_size(32)));
inline void load_block(Vec32& v, const uint8_t* p) { std::memcpy(&v, p, sizeof v); }
inline void store_block(uint8_t* p, const Vec32& v) { std::memcpy(p, &v, sizeof v); }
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
    for (; bytes >= 128; bytes -= 128, w += 128, r += 128) {
        Vec32 a, b, c, d;
        load_block(a, r);
        load_block(b, r + 32);
        load_block(c, r + 64);
        load_block(d, r + 96);
        store_block(w, a);
        store_block(w + 32, b);
        store_block(w + 64, c);
        store_block(w + 96, d);
    }
    for (; bytes >= 32; bytes -= 32, w += 32, r += 32) {
        Vec32 a;
        load_block(a, r);
        store_block(w, a);
    }
    if (bytes) std::memmove(w, r, bytes);
}

}  // namespace vintrel::linear
