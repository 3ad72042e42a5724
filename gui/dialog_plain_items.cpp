// Items that only draw (screen clear, boxes, a bitmap, labels) and the
// invisible keyboard-shortcut item.
#include "gui/gui_internal.h"
#include "vintrel/blit.h"
#include "vintrel/font.h"
#include "vintrel/gfx.h"
#include "vintrel/shapes.h"

namespace vintrel {

int dialog_proc_clear(int message, DialogItem* d, int) {
    if (message == GUI_MSG_DRAW) {
        bitmap_set_clip(screen_bitmap, 0, 0, screen_bitmap->width - 1, screen_bitmap->height - 1);
        fill_all(screen_bitmap, d->bg_color);
    }
    return GUI_RESULT_OK;
}

int dialog_proc_box(int message, DialogItem* d, int) {
    if (message == GUI_MSG_DRAW) {
        rectfill(screen_bitmap, d->x + 1, d->y + 1, d->x + d->width - 1, d->y + d->height - 1, d->bg_color);
        rect_outline(screen_bitmap, d->x, d->y, d->x + d->width, d->y + d->height, gui::drawing_color(d));
    }
    return GUI_RESULT_OK;
}

int dialog_proc_shadow_box(int message, DialogItem* d, int) {
    if (message == GUI_MSG_DRAW) {
        const int fg = gui::drawing_color(d);
        const int x = d->x, y = d->y, w = d->width, h = d->height;
        rectfill(screen_bitmap, x + 1, y + 1, x + w - 2, y + h - 2, d->bg_color);
        rect_outline(screen_bitmap, x, y, x + w - 1, y + h - 1, fg);
        vline(screen_bitmap, x + w, y + 1, y + h, fg);
        hline(screen_bitmap, x + 1, y + h, x + w, fg);
    }
    return GUI_RESULT_OK;
}

int dialog_proc_bitmap(int message, DialogItem* d, int) {
    if (message == GUI_MSG_DRAW && d->data)
        blit(static_cast<Bitmap*>(d->data), screen_bitmap, 0, 0, d->x, d->y, d->width, d->height);
    return GUI_RESULT_OK;
}

namespace {

int draw_label(DialogItem* d, bool centred) {
    Font* previous = text_font;
    if (d->data2) text_font = static_cast<Font*>(d->data2);
    text_mode(d->bg_color);
    gui_draw_text(screen_bitmap, static_cast<const char*>(d->data), d->x, d->y, gui::drawing_color(d), centred);
    text_font = previous;
    return GUI_RESULT_OK;
}

}  // namespace

int dialog_proc_text(int message, DialogItem* d, int) {
    return message == GUI_MSG_DRAW ? draw_label(d, false) : GUI_RESULT_OK;
}

int dialog_proc_ctext(int message, DialogItem* d, int) {
    return message == GUI_MSG_DRAW ? draw_label(d, true) : GUI_RESULT_OK;
}

int dialog_proc_keyboard(int message, DialogItem* d, int c) {
    auto function = reinterpret_cast<DialogKeyFunction>(d->data);
    switch (message) {
    case GUI_MSG_START:
        d->width = 0;
        d->height = 0;
        return GUI_RESULT_OK;
    case GUI_MSG_KEY: return function ? function() : GUI_RESULT_OK;
    case GUI_MSG_OTHER_CHAR: {
        const int scancode = gui::key_scancode(c);
        if (scancode == d->arg_a || scancode == d->arg_b)
            return GUI_RESULT_USED_KEY | (function ? function() : GUI_RESULT_OK);
        return GUI_RESULT_OK;
    }
    default: return GUI_RESULT_OK;
    }
}

}  // namespace vintrel
