// The frame and vertical scroll bar shared by the list box and the text
// box, and dragging it.
#include "gui/gui_internal.h"
#include "vintrel/gfx.h"
#include "vintrel/shapes.h"

namespace vintrel::gui {

namespace {

struct Thumb {
    int offset, length;  // from the top of the trough
};

Thumb thumb(const DialogItem* d, int count, int top, int rows) {
    const int trough = d->height - 4;
    return {(count / 2 + top * trough) / count, (rows * trough + count / 2) / count};
}

void outline_or_dots(const DialogItem* d, int x1, int y1, int x2, int y2) {
    if (has_focus(d))
        focus_dots(screen_bitmap, x1, y1, x2, y2, drawing_color(d), d->bg_color);
    else
        rect_outline(screen_bitmap, x1, y1, x2, y2, d->bg_color);
}

}  // namespace

void draw_scrollable_frame(DialogItem* d, int count, int top, int rows) {
    Bitmap* b = screen_bitmap;
    const int fg = drawing_color(d);
    const int x = d->x, y = d->y, w = d->width, h = d->height;
    rect_outline(b, x, y, x + w, y + h, fg);
    if (count <= rows) {
        outline_or_dots(d, x + 1, y + 1, x + w - 1, y + h - 1);
        return;
    }
    vline(b, x + w - 12, y + 1, y + h - 1, fg);
    outline_or_dots(d, x + 1, y + 1, x + w - 13, y + h - 1);
    outline_or_dots(d, x + w - 11, y + 1, x + w - 1, y + h - 1);

    const Thumb t = thumb(d, count, top, rows);
    const int left = x + w - 10, right = x + w - 2, trough_top = y + 2, trough_bottom = y + h - 2;
    const int thumb_top = trough_top + t.offset, thumb_bottom = thumb_top + t.length - 1;
    if (thumb_top > trough_top) rectfill(b, left, trough_top, right, thumb_top - 1, d->bg_color);
    if (Bitmap* pattern = t.length > 0 ? bitmap_create(2, 2) : nullptr) {
        putpixel(pattern, 0, 0, fg);
        putpixel(pattern, 1, 1, fg);
        putpixel(pattern, 1, 0, d->bg_color);
        putpixel(pattern, 0, 1, d->bg_color);
        draw_mode_set(DRAW_MODE_COPY_PATTERN, pattern, 0, 0);
        rectfill(b, left, thumb_top, right, thumb_bottom, 0);
        draw_mode_solid();
        bitmap_destroy(pattern);
    }
    if (thumb_bottom < trough_bottom) rectfill(b, left, thumb_bottom + 1, right, trough_bottom, d->bg_color);
}

void scroll_bar_drag(DialogItem* d, int count, int* top, int rows) {
    auto set_top = [&](int value) {
        if (value > count - rows) value = count - rows;
        if (value < 0) value = 0;
        if (value != *top) {
            *top = value;
            redraw(d);
        }
    };
    const int trough = d->height - 4;
    while (mouse_buttons()) {
        const Thumb t = thumb(d, count, *top, rows);
        const int thumb_top = d->y + 2 + t.offset;
        const int py = mouse_y();
        if (py < thumb_top) {
            set_top(*top - rows);
        } else if (py >= thumb_top + t.length) {
            set_top(*top + rows);
        } else {
            const int grab_y = py;
            while (mouse_buttons()) {
                set_top((trough / 2 + count * (mouse_y() + t.offset - grab_y)) / trough);
                dialog_broadcast(GUI_MSG_IDLE, 0);
                idle();
            }
            return;
        }
        dialog_broadcast(GUI_MSG_IDLE, 0);
        idle();
    }
}

}  // namespace vintrel::gui
