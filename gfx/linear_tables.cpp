// The five linear operation tables, built from one instantiation of the
// drawing templates per depth, and the generic rectangle fill.
#include <utility>

#include "gfx/blit_slots.h"
#include "gfx/linear_draw.h"
#include "gfx/sprite_slots.h"
#include "gfx/text_draw.h"
#include "vintrel/bitmap.h"
#include "vintrel/shapes.h"

namespace vintrel {

namespace {

template <class D, class Shared = D>
constexpr BitmapVtable make_linear_vtable(int32_t mask_pixel) {
    return BitmapVtable{
        .kind = BITMAP_KIND_LINEAR,
        .depth = D::depth,
        .mask_pixel = mask_pixel,
        .accel_self_copy = 0,
        .on_clip_change = nullptr,
        // 15 and 16 bits share one getpixel and one fill_all.
        .getpixel = linear::getpixel<Shared>,
        .putpixel = linear::putpixel<D>,
        .vline = linear::vline<D>,
        .hline = linear::hline<D>,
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

// Rows y1..y2 filled as linear::hline<D> fills them in solid mode (corners
// already clipped when clipping is on), when `row` is that hline.
template <class D>
bool solid_rows(Bitmap* b, HLineFunc row, int x1, int y1, int x2, int y2, int color) {
    if (row != linear::hline<D>) return false;
    if (x2 < x1) std::swap(x1, x2);
    const int n = x2 - x1 + 1;
    for (int y = y1; y <= y2; ++y) D::fill(b->rows[y] + x1 * D::bytes, n, uint32_t(color));
    return true;
}

}  // namespace

BitmapVtable linear_vtable_8 = make_linear_vtable<linear::Depth8>(0);
BitmapVtable linear_vtable_15 = make_linear_vtable<linear::Depth15>(0x7C1F);
BitmapVtable linear_vtable_16 = make_linear_vtable<linear::Depth16, linear::Depth15>(0xF81F);
BitmapVtable linear_vtable_24 = make_linear_vtable<linear::Depth24>(0xFF00FF);
BitmapVtable linear_vtable_32 = make_linear_vtable<linear::Depth32>(0xFF00FF);

LinearVtableEntry linear_vtable_by_depth[5] = {
    {8, &linear_vtable_8}, {15, &linear_vtable_15}, {16, &linear_vtable_16},
    {24, &linear_vtable_24}, {32, &linear_vtable_32},
};

void generic_rectfill(Bitmap* b, int x1, int y1, int x2, int y2, int color) {
    if (y2 < y1) std::swap(y1, y2);
    bool clipped = b->clip_on != 0;
    if (clipped) {
        if (x2 < x1) std::swap(x1, x2);
        if (x1 < b->clip_left) x1 = b->clip_left;
        if (x2 >= b->clip_right) x2 = b->clip_right - 1;
        if (x2 < x1) return;
        if (y1 < b->clip_top) y1 = b->clip_top;
        if (y2 >= b->clip_bottom) y2 = b->clip_bottom - 1;
        if (y2 < y1) return;
        b->clip_on = 0;
    }
    HLineFunc row = b->ops->hline;
    // The table's own hline in solid mode on plain rows: the rows are filled
    // here as that hline would fill them, without a call per row.
    const bool direct = draw_mode == DRAW_MODE_SOLID && linear::writes_plain_rows(b) &&
                        (solid_rows<linear::Depth8>(b, row, x1, y1, x2, y2, color) ||
                         solid_rows<linear::Depth15>(b, row, x1, y1, x2, y2, color) ||
                         solid_rows<linear::Depth16>(b, row, x1, y1, x2, y2, color) ||
                         solid_rows<linear::Depth24>(b, row, x1, y1, x2, y2, color) ||
                         solid_rows<linear::Depth32>(b, row, x1, y1, x2, y2, color));
    if (!direct)
        for (int y = y1; y <= y2; ++y) row(b, x1, y, x2, color);
    if (clipped) b->clip_on = -1;
}

}  // namespace vintrel
