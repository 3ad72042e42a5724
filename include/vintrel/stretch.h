// Stretching: a rectangle scaled to another by nearest-pixel sampling. Each
// line geometry gets a small generated i386 routine (a line stretcher), kept
// in an eight-entry cache with least-recently-used replacement.
#pragma once

#include <cstdint>

#include "vintrel/bitmap.h"
#include "vintrel/fixmath.h"
#include "vintrel/platform.h"

namespace vintrel {

inline constexpr int STRETCHER_CACHE_ENTRIES = 8;
inline constexpr int STRETCH_FLAG_MASKED = 1;
inline constexpr int STRETCH_FLAG_PLANAR = 2;

struct StretcherEntry {
    Fixed source_x;  // 16.16 source x of the first destination pixel
    Fixed step;      // 16.16 source x step per destination pixel
    uint16_t width;  // destination pixels per line
    uint8_t depth;
    uint8_t flags;   // STRETCH_FLAG_*; planar: destination x AND 3 in bits 2..3
    int32_t stamp;   // the use counter when last used, 0 = never
    uint8_t* code;   // the generated routine's buffer
    int32_t code_size;
    // The routine's length in the buffer and the processor layer's prepared
    // form of it.
    int32_t code_length;
    ExecRoutine* prepared;
};

extern StretcherEntry stretcher_cache[STRETCHER_CACHE_ENTRIES];
extern int32_t stretcher_use_counter;

// Copies the sw x sh area at (sx, sy) of `source` to the dw x dh area at
// (dx, dy) of `dest`, clipped to the destination's clip rectangle. `source`
// is a memory bitmap of the destination's depth.
void stretch_blit(Bitmap* source, Bitmap* dest, int sx, int sy, int sw, int sh, int dx, int dy, int dw, int dh);
// The whole sprite stretched to w x h at (x, y), leaving the destination
// where the sprite has its mask colour.
void stretch_masked(Bitmap* dest, Bitmap* sprite, int x, int y, int w, int h);
void stretch_engine(Bitmap* source, Bitmap* dest, int sx, int sy, int sw, int sh, int dx, int dy, int dw, int dh,
                    int masked);

// Frees every cached routine and sets the use counter back to 0.
void stretch_cache_release();

}  // namespace vintrel
