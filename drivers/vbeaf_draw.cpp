// Accelerated drawing through the driver file's 2D entry points: the slots
// of screen_vtable that the accelerated driver replaces, chosen anew when the
// drawing mode changes, with the saved software routines where the
// accelerator cannot do the job.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "drivers/irq_section.h"
#include "drivers/vbeaf_internal.h"
#include "vintrel/font.h"

namespace vintrel {

// Software routines that the accelerated slots fall back on. They must be saved before
// vbeaf_patch_slots runs, or a fallback could call itself.
VbeafSavedOps vbeaf_saved_ops{};
// The mix that the current drawing mode needs, kept so that vbeaf_fill_all and vbeaf_text_fixed
// can put it back after changing it.
int32_t vbeaf_fore_mix = 0, vbeaf_back_mix = 0;
// The bitmap whose origin the loaded pattern was aligned to; null forces the next patterned call
// to load it again.
Bitmap* vbeaf_pattern_owner = nullptr;

namespace {

constexpr int MIX_REPLACE = 0, MIX_XOR = 3, MIX_NOP = 4;

// The accelerator takes an 8x8 tile, so a larger pattern stays with the software routines. Smaller
// ones are repeated to fill the tile.
bool pattern_fits() { return draw_pattern && draw_pattern->width <= 8 && draw_pattern->height <= 8; }

// Pattern pixel for tile entry (row i, column j) of destination `b`.
int pattern_pixel(Bitmap* b, int i, int j) {
    // The tile is fixed to the surface, so origin and anchor are subtracted to make the pattern
    // follow the bitmap. With origin_x 3, anchor 0 and mask 7, tile column 3 reads pattern column
    // 0, and column 0 reads (0 - 3) & 7 = 5.
    const int ay = b->origin_y + draw_pattern_y_anchor, ax = b->origin_x + draw_pattern_x_anchor;
    return getpixel(draw_pattern, (j - ax) & draw_pattern_x_mask, (i - ay) & draw_pattern_y_mask);
}

void load_color_pattern(Bitmap* b) {
    // Two bitmaps with different origins need differently shifted tiles, so drawing alternately on
    // them reloads the tile at each switch.
    if (b == vbeaf_pattern_owner) return;
    uint32_t words[64];
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j) {
            uint32_t v = uint32_t(pattern_pixel(b, i, j));
            if (b->ops->depth == 24) v &= 0xFFFFFF;
            words[i * 8 + j] = v;
        }
    vbeaf_call(AF_SET_8X8_COLOR_PATTERN, 0, words);
    vbeaf_call(AF_USE_8X8_COLOR_PATTERN, 0);
    vbeaf_pattern_owner = b;
}

// Reduces the pattern to one bit per pixel, set where it is not the mask colour, with the leftmost
// pixel in the top bit. The drawing colour is supplied with each call, so it is not part of the
// tile.
void load_mono_pattern(Bitmap* b) {
    if (b == vbeaf_pattern_owner) return;
    const int depth = b->ops->depth;
    uint8_t bytes[8] = {};
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j) {
            const uint32_t v = uint32_t(pattern_pixel(b, i, j));
            bool masked;
            switch (depth) {
            case 8: masked = v == 0; break;
            case 15:
            case 16: masked = v == uint32_t(b->ops->mask_pixel); break;
            // Only the low three bytes count at 24 bits; the default case compares the whole
            // value.
            case 24: masked = (v & 0xFFFFFF) == 0xFF00FF; break;
            default: masked = v == 0xFF00FF; break;
            }
            if (!masked) bytes[i] |= uint8_t(0x80 >> j);
        }
    vbeaf_call(AF_SET_8X8_MONO_PATTERN, bytes);
    vbeaf_pattern_owner = b;
}

// Turns the exclusive clip_bottom into an inclusive last row and returns false when nothing is
// left. Rows 5 to 30 with clip_bottom 20 become 5 to 19.
bool clip_rows(const Bitmap* b, int& y1, int& y2) {
    if (b->clip_on) {
        y1 = std::max(y1, b->clip_top);
        y2 = std::min(y2, b->clip_bottom - 1);
    }
    return y1 <= y2;
}

bool clip_columns(const Bitmap* b, int& x1, int& x2) {
    if (b->clip_on) {
        x1 = std::max(x1, b->clip_left);
        x2 = std::min(x2, b->clip_right - 1);
    }
    return x1 <= x2;
}

}  // namespace

// ------------------------------------------------------------- slots

void vbeaf_hline(Bitmap* b, int x1, int y, int x2, int color) {
    if (x1 > x2) std::swap(x1, x2);
    if (b->clip_on && (y < b->clip_top || y >= b->clip_bottom)) return;
    if (!clip_columns(b, x1, x2)) return;
    vbeaf_claim_engine();
    // Clip limits are in bitmap coordinates, so the origin may be added only after clipping.
    x1 += b->origin_x;
    x2 += b->origin_x;
    y += b->origin_y;
    switch (draw_mode) {
    case DRAW_MODE_SOLID:
    // XOR needs no call of its own, as vbeaf_draw_mode has already set the mix. The scan's end is
    // exclusive: pixels 10 to 19 are passed as 10 and 20.
    case DRAW_MODE_XOR: vbeaf_call(AF_DRAW_SCAN, color, y, x1, x2 + 1); break;
    case DRAW_MODE_COPY_PATTERN:
        load_color_pattern(b);
        vbeaf_call(AF_DRAW_COLOR_PATT_SCAN, y, x1, x2 + 1);
        break;
    case DRAW_MODE_SOLID_PATTERN:
    case DRAW_MODE_MASKED_PATTERN:
        load_mono_pattern(b);
        // The 0 is the colour for clear pattern bits. A solid pattern paints it, while a masked
        // one leaves those pixels alone through the MIX_NOP background.
        vbeaf_call(AF_DRAW_PATT_SCAN, color, 0, y, x1, x2 + 1);
        break;
    default: break;
    }
}

void vbeaf_rectfill(Bitmap* b, int x1, int y1, int x2, int y2, int color) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    if (!clip_columns(b, x1, x2) || !clip_rows(b, y1, y2)) return;
    vbeaf_claim_engine();
    // Both ends are inclusive, hence the + 1; taken after clipping so the size fits the visible
    // part.
    const int w = x2 - x1 + 1, h = y2 - y1 + 1;
    x1 += b->origin_x;
    y1 += b->origin_y;
    switch (draw_mode) {
    case DRAW_MODE_SOLID:
    case DRAW_MODE_XOR: vbeaf_call(AF_DRAW_RECT, color, x1, y1, w, h); break;
    case DRAW_MODE_COPY_PATTERN:
        load_color_pattern(b);
        vbeaf_call(AF_DRAW_COLOR_PATT_RECT, x1, y1, w, h);
        break;
    case DRAW_MODE_SOLID_PATTERN:
    case DRAW_MODE_MASKED_PATTERN:
        load_mono_pattern(b);
        vbeaf_call(AF_DRAW_PATT_RECT, color, 0, x1, y1, w, h);
        break;
    default: break;
    }
}

VINTREL_IRQ_CODE void vbeaf_vline(Bitmap* b, int x, int y1, int y2, int color) {
    if (y1 > y2) std::swap(y1, y2);
    if (b->clip_on && (x < b->clip_left || x >= b->clip_right)) return;
    if (!clip_rows(b, y1, y2)) return;
    vbeaf_claim_engine();
    x += b->origin_x;
    y1 += b->origin_y;
    y2 += b->origin_y;
    // Line coordinates are 16.16 fixed point, so column 5 is passed as 327680.
    vbeaf_call(AF_DRAW_LINE, color, x << 16, y1 << 16, x << 16, y2 << 16);
}

// Compares the line's bounding box with the clip rectangle: wholly outside draws nothing, wholly
// inside goes to the accelerator, and a box that crosses an edge goes to the software routine with
// its coordinates unchanged. Moving the end points to the edge instead could change the slope and
// so the pixels that are lit.
VINTREL_IRQ_CODE void vbeaf_line(Bitmap* b, int x1, int y1, int x2, int y2, int color) {
    if (b->clip_on) {
        const int left = std::min(x1, x2), right = std::max(x1, x2);
        const int top = std::min(y1, y2), bottom = std::max(y1, y2);
        if (right < b->clip_left || left >= b->clip_right || bottom < b->clip_top || top >= b->clip_bottom) return;
        if (left < b->clip_left || right >= b->clip_right || top < b->clip_top || bottom >= b->clip_bottom) {
            vbeaf_saved_ops.line(b, x1, y1, x2, y2, color);
            return;
        }
    }
    vbeaf_claim_engine();
    vbeaf_call(AF_DRAW_LINE, color, (x1 + b->origin_x) << 16, (y1 + b->origin_y) << 16, (x2 + b->origin_x) << 16,
               (y2 + b->origin_y) << 16);
}

void vbeaf_fill_all(Bitmap* b, int color) {
    vbeaf_claim_engine();
    // The fill must ignore the drawing mode, so any other mix is replaced for this one rectangle
    // and then restored.
    const bool mixed = vbeaf_fore_mix != 0 || vbeaf_back_mix != 0;
    if (mixed) vbeaf_call(AF_SET_MIX, MIX_REPLACE, MIX_REPLACE);
    vbeaf_call(AF_DRAW_RECT, color, b->clip_left + b->origin_x, b->clip_top + b->origin_y,
               b->clip_right - b->clip_left, b->clip_bottom - b->clip_top);
    if (mixed) vbeaf_call(AF_SET_MIX, vbeaf_fore_mix, vbeaf_back_mix);
}

// ------------------------------------------------------------- triangles

namespace {

// First row, number of rows, and two edges with their change per row, the edges and slopes in
// 16.16 fixed point. Either edge may be the left one.
struct Trap {
    int32_t y, count, x1, x2, slope1, slope2;
};

// Horizontal change per row in 16.16. The product is taken in 64 bits so that wide edges do not
// overflow, and yp and yq must differ. Going 3 pixels left over 2 rows gives -98304, that is -1.5.
int32_t slope(int xp, int yp, int xq, int yq) {
    return int32_t((int64_t(xq - xp) * 65536) / (yq - yp));
}

// What the start adjustment adds for an edge of slope s.
int32_t start_adjust(int32_t s) { return s < 0 && s + 0x10000 < 0 ? s + 0x10000 : 0; }
// How far the right-hand edge is pushed out: one row's travel, but at least a full pixel. A slope
// of -1.5 gives 98304, and a vertical edge gives 65536.
int32_t widening(int32_t s) { return std::max(std::abs(s), 0x10000); }

}  // namespace

// Returns -1 when the triangle has been dealt with, 1 when it lies wholly beyond one clip edge,
// and 0 when it was not drawn because a corner is outside the clip rectangle. The accelerated path
// does no clipping itself, so it requires all three corners inside.
int vbeaf_triangle(Bitmap* b, int x1, int y1, int x2, int y2, int x3, int y3, int color) {
    if (b->clip_on) {
        const int xs[3] = {x1, x2, x3}, ys[3] = {y1, y2, y3};
        auto edge = [&](auto beyond) {
            int n = 0;
            for (int i = 0; i < 3; ++i) n += beyond(xs[i], ys[i]) ? 1 : 0;
            return n;
        };
        const int counts[4] = {edge([&](int x, int) { return x < b->clip_left; }),
                               edge([&](int, int y) { return y < b->clip_top; }),
                               edge([&](int x, int) { return x >= b->clip_right; }),
                               edge([&](int, int y) { return y >= b->clip_bottom; })};
        // The first edge with any corner beyond it decides: all three beyond gives 1, one or two
        // give 0.
        for (int n : counts)
            if (n) return n == 3 ? 1 : 0;
    }
    int ax = x1, ay = y1, bx = x2, by = y2, cx = x3, cy = y3;
    // Sorts the corners so that ay <= by <= cy. After this swap a is above or level with b, so a c
    // above a is the rotation (3, 1, 2), and otherwise only b and c can be out of order.
    if (by < ay) std::swap(ax, bx), std::swap(ay, by);
    if (cy < ay) {
        // (3, 1, 2)
        const int tx = cx, ty = cy;
        cx = bx, cy = by;
        bx = ax, by = ay;
        ax = tx, ay = ty;
    } else if (cy < by) {
        std::swap(bx, cx), std::swap(by, cy);
    }
    // With all corners on one row the slope from a to c would divide by zero.
    if (ay == cy) return -1;
    vbeaf_claim_engine();
    ax += b->origin_x, bx += b->origin_x, cx += b->origin_x;
    ay += b->origin_y, by += b->origin_y, cy += b->origin_y;
    Trap t{};
    // The triangle is split at b's row. Edge 1 runs from a to b and then b to c, while edge 2 runs
    // from a to c throughout.
    if (by > ay) {
        t.y = ay;
        t.count = by - ay;
        t.x1 = t.x2 = ax << 16;
        t.slope1 = slope(ax, ay, bx, by);
        t.slope2 = slope(ax, ay, cx, cy);
        // Nonzero only for edges going left by more than a pixel per row: a slope of -1.5 starts
        // half a pixel further left.
        const int32_t adjust1 = start_adjust(t.slope1);
        t.x1 += adjust1;
        t.x2 += start_adjust(t.slope2);
        int32_t widened1 = 0;
        // Both edges start at a, so the one with the greater slope is on the right and gets the
        // widening.
        if (t.slope1 > t.slope2) {
            widened1 = widening(t.slope1);
            t.x1 += widened1;
        } else {
            t.x2 += widening(t.slope2);
        }
        vbeaf_call(AF_DRAW_TRAP, color, &t);
        // When b and c share a row the first trapezoid is the whole triangle, and the slope from b
        // to c would divide by zero.
        if (cy > by) {
            // The second call passes the same record without setting y or x2 again, so it relies
            // on the first having stepped them down to b's row. Edge 1 bends at b, so its old
            // adjustments are taken off before those of the new slope go on; edge 2 runs straight
            // on and keeps its own.
            t.x1 -= adjust1 + widened1;
            t.count = cy - by;
            t.slope1 = slope(bx, by, cx, cy);
            t.x1 += start_adjust(t.slope1);
            if (t.x2 < t.x1) t.x1 += widening(t.slope1);
            vbeaf_call(AF_DRAW_TRAP, color, &t);
        }
    } else {
        // Flat top: a and b share the first row, so a single trapezoid does it. The edges start
        // apart, and their starting positions, not their slopes, tell which is on the right.
        t.y = ay;
        t.count = cy - by;
        t.x1 = bx << 16;
        t.x2 = ax << 16;
        t.slope1 = slope(bx, by, cx, cy);
        t.slope2 = slope(ax, ay, cx, cy);
        t.x1 += start_adjust(t.slope1);
        t.x2 += start_adjust(t.slope2);
        if (t.x1 > t.x2)
            t.x1 += widening(t.slope1);
        else
            t.x2 += widening(t.slope2);
        vbeaf_call(AF_DRAW_TRAP, color, &t);
    }
    return -1;
}

// ------------------------------------------------------------- text

void vbeaf_text_fixed(Bitmap* b, const uint8_t* glyphs, int row_shift, const char* text, int x, int y, int color) {
    const int glyph_rows = 1 << row_shift;
    // Visible rows of the glyph: with clip_top 0 and y -3, drawing starts at row 3.
    const int r0 = std::max(0, b->clip_top - y), r1 = std::min(glyph_rows, b->clip_bottom - y);
    if (r0 >= r1) return;
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    // Skips characters wholly left of the clip edge, stopping if the string ends first. With
    // clip_left 20 and x 0 it drops two and leaves x at 16, a cell that is cut.
    while (b->clip_left >= x + 8) {
        if (!*s) return;
        ++s;
        x += 8;
    }
    if (!*s || x >= b->clip_right) return;
    const bool transparent = text_background < 0;
    const int background = transparent ? 0 : text_background;
    vbeaf_claim_engine();
    // Text overrides the mode's mix. Without a background colour, clear bits must leave the screen
    // as it is, which MIX_NOP does.
    vbeaf_call(AF_SET_MIX, MIX_REPLACE, transparent ? MIX_NOP : MIX_REPLACE);
    const int bpp = bytes_per_pixel(b->ops->depth);
    while (x < b->clip_right && *s) {
        // Only cells that fit whole between the clip edges go to the accelerator, joined into runs
        // of up to 64 to save calls.
        if (x >= b->clip_left && x <= b->clip_right - 8) {
            int n = 0;
            while (n < 64 && s[n] && x + 8 * n <= b->clip_right - 8) ++n;
            // One byte per character per row, rows packed n bytes apart. The size allows glyphs of
            // up to 16 rows, so row_shift must not exceed 4.
            uint8_t image[64 * 16];
            for (int r = r0; r < r1; ++r)
                for (int j = 0; j < n; ++j)
                    image[(r - r0) * n + j] = glyphs[(font_glyph_index(s[j]) << row_shift) + r];
            // An earlier cut cell may have been written by the processor through line_for_write,
            // so the engine is claimed again before each run.
            vbeaf_claim_engine();
            vbeaf_call(AF_PUT_MONO_IMAGE, color, background, x + b->origin_x, y + r0 + b->origin_y, n, 0, 0, 8 * n,
                       r1 - r0, image);
            s += n;
            x += 8 * n;
            continue;
        }
        // A cell cut by a clip edge: drawn by the processor.
        const int c0 = std::max(0, b->clip_left - x), c1 = std::min(8, b->clip_right - x);
        const uint8_t* glyph = glyphs + (font_glyph_index(*s) << row_shift);
        for (int r = r0; r < r1; ++r) {
            uint8_t* row = b->line_for_write(b, y + r);
            for (int c = c0; c < c1; ++c) {
                const bool set = (glyph[r] & (0x80 >> c)) != 0;
                if (!set && transparent) continue;
                const uint32_t v = uint32_t(set ? color : background);
                // Copies just the pixel's low bytes, which also works for 3-byte pixels that no
                // integer store would fit.
                std::memcpy(row + (x + c) * bpp, &v, size_t(bpp));
            }
        }
        ++s;
        x += 8;
    }
    vbeaf_claim_engine();
    // Puts back the mix of the drawing mode, which the line and fill slots count on without
    // setting it themselves.
    vbeaf_call(AF_SET_MIX, vbeaf_fore_mix, vbeaf_back_mix);
}

// ------------------------------------------------------------- copies

namespace {

bool in_video(const Bitmap* b) { return b->ops == &screen_vtable; }

// Byte distance between rows, taken from the row pointers because it may exceed the width. A
// one-row bitmap has no second pointer, so its width is used.
int system_pitch(const Bitmap* b) {
    return b->height > 1 ? int(b->rows[1] - b->rows[0]) : b->width * bytes_per_pixel(b->ops->depth);
}

}  // namespace

void vbeaf_copy_within(Bitmap* source, Bitmap* dest, int sx, int sy, int dx, int dy, int w, int h) {
    vbeaf_claim_engine();
    vbeaf_call(AF_BIT_BLT, sx + source->origin_x, sy + source->origin_y, w, h, dx + dest->origin_x,
               dy + dest->origin_y, 0);
}

// Passes the first row's address and a single pitch, so the source rows must be evenly spaced in
// memory. Only the destination gets its origin added, and nothing is clipped here.
VINTREL_IRQ_CODE void vbeaf_copy_from_linear(Bitmap* source, Bitmap* dest, int sx, int sy, int dx, int dy, int w, int h) {
    vbeaf_claim_engine();
    vbeaf_call(AF_BIT_BLT_SYS, source->rows[0], system_pitch(source), sx, sy, w, h, dx + dest->origin_x,
               dy + dest->origin_y, 0);
}

// Chooses by where the source lies, since the driver may offer just one of the two transparent
// copies; the other case goes to the saved routine.
void vbeaf_masked_blit(Bitmap* source, Bitmap* dest, int sx, int sy, int dx, int dy, int w, int h) {
    if (in_video(source) && vbeaf_has(AF_SRC_TRANS_BLT)) {
        vbeaf_claim_engine();
        vbeaf_call(AF_SRC_TRANS_BLT, sx + source->origin_x, sy + source->origin_y, w, h, dx + dest->origin_x,
                   dy + dest->origin_y, 0, screen_vtable.mask_pixel);
    } else if (!in_video(source) && vbeaf_has(AF_SRC_TRANS_BLT_SYS)) {
        vbeaf_claim_engine();
        vbeaf_call(AF_SRC_TRANS_BLT_SYS, source->rows[0], system_pitch(source), sx, sy, w, h, dx + dest->origin_x,
                   dy + dest->origin_y, 0, source->ops->mask_pixel);
    } else {
        vbeaf_saved_ops.masked_blit(source, dest, sx, sy, dx, dy, w, h);
    }
}

VINTREL_IRQ_CODE void vbeaf_draw_sprite(Bitmap* b, Bitmap* sprite, int x, int y) {
    const bool video = in_video(sprite);
    if (!vbeaf_has(video ? AF_SRC_TRANS_BLT : AF_SRC_TRANS_BLT_SYS)) {
        vbeaf_saved_ops.draw_sprite(b, sprite, x, y);
        return;
    }
    int left = 0, top = 0, w = sprite->width, h = sprite->height;
    if (b->clip_on) {
        if (x < b->clip_left) {
            left = b->clip_left - x;
            x = b->clip_left;
        }
        if (y < b->clip_top) {
            top = b->clip_top - y;
            y = b->clip_top;
        }
        // A sprite 16 wide at x -5 with clip_left 0 skips 5 columns and keeps 11 at most. The
        // 64-bit differences cannot overflow for far-off positions, and zero or less means nothing
        // is visible.
        w = int(std::min<int64_t>(int64_t(w) - left, int64_t(b->clip_right) - x));
        h = int(std::min<int64_t>(int64_t(h) - top, int64_t(b->clip_bottom) - y));
        if (w <= 0 || h <= 0) return;
    }
    vbeaf_claim_engine();
    if (video)
        vbeaf_call(AF_SRC_TRANS_BLT, sprite->origin_x + left, sprite->origin_y + top, w, h, x + b->origin_x,
                   y + b->origin_y, 0, screen_vtable.mask_pixel);
    else
        vbeaf_call(AF_SRC_TRANS_BLT_SYS, sprite->rows[0], system_pitch(sprite), left, top, w, h, x + b->origin_x,
                   y + b->origin_y, 0, sprite->ops->mask_pixel);
}

// ------------------------------------------------------------- selection

void vbeaf_draw_mode() {
    // The pattern may have changed along with the mode, so the loaded tile no longer counts.
    vbeaf_pattern_owner = nullptr;
    const VbeafSavedOps& s = vbeaf_saved_ops;
    BitmapVtable& t = screen_vtable;
    int fore = MIX_REPLACE, back = MIX_REPLACE;
    // Software routines go in first, so a mode or entry point that the accelerator lacks keeps
    // them. The triangle slot has no saved routine and is left null.
    t.vline = s.vline;
    t.hline = s.hline;
    t.line = s.line;
    t.rectfill = s.rectfill;
    t.triangle = nullptr;
    switch (draw_mode) {
    case DRAW_MODE_SOLID:
    case DRAW_MODE_XOR:
        if (vbeaf_has(AF_DRAW_LINE)) t.vline = vbeaf_vline, t.line = vbeaf_line;
        if (vbeaf_has(AF_DRAW_SCAN)) t.hline = vbeaf_hline;
        if (vbeaf_has(AF_DRAW_RECT)) t.rectfill = vbeaf_rectfill;
        if (vbeaf_has(AF_DRAW_TRAP)) t.triangle = vbeaf_triangle;
        if (draw_mode == DRAW_MODE_XOR) fore = back = MIX_XOR;
        break;
    case DRAW_MODE_COPY_PATTERN:
        // An oversized pattern leaves with the software slots and the replace mix in place.
        if (!pattern_fits()) break;
        if (vbeaf_has(AF_DRAW_COLOR_PATT_SCAN)) t.hline = vbeaf_hline;
        if (vbeaf_has(AF_DRAW_COLOR_PATT_RECT)) t.rectfill = vbeaf_rectfill;
        break;
    case DRAW_MODE_SOLID_PATTERN:
    case DRAW_MODE_MASKED_PATTERN:
        if (!pattern_fits()) break;
        if (vbeaf_has(AF_DRAW_PATT_SCAN)) t.hline = vbeaf_hline;
        if (vbeaf_has(AF_DRAW_PATT_RECT)) t.rectfill = vbeaf_rectfill;
        if (draw_mode == DRAW_MODE_MASKED_PATTERN) back = MIX_NOP;
        break;
    default: break;
    }
    vbeaf_fore_mix = fore;
    vbeaf_back_mix = back;
    vbeaf_call(AF_SET_MIX, fore, back);
}

// Fills the slots that do not depend on the drawing mode and records the capabilities. Lines,
// fills and triangles get only their capability bits here, as vbeaf_draw_mode installs those
// routines.
void vbeaf_patch_slots(int depth) {
    BitmapVtable& t = screen_vtable;
    auto caps = [](uint32_t entry, int32_t bits) {
        if (vbeaf_has(entry)) gfx_caps |= bits;
    };
    caps(AF_DRAW_SCAN, GFX_HW_HLINE | GFX_HW_HLINE_XOR);
    caps(AF_DRAW_PATT_SCAN, GFX_HW_HLINE_SOLID_PATTERN);
    caps(AF_DRAW_COLOR_PATT_SCAN, GFX_HW_HLINE_COPY_PATTERN);
    caps(AF_DRAW_LINE, GFX_HW_LINE | GFX_HW_LINE_XOR);
    caps(AF_DRAW_RECT, GFX_HW_FILL | GFX_HW_FILL_XOR);
    caps(AF_DRAW_PATT_RECT, GFX_HW_FILL_SOLID_PATTERN);
    caps(AF_DRAW_COLOR_PATT_RECT, GFX_HW_FILL_COPY_PATTERN);
    caps(AF_DRAW_TRAP, GFX_HW_TRIANGLE | GFX_HW_TRIANGLE_XOR);
    caps(AF_PUT_MONO_IMAGE, GFX_HW_TEXTOUT_FIXED);
    caps(AF_BIT_BLT, GFX_HW_VRAM_BLIT);
    caps(AF_BIT_BLT_SYS, GFX_HW_MEM_BLIT);
    caps(AF_SRC_TRANS_BLT, GFX_HW_VRAM_BLIT_MASKED);
    caps(AF_SRC_TRANS_BLT_SYS, GFX_HW_MEM_BLIT_MASKED);
    if (vbeaf_has(AF_DRAW_RECT)) t.fill_all = vbeaf_fill_all;
    if (vbeaf_has(AF_PUT_MONO_IMAGE)) t.draw_text_fixed = vbeaf_text_fixed;
    if (vbeaf_has(AF_BIT_BLT)) {
        // One routine serves all three slots, since the driver call takes no copy direction from
        // it.
        t.copy_within = t.copy_within_forward = t.copy_within_backward = vbeaf_copy_within;
        t.accel_self_copy = -1;
    }
    if (vbeaf_has(AF_BIT_BLT_SYS)) t.copy_from_linear = vbeaf_copy_from_linear;
    // Either entry point is enough, because both routines test for the one they need on each call
    // and otherwise use the saved one.
    if (vbeaf_has(AF_SRC_TRANS_BLT) || vbeaf_has(AF_SRC_TRANS_BLT_SYS)) {
        t.masked_blit = vbeaf_masked_blit;
        // Compared before draw_sprite is replaced, as the two slots would no longer match
        // afterwards. A separate routine for 8-bit sprites is kept.
        if (t.draw_sprite_from8 == t.draw_sprite) t.draw_sprite_from8 = vbeaf_draw_sprite;
        t.draw_sprite = vbeaf_draw_sprite;
    }
    (void)depth;
}

}  // namespace vintrel
