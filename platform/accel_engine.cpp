// The accelerator's 2D engine (see accel_engine.h). Everything it draws is
// cut to the clip rectangle and to video memory; replace-mode spans are
// plain block fills, as fast as the library's own linear routines.
#include "platform/accel_engine.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace vintrel::pc {

namespace {

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// GCC and Clang build the marked function twice, once for AVX2 and once for the baseline, and the
// right copy is picked at run time. Elsewhere the macro is empty.
#define VINTREL_ENGINE_WIDEST __attribute__((target_clones("avx2", "default")))
#else
#define VINTREL_ENGINE_WIDEST
#endif

// Dereferencing a Block pointer requires a 32-byte aligned address, so unaligned ends must go
// through memcpy.
typedef uint64_t Block __attribute__((vector_size(32)));

// Stores the 8 bytes `wide` (whole pixels repeated) over `bytes` >= 32 bytes
// from w, which lies on a pixel boundary: one unaligned block at each end,
// aligned blocks between, the widest stores the processor has.
VINTREL_ENGINE_WIDEST void fill_wide_run(uint8_t* w, size_t bytes, uint64_t wide) {
    const Block v = {wide, wide, wide, wide};
    std::memcpy(w, &v, sizeof v);
    std::memcpy(w + bytes - 32, &v, sizeof v);
    // First aligned address at or after w. The block already stored at w covers the gap, and the
    // pattern stays in phase because w sits on a pixel boundary and 32 is a multiple of the pixel
    // size. With w at 4 and 100 bytes, the end blocks cover 4-35 and 72-103, and the loops store
    // at 32 and 64.
    uint8_t* p = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(w) + 31) & ~uintptr_t(31));
    uint8_t* const end = w + bytes - 32;
    for (; p + 128 <= end; p += 128) {
        *reinterpret_cast<Block*>(p) = v;
        *reinterpret_cast<Block*>(p + 32) = v;
        *reinterpret_cast<Block*>(p + 64) = v;
        *reinterpret_cast<Block*>(p + 96) = v;
    }
    // Each store starts below end, so it finishes before w + bytes; the tail block written earlier
    // covers whatever remains.
    for (; p < end; p += 32) *reinterpret_cast<Block*>(p) = v;
}

}  // namespace

// Must run before drawing: the limits used for clipping all derive from the values set here. The
// memory stays the caller's; only the pointer is kept.
void AccelEngine::set_surface(uint8_t* vram, size_t vram_bytes, int bytes_per_pixel, int pitch) {
    vram_ = vram;
    vram_bytes_ = vram_bytes;
    bpp_ = std::clamp(bytes_per_pixel, 1, 4);
    // At least one pixel per line, which also keeps the divisions by pitch_ away from zero.
    pitch_ = std::max(pitch, bpp_);
    // Only whole lines count: 2097152 bytes at a pitch of 1280 give 1638 rows, and the partial
    // line at the end is never drawn on.
    rows_ = int(std::min<size_t>(vram_bytes / size_t(pitch_), 0x7FFFFFFF));
    // Comes last because the default clip rectangle is computed from the new pitch, pixel size and
    // row count.
    reset();
}

// Returns the drawing state to its defaults but keeps the surface. The clip opens to everything
// the memory holds, including columns and rows beyond the visible screen.
void AccelEngine::reset() {
    fore_mix_ = back_mix_ = MIX_REPLACE;
    clip_left_ = clip_top_ = 0;
    clip_right_ = pitch_ / bpp_;
    clip_bottom_ = rows_;
    std::memset(mono_, 0, sizeof mono_);
    std::memset(color_patterns_, 0, sizeof color_patterns_);
    color_pattern_ = 0;
    operations_ = 0;
}

// Takes inclusive right and bottom edges and stores them exclusive, so a right of 639 becomes 640.
// The clip can never reach outside the surface, which the drawing methods rely on instead of
// checking memory bounds themselves.
void AccelEngine::set_clip(int left, int top, int right, int bottom) {
    clip_left_ = std::clamp(left, 0, pitch_ / bpp_);
    clip_top_ = std::clamp(top, 0, rows_);
    // Widened to 64 bits so that adding 1 to the largest int cannot overflow. The lower bound is
    // the left edge just stored, so a reversed rectangle becomes an empty clip.
    clip_right_ = int(std::clamp<int64_t>(int64_t(right) + 1, clip_left_, pitch_ / bpp_));
    clip_bottom_ = int(std::clamp<int64_t>(int64_t(bottom) + 1, clip_top_, rows_));
}

void AccelEngine::set_mono_pattern(const uint8_t pattern[8]) { std::memcpy(mono_, pattern, 8); }

// Pixels are stored row by row, eight to a row, in the surface's own pixel format. The index
// wraps, so 9 writes slot 1; selecting a slot for drawing is a separate call.
void AccelEngine::set_color_pattern(int index, const uint32_t pixels[64]) {
    std::memcpy(color_patterns_[index & 7], pixels, sizeof color_patterns_[0]);
}

void AccelEngine::use_color_pattern(int index) { color_pattern_ = index & 7; }

// Returns the raw pixel with the unused high bits zero, which lets copy_rect compare it directly
// with a masked key. The memcpy calls avoid any alignment demand on source images.
uint32_t AccelEngine::load(const uint8_t* p) const {
    switch (bpp_) {
    case 1: return *p;
    case 2: {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    case 3: return uint32_t(p[0] | p[1] << 8 | p[2] << 16);
    default: {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    }
}

// Read-modify-write of one pixel. A mix value outside the named constants ends up as XOR, since
// that is the last branch. Bits above the pixel size are dropped on writing.
void AccelEngine::store(uint8_t* p, uint32_t value, int mix) const {
    if (mix == MIX_NOP) return;
    if (mix != MIX_REPLACE) {
        const uint32_t old = load(p);
        value = mix == MIX_AND ? old & value : mix == MIX_OR ? old | value : old ^ value;
    }
    switch (bpp_) {
    case 1: *p = uint8_t(value); break;
    case 2: {
        const uint16_t v = uint16_t(value);
        std::memcpy(p, &v, 2);
        break;
    }
    case 3:
        p[0] = uint8_t(value);
        p[1] = uint8_t(value >> 8);
        p[2] = uint8_t(value >> 16);
        break;
    default: std::memcpy(p, &value, 4); break;
    }
}

// Trims the span in place and returns false when nothing is left, in which case the caller must
// not draw. After true, every pixel of the span lies inside video memory.
bool AccelEngine::clip_span(Span& s) const {
    if (s.y < clip_top_ || s.y >= clip_bottom_) return false;
    s.x1 = std::max(s.x1, clip_left_);
    s.x2 = std::min(s.x2, clip_right_);
    return s.x1 < s.x2;
}

// B must equal bpp_, because the fallback loop steps by B while store() writes bpp_ bytes. The
// span must already be clipped.
template <int B>
void AccelEngine::fill_span(const Span& s, uint32_t color, int mix) {
    uint8_t* p = at(s.x1, s.y);
    const int n = s.x2 - s.x1;
    if constexpr (B == 1) {
        if (mix == MIX_REPLACE) {
            std::memset(p, int(color & 0xFF), size_t(n));
            return;
        }
        if (mix == MIX_XOR) {
            for (int i = 0; i < n; ++i) p[i] ^= uint8_t(color);
            return;
        }
    } else if constexpr (B == 2 || B == 4) {
        using Word = std::conditional_t<B == 2, uint16_t, uint32_t>;
        const Word c = Word(color);
        // fill_wide_run writes a full 32-byte block at each end, so a shorter run would be
        // overwritten outside its limits. The threshold is 16 pixels at 2 bytes and 8 at 4 bytes.
        if (mix == MIX_REPLACE && n * B >= 32) {
            // The multiplication repeats the pixel across 8 bytes: 0xF800 becomes
            // 0xF800F800F800F800.
            const uint64_t wide = B == 2 ? uint64_t(c) * 0x0001000100010001u : uint64_t(c) * 0x0000000100000001u;
            fill_wide_run(p, size_t(n) * B, wide);
            return;
        }
        if (mix == MIX_REPLACE || mix == MIX_XOR) {
            // Video memory rows are aligned to the pixel size.
            Word* w = reinterpret_cast<Word*>(p);
            if (mix == MIX_REPLACE)
                std::fill_n(w, n, c);
            else
                for (int i = 0; i < n; ++i) w[i] ^= c;
            return;
        }
    }
    // Reached by 3-byte pixels in every mix, and by the other sizes for mixes without a fast path,
    // such as AND and OR.
    for (int i = 0; i < n; ++i) store(p + i * B, color, mix);
}

void AccelEngine::fill(const Span& s, uint32_t color, int mix) {
    if (mix == MIX_NOP) return;
    switch (bpp_) {
    case 1: fill_span<1>(s, color, mix); break;
    case 2: fill_span<2>(s, color, mix); break;
    case 3: fill_span<3>(s, color, mix); break;
    default: fill_span<4>(s, color, mix); break;
    }
}

// Clips pixel by pixel, so draw_line can walk its full path, outside parts included, without
// disturbing the error term.
void AccelEngine::plot(int x, int y, uint32_t color, int mix) {
    if (x < clip_left_ || x >= clip_right_ || y < clip_top_ || y >= clip_bottom_) return;
    store(at(x, y), color, mix);
}

// The ends may come in either order and the larger one is excluded: 10 and 20 draw pixels 10 to
// 19, and equal ends draw nothing. The operation is counted even if clipping removes it all.
void AccelEngine::draw_scan(uint32_t color, int y, int x1, int x2) {
    ++operations_;
    Span s{y, std::min(x1, x2), std::max(x1, x2)};
    if (clip_span(s)) fill(s, color, fore_mix_);
}

void AccelEngine::draw_patt_scan(uint32_t fore, uint32_t back, int y, int x1, int x2) {
    ++operations_;
    Span s{y, std::min(x1, x2), std::max(x1, x2)};
    if (!clip_span(s)) return;
    const uint8_t bits = mono_[y & 7];
    for (int x = s.x1; x < s.x2; ++x) {
        // The pattern is anchored to surface coordinates, not to the span's start, so adjoining
        // spans join without a seam. The high bit is leftmost: x = 10 tests 0x20.
        const bool set = (bits & (0x80 >> (x & 7))) != 0;
        store(at(x, y), set ? fore : back, set ? fore_mix_ : back_mix_);
    }
}

void AccelEngine::draw_color_patt_scan(int y, int x1, int x2) {
    ++operations_;
    Span s{y, std::min(x1, x2), std::max(x1, x2)};
    if (!clip_span(s)) return;
    const uint32_t* row = color_patterns_[color_pattern_] + (y & 7) * 8;
    for (int x = s.x1; x < s.x2; ++x) store(at(x, y), row[x & 7], fore_mix_);
}

void AccelEngine::draw_rect(uint32_t color, int left, int top, int width, int height) {
    ++operations_;
    if (width <= 0 || height <= 0) return;
    // The sum is taken in 64 bits, so a huge height is cut to the clip instead of wrapping
    // negative.
    const int bottom = int(std::min<int64_t>(int64_t(top) + height, clip_bottom_));
    const int right = int(std::min<int64_t>(int64_t(left) + width, 0x7FFFFFFF));
    const int first = std::max(top, clip_top_);
    // clip_span below tests only the first line. This check, with bottom already limited to the
    // clip, makes its answer hold for all the lines.
    if (first >= bottom) return;
    Span s{first, left, right};
    if (!clip_span(s)) return;
    // Whole lines one after the other are one run.
    if (s.x1 == 0 && s.x2 * bpp_ == pitch_ && fore_mix_ == MIX_REPLACE && int64_t(s.x2) * (bottom - first) < 0x7FFFFFFF) {
        fill(Span{first, 0, s.x2 * (bottom - first)}, color, fore_mix_);
        return;
    }
    for (int y = first; y < bottom; ++y) fill(Span{y, s.x1, s.x2}, color, fore_mix_);
}

// Each line inside the clip goes through draw_patt_scan, which counts it as an operation, unlike
// draw_rect, which counts once per rectangle.
void AccelEngine::draw_patt_rect(uint32_t fore, uint32_t back, int left, int top, int width, int height) {
    if (width <= 0 || height <= 0) return;
    const int bottom = int(std::min<int64_t>(int64_t(top) + height, clip_bottom_));
    const int right = int(std::min<int64_t>(int64_t(left) + width, 0x7FFFFFFF));
    for (int y = std::max(top, clip_top_); y < bottom; ++y) draw_patt_scan(fore, back, y, left, right);
}

void AccelEngine::draw_color_patt_rect(int left, int top, int width, int height) {
    if (width <= 0 || height <= 0) return;
    const int bottom = int(std::min<int64_t>(int64_t(top) + height, clip_bottom_));
    const int right = int(std::min<int64_t>(int64_t(left) + width, 0x7FFFFFFF));
    for (int y = std::max(top, clip_top_); y < bottom; ++y) draw_color_patt_scan(y, left, right);
}

void AccelEngine::draw_line(uint32_t color, int32_t fx1, int32_t fy1, int32_t fx2, int32_t fy2) {
    ++operations_;
    // Bresenham over the whole pixels of the end points; the minor coordinate
    // moves when the error term reaches zero, in every octant alike.
    const int x1 = fx1 >> 16, y1 = fy1 >> 16, x2 = fx2 >> 16, y2 = fy2 >> 16;
    const int64_t dx = int64_t(x2) - x1, dy = int64_t(y2) - y1;
    const int sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
    const int64_t adx = std::llabs(dx), ady = std::llabs(dy);
    const bool x_major = adx >= ady;
    const int64_t major = x_major ? adx : ady, minor = x_major ? ady : adx;
    // For (0,0) to (4,2), e starts at 0 with diagonal -4 and straight 4, which plots (0,0), (1,1),
    // (2,1), (3,2), (4,2).
    int64_t e = 2 * minor - major;
    const int64_t diagonal = 2 * minor - 2 * major, straight = 2 * minor;
    int x = x1, y = y1;
    for (int64_t i = 0;; ++i) {
        plot(x, y, color, fore_mix_);
        const bool step_minor = e >= 0;
        e += step_minor ? diagonal : straight;
        // Tested after plotting, so both end points are drawn and a line of zero length still
        // gives one pixel.
        if (i == major) break;
        if (x_major) {
            if (step_minor) y += sy;
            x += sx;
        } else {
            if (step_minor) x += sx;
            y += sy;
        }
    }
}

// Advances the caller's structure, so a following call can continue from where this one stopped
// with new slopes or a new count. The count field itself is not changed.
void AccelEngine::draw_trap(uint32_t color, AccelTrap& t) {
    ++operations_;
    // Each line covers the whole pixels from the left edge up to (not
    // including) the right one; y and both edges are left past the last line.
    for (int32_t i = 0; i < t.count; ++i) {
        // The edges may cross on the way down, so they are ordered afresh on each line.
        const int a = t.x1 >> 16, b = t.x2 >> 16;
        Span s{t.y, std::min(a, b), std::max(a, b)};
        if (clip_span(s)) fill(s, color, fore_mix_);
        // The edges move on for clipped lines too; otherwise the visible part would start with the
        // wrong shape.
        ++t.y;
        t.x1 += t.slope1;
        t.x2 += t.slope2;
    }
}

void AccelEngine::put_mono_image(uint32_t fore, uint32_t back, int x, int y, int byte_pitch, int sx, int sy,
                                 int width, int height, const uint8_t* image) {
    ++operations_;
    if (!image || width <= 0 || height <= 0) return;
    for (int r = 0; r < height; ++r) {
        const int py = y + r;
        if (py < clip_top_ || py >= clip_bottom_) continue;
        const uint8_t* row = image + ptrdiff_t(sy + r) * byte_pitch;
        for (int c = 0; c < width; ++c) {
            const int px = x + c;
            if (px < clip_left_ || px >= clip_right_) continue;
            // Bits run from the high end of each byte: with sx = 3, column 6 is bit 9, which is
            // mask 0x40 of the second byte. Clear bits are drawn with the background mix, so
            // MIX_NOP there leaves the surface showing through.
            const int bit = sx + c;
            const bool set = (row[bit >> 3] & (0x80 >> (bit & 7))) != 0;
            store(at(px, py), set ? fore : back, set ? fore_mix_ : back_mix_);
        }
    }
}

void AccelEngine::copy_rect(const uint8_t* source, ptrdiff_t source_pitch, int width, int height, int dx, int dy,
                            bool transparent, uint32_t key, bool overlapping) {
    // Destination cut to the clip rectangle, the source moved along.
    int cut_left = std::max(0, clip_left_ - dx), cut_top = std::max(0, clip_top_ - dy);
    width = int(std::min<int64_t>(width, int64_t(clip_right_) - dx)) - cut_left;
    height = int(std::min<int64_t>(height, int64_t(clip_bottom_) - dy)) - cut_top;
    if (width <= 0 || height <= 0) return;
    source += cut_top * source_pitch + ptrdiff_t(cut_left) * bpp_;
    dx += cut_left;
    dy += cut_top;
    const size_t bytes = size_t(width) * size_t(bpp_);
    // When the source lies lower in memory than the destination, rows and pixels are taken from
    // last to first, so overlapping source pixels are read before they are overwritten.
    const bool upwards = overlapping && source < at(dx, dy);
    for (int i = 0; i < height; ++i) {
        const int r = upwards ? height - 1 - i : i;
        const uint8_t* from = source + r * source_pitch;
        uint8_t* to = at(dx, dy + r);
        if (!transparent && fore_mix_ == MIX_REPLACE) {
            // Handles overlap within a row by itself; the row order chosen above takes care of
            // overlap between rows.
            std::memmove(to, from, bytes);
            continue;
        }
        for (int c = 0; c < width; ++c) {
            const int k = upwards ? width - 1 - c : c;
            const uint32_t v = load(from + k * bpp_);
            if (transparent && v == key) continue;
            store(to + k * bpp_, v, fore_mix_);
        }
    }
}

namespace {

// Cuts a source rectangle in video memory to what exists there.
bool clip_source(int& sx, int& sy, int& width, int& height, int& dx, int& dy, int columns, int rows) {
    // Columns left of the surface are dropped and the destination shifts by as many: sx = -3,
    // width 10, dx 50 become 0, 7 and 53. Both width and dx need the old sx, so it is zeroed last.
    if (sx < 0) {
        width += sx;
        dx -= sx;
        sx = 0;
    }
    if (sy < 0) {
        height += sy;
        dy -= sy;
        sy = 0;
    }
    width = int(std::min<int64_t>(width, int64_t(columns) - sx));
    height = int(std::min<int64_t>(height, int64_t(rows) - sy));
    return width > 0 && height > 0;
}

}  // namespace

void AccelEngine::bit_blt(int sx, int sy, int width, int height, int dx, int dy) {
    ++operations_;
    // The source is limited only by video memory, not by the clip rectangle, so images kept off
    // screen can be copied. The clip applies to the destination in copy_rect.
    if (!clip_source(sx, sy, width, height, dx, dy, pitch_ / bpp_, rows_)) return;
    copy_rect(at(sx, sy), pitch_, width, height, dx, dy, false, 0, true);
}

void AccelEngine::bit_blt_sys(const uint8_t* source, int source_pitch, int sx, int sy, int width, int height,
                              int dx, int dy) {
    ++operations_;
    if (!source || width <= 0 || height <= 0) return;
    // The source must already be in the surface's pixel format. Its size is unknown here, so the
    // caller must make sure the rectangle lies within it.
    copy_rect(source + ptrdiff_t(sy) * source_pitch + ptrdiff_t(sx) * bpp_, source_pitch, width, height, dx, dy,
              false, 0, false);
}

void AccelEngine::src_trans_blt(int sx, int sy, int width, int height, int dx, int dy, uint32_t transparent) {
    ++operations_;
    if (!clip_source(sx, sy, width, height, dx, dy, pitch_ / bpp_, rows_)) return;
    // The key is cut to the pixel size because load() returns zero high bits: at 2 bytes,
    // 0xFFFF1234 has to become 0x1234 to match. Four bytes are treated apart since shifting a
    // 32-bit value by 32 is undefined.
    copy_rect(at(sx, sy), pitch_, width, height, dx, dy, true, transparent & (bpp_ == 4 ? ~0u : (1u << bpp_ * 8) - 1),
              true);
}

void AccelEngine::src_trans_blt_sys(const uint8_t* source, int source_pitch, int sx, int sy, int width, int height,
                                    int dx, int dy, uint32_t transparent) {
    ++operations_;
    if (!source || width <= 0 || height <= 0) return;
    copy_rect(source + ptrdiff_t(sy) * source_pitch + ptrdiff_t(sx) * bpp_, source_pitch, width, height, dx, dy,
              true, transparent & (bpp_ == 4 ? ~0u : (1u << bpp_ * 8) - 1), false);
}

}  // namespace vintrel::pc
