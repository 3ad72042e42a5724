// The five linear operation tables, built from one instantiation of the
// drawing templates per depth, and the generic rectangle fill.
#include <algorithm>
#include <utility>

#include "gfx/blit_slots.h"
#include "gfx/linear_draw.h"
#include "gfx/sprite_slots.h"
#include "gfx/text_draw.h"
#include "vintrel/bitmap.h"
#include "vintrel/shapes.h"

namespace vintrel {

namespace {

// Fills one operation table per pixel depth from the linear drawing templates and lists the five
// by depth. The basic pixel and line slots go through LinearStock members, which give every depth
// plain functions with addresses of their own. generic_rectfill relies on this: it takes hline
// from the bitmap's table and fills rows directly when that is still the stock function in solid
// mode, otherwise it calls the slot for each row. It clips once for the whole rectangle and keeps
// clip_on at zero while the rows are drawn.
template <class D, class Shared = D>
constexpr BitmapVtable make_linear_vtable(int32_t mask_pixel) {
    // Designated initialisers have to follow the order in which BitmapVtable declares its members,
    // so a new slot goes in at its declared place.
    return BitmapVtable{
        .kind = BITMAP_KIND_LINEAR,
        .depth = D::depth,
        .mask_pixel = mask_pixel,
        .accel_self_copy = 0,
        .on_clip_change = nullptr,
        // 15 and 16 bits share one getpixel and one fill_all.
        .getpixel = LinearStock<Shared::depth>::getpixel,
        .putpixel = LinearStock<D::depth>::putpixel,
        .vline = LinearStock<D::depth>::vline,
        .hline = LinearStock<D::depth>::hline,
        .line = generic_line,
        .rectfill = generic_rectfill,
        .triangle = nullptr,
        .draw_sprite = linear::draw_sprite<D>,
        // At depth 8 a sprite from 8 bits is a plain sprite.
        .draw_sprite_from8 = D::depth == 8 ? linear::draw_sprite<D> : linear::draw_sprite_from8<D>,
        .draw_sprite_vmirror = linear::draw_sprite_vmirror<D>,
        .draw_sprite_hmirror = linear::draw_sprite_hmirror<D>,
        .draw_sprite_vhmirror = linear::draw_sprite_vhmirror<D>,
        .draw_trans_sprite = linear::draw_trans_sprite<D>,
        .draw_lit_sprite = linear::draw_lit_sprite<D>,
        .draw_rle_sprite = linear::draw_rle_sprite<D>,
        .draw_trans_rle_sprite = linear::draw_trans_rle_sprite<D>,
        .draw_lit_rle_sprite = linear::draw_lit_rle_sprite<D>,
        .draw_char_bitmap = linear::draw_char_bitmap<D>,
        .draw_text_fixed = linear::draw_text_fixed<D>,
        .copy_from_linear = linear::copy_forward<D>,
        .copy_to_linear = linear::copy_forward<D>,
        .copy_within = linear::copy_forward<D>,
        .copy_within_forward = linear::copy_forward<D>,
        .copy_within_backward = linear::copy_backward<D>,
        .masked_blit = linear::copy_masked<D>,
        .fill_all = linear::fill_all<Shared>,
        .sprite_code_end = linear::sprite_code_end<D>,
        .copy_code_end = linear::copy_code_end<D>,
    };
}

}  // namespace

template <int Depth>
int LinearStock<Depth>::getpixel(Bitmap* b, int x, int y) {
    return linear::getpixel<linear::Traits<Depth>>(b, x, y);
}
template <int Depth>
void LinearStock<Depth>::putpixel(Bitmap* b, int x, int y, int color) {
    linear::putpixel<linear::Traits<Depth>>(b, x, y, color);
}
template <int Depth>
void LinearStock<Depth>::vline(Bitmap* b, int x, int y1, int y2, int color) {
    linear::vline<linear::Traits<Depth>>(b, x, y1, y2, color);
}
template <int Depth>
void LinearStock<Depth>::hline(Bitmap* b, int x1, int y, int x2, int color) {
    linear::hline<linear::Traits<Depth>>(b, x1, y, x2, color);
}
// n counts pixels, not bytes, and w points at the first pixel of the run.
template <int Depth>
void LinearStock<Depth>::fill_run(uint8_t* w, int n, uint32_t color) {
    linear::Traits<Depth>::fill(w, n, color);
}
// The member templates are defined in this source file, so other sources can link only to the
// depths instantiated here.
template struct LinearStock<8>;
template struct LinearStock<15>;
template struct LinearStock<16>;
template struct LinearStock<24>;
template struct LinearStock<32>;

BitmapVtable linear_vtable_8 = make_linear_vtable<linear::Depth8>(0);
BitmapVtable linear_vtable_15 = make_linear_vtable<linear::Depth15>(0x7C1F);
// getpixel and fill_all come from depth 15 and the other templated slots from depth 16, so the
// getpixel address cannot tell these two tables apart; the depth field can.
BitmapVtable linear_vtable_16 = make_linear_vtable<linear::Depth16, linear::Depth15>(0xF81F);
BitmapVtable linear_vtable_24 = make_linear_vtable<linear::Depth24>(0xFF00FF);
BitmapVtable linear_vtable_32 = make_linear_vtable<linear::Depth32>(0xFF00FF);

LinearVtableEntry linear_vtable_by_depth[5] = {
    {8, &linear_vtable_8}, {15, &linear_vtable_15}, {16, &linear_vtable_16},
    {24, &linear_vtable_24}, {32, &linear_vtable_32},
};

// Both corners are inclusive and may come in either order. With clip_left 0 and clip_right 100, x
// from 120 to -5 is swapped to -5..120 and cut to 0..99.
void generic_rectfill(Bitmap* b, int x1, int y1, int x2, int y2, int color) {
    if (y2 < y1) std::swap(y1, y2);
    bool clipped = b->clip_on != 0;
    if (clipped) {
        if (x2 < x1) std::swap(x1, x2);
        if (x1 < b->clip_left) x1 = b->clip_left;
        // clip_right is exclusive, hence the last drawable column is one less.
        if (x2 >= b->clip_right) x2 = b->clip_right - 1;
        if (x2 < x1) return;
        if (y1 < b->clip_top) y1 = b->clip_top;
        if (y2 >= b->clip_bottom) y2 = b->clip_bottom - 1;
        if (y2 < y1) return;
        // The rectangle now lies inside the clip area, so rows need no further clipping. Both
        // early returns come before this line and leave clip_on untouched.
        b->clip_on = 0;
    }
    HLineFunc row = b->ops->hline;
    // The stock hline of the table's depth in solid mode: the rows are
    // filled here as that hline would fill them, without a call of it per
    // row.
    // Rows of a banked screen come from its row function, a run or a row
    // per call.
    auto fill_rows = [&](auto d) {
        // Without clipping x1 and x2 may still be reversed: 7 and 3 give left 3 and n 5.
        const int left = std::min(x1, x2), n = std::max(x1, x2) - left + 1;
        const int at = left * bytes_per_pixel(d);
        linear::for_rows_to_write(b, y1, y2,
                                  [&](uint8_t* p, int) { linear::Traits<d>::fill(p + at, n, uint32_t(color)); });
        return true;
    };
    // In any other drawing mode the && stops before with_stock, and the loop below draws every row
    // through the slot.
    const bool direct =
        draw_mode == DRAW_MODE_SOLID &&
        inline_draw::with_stock(b->ops->depth, row, [](auto d) { return LinearStock<d>::hline; }, fill_rows);
    if (!direct)
        for (int y = y1; y <= y2; ++y) row(b, x1, y, x2, color);
    if (clipped) b->clip_on = -1;
}

}  // namespace vintrel
