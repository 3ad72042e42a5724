// Compiled sprites: each sprite becomes i386 code that stores its visible
// pixels with immediate moves through FS, grouped into the widest stores the
// depth allows. The code runs on the machine's processor layer.
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "gfx/code_buffer.h"
#include "vintrel/core.h"
#include "vintrel/palette.h"
#include "vintrel/platform.h"
#include "vintrel/sprite.h"

namespace vintrel {

namespace {

// One immediate store of `size` bytes at [eax + off] through FS.
void emit_store(CodeBuffer& out, int size, int off, const uint8_t* value) {
    if (size == 2) out.byte(0x66);
    out.byte(0x64);
    out.byte(size == 1 ? 0xC6 : 0xC7);
    if (off <= 127) {
        out.byte(0x40);
        out.byte(uint8_t(off));
    } else {
        out.byte(0x80);
        out.little(uint32_t(off), 4);
    }
    for (int i = 0; i < size; ++i) out.byte(value[i]);
}

// The stores for a run of n visible pixels whose bytes are `bytes`: the
// store sizes each depth groups them into.
void emit_run(CodeBuffer& out, int depth, bool planar, const uint8_t* bytes, int n, int* off) {
    auto store = [&](int size) {
        emit_store(out, size, *off, bytes);
        bytes += size;
        *off += size;
    };
    if (planar || depth == 8) {
        for (; n >= 4; n -= 4) store(4);
        if (n >= 2) {
            store(2);
            n -= 2;
        }
        if (n) store(1);
    } else if (depth == 15 || depth == 16) {
        for (; n >= 2; n -= 2) store(4);
        if (n) store(2);
    } else if (depth == 24) {
        for (; n >= 4; n -= 4) {
            store(4);
            store(4);
            store(4);
        }
        if (n == 1) {
            store(2);
            store(1);
        } else if (n == 2) {
            store(4);
            store(2);
        } else if (n == 3) {
            store(4);
            store(4);
            store(1);
        }
    } else {
        for (; n > 0; --n) store(4);
    }
}

uint32_t mask_of(int depth) {
    switch (depth) {
    case 15: return uint32_t(MASK_COLOR_15);
    case 16: return uint32_t(MASK_COLOR_16);
    case 24: return uint32_t(MASK_COLOR_24);
    case 32: return uint32_t(MASK_COLOR_32);
    default: return 0;
    }
}

// Builds one routine: the whole sprite (linear) or the source columns
// first, first + 4, ... (one plane of a planar sprite). Returns its length,
// or -1 when memory ran out.
int32_t generate(Bitmap* b, bool planar, int first) {
    CodeBuffer out(scratch_buffer, scratch_size);
    const int depth = b->ops->depth;
    const int bpp = planar ? 1 : bytes_per_pixel(depth);
    const int step = planar ? 4 : 1;
    const uint32_t mask = mask_of(depth);
    // A run's bytes, gathered before its stores are emitted.
    uint8_t* run = static_cast<uint8_t*>(std::malloc(size_t(b->width) * 4 + 4));
    if (!run) return -1;
    for (int y = 0; y < b->height; ++y) {
        if (!planar) out.bytes({0x89, 0xF8, 0xFF, 0xD6, 0x01, 0xC8});
        int off = 0, n = 0, run_start = 0;
        // One step past the last pixel closes the last run.
        for (int x = first; x < b->width + step; x += step) {
            bool visible = false;
            uint32_t p = 0;
            if (x < b->width) {
                p = uint32_t(b->ops->getpixel(b, x, y));
                visible = p != mask;
            }
            if (visible) {
                if (n == 0) run_start = off;
                for (int i = 0; i < bpp; ++i) run[n * bpp + i] = uint8_t(p >> (8 * i));
                ++n;
                continue;
            }
            if (n) {
                int at = run_start;
                emit_run(out, depth, planar, run, n, &at);
                off = at;
                n = 0;
            }
            off += bpp;
        }
        if (y + 1 < b->height) {
            if (planar) out.bytes({0x01, 0xC8});
            else out.byte(0x47);
        }
    }
    out.byte(0xC3);
    std::free(run);
    return out.failed ? -1 : out.used;
}

}  // namespace

CompiledSprite* compiled_sprite_create(Bitmap* b, int planar) {
    auto* cs = static_cast<CompiledSprite*>(std::calloc(1, sizeof(CompiledSprite)));
    if (!cs) return nullptr;
    cs->planar = planar ? 1 : 0;
    cs->depth = int16_t(b->ops->depth);
    cs->width = int16_t(b->width);
    cs->height = int16_t(b->height);
    // Memory bitmaps' row function only reads the row table: translated code
    // may read the table itself instead of calling it for every row.
    const ExecRowTable row_table{reinterpret_cast<const void*>(&linear_row_address), offsetof(Bitmap, rows)};
    for (int k = 0; k < (planar ? 4 : 1); ++k) {
        int32_t length = generate(b, planar != 0, k);
        uint8_t* code = length > 0 ? static_cast<uint8_t*>(std::malloc(size_t(length))) : nullptr;
        if (!code) {
            compiled_sprite_destroy(cs);
            return nullptr;
        }
        std::memcpy(code, scratch_buffer, size_t(length));
        cs->code[k].code = code;
        cs->code[k].length = length;
        cs->prepared[k] = platform_exec_prepare(code, size_t(length), &row_table);
        if (!cs->prepared[k]) {
            compiled_sprite_destroy(cs);
            return nullptr;
        }
    }
    return cs;
}

void compiled_sprite_destroy(CompiledSprite* cs) {
    if (!cs) return;
    for (int k = 0; k < 4; ++k) {
        platform_exec_release(cs->prepared[k]);
        std::free(cs->code[k].code);
    }
    std::free(cs);
}

void draw_compiled_sprite(Bitmap* b, const CompiledSprite* cs, int x, int y) {
    ExecRegs regs{};
    regs.fs = uint16_t(b->selector);
    regs.es = platform_data_selector();
    // Rows are addresses in the program's space; FS offsets are relative to
    // the segment's base, which the x offset takes off again.
    const uintptr_t base = regs.fs == regs.es ? 0 : dpmi_segment_base(regs.fs);
    if (!cs->planar) {
        regs.ecx = uintptr_t(x) * uintptr_t(bytes_per_pixel(cs->depth)) - base;
        regs.edi = uintptr_t(y);
        regs.esi = reinterpret_cast<uintptr_t>(b->line_for_write);
        regs.edx = reinterpret_cast<uintptr_t>(b);
        platform_exec_run(cs->prepared[0], &regs);
        return;
    }
    // A one-row bitmap has no second row to measure the plane pitch by.
    regs.ecx = b->height > 1 ? uintptr_t(b->rows[1] - b->rows[0]) : 0;
    uintptr_t edi = reinterpret_cast<uintptr_t>(b->rows[y]) + uintptr_t(x / 4) - base;
    unsigned m = 0x11u << (x & 3);
    for (int k = 0; k < 4; ++k) {
        port_out16(0x3C4, uint16_t(((m & 0x0F) << 8) | 2));
        regs.eax = edi;
        platform_exec_run(cs->prepared[k], &regs);
        bool carry = (m & 0x80) != 0;
        m = ((m << 1) | (m >> 7)) & 0xFF;
        if (carry) edi += 1;
    }
}

}  // namespace vintrel
