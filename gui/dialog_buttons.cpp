// The push button and the items that share its input behaviour and draw
// differently: check box, radio button, icon button.
#include "gui/gui_internal.h"
#include "vintrel/font.h"
#include "vintrel/gfx.h"
#include "vintrel/shapes.h"
#include "vintrel/stretch.h"

namespace vintrel {

namespace {

// Draws four kinds of item and gives them one input routine, with GUI_ITEM_SELECTED as their whole
// pressed or checked state. Each handler draws its own look and passes clicks, keys and focus
// questions to button_input, which hands a click to track_press until the mouse button is let go.
// An item with GUI_ITEM_EXIT closes the dialog when activated, and one without it flips its flag
// and keeps it. The radio button adds a broadcast that clears the rest of its group.
bool selected(const DialogItem* d) { return d->flags & GUI_ITEM_SELECTED; }

// A pressed button swaps its two colours and moves one pixel right and down. At x 10 and width 40
// the outline covers columns 10 to 49 with the shadow in column 50; pressed, it covers 11 to 50
// and so paints over the shadow. The drawing thus reaches one pixel past the item's width and
// height.
void draw_button(DialogItem* d) {
    Bitmap* b = screen_bitmap;
    const int x = d->x, y = d->y, w = d->width, h = d->height;
    const int o = selected(d) ? 1 : 0;
    const int fill = selected(d) ? gui::drawing_color(d) : d->bg_color;
    const int ink = selected(d) ? d->bg_color : gui::drawing_color(d);
    rectfill(b, x + o + 1, y + o + 1, x + w + o - 2, y + h + o - 2, fill);
    rect_outline(b, x + o, y + o, x + w + o - 1, y + h + o - 1, ink);
    text_mode(-1);
    gui_draw_text(b, static_cast<const char*>(d->data), x + w / 2 + o, y + h / 2 + o - text_line_height(text_font) / 2,
                  ink, 1);
    // The shift uncovers the left column and top row, which get the background colour; a released
    // button gets its shadow instead.
    if (selected(d)) {
        vline(b, x, y, y + h - 1, d->bg_color);
        hline(b, x, y, x + w - 1, d->bg_color);
    } else {
        vline(b, x + w, y + 1, y + h - 1, d->fg_color);
        hline(b, x + 1, y + h, x + w, d->fg_color);
    }
    // An exit button shows no focus dots while it is held down; a button that stays pressed keeps
    // them.
    if (gui::has_focus(d) && !(selected(d) && (d->flags & GUI_ITEM_EXIT)))
        gui::focus_dots(b, x + o + 1, y + o + 1, x + w + o - 2, y + h + o - 2, ink, fill);
}

// Tracks the pointer while a button is held: the item shows pressed while
// the pointer is over it (the other way round for a plain button that was
// already pressed). Released over an exit button, it closes the dialog.
int track_press(DialogItem* d) {
    // Read once before the loop, because the loop changes the flag it depends on. A plain button
    // that was already on goes off while the pointer is over it, so releasing there leaves it off
    // and releasing outside leaves it on.
    const bool invert = !(d->flags & GUI_ITEM_EXIT) && selected(d);
    while (gui::mouse_buttons()) {
        const int px = gui::mouse_x(), py = gui::mouse_y();
        bool inside = px >= d->x && px < d->x + d->width && py >= d->y && py < d->y + d->height;
        if (invert) inside = !inside;
        // Redrawn only when the state changes, not on each pass.
        if (inside != selected(d)) {
            d->flags ^= GUI_ITEM_SELECTED;
            gui::redraw(d);
        }
        // The dialog's main loop stands still while this one runs, so the items get their idle
        // messages from here.
        dialog_broadcast(GUI_MSG_IDLE, 0);
        gui::idle();
    }
    if ((d->flags & GUI_ITEM_EXIT) && selected(d)) {
        // Cleared before closing, so that the item is not still pressed when the same table is run
        // again.
        d->flags &= ~GUI_ITEM_SELECTED;
        return GUI_RESULT_CLOSE;
    }
    return GUI_RESULT_OK;
}

// The push button's answers to everything but drawing.
int button_input(int message, DialogItem* d) {
    switch (message) {
    case GUI_MSG_WANT_FOCUS: return GUI_RESULT_WANT_FOCUS;
    case GUI_MSG_KEY:
        // A key closes the dialog without going through the pressed state.
        if (d->flags & GUI_ITEM_EXIT) return GUI_RESULT_CLOSE;
        d->flags ^= GUI_ITEM_SELECTED;
        gui::redraw(d);
        return GUI_RESULT_OK;
    case GUI_MSG_CLICK: return track_press(d);
    default: return GUI_RESULT_OK;
    }
}

}  // namespace

int dialog_proc_button(int message, DialogItem* d, int) {
    if (message == GUI_MSG_DRAW) {
        draw_button(d);
        return GUI_RESULT_OK;
    }
    return button_input(message, d);
}

// The label comes first and the box stands to its right, half a line height after the text. The
// box is sized by the item's height alone; the width counts only for the pointer test in
// track_press.
int dialog_proc_check(int message, DialogItem* d, int) {
    if (message != GUI_MSG_DRAW) return button_input(message, d);
    Bitmap* b = screen_bitmap;
    const int fg = gui::drawing_color(d);
    const int x = d->x, y = d->y, h = d->height;
    const int font_h = text_line_height(text_font);
    const char* label = static_cast<const char*>(d->data);
    text_mode(d->bg_color);
    gui_draw_text(b, label, x, y + (h - font_h + gui_text_baseline) / 2, fg, 0);
    const int bx = x + gui_text_length(label) + font_h / 2;
    rectfill(b, bx + 1, y + 1, bx + h - 1, y + h - 1, d->bg_color);
    rect_outline(b, bx, y, bx + h, y + h, fg);
    if (selected(d)) {
        line(b, bx, y, bx + h, y + h, fg);
        line(b, bx, y + h, bx + h, y, fg);
    }
    if (gui::has_focus(d)) gui::focus_dots(b, bx + 1, y + 1, bx + h - 1, y + h - 1, fg, d->bg_color);
    return GUI_RESULT_OK;
}

// arg_a is the group number, and arg_b chooses the shape: 1 draws a square, any other value a
// circle.
int dialog_proc_radio(int message, DialogItem* d, int c) {
    switch (message) {
    case GUI_MSG_DRAW: {
        Bitmap* b = screen_bitmap;
        const int fg = gui::drawing_color(d);
        const int x = d->x, y = d->y, h = d->height;
        const int font_h = text_line_height(text_font);
        text_mode(d->bg_color);
        gui_draw_text(b, static_cast<const char*>(d->data), x + h + font_h, y + (h - font_h + gui_text_baseline) / 2,
                      fg, 0);
        rectfill(b, x + 1, y + 1, x + h - 1, y + h - 1, d->bg_color);
        if (d->arg_b == 1) {
            rect_outline(b, x, y, x + h, y + h, fg);
            // The mark is inset by a quarter of the height: for h 16, i is 4 and the filled square
            // runs from x + 4 to x + 12.
            const int i = (h / 2) / 2;
            if (selected(d)) rectfill(b, x + i, y + i, x + h - i, y + h - i, fg);
        } else {
            circle(b, x + h / 2, y + h / 2, h / 2, fg);
            if (selected(d)) circlefill(b, x + h / 2, y + h / 2, (h / 2) / 2, fg);
        }
        if (gui::has_focus(d)) gui::focus_dots(b, x + 1, y + 1, x + h - 1, y + h - 1, fg, d->bg_color);
        return GUI_RESULT_OK;
    }
    case GUI_MSG_CLICK:
    case GUI_MSG_KEY: {
        // A click or key on the selected button does nothing, so the user can't leave the group
        // without a selection this way.
        if (selected(d)) return GUI_RESULT_OK;
        const int result = button_input(message, d);
        // Reached with the flag set only if the press was completed; a pointer released outside
        // leaves the rest of the group as it was.
        if (selected(d) && !(d->flags & GUI_ITEM_EXIT)) {
            // Cleared first so the broadcast leaves this one alone.
            d->flags &= ~GUI_ITEM_SELECTED;
            dialog_broadcast(GUI_MSG_RADIO, d->arg_a);
            d->flags |= GUI_ITEM_SELECTED;
        }
        return result;
    }
    case GUI_MSG_RADIO:
        // c carries the group number of the button just chosen, so other groups in the same dialog
        // keep their selection.
        if (c == d->arg_a && selected(d)) {
            d->flags &= ~GUI_ITEM_SELECTED;
            gui::redraw(d);
        }
        return button_input(message, d);
    default: return button_input(message, d);
    }
}

// data is the normal image, data2 an optional pressed one and data3 an optional disabled one.
// Without data2 the normal image is shifted by arg_a pixels to look pressed, 2 when arg_a is not
// positive. arg_b is the inset of the focus dots, 2 when it is 0.
int dialog_proc_icon(int message, DialogItem* d, int) {
    if (message != GUI_MSG_DRAW) return button_input(message, d);
    Bitmap* b = screen_bitmap;
    const int x = d->x, y = d->y, w = d->width, h = d->height;
    auto* image = static_cast<Bitmap*>(d->data);
    int indent = 0;
    if (d->data2 && selected(d))
        image = static_cast<Bitmap*>(d->data2);
    else if (selected(d))
        indent = d->arg_a <= 0 ? 2 : d->arg_a;
    // Tested last, so the disabled image wins over the pressed one.
    if (d->data3 && (d->flags & GUI_ITEM_DISABLED)) image = static_cast<Bitmap*>(d->data3);
    if (image)
        stretch_blit(image, b, 0, 0, image->width - indent, image->height - indent, x + indent, y + indent, w - indent,
                     h - indent);
    if (gui::has_focus(d) && !(selected(d) && (d->flags & GUI_ITEM_EXIT))) {
        const int inset = d->arg_b == 0 ? 2 : d->arg_b;
        for (int i = inset; i < w - 1 - inset; i += 2) {
            putpixel(b, x + i + indent, y + inset + indent, d->fg_color);
            putpixel(b, x + i + indent, y + h - 1 - inset + indent, d->fg_color);
        }
        for (int i = inset; i < h - 1 - inset; i += 2) {
            putpixel(b, x + inset + indent, y + i + indent, d->fg_color);
            putpixel(b, x + w - 1 - inset + indent, y + i + indent, d->fg_color);
        }
    }
    // The shifted image leaves strips at the top and left uncovered, which would still show the
    // unpressed image.
    for (int i = 0; i < indent; ++i) {
        hline(b, x, y + i, x + w - 1, d->bg_color);
        vline(b, x + i, y, y + h - 1, d->bg_color);
    }
    return GUI_RESULT_OK;
}

}  // namespace vintrel
