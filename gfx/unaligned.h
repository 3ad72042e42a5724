// Scalar and vector types for loads and stores at any address of pixel
// memory: they may alias anything and have alignment 1. Clang ignores an
// alignment below the natural one given in a `using` declaration (and then
// emits aligned moves), so each type is a typedef.
#pragma once

#include <cstdint>

namespace vintrel::linear {

typedef uint16_t u16a __attribute__((may_alias, aligned(1)));
typedef uint32_t u32a __attribute__((may_alias, aligned(1)));
typedef uint64_t u64a __attribute__((may_alias, aligned(1)));

// Sixteen bytes of pixels of each size, and 16 bytes for moves.
typedef uint8_t Pixels8x16 __attribute__((vector_size(16), may_alias, aligned(1)));
typedef uint16_t Pixels16x8 __attribute__((vector_size(16), may_alias, aligned(1)));
typedef uint32_t Pixels32x4 __attribute__((vector_size(16), may_alias, aligned(1)));
typedef uint64_t Loose16 __attribute__((vector_size(16), may_alias, aligned(1)));

static_assert(alignof(u16a) == 1 && alignof(u32a) == 1 && alignof(u64a) == 1);
static_assert(alignof(Pixels8x16) == 1 && alignof(Pixels16x8) == 1 && alignof(Pixels32x4) == 1);
static_assert(alignof(Loose16) == 1);
static_assert(sizeof(Loose16) == 16 && sizeof(Pixels8x16) == 16);

}  // namespace vintrel::linear
