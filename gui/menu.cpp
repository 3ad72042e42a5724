// Menus: laying out, drawing and running menu bars and pop-ups with
// submenus, the pointer and the keyboard; the menu-bar dialog item.
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "gui/gui_internal.h"
#include "vintrel/blit.h"
#include "vintrel/font.h"
#include "vintrel/gfx.h"
#include "vintrel/keyboard.h"
#include "vintrel/shapes.h"

namespace vintrel {

namespace gui {

namespace {

// Each open menu is one run of menu_loop with its MenuState on the stack. It saves the screen
// beneath, follows pointer and keys until an Outcome is set, and calls itself for a submenu,
// passing its own state as parent. A choice travels back up through chosen_callback, and the
// outermost menu calls it; -1 means the menu closed without a choice. Keys meant for a menu
// further up are queued with key_simulate before the inner one closes.
constexpr int KEY_ESC = 0x011B;

// The label before a Tab, and the second column after it (none without a Tab).
struct Columns {
    char first[1024];
    // Points into the item's own text, so it is valid only while that text is.
    const char* second;
};

Columns columns(const char* text) {
    Columns c;
    const char* tab = std::strchr(text, '\t');
    // Longer labels are cut to 1023 bytes to leave room for the terminator.
    const size_t n = std::min(tab ? size_t(tab - text) : std::strlen(text), sizeof c.first - 1);
    std::memcpy(c.first, text, n);
    c.first[n] = 0;
    c.second = tab ? tab + 1 : nullptr;
    return c;
}

int label_width(const MenuItem& item) { return gui_text_length(columns(item.text).first); }
int item_height() { return text_line_height(text_font) + 4; }
// Empty text marks a separator, while null text ends the item array.
bool separator(const MenuItem& item) { return !item.text[0]; }

struct ItemBox {
    int x, y, width;
};

// Bar items lie side by side, so a position is the sum of the widths before it. With m->x at 10
// and labels 32 and 40 pixels wide, the second box starts at 11 + 48 = 59 and is 56 wide. Pop-up
// items are stacked rows inside the one-pixel frame.
ItemBox item_box(const MenuState* m, int index) {
    if (m->bar) {
        int x = m->x + 1;
        for (int i = 0; i < index; ++i) x += label_width(m->items[i]) + 16;
        return {x, m->y + 1, label_width(m->items[index]) + 16};
    }
    return {m->x + 1, m->y + 1 + index * item_height(), m->width - 2};
}

int item_under_pointer(const MenuState* m) {
    const int px = mouse_x(), py = mouse_y();
    for (int i = 0; i < m->count; ++i) {
        const ItemBox b = item_box(m, i);
        if (px >= b.x && px < b.x + b.width && py >= b.y && py < b.y + item_height())
            return separator(m->items[i]) ? -1 : i;
    }
    return -1;
}

void draw_item(const MenuState* m, int index) {
    Bitmap* s = screen_bitmap;
    const MenuItem& item = m->items[index];
    const ItemBox b = item_box(m, index);
    const int fh = text_line_height(text_font);
    const bool chosen = index == m->selected;
    int ink = gui_color_fg, paper = gui_color_bg;
    if (item.flags & MENU_ITEM_DISABLED) {
        ink = gui_color_disabled;
        // A disabled item keeps its ink when selected, but its paper still shows where the
        // selection is.
        paper = chosen ? gui_color_fg : gui_color_bg;
    } else if (chosen) {
        ink = gui_color_bg;
        paper = gui_color_fg;
    }
    // The corners are inclusive, so fh + 3 fills exactly the fh + 4 rows of item_height.
    rectfill(s, b.x, b.y, b.x + b.width - 1, b.y + fh + 3, paper);
    text_mode(paper);
    if (separator(item)) {
        hline(s, b.x, b.y + fh / 2 + 2, b.x + b.width - 1, ink);
        return;
    }
    const Columns c = columns(item.text);
    gui_draw_text(s, c.first, b.x + 8, b.y + 1, ink, 0);
    // The second column is aligned to the right edge, eight pixels in.
    if (c.second) gui_draw_text(s, c.second, b.x + b.width - 8 - gui_text_length(c.second), b.y + 1, ink, 0);
    if (item.flags & MENU_ITEM_CHECKED) {
        line(s, b.x + 1, b.y + fh / 2 + 1, b.x + 3, b.y + fh + 1, ink);
        line(s, b.x + 3, b.y + fh + 1, b.x + 6, b.y + 2, ink);
    }
}

// The next item that is not a separator, `step` (+1 or -1) at a time,
// wrapping; the same index when there is none.
int neighbour(const MenuState* m, int from, int step) {
    int i = from;
    for (int n = 0; n < m->count; ++n) {
        // The remainder of a negative number is negative in C++, hence the second step: from 0 by
        // -1 among 4 items gives -1, then 3. With nothing selected, -1 by +1 gives 0. An empty
        // menu skips the loop and so the division by zero.
        i = ((i + step) % m->count + m->count) % m->count;
        if (!separator(m->items[i])) return i;
    }
    return from;
}

int shortcut_item(const MenuState* m, int letter) {
    // label_shortcut returns 0 for a label without a shortcut, so letter 0 would otherwise match
    // the first such item.
    if (!letter) return -1;
    for (int i = 0; i < m->count; ++i)
        if (label_shortcut(m->items[i].text) == ascii_lower(letter)) return i;
    return -1;
}

bool pointer_inside(const MenuState* m) {
    const int px = mouse_x(), py = mouse_y();
    // The far edges are inclusive because the shadow drawn by menu_draw occupies column x + width
    // and row y + height.
    return px >= m->x && px <= m->x + m->width && py >= m->y && py <= m->y + m->height;
}

// Dragging into another open menu: an ancestor has an item under the pointer
// other than its selection.
bool pointer_in_other_ancestor_item(const MenuState* m) {
    for (const MenuState* a = m->parent; a; a = a->parent) {
        const int found = item_under_pointer(a);
        if (found >= 0 && found != a->selected) return true;
    }
    return false;
}

// menu_loop runs until one of these is set; chosen is an index into that menu's items.
struct Outcome {
    int chosen = -1;
    bool close = false;
};

// One key in an open menu.
void menu_key(MenuState* m, int key, Outcome* out) {
    const int scancode = key_scancode(key);
    const int ch = key_character(key);
    const MenuItem* sel = m->selected >= 0 ? &m->items[m->selected] : nullptr;
    const bool parent_is_bar = m->parent && m->parent->bar;
    if (ch == 27) {
        out->close = true;
        return;
    }
    switch (scancode) {
    case 28:
    case 57:
        if (m->selected >= 0) out->chosen = m->selected;
        return;
    case 75:
        if (parent_is_bar) {
            // These keys are for the bar's loop, which reads them once this menu has closed: 75
            // moves its selection back and 80 opens the submenu found there, if any.
            key_simulate(75 << 8);
            key_simulate(80 << 8);
            out->close = true;
        } else if (m->parent) {
            out->close = true;
        } else if (m->bar) {
            m->selected = neighbour(m, m->selected, -1);
        }
        return;
    case 72:
        if (!m->bar) m->selected = neighbour(m, m->selected, -1);
        return;
    case 77:
    case 80: {
        const bool right = scancode == 77;
        // An item without a submenu has nothing to open here, so the bar is sent on to its next
        // item in the same way.
        if (right && !(sel && sel->submenu) && parent_is_bar) {
            key_simulate(77 << 8);
            key_simulate(80 << 8);
            out->close = true;
            return;
        }
        // Scancode 77 opens a submenu from a pop-up and 80 opens one from the bar. Otherwise each
        // of them advances the selection along its own kind of menu.
        if (sel && sel->submenu && ((right && !m->bar) || (!right && m->bar)))
            out->chosen = m->selected;
        else if ((right && m->bar) || (!right && !m->bar))
            m->selected = neighbour(m, m->selected, +1);
        return;
    }
    default: break;
    }
    int letter = ch;
    if (!m->parent) {
        if (ch == 0) {
            letter = scancode_character(scancode);
            if (shortcut_item(m, letter) < 0) letter = 0;
        }
    } else if (ch == 0) {
        // A key without a character is tried as a shortcut of the outermost menu, which then takes
        // it over from this one.
        const MenuState* top = m;
        int levels = 0;
        while (top->parent) {
            top = top->parent;
            ++levels;
        }
        const int alt_letter = scancode_character(scancode);
        if (shortcut_item(top, alt_letter) >= 0) {
            // This menu closes by itself and the outermost must stay, so only the menus between
            // them need a key. At two levels down, one KEY_ESC is queued; at one level, none.
            for (int i = 1; i < levels; ++i) key_simulate(KEY_ESC);
            // The letter goes into the low byte so that the outermost loop handles the key as an
            // ordinary shortcut.
            key_simulate(scancode << 8 | alt_letter);
            out->close = true;
            return;
        }
    }
    const int found = shortcut_item(m, letter);
    if (found >= 0) {
        m->selected = found;
        out->chosen = found;
    }
}

}  // namespace

void menu_layout(MenuState* m, MenuItem* items, MenuState* parent, int bar, int x, int y, int min_w, int min_h) {
    const int fh = text_line_height(text_font);
    m->items = items;
    m->parent = parent;
    m->bar = bar;
    m->x = x;
    m->y = y;
    // Both sizes start at 2 for the frame. A bar adds up its label widths, while a pop-up takes
    // the widest and adds a row per item: three items with fh 8 give a height of 2 + 36 = 38.
    int w = 2, h = bar ? fh + 6 : 2, second = 0, count = 0;
    for (; items[count].text; ++count) {
        const int lw = label_width(items[count]);
        if (bar) {
            w += lw + 16;
        } else {
            h += fh + 4;
            w = std::max(w, lw + 16);
        }
        if (const char* col = columns(items[count].text).second) second = std::max(second, gui_text_length(col));
    }
    if (second) w += second + 16;
    m->width = std::max(w, min_w);
    m->height = std::max(h, min_h);
    m->count = count;
    m->selected = -1;
    // menu_loop later reads null here as "no submenu supplied a callback".
    m->chosen_callback = nullptr;
}

void menu_draw(MenuState* m) {
    Bitmap* s = screen_bitmap;
    const int x = m->x, y = m->y, w = m->width, h = m->height;
    rect_outline(s, x, y, x + w - 1, y + h - 1, gui_color_fg);
    // The shadow lies one pixel outside the frame, so a menu covers width + 1 by height + 1
    // pixels; saving and restoring use that size.
    vline(s, x + w, y + 1, y + h, gui_color_fg);
    hline(s, x + 1, y + h, x + w, gui_color_fg);
    for (int i = 0; i < m->count; ++i) draw_item(m, i);
}

int menu_loop(MenuItem* items, MenuState* parent, int bar, int x, int y, int reposition, int* result, int min_w,
              int min_h) {
    MenuState m;
    // A button already down when the menu opens counts as a drag, so the press that opened it does
    // not close it from outside.
    bool held = mouse_buttons() != 0;
    scare();
    menu_layout(&m, items, parent, bar, x, y, min_w, min_h);
    if (reposition) {
        const int sw = gfx_current_driver ? gfx_current_driver->view_width : 0;
        const int sh = gfx_current_driver ? gfx_current_driver->view_height : 0;
        // The extra 1 keeps the shadow on screen: a menu 100 wide on a 320-pixel view goes no
        // further right than 219. Applying the 0 last puts the left edge of an oversized menu in
        // view.
        m.x = std::max(std::min(m.x, sw - m.width - 1), 0);
        m.y = std::max(std::min(m.y, sh - m.height - 1), 0);
    }
    // Without memory for the copy the menu still runs, but nothing is put back when it closes.
    Bitmap* saved = bitmap_create(m.width + 1, m.height + 1);
    if (saved)
        blit(screen_bitmap, saved, m.x, m.y, 0, 0, m.width + 1, m.height + 1);
    else
        errno = ENOMEM;
    m.selected = item_under_pointer(&m);
    // A pop-up opened with no button down and no item under the pointer starts at item 0, ready
    // for the keyboard.
    if (m.selected < 0 && !mouse_buttons() && !bar && m.count > 0) m.selected = 0;
    unscare();

    int last_found = item_under_pointer(&m);
    bool first_pass = true;
    Outcome out;
    while (out.chosen < 0 && !out.close) {
        const int previous = m.selected;
        const int found = item_under_pointer(&m);
        const int buttons = mouse_buttons();
        // With no button down the pointer takes the selection only when it reaches a different
        // item, so a resting pointer does not undo a move made by key.
        if (buttons || found != last_found) m.selected = found;
        last_found = found;

        if (buttons) {
            // A fresh press outside closes the menu. During a drag it stays open until the pointer
            // reaches another item of an ancestor, whose loop then picks that item up.
            if (!pointer_inside(&m) && (!held || pointer_in_other_ancestor_item(&m))) {
                out.close = true;
            } else {
                // A submenu opens as soon as the button is down on its item; other items wait for
                // the release.
                if (m.selected >= 0 && items[m.selected].submenu) out.chosen = m.selected;
                held = true;
                key_clear_buffer();
            }
        } else {
            if (held && m.selected >= 0) out.chosen = m.selected;
            held = false;
            if (out.chosen < 0 && key_pressed()) menu_key(&m, key_read(), &out);
        }

        {
            Scared s;
            if (first_pass) {
                menu_draw(&m);
            } else if (m.selected != previous) {
                if (previous >= 0) draw_item(&m, previous);
                if (m.selected >= 0) draw_item(&m, m.selected);
            }
        }
        first_pass = false;

        // Clearing the choice before the submenu test keeps the menu open and also stops a
        // disabled item from opening its submenu.
        if (out.chosen >= 0 && (items[out.chosen].flags & MENU_ITEM_DISABLED)) out.chosen = -1;
        if (out.chosen >= 0 && items[out.chosen].submenu) {
            int cx, cy;
            if (bar) {
                cx = item_box(&m, out.chosen).x + 6;
                cy = m.y + text_line_height(text_font) + 8;
            } else {
                cx = m.x + 2 * m.width / 3;
                cy = m.y + item_height() * out.chosen + text_line_height(text_font) / 4 + 2;
            }
            // A submenu closed without a choice leaves this menu running. Otherwise chosen stays
            // set, this loop ends too, and the whole chain closes.
            if (menu_loop(items[out.chosen].submenu, &m, 0, cx, cy, 1, nullptr, 0, 0) < 0) {
                out.chosen = -1;
                // Without this, the release that closed the submenu could choose its parent item.
                // It also lets a button still held outside close this menu in turn.
                held = false;
                last_found = item_under_pointer(&m);
            }
        }
        // The bar gives up control once the pointer has left it, but the key test keeps it open
        // for keys a submenu has just queued.
        if (out.chosen < 0 && !out.close && bar && !mouse_buttons() && !key_pressed() && !pointer_inside(&m))
            out.close = true;
        if (out.chosen < 0 && !out.close) idle();
    }

    if (result) *result = 0;
    const int chosen = out.close ? -1 : out.chosen;
    if (chosen >= 0) {
        // Null means that the item was picked here or that the submenu's item had no callback. In
        // either case this menu's item becomes the active one and supplies its own callback.
        if (!m.chosen_callback) {
            gui_active_menu_item = &items[chosen];
            m.chosen_callback = items[chosen].callback;
        }
        if (parent) {
            parent->chosen_callback = m.chosen_callback;
        } else if (m.chosen_callback) {
            // By now the submenus have restored what they covered, but this menu is still on
            // screen while the callback runs.
            const int r = m.chosen_callback();
            if (result) *result = r;
        }
    }
    if (saved) {
        Scared s;
        blit(saved, screen_bitmap, 0, 0, m.x, m.y, m.width + 1, m.height + 1);
        bitmap_destroy(saved);
    }
    return chosen;
}

}  // namespace gui

int menu_run(MenuItem* menu, int x, int y) {
    // The result is the index in the outermost menu, even when the pick was made in a submenu; the
    // callback's return value is dropped.
    const int chosen = gui::menu_loop(menu, nullptr, 0, x, y, 1, nullptr, 0, 0);
    gui::wait_release();
    return chosen;
}

int dialog_proc_menu(int message, DialogItem* d, int c) {
    auto* items = static_cast<MenuItem*>(d->data);
    if (!items) return GUI_RESULT_OK;
    MenuState m;
    auto run_bar = [&] {
        int result = 0;
        // The bar's frame lies one pixel outside the item on each side, hence the -1 and +2. The
        // callback's result comes back as the dialog answer.
        gui::menu_loop(items, nullptr, 1, d->x - 1, d->y - 1, 0, &result, d->width + 2, d->height + 2);
        return result;
    };
    switch (message) {
    case GUI_MSG_START:
        gui::menu_layout(&m, items, nullptr, 1, d->x - 1, d->y - 1, d->width + 2, d->height + 2);
        // Taking the frame off again keeps later layouts stable: a bar 200 wide is stored as 198,
        // and the next call asks for at least 200.
        d->width = m.width - 2;
        d->height = m.height - 2;
        return GUI_RESULT_OK;
    case GUI_MSG_DRAW:
        gui::menu_layout(&m, items, nullptr, 1, d->x - 1, d->y - 1, d->width + 2, d->height + 2);
        gui::menu_draw(&m);
        return GUI_RESULT_OK;
    case GUI_MSG_OTHER_CHAR: {
        if (gui::key_character(c)) return GUI_RESULT_OK;
        gui::menu_layout(&m, items, nullptr, 1, d->x - 1, d->y - 1, d->width + 2, d->height + 2);
        const int scancode = gui::key_scancode(c);
        const int letter = gui::scancode_character(scancode);
        if (gui::shortcut_item(&m, letter) < 0) return GUI_RESULT_OK;
        // The letter is queued for the bar's own loop, which reads it and chooses the matching
        // item at once.
        key_simulate(scancode << 8 | letter);
        int answer = GUI_RESULT_USED_KEY;
        answer |= run_bar();
        return answer;
    }
    case GUI_MSG_CLICK:
    case GUI_MSG_GOT_MOUSE: {
        const int answer = run_bar();
        // Waiting here keeps the button that ended the menu from reaching the dialog as a new
        // click.
        gui::wait_release();
        return answer;
    }
    default: return GUI_RESULT_OK;
    }
}

}  // namespace vintrel
