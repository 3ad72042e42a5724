// Bitmap records: memory bitmaps, sub-bitmaps, clipping, surface identity and
// the drawing-mode state.
#include <algorithm>
#include <cstdlib>
#include <utility>

#include "gfx/gfx_internal.h"
#include "vintrel/bitmap.h"
#include "vintrel/gfx.h"
#include "vintrel/platform.h"

namespace vintrel {

// Creates, shares, clips and frees bitmap records, and holds the global drawing-mode state. A
// record is a header with its row pointers in the same block. bitmap_create_depth adds a pixel
// block that the record owns, while bitmap_create_sub points its rows into the parent and owns no
// pixels, so the parent must outlive it. Related bitmaps share a non-zero identity taken from this
// counter, which bitmap_is_same compares and bitmap_destroy uses to recognise screen bitmaps. Clip
// and mode changes end by calling a driver hook, if there is one, once the new state is stored.
int32_t bitmap_identity_counter = 1;

int32_t draw_mode = DRAW_MODE_SOLID;
Bitmap* draw_pattern = nullptr;
int32_t draw_pattern_x_anchor = 0;
int32_t draw_pattern_y_anchor = 0;
int32_t draw_pattern_x_mask = 0;
int32_t draw_pattern_y_mask = 0;

namespace {

// The row-pointer table follows the header in one allocation, so a single free releases both. The
// contents are uninitialised: callers must fill the header and each row.
Bitmap* allocate_header(int height) {
    if (height < 0) return nullptr;
    return static_cast<Bitmap*>(std::malloc(sizeof(Bitmap) + size_t(height) * sizeof(uint8_t*)));
}

void call_clip_hook(Bitmap* b) {
    if (b->ops && b->ops->on_clip_change) b->ops->on_clip_change(b);
}

int64_t clamp64(int64_t value, int64_t low, int64_t high) {
    return value < low ? low : value > high ? high : value;
}

// The largest power of two not above `size`, minus one.
int pattern_mask(int size) {
    int m = 1;
    while (m < size) m *= 2;
    if (m > size) m /= 2;
    // An empty pattern gives 0, not -1 (which would index without bounds).
    return m > 0 ? m - 1 : 0;
}

}  // namespace

uint8_t* linear_row_address(Bitmap* bitmap, int row) { return bitmap->rows[row]; }

// Returns null for a depth missing from the table, which makes bitmap_create_depth fail before it
// allocates anything.
BitmapVtable* gfx_vtable_for_depth(int depth) {
    for (const auto& entry : linear_vtable_by_depth)
        if (entry.depth == depth) return entry.table;
    return nullptr;
}

Bitmap* bitmap_create(int width, int height) { return bitmap_create_depth(gfx_color_depth, width, height); }

Bitmap* bitmap_create_depth(int depth, int width, int height) {
    BitmapVtable* table = gfx_vtable_for_depth(depth);
    if (!table || width < 0 || height < 0) return nullptr;
    Bitmap* b = allocate_header(height);
    if (!b) return nullptr;
    size_t pitch = size_t(width) * size_t(bytes_per_pixel(depth));
    // Never ask for zero bytes: a 0-sized malloc may return none.
    uint8_t* pixels = static_cast<uint8_t*>(std::malloc(pitch * size_t(height) + 1));
    if (!pixels) {
        std::free(b);
        return nullptr;
    }
    // Sets the header only; the row pointers are filled by the loop after it.
    bitmap_init_linear_header(b, width, height, table, pixels, platform_data_selector());
    for (int i = 0; i < height; ++i) b->rows[i] = pixels + size_t(i) * pitch;
    return b;
}

// The right and bottom clip edges are exclusive, hence width and height rather than width - 1.
// Identity 0 means that no surface is shared yet.
void bitmap_init_linear_header(Bitmap* b, int width, int height, BitmapVtable* ops, uint8_t* pixels,
                               uint16_t selector) {
    b->width = width;
    b->height = height;
    b->clip_on = -1;
    b->clip_left = 0;
    b->clip_top = 0;
    b->clip_right = width;
    b->clip_bottom = height;
    b->ops = ops;
    b->line_for_write = linear_row_address;
    b->line_for_read = linear_row_address;
    b->pixels = pixels;
    b->identity = 0;
    b->driver_data = 0;
    b->origin_x = 0;
    b->origin_y = 0;
    b->selector = selector;
}

Bitmap* bitmap_create_sub(Bitmap* parent, int x, int y, int width, int height) {
    if (!parent) return nullptr;
    // A negative corner moves to 0 without narrowing the request: x = -10 with width 50 gives
    // columns 0 to 49 if the parent is wide enough. At the far side the size is cut: x = 300,
    // width 50 in a 320-wide parent gives 20.
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    // Kept inside the parent, in 64 bits: x + width must not wrap.
    width = int(clamp64(width, 0, std::max<int64_t>(int64_t(parent->width) - x, 0)));
    height = int(clamp64(height, 0, std::max<int64_t>(int64_t(parent->height) - y, 0)));
    Bitmap* b = allocate_header(height);
    if (!b) return nullptr;
    // The header of a bitmap of its own size, then what it shares with the
    // parent: table, row functions, selector, identity.
    bitmap_init_linear_header(b, width, height, parent->ops, nullptr, uint16_t(parent->selector));
    b->selector = parent->selector;
    b->line_for_write = parent->line_for_write;
    b->line_for_read = parent->line_for_read;
    b->origin_x = parent->origin_x + x;
    b->origin_y = parent->origin_y + y;
    // The parent gets its identity at its first sub-bitmap; later ones, nested ones included,
    // inherit the same number.
    if (parent->identity == 0) parent->identity = bitmap_identity_counter++;
    b->identity = parent->identity;
    // An empty sub-bitmap's rows point at its parent's (x may lie far beyond).
    const int offset =
        width == 0 ? 0 : parent->ops->kind == BITMAP_KIND_PLANAR ? x / 4 : x * bytes_per_pixel(parent->ops->depth);
    // For x = 10 the offset is 2 bytes on a planar parent (four pixels per address) and 20 on a
    // 16-bit linear one.
    for (int i = 0; i < height; ++i) b->rows[i] = parent->rows[y + i] + offset;
    call_clip_hook(b);
    return b;
}

void bitmap_destroy(Bitmap* bitmap) {
    if (!bitmap) return;
    // Only bitmaps on the screen's surface are looked up in the video list. The node is unlinked
    // before it is freed; a negative node x marks a bitmap whose release is left to the driver
    // hook, so the frees below are skipped.
    if (bitmap_is_same(bitmap, screen_bitmap)) {
        VideoBitmapNode** link = &video_bitmap_list;
        while (*link && (*link)->bitmap != bitmap) link = &(*link)->next;
        if (VideoBitmapNode* node = *link) {
            *link = node->next;
            bool made_by_driver = node->x < 0;
            std::free(node);
            if (made_by_driver) {
                if (gfx_current_driver && gfx_current_driver->hook_free_video_bitmap)
                    gfx_current_driver->hook_free_video_bitmap(bitmap);
                return;
            }
        }
    }
    // Null for a sub-bitmap, so only its header goes and the parent's pixels stay.
    std::free(bitmap->pixels);
    std::free(bitmap);
}

void bitmap_set_clip(Bitmap* b, int x1, int y1, int x2, int y2) {
    // Four zeros switch clipping off and restore the full area, so this call cannot select just
    // pixel (0, 0).
    if (x1 == 0 && y1 == 0 && x2 == 0 && y2 == 0) {
        b->clip_on = 0;
        b->clip_left = 0;
        b->clip_top = 0;
        b->clip_right = b->width;
        b->clip_bottom = b->height;
    } else {
        // Corners may come in any order. They are inclusive, while the stored right and bottom
        // edges are exclusive: x from 20 to 5 on a 320-wide bitmap stores left 5, right 21.
        if (x2 < x1) std::swap(x1, x2);
        if (y2 < y1) std::swap(y1, y2);
        b->clip_on = -1;
        // An empty bitmap keeps its left/top edge at 0, never at -1.
        b->clip_left = int(clamp64(x1, 0, b->width > 0 ? b->width - 1 : 0));
        b->clip_top = int(clamp64(y1, 0, b->height > 0 ? b->height - 1 : 0));
        // x2 + 1 computed in 64 bits: INT_MAX as a corner must not wrap.
        b->clip_right = int(clamp64(int64_t(x2) + 1, 0, b->width));
        b->clip_bottom = int(clamp64(int64_t(y2) + 1, 0, b->height));
    }
    call_clip_hook(b);
}

bool bitmap_is_same(const Bitmap* a, const Bitmap* b) {
    if (!a || !b) return false;
    // Identity 0 must not match, or all bitmaps without sub-bitmaps would count as one surface.
    return a == b || (a->identity != 0 && a->identity == b->identity);
}

void bitmap_pin(Bitmap* bitmap) {
    if (!bitmap) return;
    platform_pin(bitmap, sizeof(Bitmap) + size_t(bitmap->height) * sizeof(uint8_t*));
    // A sub-bitmap has no pixels of its own, so only its header and row table are pinned.
    if (bitmap->pixels)
        platform_pin(bitmap->pixels, size_t(bitmap->width) * size_t(bitmap->height) *
                                         size_t(bytes_per_pixel(bitmap->ops->depth)));
}

// Keeps the pattern pointer without copying, so the pattern must stay alive while the mode is in
// use. The masks wrap coordinates by a bitwise AND, which needs a power of two: a 24-wide pattern
// gives mask 15 and uses 16 columns.
void draw_mode_set(int mode, Bitmap* pattern, int x_anchor, int y_anchor) {
    draw_mode = mode;
    draw_pattern = pattern;
    draw_pattern_x_anchor = x_anchor;
    draw_pattern_y_anchor = y_anchor;
    if (pattern) {
        draw_pattern_x_mask = pattern_mask(pattern->width);
        draw_pattern_y_mask = pattern_mask(pattern->height);
    } else {
        draw_pattern_x_mask = 0;
        draw_pattern_y_mask = 0;
    }
    if (gfx_current_driver && gfx_current_driver->hook_draw_mode) gfx_current_driver->hook_draw_mode();
}

// Either choice also drops the current pattern and resets its anchors.
void draw_mode_xor(int on) { draw_mode_set(on ? DRAW_MODE_XOR : DRAW_MODE_SOLID, nullptr, 0, 0); }

void draw_mode_solid() { draw_mode_set(DRAW_MODE_SOLID, nullptr, 0, 0); }

}  // namespace vintrel
