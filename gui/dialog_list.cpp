// The list box: items from a getter, one selected, optionally several
// flagged, scrolled by keys, clicks and the scroll bar.
#include <algorithm>
#include <cstring>

#include "gui/gui_internal.h"
#include "vintrel/font.h"
#include "vintrel/gfx.h"
#include "vintrel/keyboard.h"
#include "vintrel/timer.h"

namespace vintrel {

namespace {

// Shows and scrolls a list whose texts come from a getter function in data, with optional
// selection flags in data2. A List is built afresh for each message, while the selected index and
// the first visible row live in the item's arg_a and arg_b, so changes made through selected() and
// top() last. Clicks and keys first update the flags, then the selection, and then call clamp,
// which restores the range and scrolls the selection into view before the redraw.
struct List {
    DialogItem* d;
    int count, rows;
    uint8_t* flags;  // one per item, or none
    int& selected() { return d->arg_a; }
    int& top() { return d->arg_b; }
    bool scrolls() const { return count > rows; }
};

List list_of(DialogItem* d) {
    // A height of 100 with a line height of 8 gives 97 / 8 = 12 whole rows.
    List l{d, 0, (d->height - 3) / text_line_height(text_font), static_cast<uint8_t*>(d->data2)};
    // Index -1 asks the getter for the number of items instead of a text. Without a getter the
    // list is empty.
    if (auto getter = reinterpret_cast<DialogListGetter>(d->data)) getter(-1, &l.count);
    if (l.count < 0) l.count = 0;
    return l;
}

// First keeps the selection inside the list, then lowers top so that no rows stay blank at the end
// while items are hidden above, then scrolls just far enough to show the selection. With 30 items,
// 10 rows and top 0, selecting item 15 gives top 6.
void clamp(List& l) {
    if (l.count <= 0) {
        l.selected() = 0;
        l.top() = 0;
        return;
    }
    l.selected() = std::clamp(l.selected(), 0, l.count - 1);
    while (l.top() > 0 && l.top() + l.rows > l.count) --l.top();
    if (l.top() >= l.selected())
        l.top() = l.selected();
    else if (l.selected() > l.top() + l.rows - 1)
        l.top() = l.selected() - l.rows + 1;
}

// Flags every index between a and b inclusive that exists.
void flag_range(List& l, int a, int b, uint8_t value) {
    const int from = std::max(0, std::min(a, b)), to = std::min(l.count - 1, std::max(a, b));
    for (int i = from; i <= to; ++i) l.flags[i] = value;
}

void draw_list(List& l) {
    DialogItem* d = l.d;
    Bitmap* b = screen_bitmap;
    const int fg = gui::drawing_color(d);
    const int fh = text_line_height(text_font);
    const int x = d->x, y = d->y, w = d->width, h = d->height;
    // The last column rows may paint, leaving room for the scroll bar when there is one.
    const int limit = x + w - 2 - (l.scrolls() ? 12 : 0);
    const int text_room = w - (l.scrolls() ? 22 : 10);
    auto getter = reinterpret_cast<DialogListGetter>(d->data);
    for (int i = 0; i < l.rows; ++i) {
        const int index = l.top() + i;
        const int ry = y + 2 + i * fh;
        if (index >= l.count) {
            rectfill(b, x + 2, ry, limit, ry + fh - 1, d->bg_color);
            continue;
        }
        int ink = fg, paper = d->bg_color;
        // Tested before the flags, so the selected row looks the same whether it is flagged or
        // not.
        if (index == l.selected()) {
            ink = d->bg_color;
            paper = fg;
        } else if (l.flags && l.flags[index]) {
            ink = d->bg_color;
            paper = gui_color_disabled;
        }
        // The left margin, the text and the rest of the row are painted side by side in the row's
        // colour, with no clearing of the whole list first.
        rectfill(b, x + 2, ry, x + 9, ry + fh - 1, paper);
        char text[1024];
        const char* source = getter ? getter(index, nullptr) : nullptr;
        std::strncpy(text, source ? source : "", sizeof text - 1);
        // strncpy writes no terminator when the text fills the space it is given.
        text[sizeof text - 1] = 0;
        int n = int(std::strlen(text));
        while (n > 0 && text_width(text_font, text) >= text_room) text[--n] = 0;
        text_mode(paper);
        textout(b, text_font, text, x + 10, ry, ink);
        const int text_end = x + 10 + text_width(text_font, text);
        if (text_end <= limit) rectfill(b, text_end, ry, limit, ry + fh - 1, paper);
    }
    // rectfill swaps reversed corners, so empty strips are skipped.
    if (y + 2 + l.rows * fh <= y + h - 2) rectfill(b, x + 2, y + 2 + l.rows * fh, limit, y + h - 2, d->bg_color);
    gui::draw_scrollable_frame(d, l.count, l.top(), l.rows);
}

void idle_broadcast() { dialog_broadcast(GUI_MSG_IDLE, 0); }

void handle_click(List& l) {
    DialogItem* d = l.d;
    if (l.count <= 0) return;
    const int fh = text_line_height(text_font);
    const int py = gui::mouse_y();
    // With the list at y 20 and a line height of 8, a pointer at 47 is on row 25 / 8 = 3.
    // Positions outside the list are held to the first or last row.
    const int row = std::clamp((py - d->y - 2) / fh, 0, std::max(l.rows - 1, 0));
    int index = std::min({l.top() + row, l.top() + l.rows - 1, l.count - 1});
    // A pointer above or below the list picks the row just beyond the visible ones, which makes
    // clamp scroll by one line per call while the button is held.
    if (py <= d->y) index = std::max(index - 1, 0);
    if (py >= d->y + d->height) index = std::min(index + 1, l.count - 1);
    if (index == l.selected()) return;
    const int shift = key_shift_flags & KEYMOD_SHIFT, ctrl = key_shift_flags & KEYMOD_CTRL;
    // Has to run before the selection changes, because the range starts at the old one. While
    // dragging, Ctrl flags the range as well, so rows the pointer jumped over are not missed.
    if (l.flags && (shift || ctrl)) {
        if (shift || (d->flags & GUI_ITEM_DRAGGING))
            flag_range(l, l.selected(), index, 255);
        else
            l.flags[index] = 255;
    }
    const int old_top = l.top();
    l.selected() = index;
    clamp(l);
    gui::redraw(d);
    // Slows down scrolling by drag, less so for taller lists: a line height of 8 and a height of
    // 100 give 28. Idle messages go on during the wait.
    if (l.top() != old_top) timer_rest_callback(std::clamp(16 * fh - d->height, 10, 100), idle_broadcast);
}

int list_char(List& l, int c) {
    if (l.count <= 0) return GUI_RESULT_OK;
    const int last = std::min(l.top() + l.rows - 1, l.count - 1);
    const int old = l.selected();
    int now;
    switch (gui::key_scancode(c)) {
    case 72: now = old - 1; break;
    case 80: now = old + 1; break;
    case 71: now = 0; break;
    case 79: now = l.count - 1; break;
    // Goes to the top row first, and from there back by a page. With rows 10 to 14 visible, 12
    // goes to 10 and 10 goes to 6; the key below mirrors this.
    case 73: now = l.top() < old ? l.top() : old - (last - l.top()); break;
    case 81: now = old < last ? last : old + (last - l.top()); break;
    default: return GUI_RESULT_OK;
    }
    // A plain move drops all flags, Shift flags the range passed over, and Ctrl alone leaves them
    // as they are. now may still be outside the list here, so flag_range clips it and the single
    // write tests it.
    if (l.flags) {
        const int shift = key_shift_flags & KEYMOD_SHIFT, ctrl = key_shift_flags & KEYMOD_CTRL;
        if (!shift && !ctrl) {
            std::memset(l.flags, 0, size_t(l.count));
        } else if (shift) {
            flag_range(l, old, now, ctrl ? 1 : 255);
            if (ctrl && now >= 0 && now < l.count) l.flags[now] = 0;
        }
    }
    l.selected() = now;
    clamp(l);
    gui::redraw(l.d);
    return GUI_RESULT_USED_KEY;
}

}  // namespace

int dialog_proc_list(int message, DialogItem* d, int c) {
    List l = list_of(d);
    switch (message) {
    case GUI_MSG_START: clamp(l); return GUI_RESULT_OK;
    case GUI_MSG_DRAW: draw_list(l); return GUI_RESULT_OK;
    case GUI_MSG_CLICK: {
        if (l.scrolls() && gui::mouse_x() >= d->x + d->width - 10) {
            gui::scroll_bar_drag(d, l.count, &l.top(), l.rows);
            return GUI_RESULT_OK;
        }
        // Without Ctrl a click starts a new set of flags. The redraw is needed here because
        // handle_click returns early when the row is already selected.
        if (l.flags && !(key_shift_flags & KEYMOD_CTRL)) {
            bool any = false;
            for (int i = 0; i < l.count; ++i) {
                any = any || l.flags[i];
                l.flags[i] = 0;
            }
            if (any) gui::redraw(d);
        }
        handle_click(l);
        while (gui::mouse_buttons()) {
            dialog_broadcast(GUI_MSG_IDLE, 0);
            // Set only around this call, so that handle_click can tell a drag from the first
            // press.
            d->flags |= GUI_ITEM_DRAGGING;
            handle_click(l);
            d->flags &= ~GUI_ITEM_DRAGGING;
            gui::idle();
        }
        return GUI_RESULT_OK;
    }
    case GUI_MSG_DOUBLE_CLICK: {
        if (l.scrolls() && gui::mouse_x() >= d->x + d->width - 10) return GUI_RESULT_OK;
        if (!(d->flags & GUI_ITEM_EXIT) || l.count <= 0) return GUI_RESULT_OK;
        const int before = l.selected();
        // The second click is first handled as an ordinary one. The dialog closes only if it left
        // the selection where it was; on another row it just selects.
        d->handler(GUI_MSG_CLICK, d, 0);
        return d->arg_a == before ? GUI_RESULT_CLOSE : GUI_RESULT_OK;
    }
    case GUI_MSG_KEY: return (l.count > 0 && (d->flags & GUI_ITEM_EXIT)) ? GUI_RESULT_CLOSE : GUI_RESULT_OK;
    case GUI_MSG_WANT_FOCUS: return GUI_RESULT_WANT_FOCUS;
    case GUI_MSG_CHAR: return list_char(l, c);
    default: return GUI_RESULT_OK;
    }
}

}  // namespace vintrel
