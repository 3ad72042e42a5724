// The line stretcher generator: the i386 routine that draws one destination
// line of a stretch. Register contract: esi = the source pixel of the first
// destination pixel (flat data segment), edi = the first destination byte
// through ES; the routine stores `width` pixels and returns. ebx, ecx and
// edx (and eax) are its own.
#pragma once

#include <cstdint>

#include "gfx/code_buffer.h"
#include "vintrel/fixmath.h"

namespace vintrel {

struct StretcherGeometry {
    int depth;       // of source and destination
    bool masked;     // skip source pixels of the depth's mask colour
    bool planar;     // the destination is the planar (Mode-X) screen
    int dest_x;      // destination x, whose AND 3 picks the first plane
    Fixed source_x;  // 16.16 source x of the first destination pixel
    Fixed step;      // 16.16 source x step per destination pixel
    int width;       // destination pixels
};

// Appends the routine (ending in ret) to `out`.
void stretcher_generate(CodeBuffer& out, const StretcherGeometry& g);

}  // namespace vintrel
