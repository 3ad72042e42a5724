// The pixel and run calls of the operation table (getpixel, putpixel, hline,
// vline), with their inline path: a call that the stock linear routine of the
// bitmap's depth would serve in solid mode, on rows reached through
// linear_row_address and wholly inside the clip rectangle, stores its pixels
// here, the very pixels that routine stores, without the indirect call, the
// clip arithmetic and the mode switch. Whatever a slot holds other than the
// stock routine is always called, so replacing a slot keeps working.
#pragma once

#include <cstdint>
#include <type_traits>

#include "vintrel/bitmap.h"

namespace vintrel {

// The stock pixel and run routines of the linear table of `Depth`, what the
// tables' slots hold (the 16-bit table shares the 15-bit getpixel), and the
// solid fill of a run of n > 0 pixels from w that their hline uses.
template <int Depth>
struct LinearStock {
    static int getpixel(Bitmap* b, int x, int y);
    static void putpixel(Bitmap* b, int x, int y, int color);
    static void vline(Bitmap* b, int x, int y1, int y2, int color);
    static void hline(Bitmap* b, int x1, int y, int x2, int color);
    static void fill_run(uint8_t* w, int n, uint32_t color);
};
extern template struct LinearStock<8>;
extern template struct LinearStock<15>;
extern template struct LinearStock<16>;
extern template struct LinearStock<24>;
extern template struct LinearStock<32>;

namespace inline_draw {

// Pixel stores and loads of 2 to 16 bytes at any address of pixel memory.
typedef uint16_t Pixel16 __attribute__((may_alias, aligned(1)));
typedef uint32_t Pixel32 __attribute__((may_alias, aligned(1)));
typedef uint64_t Pixel64 __attribute__((may_alias, aligned(1)));
typedef uint64_t Pixels128 __attribute__((vector_size(16), may_alias, aligned(1)));

template <int Depth>
using DepthConstant = std::integral_constant<int, Depth>;

// The table depth whose pixels are `Bytes` wide and whose solid drawing
// serves every depth of that width (15 and 16 bits store alike in solid mode).
template <int Bytes>
inline constexpr int solid_depth = Bytes == 1 ? 8 : Bytes == 2 ? 16 : Bytes == 3 ? 24 : 32;

// Calls body(DepthConstant<depth>) when `depth` (a table's depth word) is a
// table depth and `slot` holds that depth's stock routine, `stock`(depth
// constant) giving it, and returns what the body returns; false otherwise.
// The depth is the table's, fixed when the table was built; the one slot
// comparison only proves the slot unreplaced. The common depths first.
template <class Slot, class Stock, class Body>
__attribute__((always_inline)) inline bool with_stock(int depth, Slot slot, Stock stock, Body body) {
    if (depth == 8) return slot == stock(DepthConstant<8>{}) && body(DepthConstant<8>{});
    if (depth == 16) return slot == stock(DepthConstant<16>{}) && body(DepthConstant<16>{});
    if (depth == 32) return slot == stock(DepthConstant<32>{}) && body(DepthConstant<32>{});
    if (depth == 15) return slot == stock(DepthConstant<15>{}) && body(DepthConstant<15>{});
    if (depth == 24) return slot == stock(DepthConstant<24>{}) && body(DepthConstant<24>{});
    return false;
}

template <int Bytes>
inline void put(uint8_t* p, uint32_t c) {
    if constexpr (Bytes == 1) {
        *p = uint8_t(c);
    } else if constexpr (Bytes == 2) {
        *reinterpret_cast<Pixel16*>(p) = uint16_t(c);
    } else if constexpr (Bytes == 3) {
        *reinterpret_cast<Pixel16*>(p) = uint16_t(c);
        p[2] = uint8_t(c >> 16);
    } else {
        *reinterpret_cast<Pixel32*>(p) = c;
    }
}

template <int Bytes>
inline uint32_t get(const uint8_t* p) {
    if constexpr (Bytes == 1) return *p;
    else if constexpr (Bytes == 2) return *reinterpret_cast<const Pixel16*>(p);
    else if constexpr (Bytes == 3) return *reinterpret_cast<const Pixel16*>(p) | uint32_t(p[2]) << 16;
    else return *reinterpret_cast<const Pixel32*>(p);
}

// Columns up to this many rows are stored inline; longer ones by the stock
// vline.
inline constexpr int SHORT_COLUMN_ROWS = 16;

// Runs up to this many bytes are stored inline; longer ones by the stock fill.
inline constexpr int SHORT_RUN_BYTES = 512;

// Stores the 8 bytes `wide` (whole pixels repeated) over the `size` bytes
// from w, 32 < size: 32 bytes a step, the last step ending at the run's end.
inline void fill_steps(uint8_t* w, int size, uint64_t wide) {
    const Pixels128 v = {wide, wide};
    uint8_t* const last = w + size - 32;
    for (uint8_t* p = w; p < last; p += 32) {
        *reinterpret_cast<Pixels128*>(p) = v;
        *reinterpret_cast<Pixels128*>(p + 16) = v;
    }
    *reinterpret_cast<Pixels128*>(last) = v;
    *reinterpret_cast<Pixels128*>(last + 16) = v;
}

// The solid run of n > 0 pixels from w. Runs of 1, 2 and 4 byte pixels up to
// 64 bytes take two or four stores here that may overlap, each beginning on a
// pixel boundary of the run, so every byte receives its pixel's value; runs
// up to SHORT_RUN_BYTES go to fill_steps.
template <int Bytes>
__attribute__((always_inline)) inline void fill(uint8_t* w, int n, uint32_t c) {
    const int size = n * Bytes;
    // 8-bit runs past 64 bytes go to the C library's fill, as an inline loop
    // of byte stores does.
    if (Bytes == 3 || size > (Bytes == 1 ? 64 : SHORT_RUN_BYTES)) {
        LinearStock<solid_depth<Bytes>>::fill_run(w, n, c);
        return;
    }
    uint64_t wide;
    if constexpr (Bytes == 1) {
        wide = uint64_t(c & 0xFF) * 0x0101010101010101u;
    } else if constexpr (Bytes == 2) {
        wide = uint64_t(c & 0xFFFF) * 0x0001000100010001u;
    } else {
        wide = uint64_t(c) * 0x0000000100000001u;
    }
    if (size > 64) {
        fill_steps(w, size, wide);
    } else if (size > 32) {
        const Pixels128 v = {wide, wide};
        *reinterpret_cast<Pixels128*>(w) = v;
        *reinterpret_cast<Pixels128*>(w + 16) = v;
        *reinterpret_cast<Pixels128*>(w + size - 32) = v;
        *reinterpret_cast<Pixels128*>(w + size - 16) = v;
    } else if (size >= 16) {
        const Pixels128 v = {wide, wide};
        *reinterpret_cast<Pixels128*>(w) = v;
        *reinterpret_cast<Pixels128*>(w + size - 16) = v;
    } else if (size >= 8) {
        *reinterpret_cast<Pixel64*>(w) = wide;
        *reinterpret_cast<Pixel64*>(w + size - 8) = wide;
    } else if (Bytes <= 2 && size >= 4) {
        *reinterpret_cast<Pixel32*>(w) = uint32_t(wide);
        *reinterpret_cast<Pixel32*>(w + size - 4) = uint32_t(wide);
    } else if (Bytes == 1 && size >= 2) {
        *reinterpret_cast<Pixel16*>(w) = uint16_t(wide);
        *reinterpret_cast<Pixel16*>(w + size - 2) = uint16_t(wide);
    } else {
        put<Bytes>(w, c);
    }
}

// True when drawing on b stores through its row table and in solid mode.
inline bool solid_plain(const Bitmap* b) {
    return draw_mode == DRAW_MODE_SOLID && b->line_for_write == linear_row_address;
}

inline bool inside_clip(const Bitmap* b, int x, int y) {
    return x >= b->clip_left && x < b->clip_right && y >= b->clip_top && y < b->clip_bottom;
}

}  // namespace inline_draw

inline int getpixel(Bitmap* b, int x, int y) {
    BitmapVtable* t = b->ops;
    const GetPixelFunc slot = t->getpixel;
    int value = 0;
    // The 16-bit table holds the 15-bit getpixel.
    if (b->line_for_read == linear_row_address && uint32_t(x) < uint32_t(b->width) &&
        uint32_t(y) < uint32_t(b->height) &&
        inline_draw::with_stock(
            t->depth, slot, [](auto d) { return LinearStock<d == 16 ? 15 : d>::getpixel; },
            [&](auto d) __attribute__((always_inline)) {
                constexpr int bytes = bytes_per_pixel(d);
                value = int(inline_draw::get<bytes>(b->rows[y] + x * bytes));
                return true;
            }))
        return value;
    return slot(b, x, y);
}

inline void putpixel(Bitmap* b, int x, int y, int color) {
    BitmapVtable* t = b->ops;
    const PutPixelFunc slot = t->putpixel;
    if (inline_draw::solid_plain(b) && inline_draw::inside_clip(b, x, y) &&
        inline_draw::with_stock(
            t->depth, slot, [](auto d) { return LinearStock<d>::putpixel; },
            [&](auto d) __attribute__((always_inline)) {
                constexpr int bytes = bytes_per_pixel(d);
                inline_draw::put<bytes>(b->rows[y] + x * bytes, uint32_t(color));
                return true;
            }))
        return;
    slot(b, x, y, color);
}

inline void hline(Bitmap* b, int x1, int y, int x2, int color) {
    BitmapVtable* t = b->ops;
    const HLineFunc slot = t->hline;
    const int left = x1 < x2 ? x1 : x2, right = x1 < x2 ? x2 : x1;
    if (inline_draw::solid_plain(b) && inline_draw::inside_clip(b, left, y) && right < b->clip_right &&
        inline_draw::with_stock(
            t->depth, slot, [](auto d) { return LinearStock<d>::hline; },
            [&](auto d) __attribute__((always_inline)) {
                constexpr int bytes = bytes_per_pixel(d);
                inline_draw::fill<bytes>(b->rows[y] + left * bytes, right - left + 1, uint32_t(color));
                return true;
            }))
        return;
    slot(b, x1, y, x2, color);
}

inline void vline(Bitmap* b, int x, int y1, int y2, int color) {
    BitmapVtable* t = b->ops;
    const VLineFunc slot = t->vline;
    const int top = y1 < y2 ? y1 : y2, bottom = y1 < y2 ? y2 : y1;
    if (inline_draw::solid_plain(b) && inline_draw::inside_clip(b, x, top) && bottom < b->clip_bottom &&
        inline_draw::with_stock(
            t->depth, slot, [](auto d) { return LinearStock<d>::vline; },
            [&](auto d) __attribute__((always_inline)) {
                constexpr int bytes = bytes_per_pixel(d);
                // Long columns: the stock routine's loop, which reads row
                // addresses ahead of its stores.
                if (bottom - top >= inline_draw::SHORT_COLUMN_ROWS) {
                    LinearStock<d>::vline(b, x, top, bottom, color);
                    return true;
                }
                uint8_t* const* rows = b->rows;
                const int at = x * bytes;
                for (int row = top; row <= bottom; ++row) inline_draw::put<bytes>(rows[row] + at, uint32_t(color));
                return true;
            }))
        return;
    slot(b, x, y1, y2, color);
}

}  // namespace vintrel
