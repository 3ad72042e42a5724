// The planar table's copies and fill: from and to linear memory in four
// passes (one plane each), within video memory through the latches
// (write mode 1, four planes per byte) when source and destination share
// their plane alignment, else plane by plane or pixel by pixel; the masked
// copy from memory; fill_all on whole byte columns with all planes enabled.
#include <algorithm>

#include "drivers/planar_access.h"
#include "drivers/planar_slots.h"

namespace vintrel::planar {

namespace {

// Pass i of a row copy: the first pixel i, every fourth after it.
int pass_count(int w, int i) { return (w - i + 3) / 4; }

// Pixel by pixel through getpixel/putpixel-like accesses (no clipping, no
// drawing mode), in the order the caller gives.
void copy_pixel(Bitmap* s, Bitmap* d, int sx, int sy, int dx, int dy) {
    store_pixel(d, dx, dy, load_pixel(s, sx, sy));
}

}  // namespace

namespace {

// Rows from linear memory in four passes, one plane each (the map mask set
// once per pass): every fourth source pixel to consecutive bytes (with
// `masked`, zero pixels passed over).
void rows_from_linear(Bitmap* s, Bitmap* d, int sx, int sy, int dx, int dy, int w, int h, bool masked) {
    for (int i = 0; i < 4 && i < w; ++i) {
        const int ax = absolute_x(d, dx + i);
        const size_t count = size_t(pass_count(w, i));
        set_map_mask(1 << (ax & 3));
        for (int r = 0; r < h; ++r) {
            const uint8_t* src = s->line_for_read(s, sy + r) + sx + i;
            uint8_t* to = write_byte(d, ax, dy + r);
            if (masked) video_store_bytes_masked(to, src, count, 4);
            else video_store_bytes(to, src, count, 4);
        }
    }
}

}  // namespace

void copy_from_linear(Bitmap* s, Bitmap* d, int sx, int sy, int dx, int dy, int w, int h) {
    if (s->ops->kind == BITMAP_KIND_PLANAR) copy_within(s, d, sx, sy, dx, dy, w, h);
    else rows_from_linear(s, d, sx, sy, dx, dy, w, h, false);
}

void copy_to_linear(Bitmap* s, Bitmap* d, int sx, int sy, int dx, int dy, int w, int h) {
    if (d->ops->kind == BITMAP_KIND_PLANAR) {
        copy_within(s, d, sx, sy, dx, dy, w, h);
        return;
    }
    for (int i = 0; i < 4 && i < w; ++i) {
        const int ax = absolute_x(s, sx + i);
        const size_t count = size_t(pass_count(w, i));
        set_read_map(ax & 3);
        for (int r = 0; r < h; ++r)
            video_load_bytes(d->line_for_write(d, dy + r) + dx + i, 4, read_byte(s, ax, sy + r), count);
    }
}

namespace {

// Rows from top to bottom through the latches: source and destination x
// share their plane.
void latch_copy(Bitmap* s, Bitmap* d, int sx, int sy, int dx, int dy, int w, int h) {
    const int sa = absolute_x(s, sx), da = absolute_x(d, dx);
    const int lead = (4 - (da & 3)) & 3;          // pixels of a partial first group
    const int first = std::min(lead, w);
    const int whole = (w - first) / 4;
    const int tail = (w - first) & 3;
    uint8_t mode = vga_regs::read_indexed(vga_regs::GRAPHICS, 0x05);
    vga_regs::write_indexed(vga_regs::GRAPHICS, 0x05, uint8_t((mode & 0xFC) | 1));
    for (int r = 0; r < h; ++r) {
        const uint8_t* from = read_byte(s, sa, sy + r);
        uint8_t* to = write_byte(d, da, dy + r);
        if (first) {
            set_map_mask((0x0F << (da & 3)) & (0x0F >> (4 - (da & 3) - first)));
            video_move_bytes(to++, from++, 1);
        }
        if (whole) {
            set_map_mask(0x0F);
            video_move_bytes(to, from, size_t(whole));
            to += whole;
            from += whole;
        }
        if (tail) {
            set_map_mask(0x0F >> (4 - tail));
            video_move_bytes(to, from, 1);
        }
    }
    vga_regs::write_indexed(vga_regs::GRAPHICS, 0x05, uint8_t(mode & 0xFC));
}

bool same_alignment(const Bitmap* s, const Bitmap* d, int sx, int dx) {
    return ((absolute_x(s, sx) - absolute_x(d, dx)) & 3) == 0;
}

}  // namespace

void copy_within(Bitmap* s, Bitmap* d, int sx, int sy, int dx, int dy, int w, int h) {
    if (same_alignment(s, d, sx, dx)) {
        latch_copy(s, d, sx, sy, dx, dy, w, h);
        return;
    }
    // Plane by plane: each pass reads one plane's consecutive bytes and
    // writes them to one plane's consecutive bytes.
    uint8_t buffer[256];
    for (int i = 0; i < 4 && i < w; ++i) {
        const int sa = absolute_x(s, sx + i), da = absolute_x(d, dx + i);
        set_read_map(sa & 3);
        set_map_mask(1 << (da & 3));
        const int count = pass_count(w, i);
        for (int r = 0; r < h; ++r) {
            const uint8_t* from = read_byte(s, sa, sy + r);
            uint8_t* to = write_byte(d, da, dy + r);
            for (int done = 0; done < count;) {
                const int n = std::min(count - done, int(sizeof buffer));
                video_load_bytes(buffer, 1, from + done, size_t(n));
                video_store_bytes(to + done, buffer, size_t(n), 1);
                done += n;
            }
        }
    }
}

void copy_within_forward(Bitmap* s, Bitmap* d, int sx, int sy, int dx, int dy, int w, int h) {
    if (same_alignment(s, d, sx, dx)) {
        latch_copy(s, d, sx, sy, dx, dy, w, h);
        return;
    }
    for (int r = 0; r < h; ++r)
        for (int j = 0; j < w; ++j) copy_pixel(s, d, sx + j, sy + r, dx + j, dy + r);
}

void copy_within_backward(Bitmap* s, Bitmap* d, int sx, int sy, int dx, int dy, int w, int h) {
    for (int r = h - 1; r >= 0; --r)
        for (int j = w - 1; j >= 0; --j) copy_pixel(s, d, sx + j, sy + r, dx + j, dy + r);
}

void masked_blit(Bitmap* s, Bitmap* d, int sx, int sy, int dx, int dy, int w, int h) {
    if (s->ops->kind == BITMAP_KIND_PLANAR) {
        for (int r = 0; r < h; ++r)
            for (int j = 0; j < w; ++j)
                if (const uint8_t p = load_pixel(s, sx + j, sy + r)) store_pixel(d, dx + j, dy + r, p);
        return;
    }
    rows_from_linear(s, d, sx, sy, dx, dy, w, h, true);
}

void fill_all(Bitmap* b, int color) {
    // Whole groups with all planes enabled, one byte each; the partial groups
    // at clip edges that are not multiples of four get their own planes.
    if (b->clip_right <= b->clip_left) return;
    const int ax1 = absolute_x(b, b->clip_left), ax2 = absolute_x(b, b->clip_right - 1);
    for (int row = b->clip_top; row < b->clip_bottom; ++row) solid_run(b, ax1, ax2, row, uint8_t(color));
}

void copy_code_end() {}

}  // namespace vintrel::planar
