// The mouse pointer: the default arrow, the pointer image and its hot spot,
// the software pointer with what it covers kept in a save bitmap (small
// moves go through a work bitmap so the pointer never flickers), the
// graphics driver's hardware cursor when it takes the image, showing and
// hiding, hiding around the program's own drawing (scare), and the reset
// after a mode change.
#include "drivers/irq_section.h"
#include "drivers/mouse_internal.h"
#include "vintrel/blit.h"
#include "vintrel/gfx.h"
#include "vintrel/mouse.h"
#include "vintrel/palette.h"
#include "vintrel/timer.h"

namespace vintrel {

// Draws the pointer at mouse_state on the bitmap in mouse_target, either in software or through
// the graphics driver's cursor; the GFX_HW_CURSOR bit in gfx_caps tells which is active.
// mouse_show is the centre: it takes the pointer off the old target, settles the method for the
// new one and starts the poll, which then redraws after each move. Scare, unscare and image
// changes are built on hiding and showing through it. The software path depends on the last drawn
// position and the save bitmap matching what is on the target.
Bitmap* mouse_target = nullptr;

namespace {

constexpr int POLL_MS = 20;
constexpr int SCARE_SLOTS = 16;

// The hot spot inside the image. The image's top left corner is the mouse position minus this:
// position 160 with focus 1 draws from 159.
int32_t focus_x = 1, focus_y = 1;
int32_t last_drawn_x = 0, last_drawn_y = 0;
// Marks an image or hot spot the graphics driver has not been offered yet; mouse_show acts on it
// and clears it.
bool pointer_changed = false;
bool hardware_cursor_usable = false;
// The default pointer, save and work bitmaps are owned here and freed together. pointer_image may
// be the caller's bitmap, which is never destroyed here.
Bitmap* default_pointer = nullptr;
Bitmap* pointer_image = nullptr;
Bitmap* save_bitmap = nullptr;
Bitmap* work_bitmap = nullptr;
// A slot holds the bitmap to show again, or null when that scare hid nothing.
Bitmap* scare_stack[SCARE_SLOTS] = {};
int scare_depth = 0;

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
    // Low byte first: 0x1234 in two bytes is stored as 0x34, 0x12.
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
        // Deeper bitmaps use their own mask colour for the transparent pixels, so the arrow's
        // surroundings are passed over when it is drawn as a sprite.
        clear = b->ops->mask_pixel;
    }
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            char c = arrow_pattern[y][x];
            store_pixel(b, x, y, c == '#' ? outline : c == 'O' ? fill : clear);
        }
    return b;
}

VINTREL_IRQ_CODE int absolute(int v) { return v < 0 ? -v : v; }
VINTREL_IRQ_CODE int smaller(int a, int b) { return a < b ? a : b; }
VINTREL_IRQ_CODE int larger(int a, int b) { return a > b ? a : b; }

VINTREL_IRQ_CODE void draw_image(Bitmap* dest, int x, int y) {
    // An 8-bit image may be drawn on a target of another depth, so it goes through the converting
    // sprite routine.
    if (pointer_image->ops->depth == 8) dest->ops->draw_sprite_from8(dest, pointer_image, x, y);
    else dest->ops->draw_sprite(dest, pointer_image, x, y);
}

}  // namespace

namespace mouse_detail {

VINTREL_IRQ_CODE bool moved_since_drawn() { return mouse_state.x != last_drawn_x || mouse_state.y != last_drawn_y; }

VINTREL_IRQ_CODE void record_drawn_at_current() {
    last_drawn_x = mouse_state.x;
    last_drawn_y = mouse_state.y;
}

// With both flags set the pointer moves; erase alone hides it and draw alone shows it. Does
// nothing until there is a target, an image and both helper bitmaps.
VINTREL_IRQ_CODE void draw_pointer(bool erase, bool draw) {
    Bitmap* target = mouse_target;
    if (!target || !pointer_image || !save_bitmap || !work_bitmap) return;
    const int32_t clip_on = target->clip_on, clip_left = target->clip_left, clip_right = target->clip_right,
                  clip_top = target->clip_top, clip_bottom = target->clip_bottom;
    // The program's clip rectangle is set aside for the whole bitmap, so the pointer is neither
    // cut off nor left half erased. It is put back at the end, with the target's hook told both
    // times.
    target->clip_on = -1;
    target->clip_left = 0;
    target->clip_top = 0;
    target->clip_right = target->width;
    target->clip_bottom = target->height;
    if (target->ops->on_clip_change) target->ops->on_clip_change(target);
    const int w = pointer_image->width, h = pointer_image->height;
    const int x = mouse_state.x, y = mouse_state.y;
    const int px = x - focus_x, py = y - focus_y;
    const int qx = last_drawn_x - focus_x, qy = last_drawn_y - focus_y;
    if (erase && draw && absolute(x - last_drawn_x) < w && absolute(y - last_drawn_y) < h) {
        // The two places overlap: put the old background back, take the new
        // one and draw the pointer in the work bitmap, then copy the whole
        // area to the target at once.
        const int left = smaller(x, last_drawn_x) - focus_x, top = smaller(y, last_drawn_y) - focus_y;
        // With a 16 pixel wide image and focus 1, a move from x = 100 to 105 gives left = 99 and
        // width = 105 - 99 + 16 + 1 = 23. The old image then lies at 0 in the work bitmap and the
        // new one at 5.
        const int width = larger(x, last_drawn_x) - left + w + 1;
        const int height = larger(y, last_drawn_y) - top + h + 1;
        blit(target, work_bitmap, left, top, 0, 0, width, height);
        // The order matters: the old background goes back first, so that the next line saves the
        // new place without any of the old pointer in it, and the pointer is drawn only after
        // that.
        blit(save_bitmap, work_bitmap, 0, 0, qx - left, qy - top, w, h);
        blit(work_bitmap, save_bitmap, px - left, py - top, 0, 0, w, h);
        draw_image(work_bitmap, px - left, py - top);
        blit(work_bitmap, target, 0, 0, left, top, width, height);
    } else {
        // With no overlap the two places can be handled directly on the target, erasing first.
        if (erase) blit(save_bitmap, target, 0, 0, qx, qy, w, h);
        if (draw) {
            blit(target, save_bitmap, px, py, 0, 0, w, h);
            draw_image(target, px, py);
        }
    }
    // The next erase uses this position, so it must be the one just drawn.
    last_drawn_x = x;
    last_drawn_y = y;
    target->clip_on = clip_on;
    target->clip_left = clip_left;
    target->clip_right = clip_right;
    target->clip_top = clip_top;
    target->clip_bottom = clip_bottom;
    if (target->ops->on_clip_change) target->ops->on_clip_change(target);
}

void pin_pointer() {
    platform_pin(&mouse_target, sizeof mouse_target);
    platform_pin(&focus_x, sizeof focus_x);
    platform_pin(&focus_y, sizeof focus_y);
    platform_pin(&last_drawn_x, sizeof last_drawn_x);
    platform_pin(&last_drawn_y, sizeof last_drawn_y);
    platform_pin(&pointer_image, sizeof pointer_image);
    platform_pin(&save_bitmap, sizeof save_bitmap);
    platform_pin(&work_bitmap, sizeof work_bitmap);
    platform_pin(arrow_pattern, sizeof arrow_pattern);
    // The bitmaps may not exist yet at installation; mouse_set_pointer pins those it makes later.
    if (pointer_image) bitmap_pin(pointer_image);
    if (save_bitmap) bitmap_pin(save_bitmap);
    if (work_bitmap) bitmap_pin(work_bitmap);
}

void free_pointer_bitmaps() {
    // Lets go of the default image before it is destroyed. A caller's image stays selected.
    if (pointer_image == default_pointer) pointer_image = nullptr;
    bitmap_destroy(default_pointer);
    bitmap_destroy(save_bitmap);
    bitmap_destroy(work_bitmap);
    default_pointer = save_bitmap = work_bitmap = nullptr;
}

}  // namespace mouse_detail

using namespace mouse_detail;

// Shows the pointer on the given bitmap, or hides it for null. Any pointer already showing is
// removed first, so a target can be passed straight over another.
void mouse_show(Bitmap* bitmap) {
    // The poll is stopped first so that it cannot draw while the target and the method are
    // changing.
    timer_remove_callback(mouse_poll_callback);
    if (mouse_target) {
        if (gfx_caps & GFX_HW_CURSOR) {
            if (gfx_current_driver && gfx_current_driver->hook_hide_pointer) gfx_current_driver->hook_hide_pointer();
            // Cleared on each hide, so the choice between hardware and software is made afresh at
            // the next show.
            gfx_caps &= ~GFX_HW_CURSOR;
        } else {
            draw_pointer(true, false);
        }
    }
    mouse_target = bitmap;
    if (!bitmap) {
        // Polling must go on while hidden, being the only source of positions. Otherwise the
        // callback publishes by itself from now on, and update() delivers what was held back while
        // the pointer was shown.
        if (polling) timer_add_callback(mouse_poll_callback, POLL_MS);
        else update();
        return;
    }
    if (pointer_changed) {
        hardware_cursor_usable = false;
        // A result of 0 means the driver took the image. The answer is kept until the image, hot
        // spot or mode changes.
        if (gfx_current_driver && gfx_current_driver->hook_set_pointer_image &&
            gfx_current_driver->hook_set_pointer_image(pointer_image, focus_x, focus_y) == 0)
            hardware_cursor_usable = true;
        pointer_changed = false;
    }
    // The hardware cursor is used only on bitmaps with the screen's own table; others get the
    // software pointer.
    if (hardware_cursor_usable && bitmap->ops == &screen_vtable && gfx_current_driver->hook_show_pointer) {
        record_drawn_at_current();
        if (gfx_current_driver->hook_show_pointer(bitmap, mouse_state.x, mouse_state.y) == 0)
            gfx_caps |= GFX_HW_CURSOR;
    }
    // Also reached when the driver declined to show its cursor.
    if (!(gfx_caps & GFX_HW_CURSOR)) draw_pointer(false, true);
    if (installed) timer_add_callback(mouse_poll_callback, POLL_MS);
}

// Hides the software pointer if it is on the screen, including a target that shares the screen's
// nonzero identity. Calls nest, each to be matched by mouse_unscare.
void mouse_scare() {
    Bitmap* target = mouse_target;
    const bool on_screen = screen_bitmap && target &&
                           (screen_bitmap == target ||
                            (screen_bitmap->identity != 0 && screen_bitmap->identity == target->identity));
    if (on_screen && !(gfx_caps & GFX_HW_CURSOR)) {
        if (scare_depth < SCARE_SLOTS) scare_stack[scare_depth] = target;
        // This clears mouse_target, so a nested scare stores null. After two scares the slots hold
        // target and null: the first unscare shows nothing, the second brings the pointer back.
        mouse_show(nullptr);
    } else if (scare_depth < SCARE_SLOTS) {
        scare_stack[scare_depth] = nullptr;
    }
    ++scare_depth;
}

void mouse_unscare() {
    // An unscare without a scare stays at depth 0, where the slot is null, and shows nothing.
    if (scare_depth > 0) --scare_depth;
    if (scare_depth < SCARE_SLOTS) {
        if (Bitmap* target = scare_stack[scare_depth]) mouse_show(target);
        scare_stack[scare_depth] = nullptr;
    }
}

void mouse_set_pointer(Bitmap* bitmap) {
    Bitmap* target = mouse_target;
    // The old pointer has to be erased while its image size, hot spot and saved background still
    // belong together.
    if (target) mouse_show(nullptr);
    pointer_image = bitmap ? bitmap : default_pointer;
    if (pointer_image) {
        bitmap_pin(pointer_image);
        // The helper bitmaps are kept while they are large enough, so a smaller image reuses them.
        if (!save_bitmap || !work_bitmap || save_bitmap->width < pointer_image->width ||
            save_bitmap->height < pointer_image->height) {
            bitmap_destroy(save_bitmap);
            bitmap_destroy(work_bitmap);
            save_bitmap = bitmap_create(pointer_image->width, pointer_image->height);
            // Twice the image in each direction, because draw_pointer puts the old and the new
            // place in it together.
            work_bitmap = bitmap_create(pointer_image->width * 2, pointer_image->height * 2);
            if (save_bitmap) bitmap_pin(save_bitmap);
            if (work_bitmap) bitmap_pin(work_bitmap);
        }
    }
    // The hot spot goes back to (1, 1) with each new image, so mouse_set_pointer_focus has to be
    // called after mouse_set_pointer.
    focus_x = 1;
    focus_y = 1;
    pointer_changed = true;
    if (target) mouse_show(target);
}

void mouse_set_pointer_focus(int x, int y) {
    focus_x = x;
    focus_y = y;
    pointer_changed = true;
}

void mouse_reset() {
    if (!gfx_current_driver) return;
    // A default arrow of the right depth is kept, and only the graphics driver needs to be offered
    // the image again. Otherwise the arrow and helper bitmaps are remade, and the arrow replaces
    // any image the program had set.
    if (default_pointer && (!screen_bitmap || default_pointer->ops->depth == screen_bitmap->ops->depth)) {
        pointer_changed = true;
    } else {
        free_pointer_bitmaps();
        default_pointer = make_default_pointer(screen_bitmap ? screen_bitmap->ops->depth : gfx_color_depth);
        mouse_set_pointer(default_pointer);
    }
    const int w = gfx_current_driver->view_width, h = gfx_current_driver->view_height;
    // The limits are inclusive: a 320 by 200 view gives 0..319 and 0..199, with the pointer then
    // placed at (160, 100).
    mouse_set_range(0, 0, w - 1, h - 1);
    mouse_set_speed(2, 2);
    mouse_set_position(w / 2, h / 2);
}

}  // namespace vintrel
