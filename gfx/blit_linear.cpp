// The copy slots of the linear tables. Rows are fetched once each; a row's
// bytes are moved with the widest moves its byte count allows.
#include "gfx/blit_slots.h"

namespace vintrel::linear {

namespace {

// Odd byte counts: 16-bit moves plus one byte; counts of 2 mod 4: 32-bit
// moves plus one 16-bit move; otherwise 32-bit moves only. Each move loads
// before it stores, so a copy to a lower address within one row is safe.
void move_forward(uint8_t* w, const uint8_t* r, int n) {
    if (n & 1) {
        int words = n >> 1;
        for (int i = 0; i < words; ++i, w += 2, r += 2) store16(w, load16(r));
        *w = *r;
        return;
    }
    int dwords = n >> 2;
    for (int i = 0; i < dwords; ++i, w += 4, r += 4) store32(w, load32(r));
    if (n & 2) store16(w, load16(r));
}

// The same moves from the row's end down: safe for a copy to a higher
// address within one row.
void move_backward(uint8_t* w, const uint8_t* r, int n) {
    if (n & 1) {
        --n;
        w[n] = r[n];
        for (n -= 2; n >= 0; n -= 2) store16(w + n, load16(r + n));
        return;
    }
    if (n & 2) {
        n -= 2;
        store16(w + n, load16(r + n));
    }
    for (n -= 4; n >= 0; n -= 4) store32(w + n, load32(r + n));
}

}  // namespace

template <class D>
void copy_forward(Bitmap* s, Bitmap* d, int sx, int sy, int dx, int dy, int w, int h) {
    const int n = w * D::bytes;
    for (int i = 0; i < h; ++i) {
        const uint8_t* r = s->line_for_read(s, sy + i) + sx * D::bytes;
        uint8_t* o = d->line_for_write(d, dy + i) + dx * D::bytes;
        move_forward(o, r, n);
    }
}

template <class D>
void copy_backward(Bitmap* s, Bitmap* d, int sx, int sy, int dx, int dy, int w, int h) {
    const int n = w * D::bytes;
    for (int i = h - 1; i >= 0; --i) {
        const uint8_t* r = s->line_for_read(s, sy + i) + sx * D::bytes;
        uint8_t* o = d->line_for_write(d, dy + i) + dx * D::bytes;
        move_backward(o, r, n);
    }
}

template <class D>
void copy_masked(Bitmap* s, Bitmap* d, int sx, int sy, int dx, int dy, int w, int h) {
    const uint32_t mask = D::depth == 8 ? 0 : uint32_t(s->ops->mask_pixel);
    for (int i = 0; i < h; ++i) {
        const uint8_t* r = s->line_for_read(s, sy + i) + sx * D::bytes;
        uint8_t* o = d->line_for_write(d, dy + i) + dx * D::bytes;
        for (int j = 0; j < w; ++j, r += D::bytes, o += D::bytes) {
            uint32_t p = D::get(r);
            if (p != mask) D::put(o, p);
        }
    }
}

#define VINTREL_COPY_SLOTS(D)                                                               \
    template void copy_forward<D>(Bitmap*, Bitmap*, int, int, int, int, int, int);  \
    template void copy_backward<D>(Bitmap*, Bitmap*, int, int, int, int, int, int); \
    template void copy_masked<D>(Bitmap*, Bitmap*, int, int, int, int, int, int);
VINTREL_COPY_SLOTS(Depth8)
VINTREL_COPY_SLOTS(Depth15)
VINTREL_COPY_SLOTS(Depth16)
VINTREL_COPY_SLOTS(Depth24)
VINTREL_COPY_SLOTS(Depth32)
#undef VINTREL_COPY_SLOTS

}  // namespace vintrel::linear
