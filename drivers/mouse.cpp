// The mouse pointer state and the software pointer. No mouse driver
// (interrupt 0x33) is talked to yet: everything here behaves as it does while
// the mouse is not installed, so the position is set directly, ranges and
// speeds are ignored and the pointer moves only when the program moves it.
#include "vintrel/mouse.h"

#include "vintrel/blit.h"
#include "vintrel/gfx.h"
#include "vintrel/palette.h"

namespace vintrel {

volatile MouseState mouse_state = {0, 0, 0, 0};
Bitmap* mouse_target = nullptr;

namespace {

int pending_x = 0, pending_y = 0, pending_buttons = 0;
int focus_x = 1, focus_y = 1;
int last_drawn_x = 0, last_drawn_y = 0;
bool pointer_changed = false;
bool hardware_cursor_usable = false;
Bitmap* default_pointer = nullptr;
Bitmap* pointer_image = nullptr;
Bitmap* save_bitmap = nullptr;
Bitmap* work_bitmap = nullptr;

// '.' transparent, '#' outline, 'O' fill.
constexpr const char* arrow_pattern[16] = {
    "##..............", "#O#.............", "#OO#............", "#OOO#...........",
    "#OOOO#..........", "#OOOOO#.........", "#OOOOOO#........", "#OOOOOOO#.......",
    "#OOOOOOOO#......", "#OOOOO###.......", "#OO#OO#.........", "#O#.#OO#........",
    ".#..#OO#........", ".....#OO#.......", ".....#OO#.......", "......##........",
};

void store_pixel(Bitmap* b, int x, int y, int value) {
    int bytes = bytes_per_pixel(b->ops->depth);
    uint8_t* p = b->rows[y] + x * bytes;
    for (int i = 0; i < bytes; ++i) p[i] = uint8_t(value >> (8 * i));
}

Bitmap* make_default_pointer(int depth) {
    Bitmap* b = bitmap_create_depth(depth, 16, 16);
    if (!b) return nullptr;
    int outline, fill, clear;
    if (depth == 8) {
        outline = 16;
        fill = 255;
        clear = 0;
    } else {
        outline = color_make_depth(depth, 255, 255, 255);
        fill = color_make_depth(depth, 0, 0, 0);
        clear = b->ops->mask_pixel;
    }
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            char c = arrow_pattern[y][x];
            store_pixel(b, x, y, c == '#' ? outline : c == 'O' ? fill : clear);
        }
    return b;
}

void mouse_update() {
    if (pending_x == mouse_state.x && pending_y == mouse_state.y && pending_buttons == mouse_state.buttons) return;
    mouse_state.x = pending_x;
    mouse_state.y = pending_y;
    mouse_state.buttons = pending_buttons;
    mouse_state.packed = int32_t(uint32_t(pending_x) << 16 | (uint32_t(pending_y) & 0xFFFF));
}

// The software pointer on mouse_target, with clipping set to the whole target
// for the while: erase puts back what the save bitmap holds at the last drawn
// position; draw saves what lies under the current position and draws the
// pointer image there with the target's masked sprite routine.
void mouse_draw_pointer(bool erase, bool draw) {
    Bitmap* target = mouse_target;
    if (!target || !pointer_image || !save_bitmap) return;
    const int32_t clip[5] = {target->clip_on, target->clip_left, target->clip_right, target->clip_top,
                             target->clip_bottom};
    bitmap_set_clip(target, 0, 0, target->width - 1, target->height - 1);
    const int w = pointer_image->width, h = pointer_image->height;
    if (erase) blit(save_bitmap, target, 0, 0, last_drawn_x - focus_x, last_drawn_y - focus_y, w, h);
    if (draw) {
        const int px = mouse_state.x - focus_x, py = mouse_state.y - focus_y;
        blit(target, save_bitmap, px, py, 0, 0, w, h);
        if (pointer_image->ops->depth == 8)
            target->ops->draw_sprite_from8(target, pointer_image, px, py);
        else
            target->ops->draw_sprite(target, pointer_image, px, py);
    }
    last_drawn_x = mouse_state.x;
    last_drawn_y = mouse_state.y;
    target->clip_on = clip[0];
    target->clip_left = clip[1];
    target->clip_right = clip[2];
    target->clip_top = clip[3];
    target->clip_bottom = clip[4];
}

}  // namespace

void mouse_show(Bitmap* bitmap) {
    // Not installed: no poll callback is in the timer table to take out or
    // put back.
    if (mouse_target) {
        if (gfx_caps & GFX_HW_CURSOR) {
            if (gfx_current_driver && gfx_current_driver->hook_hide_pointer) gfx_current_driver->hook_hide_pointer();
            gfx_caps &= ~GFX_HW_CURSOR;
        } else {
            mouse_draw_pointer(true, false);
        }
    }
    mouse_target = bitmap;
    if (!bitmap) {
        mouse_update();
        return;
    }
    if (pointer_changed) {
        hardware_cursor_usable = false;
        if (gfx_current_driver && gfx_current_driver->hook_set_pointer_image &&
            gfx_current_driver->hook_set_pointer_image(pointer_image, focus_x, focus_y) == 0)
            hardware_cursor_usable = true;
        pointer_changed = false;
    }
    if (hardware_cursor_usable && bitmap->ops == &screen_vtable) {
        last_drawn_x = mouse_state.x;
        last_drawn_y = mouse_state.y;
        if (gfx_current_driver->hook_show_pointer(bitmap, mouse_state.x, mouse_state.y) == 0)
            gfx_caps |= GFX_HW_CURSOR;
    }
    if (!(gfx_caps & GFX_HW_CURSOR)) mouse_draw_pointer(false, true);
}

void mouse_set_pointer(Bitmap* bitmap) {
    Bitmap* target = mouse_target;
    if (target) mouse_show(nullptr);
    pointer_image = bitmap ? bitmap : default_pointer;
    if (pointer_image) {
        bitmap_pin(pointer_image);
        if (!save_bitmap || save_bitmap->width < pointer_image->width ||
            save_bitmap->height < pointer_image->height) {
            bitmap_destroy(save_bitmap);
            bitmap_destroy(work_bitmap);
            save_bitmap = bitmap_create(pointer_image->width, pointer_image->height);
            work_bitmap = bitmap_create(pointer_image->width * 2, pointer_image->height * 2);
            bitmap_pin(save_bitmap);
            bitmap_pin(work_bitmap);
        }
    }
    focus_x = 1;
    focus_y = 1;
    pointer_changed = true;
    if (target) mouse_show(target);
}

void mouse_set_position(int x, int y) {
    Bitmap* target = mouse_target;
    if (target) mouse_show(nullptr);
    pending_x = x;
    pending_y = y;
    mouse_state.x = x;
    mouse_state.y = y;
    mouse_state.packed = int32_t(uint32_t(x) << 16 | (uint32_t(y) & 0xFFFF));
    if (target) mouse_show(target);
}

void mouse_reset() {
    if (!gfx_current_driver) return;
    if (default_pointer && (!screen_bitmap || default_pointer->ops->depth == screen_bitmap->ops->depth)) {
        pointer_changed = true;
    } else {
        if (pointer_image == default_pointer) pointer_image = nullptr;
        bitmap_destroy(default_pointer);
        bitmap_destroy(save_bitmap);
        bitmap_destroy(work_bitmap);
        default_pointer = nullptr;
        save_bitmap = work_bitmap = nullptr;
        default_pointer = make_default_pointer(screen_bitmap ? screen_bitmap->ops->depth : gfx_color_depth);
        mouse_set_pointer(default_pointer);
    }
    // Range and speed go to the mouse driver only once it is installed.
    mouse_set_position(gfx_current_driver->view_width / 2, gfx_current_driver->view_height / 2);
}

}  // namespace vintrel
