// Long solid runs with the widest stores the processor has: 32-byte stores
// where AVX2 exists, 16-byte ones otherwise, the choice made once when the
// program is loaded.
#include "gfx/linear_draw.h"

namespace vintrel::linear {

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
__attribute__((target_clones("avx2", "default")))
#endif
void fill_wide(uint8_t* w, size_t bytes, uint64_t wide) {
    using Block = uint64_t __attribute__((vector_size(32), may_alias, aligned(32)));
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

}  // namespace vintrel::linear
