// The copy slots of the linear tables. Rows are fetched once each; a row's
// bytes are moved with the widest moves its byte count allows.
#include "gfx/blit_slots.h"

#include <cstring>

namespace vintrel::linear {

namespace {

// A row's bytes, exact for overlapping rows in either direction, so one move
// serves the forward and the backward copy (which differ in their order of
// rows). Rows up to 64 bytes are moved inline; long rows that do not move to a
// higher address over themselves go to move_wide (the C library switches to
// string moves there, which some processors run at a fraction of their vector
// speed); the others to the C library's memmove.
void move_row(uint8_t* w, const uint8_t* r, int n) {
    if (n <= 64) {
        // Short rows inline: every load before any store (so any overlap is
        // safe), the last load ending at the row's end.
        using Sixteen = Loose16;
        if (n >= 16) {
            const Sixteen a = *reinterpret_cast<const Sixteen*>(r);
            const Sixteen z = *reinterpret_cast<const Sixteen*>(r + n - 16);
            if (n > 32) {
                const Sixteen b = *reinterpret_cast<const Sixteen*>(r + 16);
                const Sixteen y = *reinterpret_cast<const Sixteen*>(r + n - 32);
                *reinterpret_cast<Sixteen*>(w + 16) = b;
                *reinterpret_cast<Sixteen*>(w + n - 32) = y;
            }
            *reinterpret_cast<Sixteen*>(w) = a;
            *reinterpret_cast<Sixteen*>(w + n - 16) = z;
        } else if (n >= 8) {
            uint64_t a, z;
            std::memcpy(&a, r, 8);
            std::memcpy(&z, r + n - 8, 8);
            std::memcpy(w, &a, 8);
            std::memcpy(w + n - 8, &z, 8);
        } else if (n >= 4) {
            const uint32_t a = load32(r), z = load32(r + n - 4);
            store32(w, a);
            store32(w + n - 4, z);
        } else if (n > 0) {
            const uint8_t a = r[0], m = r[n / 2], z = r[n - 1];
            w[0] = a;
            w[n / 2] = m;
            w[n - 1] = z;
        }
        return;
    }
    if (n >= 1024 && (w <= r || w >= r + n))
        move_wide(w, r, size_t(n));
    else
        std::memmove(w, r, size_t(n));
}

}  // namespace

template <class D>
void copy_forward(Bitmap* s, Bitmap* d, int sx, int sy, int dx, int dy, int w, int h) {
    const int n = w * D::bytes;
    if (s->line_for_read == linear_row_address) {
        // From plain rows: the destination's rows as they come, top down.
        for_rows_to_write(d, dy, dy + h - 1, [&](uint8_t* row, int y) {
            move_row(row + dx * D::bytes, s->rows[sy + y - dy] + sx * D::bytes, n);
        });
        return;
    }
    for (int i = 0; i < h; ++i) {
        const uint8_t* r = read_row(s, sy + i) + sx * D::bytes;
        uint8_t* o = write_row(d, dy + i) + dx * D::bytes;
        move_row(o, r, n);
    }
}

template <class D>
void copy_backward(Bitmap* s, Bitmap* d, int sx, int sy, int dx, int dy, int w, int h) {
    const int n = w * D::bytes;
    for (int i = h - 1; i >= 0; --i) {
        const uint8_t* r = read_row(s, sy + i) + sx * D::bytes;
        uint8_t* o = write_row(d, dy + i) + dx * D::bytes;
        move_row(o, r, n);
    }
}

template <class D>
void copy_masked(Bitmap* s, Bitmap* d, int sx, int sy, int dx, int dy, int w, int h) {
    const uint32_t mask = D::depth == 8 ? 0 : uint32_t(s->ops->mask_pixel);
    const bool plain = writes_plain_rows(d);
    if (plain && s->line_for_read == linear_row_address) {
        // Both row tables are what the row functions would return.
        for (int i = 0; i < h; ++i)
            masked_run<D>(d->rows[dy + i] + dx * D::bytes, s->rows[sy + i] + sx * D::bytes, w, mask);
        return;
    }
    for (int i = 0; i < h; ++i) {
        const uint8_t* r = read_row(s, sy + i) + sx * D::bytes;
        uint8_t* o = write_row(d, dy + i) + dx * D::bytes;
        if (plain) {
            masked_run<D>(o, r, w, mask);
            continue;
        }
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
