// The pixel, line and fill routines of the linear tables, each written once
// over a pixel-traits type (Depth8 ... Depth32) and instantiated per depth in
// linear_tables.cpp. Everything these routines know about a frame buffer is
// here: pixel (x, y) lies at the row address + x * bytes per pixel, low byte
// first, and rows are reached only through line_for_write/line_for_read.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "gfx/draw_clip.h"
#include "gfx/draw_pattern.h"
#include "gfx/unaligned.h"
#include "vintrel/bitmap.h"
#include "vintrel/colortable.h"
#include "vintrel/palette.h"

namespace vintrel::linear {

// Stores through the types of gfx/unaligned.h need no alignment to be valid;
// the fill routines below still arrange for their wide stores to be aligned.

inline bool aligned(const uint8_t* p, uintptr_t n) { return (reinterpret_cast<uintptr_t>(p) & (n - 1)) == 0; }

inline void store16(uint8_t* p, uint32_t v) { *reinterpret_cast<u16a*>(p) = uint16_t(v); }
inline void store32(uint8_t* p, uint32_t v) { *reinterpret_cast<u32a*>(p) = v; }
inline void store64(uint8_t* p, uint64_t v) { *reinterpret_cast<u64a*>(p) = v; }

// Stores the 64-bit `wide` over `bytes` bytes (a multiple of 32) from a
// 32-aligned `w` with the widest stores the processor has (linear_wide.cpp).
void fill_wide(uint8_t* w, size_t bytes, uint64_t wide);
// Runs at least this long go to fill_wide.
inline constexpr int FILL_WIDE_MIN = 256;
// Moves `bytes` bytes from r to w (w at or below r when they overlap) with
// the widest loads and stores the processor has (linear_wide.cpp).
void move_wide(uint8_t* w, const uint8_t* r, size_t bytes);

// Fills `bytes` bytes from a 4-aligned `w` with the 32-bit word `word`
// repeated. Long runs: one 32-bit store up to 8-alignment, 64-bit stores up
// to 32-alignment, then the widest stores there are, then 64- and 32-bit
// stores. Returns the end of what was written; the caller stores the last
// bytes below four.
inline uint8_t* fill_words(uint8_t* w, int bytes, uint32_t word) {
    bytes &= ~3;
    if (bytes < FILL_WIDE_MIN) {
        // Short runs: a 16- or 8-byte store at the start, aligned 16-byte
        // stores on, and one that ends at the run's end, overlapping; every
        // store begins a multiple of four bytes into the run, where the word
        // repeats.
        const uint64_t wide = uint64_t(word) | uint64_t(word) << 32;
        uint8_t* end = w + bytes;
        if (bytes >= 16) {
            const Loose16 v = {wide, wide};
            *reinterpret_cast<Loose16*>(w) = v;
            // On to 16-alignment (when w is 4-aligned) in steps of four.
            uint8_t* p = w + ((16 - (reinterpret_cast<uintptr_t>(w) & 15)) & 12);
            for (; p < end - 16; p += 16) *reinterpret_cast<Loose16*>(p) = v;
            *reinterpret_cast<Loose16*>(end - 16) = v;
        } else if (bytes >= 8) {
            store64(w, wide);
            store64(end - 8, wide);
        } else if (bytes == 4) {
            store32(w, word);
        }
        return end;
    }
    if (!aligned(w, 8)) {
        store32(w, word);
        w += 4;
        bytes -= 4;
    }
    const uint64_t wide = uint64_t(word) | uint64_t(word) << 32;
    if (bytes >= FILL_WIDE_MIN && aligned(w, 8)) {
        for (; !aligned(w, 32); bytes -= 8, w += 8) store64(w, wide);
        const int run = bytes & ~31;
        fill_wide(w, size_t(run), wide);
        w += run;
        bytes -= run;
    }
    for (; bytes >= 8; bytes -= 8, w += 8) store64(w, wide);
    if (bytes >= 4) {
        store32(w, word);
        w += 4;
    }
    return w;
}
inline uint32_t load16(const uint8_t* p) { return *reinterpret_cast<const u16a*>(p); }
inline uint32_t load32(const uint8_t* p) { return *reinterpret_cast<const u32a*>(p); }


// ------------------------------------------------------------- pixel traits
//
// Each traits type gives the depth, the bytes per pixel, the transparent
// pattern value, one-pixel access, the solid run fill with the widest aligned
// stores of the depth, the XOR run and the translucent blend of one pixel.
// `trans_ready` says whether a colour map or blender is selected at all;
// above 8 bits `blenders` and `blender_color` are the depth's blender table
// and colour.

struct Depth8 {
    static constexpr int depth = 8;
    static constexpr int bytes = 1;
    static constexpr uint32_t transparent = 0;
    static uint32_t get(const uint8_t* p) { return *p; }
    static void put(uint8_t* p, uint32_t v) { *p = uint8_t(v); }

    // Every byte alike, so stores may overlap anywhere: short runs are
    // fill_words over the whole words plus one store ending at the run's end
    // (or two 4- or 2-byte stores below eight bytes); long runs the C
    // library's fill.
    static void fill(uint8_t* w, int n, uint32_t c) {
        if (n > 64) {
            std::memset(w, int(c & 0xFF), size_t(n));
            return;
        }
        const uint32_t c4 = (c & 0xFF) * 0x01010101u;
        if (n >= 8) {
            fill_words(w, n & ~3, c4);
            store64(w + n - 8, uint64_t(c4) << 32 | c4);
        } else if (n >= 4) {
            store32(w, c4);
            store32(w + n - 4, c4);
        } else if (n >= 2) {
            store16(w, c4);
            store16(w + n - 2, c4);
        } else if (n == 1) {
            *w = uint8_t(c);
        }
    }
    static void xor_run(uint8_t* w, const uint8_t* r, int n, uint32_t c) {
        for (int i = 0; i < n; ++i) w[i] = uint8_t(r[i] ^ c);
    }
    static bool trans_ready() { return current_color_map != nullptr; }
    static uint32_t trans(uint32_t c, uint32_t d) { return current_color_map->data[c & 0xFF][d & 0xFF]; }
    // One, then two, then four pixels at a time: one 32-bit read and one
    // 32-bit write per group of four.
    static void trans_run(uint8_t* w, const uint8_t* r, int n, uint32_t c) {
        const uint8_t* row = current_color_map->data[c & 0xFF];
        if (n > 0 && !aligned(w, 2)) {
            *w++ = row[*r++];
            --n;
        }
        if (n >= 2 && !aligned(w, 4)) {
            uint32_t d = load16(r);
            store16(w, row[d & 0xFF] | uint32_t(row[d >> 8]) << 8);
            w += 2;
            r += 2;
            n -= 2;
        }
        for (; n >= 4; n -= 4, w += 4, r += 4) {
            uint32_t d = load32(r);
            store32(w, row[d & 0xFF] | uint32_t(row[(d >> 8) & 0xFF]) << 8 |
                           uint32_t(row[(d >> 16) & 0xFF]) << 16 | uint32_t(row[d >> 24]) << 24);
        }
        for (int i = 0; i < n; ++i) w[i] = row[r[i]];
    }
};

template <uint32_t Transparent>
struct Depth16Bit {
    static constexpr int bytes = 2;
    static constexpr uint32_t transparent = Transparent;
    static uint32_t get(const uint8_t* p) { return load16(p); }
    static void put(uint8_t* p, uint32_t v) { store16(p, v); }

    // A word up to 4-alignment, then two and four pixels per aligned 32- and
    // 64-bit store, then a trailing word.
    static void fill(uint8_t* w, int n, uint32_t c) {
        c &= 0xFFFF;
        if (n > 0 && !aligned(w, 4)) {
            store16(w, c);
            w += 2;
            --n;
        }
        w = fill_words(w, (n & ~1) * 2, c | c << 16);
        if (n & 1) store16(w, c);
    }
    static void xor_run(uint8_t* w, const uint8_t* r, int n, uint32_t c) {
        for (int i = 0; i < n; ++i) store16(w + 2 * i, load16(r + 2 * i) ^ c);
    }
};

struct Depth15 : Depth16Bit<0x7C1F> {
    static constexpr int depth = 15;
    // The pixel format: component shifts (the driver's) and widths.
    static int shift_r() { return pixel_shift_r15; }
    static int shift_g() { return pixel_shift_g15; }
    static int shift_b() { return pixel_shift_b15; }
    static constexpr int bits_r = 5, bits_g = 5, bits_b = 5;
    static const BlenderFunc* blenders() { return blender_table_15; }
    static uint32_t blender_color() { return uint32_t(blender_color_15); }
    static bool trans_ready() { return blenders() != nullptr; }
    static uint32_t trans(uint32_t c, uint32_t d) { return blenders()[blender_alpha & 0xFF](c, d); }
};

struct Depth16 : Depth16Bit<0xF81F> {
    static constexpr int depth = 16;
    // The pixel format: component shifts (the driver's) and widths.
    static int shift_r() { return pixel_shift_r16; }
    static int shift_g() { return pixel_shift_g16; }
    static int shift_b() { return pixel_shift_b16; }
    static constexpr int bits_r = 5, bits_g = 6, bits_b = 5;
    static const BlenderFunc* blenders() { return blender_table_16; }
    static uint32_t blender_color() { return uint32_t(blender_color_16); }
    static bool trans_ready() { return blenders() != nullptr; }
    static uint32_t trans(uint32_t c, uint32_t d) { return blenders()[blender_alpha & 0xFF](c, d); }
};

struct Depth24 {
    static constexpr int depth = 24;
    // The pixel format: component shifts (the driver's) and widths.
    static int shift_r() { return pixel_shift_r24; }
    static int shift_g() { return pixel_shift_g24; }
    static int shift_b() { return pixel_shift_b24; }
    static constexpr int bits_r = 8, bits_g = 8, bits_b = 8;
    static constexpr int bytes = 3;
    static constexpr uint32_t transparent = 0xFF00FF;
    static uint32_t get(const uint8_t* p) { return load16(p) | uint32_t(p[2]) << 16; }
    static void put(uint8_t* p, uint32_t v) {
        store16(p, v);
        p[2] = uint8_t(v >> 16);
    }

    // The colour's three bytes four times over, as three 32-bit words.
    struct Group {
        uint32_t w0, w1, w2;
        explicit Group(uint32_t c) {
            c &= 0xFFFFFF;
            w0 = c | c << 24;
            w1 = c >> 8 | c << 16;
            w2 = c >> 16 | c << 8;
        }
    };
    // Single pixels (a word plus a byte) until the run is 4-aligned, at most
    // three since 3 and 4 are coprime; then groups of four pixels as three
    // aligned 32-bit stores; then single pixels again.
    static void fill(uint8_t* w, int n, uint32_t c) {
        for (; n > 0 && !aligned(w, 4); --n, w += 3) put(w, c);
        Group g(c);
        for (; n >= 4; n -= 4, w += 12) {
            store32(w, g.w0);
            store32(w + 4, g.w1);
            store32(w + 8, g.w2);
        }
        for (; n > 0; --n, w += 3) put(w, c);
    }
    static void xor_run(uint8_t* w, const uint8_t* r, int n, uint32_t c) {
        for (; n > 0 && !aligned(w, 4); --n, w += 3, r += 3) put(w, get(r) ^ c);
        Group g(c);
        for (; n >= 4; n -= 4, w += 12, r += 12) {
            store32(w, load32(r) ^ g.w0);
            store32(w + 4, load32(r + 4) ^ g.w1);
            store32(w + 8, load32(r + 8) ^ g.w2);
        }
        for (; n > 0; --n, w += 3, r += 3) put(w, get(r) ^ c);
    }
    static const BlenderFunc* blenders() { return blender_table_24; }
    static uint32_t blender_color() { return uint32_t(blender_color_24); }
    static bool trans_ready() { return blenders() != nullptr; }
    static uint32_t trans(uint32_t c, uint32_t d) { return blenders()[blender_alpha & 0xFF](c, d); }
};

struct Depth32 {
    static constexpr int depth = 32;
    // The pixel format: component shifts (the driver's) and widths.
    static int shift_r() { return pixel_shift_r32; }
    static int shift_g() { return pixel_shift_g32; }
    static int shift_b() { return pixel_shift_b32; }
    static constexpr int bits_r = 8, bits_g = 8, bits_b = 8;
    static constexpr int bytes = 4;
    static constexpr uint32_t transparent = 0xFF00FF;
    static uint32_t get(const uint8_t* p) { return load32(p); }
    static void put(uint8_t* p, uint32_t v) { store32(p, v); }
    // One pixel per 32-bit store up to 8-alignment, then two or more pixels
    // per store.
    static void fill(uint8_t* w, int n, uint32_t c) {
        if (n > 0) fill_words(w, n * 4, c);
    }
    static void xor_run(uint8_t* w, const uint8_t* r, int n, uint32_t c) {
        for (int i = 0; i < n; ++i) store32(w + 4 * i, load32(r + 4 * i) ^ c);
    }
    // The 32-bit table shares the 24-bit blenders, with a colour of its own.
    static const BlenderFunc* blenders() { return blender_table_24; }
    static uint32_t blender_color() { return uint32_t(blender_color_32); }
    static bool trans_ready() { return blenders() != nullptr; }
    static uint32_t trans(uint32_t c, uint32_t d) { return blenders()[blender_alpha & 0xFF](c, d); }
};

// The traits type of each table depth.
template <int Depth>
using Traits = std::conditional_t<
    Depth == 8, Depth8,
    std::conditional_t<Depth == 15, Depth15,
                       std::conditional_t<Depth == 16, Depth16, std::conditional_t<Depth == 24, Depth24, Depth32>>>>;

// Calls body(std::integral_constant<int, depth>) for a table's depth word and
// returns what it returns; false for any other word. The one place a depth
// number chooses its traits.
template <class Body>
__attribute__((always_inline)) inline bool with_depth(int depth, Body body) {
    switch (depth) {
    case 8: return body(std::integral_constant<int, 8>{});
    case 15: return body(std::integral_constant<int, 15>{});
    case 16: return body(std::integral_constant<int, 16>{});
    case 24: return body(std::integral_constant<int, 24>{});
    case 32: return body(std::integral_constant<int, 32>{});
    default: return false;
    }
}

// Per-pixel blending for the depths without a grouped translucent run.
template <class D>
void trans_run(uint8_t* w, const uint8_t* r, int n, uint32_t c) {
    if constexpr (requires { D::trans_run(w, r, n, c); }) {
        D::trans_run(w, r, n, c);
    } else {
        for (int i = 0; i < n; ++i) D::put(w + i * D::bytes, D::trans(c, D::get(r + i * D::bytes)));
    }
}

// ------------------------------------------------------------- row access

// The row to write or read. Bitmaps whose row function is linear_row_address
// (memory bitmaps, linear frame buffers) take the row table entry it would
// return without the call; banked screens go through their function.
inline uint8_t* write_row(Bitmap* b, int y) {
    return b->line_for_write == linear_row_address ? b->rows[y] : b->line_for_write(b, y);
}
inline uint8_t* read_row(Bitmap* b, int y) {
    return b->line_for_read == linear_row_address ? b->rows[y] : b->line_for_read(b, y);
}

// True when the bitmap's rows are plain memory to read and write in place
// (its row function is linear_row_address), so that a run may be read back
// and stored whole.
inline bool writes_plain_rows(const Bitmap* b) { return b->line_for_write == linear_row_address; }
// True when a row is read and written at one address, the one its row
// function gives (plain rows, or a banked screen whose one window does both):
// a run fetched through write_row may be read back and stored whole.
inline bool writes_rows_in_place(const Bitmap* b) { return b->line_for_write == b->line_for_read; }

// Calls row(address, y) for the rows y = first ... last to write, in order:
// plain rows from the row table, rows of a row function that hands out runs
// (bitmap_row_runs) a run per call, others a call per row.
template <class Row>
__attribute__((always_inline)) inline void for_rows_to_write(Bitmap* b, int first, int last, Row row) {
    if (writes_plain_rows(b)) {
        for (int y = first; y <= last; ++y) row(b->rows[y], y);
        return;
    }
    if (const RowRunFunction runs = bitmap_row_runs(b->line_for_write)) {
        for (int y = first; y <= last;) {
            const RowRun run = runs(b, y, last);
            uint8_t* p = run.row;
            for (int k = 0; k < run.rows; ++k, p += run.pitch) row(p, y + k);
            y += run.rows;
        }
        return;
    }
    for (int y = first; y <= last; ++y) row(b->line_for_write(b, y), y);
}

template <int Bytes>
struct PixelVector;
template <>
struct PixelVector<1> {
    using T = uint8_t;
    using V = Pixels8x16;
};
template <>
struct PixelVector<2> {
    using T = uint16_t;
    using V = Pixels16x8;
};
template <>
struct PixelVector<4> {
    using T = uint32_t;
    using V = Pixels32x4;
};

// Copies the n pixels at r to o except those equal to `mask`, 16 bytes at a
// time: source and destination are read, merged and stored whole, so the
// destination must be plain rows (writes_plain_rows). 24-bit pixels, which do
// not divide 16 bytes, are tested one by one.
template <class D>
void masked_run(uint8_t* o, const uint8_t* r, int n, uint32_t mask) {
    int j = 0;
    if constexpr (D::bytes != 3) {
        using T = typename PixelVector<D::bytes>::T;
        using V = typename PixelVector<D::bytes>::V;
        constexpr int per = 16 / D::bytes;
        const T m = T(mask);
        for (; j + per <= n; j += per) {
            const V src = *reinterpret_cast<const V*>(r + j * D::bytes);
            const V dst = *reinterpret_cast<const V*>(o + j * D::bytes);
            const V keep = V(src == m);  // all ones where transparent
            *reinterpret_cast<V*>(o + j * D::bytes) = (dst & keep) | (src & ~keep);
        }
    }
    for (; j < n; ++j) {
        uint32_t p = D::get(r + j * D::bytes);
        if (p != mask) D::put(o + j * D::bytes, p);
    }
}

// ------------------------------------------------------------- the routines

template <class D>
int getpixel(Bitmap* b, int x, int y) {
    if (x < 0 || x >= b->width || y < 0 || y >= b->height) return -1;
    return int(D::get(read_row(b, y) + x * D::bytes));
}

// putpixel in the modes other than solid (already clipped).
template <class D>
__attribute__((noinline)) void putpixel_in_mode(Bitmap* b, int x, int y, int color) {
    uint32_t c = uint32_t(color);
    uint32_t v;
    switch (draw_mode) {
    case DRAW_MODE_XOR:
        v = c ^ D::get(read_row(b, y) + x * D::bytes);
        break;
    case DRAW_MODE_TRANS:
        // Nothing selected to blend with: leave the pixel as it is.
        if (!D::trans_ready()) return;
        v = D::trans(c, D::get(read_row(b, y) + x * D::bytes));
        break;
    default: {
        const uint8_t* row = pattern_row(y);
        if (!row) return;
        uint32_t p = D::get(row + pattern_column(x) * D::bytes);
        if (draw_mode == DRAW_MODE_COPY_PATTERN)
            v = p;
        else if (p != D::transparent)
            v = c;
        else if (draw_mode == DRAW_MODE_SOLID_PATTERN)
            v = 0;
        else
            return;
        break;
    }
    }
    D::put(write_row(b, y) + x * D::bytes, v);
}

// Solid mode first and alone, so that the common case stays a short leaf.
template <class D>
void putpixel(Bitmap* b, int x, int y, int color) {
    if (b->clip_on && (x < b->clip_left || x >= b->clip_right || y < b->clip_top || y >= b->clip_bottom))
        return;
    if (draw_mode == DRAW_MODE_SOLID) [[likely]] {
        D::put(write_row(b, y) + x * D::bytes, uint32_t(color));
        return;
    }
    putpixel_in_mode<D>(b, x, y, color);
}

// hline in the modes other than solid, on the clipped run of n pixels from
// x1 whose row starts writing at w.
template <class D>
__attribute__((noinline)) void hline_in_mode(Bitmap* b, int x1, int y, int n, uint8_t* w, int color) {
    uint32_t c = uint32_t(color);
    switch (draw_mode) {
    case DRAW_MODE_XOR:
        D::xor_run(w, read_row(b, y) + x1 * D::bytes, n, c);
        return;
    case DRAW_MODE_TRANS:
        if (!D::trans_ready()) return;
        trans_run<D>(w, read_row(b, y) + x1 * D::bytes, n, c);
        return;
    default:
        break;
    }
    const uint8_t* row = pattern_row(y);
    if (!row) return;
    uint32_t k = pattern_column(x1);
    const uint32_t mask = uint32_t(draw_pattern_x_mask);
    if (draw_mode == DRAW_MODE_COPY_PATTERN) {
        for (int i = 0; i < n; ++i, k = (k + 1) & mask) D::put(w + i * D::bytes, D::get(row + k * D::bytes));
    } else if (draw_mode == DRAW_MODE_SOLID_PATTERN) {
        for (int i = 0; i < n; ++i, k = (k + 1) & mask)
            D::put(w + i * D::bytes, D::get(row + k * D::bytes) != D::transparent ? c : 0);
    } else {
        for (int i = 0; i < n; ++i, k = (k + 1) & mask)
            if (D::get(row + k * D::bytes) != D::transparent) D::put(w + i * D::bytes, c);
    }
}

// Solid mode first, the other modes apart, so the common case stays short.
template <class D>
void hline(Bitmap* b, int x1, int y, int x2, int color) {
    if (x2 < x1) std::swap(x1, x2);
    if (!clip_hline(b, x1, y, x2)) return;
    int n = x2 - x1 + 1;
    uint8_t* w = write_row(b, y) + x1 * D::bytes;
    if (draw_mode == DRAW_MODE_SOLID) [[likely]] {
        D::fill(w, n, uint32_t(color));
        return;
    }
    hline_in_mode<D>(b, x1, y, n, w, color);
}

template <class D>
void vline(Bitmap* b, int x, int y1, int y2, int color) {
    if (y2 < y1) std::swap(y1, y2);
    if (!clip_vline(b, x, y1, y2)) return;
    if (draw_mode == DRAW_MODE_SOLID) {
        if (writes_plain_rows(b)) {
            // The row table is what the row function would return, so it is
            // read directly, in groups of eight addresses before their stores
            // (stores to pixel memory may alias the table as far as the
            // compiler knows). In long runs each group is read before the
            // stores of the group before it: loads issued behind stores can
            // be held up by them.
            uint8_t* const* rows = b->rows;
            const size_t at = size_t(x) * D::bytes;
            int y = y1;
            if (y2 - y >= 15) {
                uint8_t* p[8];
                for (int k = 0; k < 8; ++k) p[k] = rows[y + k];
                for (y += 8; y2 - y >= 7; y += 8) {
                    uint8_t* q[8];
                    for (int k = 0; k < 8; ++k) q[k] = rows[y + k];
                    for (int k = 0; k < 8; ++k) D::put(p[k] + at, uint32_t(color));
                    for (int k = 0; k < 8; ++k) p[k] = q[k];
                }
                for (int k = 0; k < 8; ++k) D::put(p[k] + at, uint32_t(color));
            }
            for (; y2 - y >= 7; y += 8) {
                uint8_t* p[8];
                for (int k = 0; k < 8; ++k) p[k] = rows[y + k];
                for (int k = 0; k < 8; ++k) D::put(p[k] + at, uint32_t(color));
            }
            for (; y <= y2; ++y) D::put(rows[y] + x * D::bytes, uint32_t(color));
            return;
        }
        for (int y = y1; y <= y2; ++y) D::put(b->line_for_write(b, y) + x * D::bytes, uint32_t(color));
        return;
    }
    int32_t saved = b->clip_on;
    b->clip_on = 0;
    for (int y = y1; y <= y2; ++y) putpixel<D>(b, x, y, color);
    b->clip_on = saved;
}

template <class D>
void fill_all(Bitmap* b, int color) {
    int n = b->clip_right - b->clip_left;
    if (n <= 0) return;
    for (int row = b->clip_top; row < b->clip_bottom; ++row)
        D::fill(write_row(b, row) + b->clip_left * D::bytes, n, uint32_t(color));
}

// Empty routines that mark the end of a table's sprite and copy code.
template <class D>
void sprite_code_end() {}
template <class D>
void copy_code_end() {}

}  // namespace vintrel::linear
