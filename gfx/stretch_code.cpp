// The bytes of the line stretchers. Per destination pixel the routine loads
// (when the source position reaches a new pixel), optionally tests for the
// mask colour, stores, and moves esi on by the pixels skipped. The 8-bit
// pixel moves a byte through al; 15/16-bit pixels a word through ax; 32-bit
// pixels a dword through eax; 24-bit pixels a word through bx and a byte
// through cl (eax holds each half in turn for the mask test). Planar lines
// are four 8-bit passes, one per plane, each selected through the VGA
// sequencer's map mask.
#include "gfx/stretch_code.h"

#include "vintrel/palette.h"

namespace vintrel {

namespace {

// The instruction pieces of one depth.
struct PixelCode {
    int bpp;
    uint32_t mask;

    // The pixel at [esi] into the pixel registers; esi past it.
    void load(CodeBuffer& o) const {
        switch (bpp) {
        case 1: o.bytes({0x8A, 0x06, 0x46}); return;                                 // mov al,[esi]; inc esi
        case 2: o.bytes({0x66, 0x8B, 0x06, 0x83, 0xC6, 0x02}); return;               // mov ax,[esi]; add esi,2
        case 3: o.bytes({0x66, 0x8B, 0x1E, 0x8A, 0x4E, 0x02, 0x83, 0xC6, 0x03}); return;  // mov bx,[esi]; mov cl,[esi+2]
        default: o.bytes({0x8B, 0x06, 0x83, 0xC6, 0x04}); return;                    // mov eax,[esi]; add esi,4
        }
    }
    // Bytes of the store itself (what the mask test jumps over).
    int store_length() const { return bpp == 3 ? 8 : bpp == 2 ? 4 : 3; }
    // Jumps over the store when the pixel is the mask colour.
    void test(CodeBuffer& o) const {
        const uint8_t skip = uint8_t(store_length());
        switch (bpp) {
        case 1: o.bytes({0x08, 0xC0, 0x74, skip}); return;  // or al,al; jz
        case 2:
            o.bytes({0x66, 0x3D});  // cmp ax, mask
            o.little(mask, 2);
            o.bytes({0x74, skip});
            return;
        case 3:
            // Low word first; only when it matches does the third byte decide.
            o.bytes({0x89, 0xD8, 0x66, 0x3D});  // mov eax,ebx; cmp ax, mask
            o.little(mask, 2);
            o.bytes({0x75, 0x06});                                                  // jnz store
            o.bytes({0x89, 0xC8, 0x3C, uint8_t(mask >> 16), 0x74, skip});          // mov eax,ecx; cmp al; jz
            return;
        default:
            o.byte(0x3D);  // cmp eax, mask
            o.little(mask, 4);
            o.bytes({0x74, skip});
            return;
        }
    }
    // The pixel to es:[edi]; edi past it.
    void store(CodeBuffer& o) const {
        switch (bpp) {
        case 1: o.bytes({0x26, 0x88, 0x07, 0x47}); return;                   // mov es:[edi],al; inc edi
        case 2: o.bytes({0x66, 0x26, 0x89, 0x07, 0x83, 0xC7, 0x02}); return;  // mov es:[edi],ax; add edi,2
        case 3:
            o.bytes({0x66, 0x26, 0x89, 0x1F, 0x26, 0x88, 0x4F, 0x02});  // mov es:[edi],bx; mov es:[edi+2],cl
            o.bytes({0x83, 0xC7, 0x03});
            return;
        default: o.bytes({0x26, 0x89, 0x07, 0x83, 0xC7, 0x04}); return;  // mov es:[edi],eax; add edi,4
        }
    }
    // esi on by `pixels` source pixels.
    void skip(CodeBuffer& o, int64_t pixels) const {
        if (pixels <= 0) return;
        if (bpp == 1 && pixels == 1) {
            o.byte(0x46);
            return;
        }
        const int64_t bytes = pixels * bpp;
        if (bpp != 1 && bytes <= 127) {
            o.bytes({0x83, 0xC6, uint8_t(bytes)});
            return;
        }
        o.bytes({0x81, 0xC6});
        o.little(uint32_t(bytes), 4);
    }
};

PixelCode pixel_code(int depth) {
    switch (depth) {
    case 15: return {2, uint32_t(MASK_COLOR_15)};
    case 16: return {2, uint32_t(MASK_COLOR_16)};
    case 24: return {3, uint32_t(MASK_COLOR_24)};
    case 32: return {4, uint32_t(MASK_COLOR_32)};
    default: return {1, uint32_t(MASK_COLOR_8)};
    }
}

int64_t whole(int64_t x) { return x >> 16; }

// `count` destination pixels sampled from x, x + step, ...
void emit_line(CodeBuffer& o, const PixelCode& p, bool masked, int64_t x, int64_t step, int64_t count) {
    if (count <= 0) return;
    if (step == 0x10000) {
        if (!masked) {
            o.byte(0xB9);  // mov ecx, bytes; rep movsb
            o.little(uint32_t(count * p.bpp), 4);
            o.bytes({0xF2, 0xA4});
            return;
        }
        for (int64_t j = 0; j < count; ++j) {
            p.load(o);
            p.test(o);
            p.store(o);
        }
        return;
    }
    if (step < 0x10000) {
        // Enlarging: each source pixel is loaded once and stored until the
        // position moves on to the next. No load after the last store: that
        // pixel would never be drawn and may lie past the source's end.
        p.load(o);
        for (int64_t j = 0; j < count; ++j) {
            if (masked) p.test(o);
            p.store(o);
            if (j + 1 < count && whole(x + step) > whole(x)) p.load(o);
            x += step;
        }
        return;
    }
    for (int64_t j = 0; j < count; ++j) {
        p.load(o);
        if (masked) p.test(o);
        p.store(o);
        p.skip(o, whole(x + step) - whole(x) - 1);
        x += step;
    }
}

}  // namespace

void stretcher_generate(CodeBuffer& o, const StretcherGeometry& g) {
    const int64_t x = g.source_x, step = g.step;
    if (!g.planar) {
        emit_line(o, pixel_code(g.depth), g.masked, x, step, g.width);
        o.byte(0xC3);
        return;
    }
    const PixelCode p = pixel_code(8);
    for (int i = 0; i < 4; ++i) {
        const int plane = (g.dest_x + i) & 3;
        o.bytes({0x56, 0x57});  // push esi; push edi
        o.byte(0xB8);           // mov eax, map mask select
        o.little((256u << plane) | 2, 4);
        o.byte(0xBA);  // mov edx, 0x3C4
        o.little(0x3C4, 4);
        o.bytes({0x66, 0xEF});  // out dx, ax
        emit_line(o, p, g.masked, x + i * step, step * 4, (g.width - i + 3) >> 2);
        o.bytes({0x5F, 0x5E});  // pop edi; pop esi
        if (plane == 3) o.byte(0x47);
        const int64_t k = whole(x + (i + 1) * step) - whole(x + i * step);
        if (k > 0) {
            o.bytes({0x81, 0xC6});
            o.little(uint32_t(k), 4);
        }
    }
    o.byte(0xC3);
}

}  // namespace vintrel
