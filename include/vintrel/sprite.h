// Sprites: run-length-encoded sprites and compiled sprites (the bitmap
// sprite slots are in the operation tables, bitmap.h).
#pragma once

#include <cstdint>

#include "vintrel/bitmap.h"
#include "vintrel/platform.h"

namespace vintrel {

// One allocation: the header and `size` bytes of encoded rows. Per row, a
// sequence of units (bytes at depth 8, 16-bit words at 15 and 16, 32-bit
// words at 24 and 32): 1..127 = that many visible pixels follow, -1..-128 =
// skip that many, and a row terminator (0 at depth 8, the mask colour
// otherwise).
struct RleSprite {
    int32_t width;
    int32_t height;
    int32_t depth;
    int32_t size;
    uint8_t data[];
};

RleSprite* rle_sprite_create(Bitmap* bitmap);
void rle_sprite_destroy(RleSprite* sprite);

struct CompiledSpriteCode {
    uint8_t* code;   // i386 machine code, an allocation of exactly `length` bytes
    int32_t length;
};

struct CompiledSprite {
    int16_t planar;  // non-zero: made for the planar (Mode-X) layout
    int16_t depth;
    int16_t width;
    int16_t height;
    CompiledSpriteCode code[4];  // one routine (linear) or one per plane
    // The processor layer's prepared form of each routine (not part of the
    // record's layout above, which drivers and tools may read).
    ExecRoutine* prepared[4];
};

CompiledSprite* compiled_sprite_create(Bitmap* bitmap, int planar);
void compiled_sprite_destroy(CompiledSprite* sprite);
// No clipping: the sprite must lie wholly inside the bitmap.
void draw_compiled_sprite(Bitmap* bitmap, const CompiledSprite* sprite, int x, int y);

}  // namespace vintrel
