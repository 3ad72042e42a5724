// The text box: read-only text in lines, word-wrapped unless the item is
// selected, with a scroll bar when it is longer than the box.
#include <algorithm>

#include "gui/gui_internal.h"
#include "vintrel/font.h"
#include "vintrel/gfx.h"

namespace vintrel {

namespace {

int char_width(char c) {
    if (c == '\t') return 8 * text_width(text_font, " ");
    const char one[2] = {c, 0};
    return text_width(text_font, one);
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// One laid-out line: characters [begin, end) are drawn; the next line starts
// at `next`.
struct Line {
    const char* begin;
    const char* end;
    const char* next;
};

Line next_line(const char* p, int width, bool wrap) {
    const int room = width - 4;
    int used = 0;
    const char* q = p;
    while (*q && *q != '\n') {
        const int cw = char_width(*q);
        // A line holds at least one character, however narrow the box.
        if (used + cw >= room && q > p) break;
        used += cw;
        ++q;
    }
    if (!*q) return {p, q, q};
    if (*q == '\n') return {p, q, q + 1};
    if (!wrap) return {p, q, q};
    for (const char* s = q; s > p; --s) {
        if (is_space(*s)) {
            const char* after = s + 1;
            if (*after == '\n') ++after;
            return {p, s, after};
        }
    }
    return {p, q, q};
}

int count_lines(const char* text, int width, bool wrap) {
    int lines = 0;
    for (const char* p = text; *p;) {
        p = next_line(p, width, wrap).next;
        ++lines;
    }
    return lines;
}

struct TextBox {
    DialogItem* d;
    const char* text;
    bool wrap;
    int rows;
    int& lines() { return d->arg_a; }
    int& top() { return d->arg_b; }
    bool scrolls() { return lines() > rows; }
};

TextBox textbox_of(DialogItem* d) {
    const char* text = static_cast<const char*>(d->data);
    return {d, text ? text : "", !(d->flags & GUI_ITEM_SELECTED), (d->height - 4) / text_line_height(text_font)};
}

void draw_textbox(TextBox& t) {
    DialogItem* d = t.d;
    Bitmap* b = screen_bitmap;
    const int fh = text_line_height(text_font);
    const int x = d->x, y = d->y, w = d->width, h = d->height;
    const int ink = gui::drawing_color(d);
    t.lines() = count_lines(t.text, w, t.wrap);
    const bool bar = t.scrolls();
    if (!bar) t.top() = 0;
    const int layout_width = bar ? w - 13 : w - 1;
    const int right = x + w - (bar ? 14 : 2);

    rectfill(b, x + 2, y + 2, x + w - 1, y + 3, d->bg_color);
    int found = 0, ly = y + 4;
    text_mode(d->bg_color);
    for (const char* p = t.text; *p; ++found) {
        const Line line = next_line(p, layout_width, t.wrap);
        if (found >= t.top() && ly + fh - 1 < y + h - 1) {
            rectfill(b, x + 2, ly, x + 3, ly + fh - 1, d->bg_color);
            int px = x + 4;
            for (const char* c = line.begin; c < line.end; ++c) {
                const int cw = char_width(*c);
                if (*c == '\t') {
                    rectfill(b, px, ly, px + cw - 1, ly + fh - 1, d->bg_color);
                } else {
                    const char one[2] = {*c, 0};
                    textout(b, text_font, one, px, ly, ink);
                }
                px += cw;
            }
            if (px <= right) rectfill(b, px, ly, right, ly + fh - 1, d->bg_color);
            ly += fh;
        }
        p = line.next;
    }
    t.lines() = found;
    if (ly <= y + h - 1) rectfill(b, x + 2, ly, right, y + h - 1, d->bg_color);
    gui::draw_scrollable_frame(d, t.lines(), t.top(), t.rows);
}

int textbox_char(TextBox& t, int c) {
    const int lines = t.lines();
    if (lines <= 0) return GUI_RESULT_OK;
    const int page = (t.d->height - 3) / text_line_height(text_font);
    const int top = t.top();
    const int first = top == 0 ? 0 : top + 1;
    const int last = top + page - 1 < lines - 1 ? top + page - 2 : lines - 1;
    int now;
    switch (gui::key_scancode(c)) {
    case 71: now = 0; break;
    case 72: now = top - 1; break;
    case 73: now = top - (last - first); break;
    case 79: now = lines - page; break;
    case 80: now = top + 1; break;
    case 81: now = top + (last - first); break;
    default: return GUI_RESULT_OK;
    }
    now = std::max(std::min(now, lines - page), 0);
    if (now != top) {
        t.top() = now;
        gui::redraw(t.d);
    }
    return GUI_RESULT_USED_KEY;
}

}  // namespace

int dialog_proc_textbox(int message, DialogItem* d, int c) {
    TextBox t = textbox_of(d);
    switch (message) {
    case GUI_MSG_START: t.lines() = count_lines(t.text, d->width, t.wrap); return GUI_RESULT_OK;
    case GUI_MSG_DRAW: draw_textbox(t); return GUI_RESULT_OK;
    case GUI_MSG_CLICK:
        if (t.scrolls() && gui::mouse_x() >= d->x + d->width - 12)
            gui::scroll_bar_drag(d, t.lines(), &t.top(), t.rows);
        return GUI_RESULT_OK;
    case GUI_MSG_WANT_FOCUS: return t.scrolls() ? GUI_RESULT_WANT_FOCUS : GUI_RESULT_OK;
    case GUI_MSG_CHAR: return textbox_char(t, c);
    default: return GUI_RESULT_OK;
    }
}

}  // namespace vintrel
