// The hardware cursor of the accelerated driver: the mouse pointer image
// turned into the card's two 32x32 masks, shown, moved and hidden. The
// timer interrupt moves it (the mouse part), so the state words are pinned.
#include <cstring>

#include "drivers/irq_section.h"
#include "drivers/vbeaf_internal.h"
#include "vintrel/palette.h"

namespace vintrel {

namespace {

// Cursor record: XOR mask, AND mask (one 32-bit row each, leftmost pixel in
// the first byte's top bit), hot spot.
struct CursorRecord {
    uint8_t xor_mask[32][4];
    uint8_t and_mask[32][4];
    int32_t hot_x, hot_y;
};
// Two 128-byte masks plus 8 bytes of hot spot make 264; padding would shift fields that the driver
// reads through the bare address.
static_assert(sizeof(CursorRecord) == 264);

// Colours found in the last image, as raw pixel values of the sprite's depth; -1 means that colour
// does not occur.
int main_color = -1, black_color = -1;
Bitmap* target = nullptr;
// Mirrors the last AF_SHOW_CURSOR sent: 0 for hidden, -1 for shown.
volatile int32_t visible = 0;
// Position in the target's own coordinates, before origin and scroll are applied, so it can be
// placed again after a scroll.
volatile int32_t pointer_x = 0, pointer_y = 0;
bool pinned = false;

void pin_state() {
    if (pinned) return;
    pinned = true;
    platform_pin(&target, sizeof target);
    platform_pin(const_cast<int32_t*>(&visible), sizeof visible);
    platform_pin(const_cast<int32_t*>(&pointer_x), sizeof pointer_x);
    platform_pin(const_cast<int32_t*>(&pointer_y), sizeof pointer_y);
}

// In 8-bit modes a nonzero index also matches if its palette entry equals entry 0; at other depths
// the colour must be pure black.
bool same_as_entry0(int depth, int c) {
    if (depth == 8)
        return color_get_red_depth(8, c) == color_get_red_depth(8, 0) &&
               color_get_green_depth(8, c) == color_get_green_depth(8, 0) &&
               color_get_blue_depth(8, c) == color_get_blue_depth(8, 0);
    return color_get_red_depth(depth, c) == 0 && color_get_green_depth(depth, c) == 0 &&
           color_get_blue_depth(depth, c) == 0;
}

}  // namespace

int vbeaf_set_pointer_image(Bitmap* sprite, int hot_x, int hot_y) {
    pin_state();
    if (!sprite || sprite->width > 32 || sprite->height > 32) return -1;
    CursorRecord record{};
    main_color = black_color = -1;
    const int depth = sprite->ops->depth;
    const int mask = sprite->ops->mask_pixel;
    for (int y = 0; y < sprite->height; ++y)
        for (int x = 0; x < sprite->width; ++x) {
            const int c = getpixel(sprite, x, y);
            if (c == mask) continue;
            if (c != black_color && c != main_color) {
                if (same_as_entry0(depth, c) && black_color < 0)
                    black_color = c;
                else if (main_color < 0)
                    main_color = c;
                else
                    return -1;  // more than two colours
            }
            const uint8_t bit = uint8_t(0x80 >> (x & 7));
            // Every opaque pixel sets its AND bit and only the main colour adds the XOR bit;
            // transparent pixels leave both clear. Column 10 is bit 0x20 of byte 1.
            record.and_mask[y][x / 8] |= bit;
            if (c == main_color) record.xor_mask[y][x / 8] |= bit;
        }
    record.hot_x = hot_x;
    record.hot_y = hot_y;
    vbeaf_call(AF_SET_CURSOR, &record);
    // An 8-bit main colour is a palette index, which vbeaf_show_pointer sends instead.
    if (depth > 8 && main_color >= 0)
        vbeaf_call(AF_SET_CURSOR_COLOR, color_get_red_depth(depth, main_color),
                   color_get_green_depth(depth, main_color), color_get_blue_depth(depth, main_color));
    return 0;
}

VINTREL_IRQ_CODE int vbeaf_show_pointer(Bitmap* bitmap, int x, int y) {
    pin_state();
    if (bitmap->ops->depth == 8) {
        // The palette may have changed since the image was set, so the black colour is compared
        // with entry 0 again.
        if (black_color >= 0 && !same_as_entry0(8, black_color)) return -1;
        if (main_color >= 0) vbeaf_call(AF_SET_CURSOR_COLOR, main_color, 0, 0);
    }
    target = bitmap;
    // Makes the move below send AF_SHOW_CURSOR again if the position is in view.
    visible = 0;
    vbeaf_move_pointer(x, y);
    return 0;
}

VINTREL_IRQ_CODE void vbeaf_move_pointer(int x, int y) {
    bool inside = false;
    int sx = 0, sy = 0;
    if (target && gfx_current_driver) {
        // From bitmap to view coordinates: x 50 with origin 100 and scroll 120 gives 30.
        sx = x + target->origin_x - vbeaf_scroll_x;
        sy = y + target->origin_y - vbeaf_scroll_y;
        inside = sx >= 0 && sx < gfx_current_driver->view_width && sy >= 0 && sy < gfx_current_driver->view_height;
    }
    if (inside) {
        // Positioned before it is turned on, so it does not appear at the old place.
        vbeaf_call(AF_SET_CURSOR_POS, sx, sy);
        if (!visible) {
            vbeaf_call(AF_SHOW_CURSOR, 1);
            visible = -1;
        }
    } else if (visible) {
        vbeaf_call(AF_SHOW_CURSOR, 0);
        visible = 0;
    }
    // Stored even when out of view, so vbeaf_replace_pointer can bring the pointer back once
    // scrolling uncovers it.
    pointer_x = x;
    pointer_y = y;
}

VINTREL_IRQ_CODE void vbeaf_hide_pointer() {
    vbeaf_call(AF_SHOW_CURSOR, 0);
    target = nullptr;
    visible = 0;
}

// Resets the records only; the driver is not called.
void vbeaf_forget_pointer() {
    target = nullptr;
    visible = 0;
    main_color = black_color = -1;
}

VINTREL_IRQ_CODE void vbeaf_replace_pointer(bool moved) {
    if (target && moved) vbeaf_move_pointer(pointer_x, pointer_y);
}

}  // namespace vintrel
