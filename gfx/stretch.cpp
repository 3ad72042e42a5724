// stretch_blit and stretch_masked: clipping, the cache of line stretchers
// (least recently used replaced, found again by the line's geometry) and
// the row loop that calls a stretcher once per destination row.
#include "vintrel/stretch.h"

#include <cstdlib>

#include "gfx/stretch_code.h"
#include "vintrel/palette.h"

namespace vintrel {

StretcherEntry stretcher_cache[STRETCHER_CACHE_ENTRIES];
int32_t stretcher_use_counter = 0;

namespace {

// Steps of a 16.16 walk that start at `pos` and stay below `limit` units
// (limit > pos): the first index whose position reaches it.
int64_t steps_below(int64_t pos, int64_t limit, int64_t step) { return (limit - pos + step - 1) / step; }

// Narrows a walk of `count` samples from `pos` so that every sample lies in
// 0 .. size (16.16, size exclusive): returns how many samples are dropped at
// the start and cuts `count` to those left.
int64_t keep_inside(int64_t* pos, int64_t step, int64_t size, int64_t* count) {
    if (step == 0) {
        if (*pos < 0 || *pos >= size) *count = 0;
        return 0;
    }
    int64_t first = *pos < 0 ? steps_below(*pos, 0, step) : 0;
    int64_t end = *pos < size ? steps_below(*pos, size, step) : 0;
    if (end > *count) end = *count;
    *count = end - first;
    *pos += first * step;
    return first;
}

StretcherEntry* find_entry(Fixed x, Fixed step, int width, int depth, int flags) {
    for (StretcherEntry& e : stretcher_cache)
        if (e.prepared && e.source_x == x && e.step == step && e.width == width && e.depth == depth &&
            e.flags == flags)
            return &e;
    return nullptr;
}

StretcherEntry* least_recently_used() {
    StretcherEntry* oldest = &stretcher_cache[0];
    for (StretcherEntry& e : stretcher_cache)
        if (e.stamp < oldest->stamp) oldest = &e;
    return oldest;
}

// Generates and prepares the stretcher of `g` in entry `e`; false (and the
// entry emptied) when memory ran out.
bool fill_entry(StretcherEntry* e, const StretcherGeometry& g, int flags) {
    platform_exec_release(e->prepared);
    e->prepared = nullptr;
    e->width = 0;
    void* buffer = e->code;
    CodeBuffer out(buffer, e->code_size);
    stretcher_generate(out, g);
    e->code = static_cast<uint8_t*>(buffer);
    if (out.failed) return false;
    e->code_length = out.used;
    e->prepared = platform_exec_prepare(e->code, size_t(out.used));
    if (!e->prepared) return false;
    e->source_x = g.source_x;
    e->step = g.step;
    e->width = uint16_t(g.width);
    e->depth = uint8_t(g.depth);
    e->flags = uint8_t(flags);
    return true;
}

// One call of the stretcher per destination row; dx is the planar column
// on planar destinations.
void stretch_rows(const ExecRoutine* code, Bitmap* s, Bitmap* d, int64_t x, int64_t y, int64_t ystep, int dx,
                  int dy, int dh) {
    const bool planar = d->ops->kind == BITMAP_KIND_PLANAR;
    const int bpp = bytes_per_pixel(d->ops->depth);
    const uintptr_t source_offset = uintptr_t(x >> 16) * uintptr_t(bpp);
    const uintptr_t dest_offset = planar ? uintptr_t(dx >> 2) : uintptr_t(dx) * uintptr_t(bpp);
    ExecRegs regs{};
    regs.es = uint16_t(d->selector);
    regs.fs = platform_data_selector();
    // Rows are addresses in the program's space; ES offsets are relative to
    // the segment's base.
    const uintptr_t base = regs.es == regs.fs ? 0 : dpmi_segment_base(regs.es);
    for (int r = 0; r < dh; ++r, y += ystep) {
        regs.esi = reinterpret_cast<uintptr_t>(s->line_for_read(s, int(y >> 16))) + source_offset;
        regs.edi = reinterpret_cast<uintptr_t>(d->line_for_write(d, dy + r)) + dest_offset - base;
        platform_exec_run(code, &regs);
    }
}

}  // namespace

void stretch_engine(Bitmap* s, Bitmap* d, int sx, int sy, int sw, int sh, int dx, int dy, int dw, int dh,
                    int masked) {
    if (sw < 1 || sh < 1 || dw < 1 || dh < 1) return;
    // Source rows are read as pixels of the destination's depth.
    if (s->ops->kind != BITMAP_KIND_LINEAR || s->ops->depth != d->ops->depth) return;
    const int64_t xstep = (int64_t(sw) << 16) / dw, ystep = (int64_t(sh) << 16) / dh;
    if (xstep > INT32_MAX || ystep > INT32_MAX) return;
    int64_t x = int64_t(sx) * 65536, y = int64_t(sy) * 65536;
    int64_t left = dx, top = dy, width = dw, height = dh;
    if (d->clip_on) {
        if (left < d->clip_left) {
            x += (d->clip_left - left) * xstep;
            width -= d->clip_left - left;
            left = d->clip_left;
        }
        if (top < d->clip_top) {
            y += (d->clip_top - top) * ystep;
            height -= d->clip_top - top;
            top = d->clip_top;
        }
        if (left + width > d->clip_right) width = d->clip_right - left;
        if (top + height > d->clip_bottom) height = d->clip_bottom - top;
        if (width < 1 || height < 1) return;
    }
    // Destination pixels whose sample would fall outside the source are
    // left alone: the source's rows are never read outside it.
    left += keep_inside(&x, xstep, int64_t(s->width) << 16, &width);
    top += keep_inside(&y, ystep, int64_t(s->height) << 16, &height);
    if (width < 1 || height < 1 || width > 0xFFFF) return;

    // The counter wraps as a 32-bit number; past the top every stamp is
    // forgotten.
    stretcher_use_counter = int32_t(uint32_t(stretcher_use_counter) + 1);
    if (stretcher_use_counter < 1) {
        stretcher_use_counter = 1;
        for (StretcherEntry& e : stretcher_cache) e.stamp = 0;
    }
    const int depth = d->ops->depth;
    const bool planar = d->ops->kind == BITMAP_KIND_PLANAR;
    // Planar columns count from the root bitmap's plane 0: a sub-bitmap's
    // rows start at byte origin / 4, its plane offset is origin AND 3.
    const int column = int(left) + (planar ? (d->origin_x & 3) : 0);
    int flags = masked ? STRETCH_FLAG_MASKED : 0;
    if (planar) flags |= STRETCH_FLAG_PLANAR | ((column & 3) << 2);
    StretcherEntry* e = find_entry(Fixed(x), Fixed(xstep), int(width), depth, flags);
    if (!e) {
        e = least_recently_used();
        StretcherGeometry g{depth, masked != 0, planar, column, Fixed(x), Fixed(xstep), int(width)};
        if (!fill_entry(e, g, flags)) {
            e->stamp = 0;
            return;
        }
    }
    e->stamp = stretcher_use_counter;
    stretch_rows(e->prepared, s, d, x, y, ystep, column, int(top), int(height));
}

void stretch_blit(Bitmap* s, Bitmap* d, int sx, int sy, int sw, int sh, int dx, int dy, int dw, int dh) {
    stretch_engine(s, d, sx, sy, sw, sh, dx, dy, dw, dh, 0);
}

void stretch_masked(Bitmap* d, Bitmap* sprite, int x, int y, int w, int h) {
    stretch_engine(sprite, d, 0, 0, sprite->width, sprite->height, x, y, w, h, 1);
}

void stretch_cache_release() {
    for (StretcherEntry& e : stretcher_cache) {
        platform_exec_release(e.prepared);
        std::free(e.code);
        e = StretcherEntry{};
    }
    stretcher_use_counter = 0;
}

}  // namespace vintrel
