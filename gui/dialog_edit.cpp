// The single-line edit box: a text buffer with a cursor, scrolled so that
// the cursor stays visible.
#include <cstring>

#include "gui/gui_internal.h"
#include "vintrel/font.h"
#include "vintrel/gfx.h"

namespace vintrel {

namespace {

// Edits a caller's zero-terminated buffer in place and draws the part of it around the cursor.
// arg_b is the cursor and arg_a the greatest length, so the buffer needs room for arg_a + 1 bytes.
// No scroll position is stored: drawing and clicking both work it out from the cursor with
// window_start, which keeps clicks in step with what is shown.
int char_width(char c) {
    const char one[2] = {c, 0};
    return text_width(text_font, one);
}

// The first character shown: the longest run ending at the cursor (a space
// there when it is at the end) that fits the width.
int window_start(const char* text, int length, int cursor, int width) {
    // With characters 8 wide, a width of 40 and the cursor at the end of 10 characters, the space
    // takes 8 and four more characters fit, so the start is 6.
    int used = char_width(cursor < length ? text[cursor] : ' ');
    int start = cursor;
    while (start > 0 && used + char_width(text[start - 1]) <= width) used += char_width(text[--start]);
    return start;
}

void draw_edit(DialogItem* d, const char* text, int length) {
    Bitmap* b = screen_bitmap;
    const int fg = gui::drawing_color(d);
    const int cursor = d->arg_b;
    int p = d->x;
    // Runs one step past the text so that a cursor at the end has a blank cell to be shown in.
    for (int i = window_start(text, length, cursor, d->width); i <= length; ++i) {
        const char ch = i < length ? text[i] : ' ';
        const int cw = char_width(ch);
        if (p + cw - d->x > d->width) break;
        const bool inverted = i == cursor && gui::has_focus(d);
        text_mode(inverted ? fg : d->bg_color);
        const char one[2] = {ch, 0};
        textout(b, text_font, one, p, d->y, inverted ? d->bg_color : fg);
        p += cw;
    }
    if (p <= d->x + d->width - 1) rectfill(b, p, d->y, d->x + d->width - 1, d->y + text_line_height(text_font) - 1, d->bg_color);
}

}  // namespace

int dialog_proc_edit(int message, DialogItem* d, int c) {
    char* text = static_cast<char*>(d->data);
    int length = int(std::strlen(text));
    // The text may have been changed since the last message, so the cursor is brought back into
    // range each time.
    if (d->arg_b > length) d->arg_b = length;
    if (d->arg_b < 0) d->arg_b = 0;
    switch (message) {
    case GUI_MSG_START: d->arg_b = length; return GUI_RESULT_OK;
    case GUI_MSG_DRAW: draw_edit(d, text, length); return GUI_RESULT_OK;
    case GUI_MSG_CLICK: {
        const int px = gui::mouse_x();
        // Must use the old cursor, since that is what the text on screen was scrolled for. A click
        // past the last character leaves i at length.
        int i = window_start(text, length, d->arg_b, d->width);
        for (int p = d->x; i < length; ++i) {
            p += char_width(text[i]);
            if (p > px) break;
        }
        d->arg_b = i < 0 ? 0 : i > length ? length : i;
        gui::redraw(d);
        return GUI_RESULT_OK;
    }
    case GUI_MSG_KEY:
    case GUI_MSG_WANT_FOCUS:
    // Answering a lost focus this way keeps it when no other item takes it, as when the pointer
    // moves onto empty space; see dialog_offer_focus.
    case GUI_MSG_LOST_FOCUS: return GUI_RESULT_WANT_FOCUS;
    case GUI_MSG_CHAR: {
        const int ch = gui::key_character(c);
        switch (gui::key_scancode(c)) {
        case 71: d->arg_b = 0; break;
        case 79: d->arg_b = length; break;
        case 75:
            if (d->arg_b > 0) --d->arg_b;
            break;
        case 77:
            if (d->arg_b < length) ++d->arg_b;
            break;
        case 83:
            // The count takes the terminator along: with length 5 and cursor 2, the bytes at 3, 4
            // and 5 move down by one.
            if (d->arg_b < length) std::memmove(text + d->arg_b, text + d->arg_b + 1, size_t(length - d->arg_b));
            break;
        case 14:
            if (d->arg_b > 0) {
                --d->arg_b;
                std::memmove(text + d->arg_b, text + d->arg_b + 1, size_t(length - d->arg_b));
            }
            break;
        case 28:
            if (!(d->flags & GUI_ITEM_EXIT)) return GUI_RESULT_OK;
            gui::redraw(d);
            return GUI_RESULT_CLOSE;
        // Left unused, so that handle_key can pass it on to dialog_move_focus.
        case 15: return GUI_RESULT_OK;
        default:
            // Control characters go back to the dialog, which lets Escape close it.
            if (ch < 32) return GUI_RESULT_OK;
            // A full buffer drops the character but still reports the key as used, so it can't set
            // off another item's shortcut.
            if (length < d->arg_a) {
                std::memmove(text + d->arg_b + 1, text + d->arg_b, size_t(length - d->arg_b + 1));
                text[d->arg_b++] = char(ch);
            }
        }
        gui::redraw(d);
        return GUI_RESULT_USED_KEY;
    }
    default: return GUI_RESULT_OK;
    }
}

}  // namespace vintrel
