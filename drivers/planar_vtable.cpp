// planar_vtable: the operation table of the unchained 256-colour screens.
// Lines, rectangles and triangles are the generic routines over the planar
// pixel and line slots; a sprite from 8 bits is a plain sprite.
#include "drivers/planar_slots.h"
#include "vintrel/modex.h"
#include "vintrel/shapes.h"

namespace vintrel {

BitmapVtable planar_vtable = {
    .kind = BITMAP_KIND_PLANAR,
    .depth = 8,
    .mask_pixel = 0,
    .accel_self_copy = 0,
    .on_clip_change = nullptr,
    .getpixel = planar::getpixel,
    .putpixel = planar::putpixel,
    .vline = planar::vline,
    .hline = planar::hline,
    .line = generic_line,
    .rectfill = generic_rectfill,
    .triangle = nullptr,
    .draw_sprite = planar::draw_sprite,
    .draw_sprite_from8 = planar::draw_sprite,
    .draw_sprite_vmirror = planar::draw_sprite_vmirror,
    .draw_sprite_hmirror = planar::draw_sprite_hmirror,
    .draw_sprite_vhmirror = planar::draw_sprite_vhmirror,
    .draw_trans_sprite = planar::draw_trans_sprite,
    .draw_lit_sprite = planar::draw_lit_sprite,
    .draw_rle_sprite = planar::draw_rle_sprite,
    .draw_trans_rle_sprite = planar::draw_trans_rle_sprite,
    .draw_lit_rle_sprite = planar::draw_lit_rle_sprite,
    .draw_char_bitmap = planar::draw_char_bitmap,
    .draw_text_fixed = planar::draw_text_fixed,
    .copy_from_linear = planar::copy_from_linear,
    .copy_to_linear = planar::copy_to_linear,
    .copy_within = planar::copy_within,
    .copy_within_forward = planar::copy_within_forward,
    .copy_within_backward = planar::copy_within_backward,
    .masked_blit = planar::masked_blit,
    .fill_all = planar::fill_all,
    .sprite_code_end = planar::sprite_code_end,
    .copy_code_end = planar::copy_code_end,
};

}  // namespace vintrel
