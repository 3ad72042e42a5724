// Messages to the items of a dialog, the item under the pointer, and the
// input focus: offering it to an item and moving it with Tab and the arrows.
#include <algorithm>
#include <cstdlib>

#include "gui/gui_internal.h"
#include "vintrel/gfx.h"

namespace vintrel {

// Walks dialog tables, arrays of items ended by one with a null handler, to deliver messages, find
// items and move the input focus. Handlers answer with result bits that are combined and passed up
// to the dialog manager. dialog_move_focus ranks the other items for a key and hands them to
// dialog_offer_focus one by one until one accepts. The focus is held twice, as the caller's index
// and as GUI_ITEM_HAS_FOCUS on the item, and dialog_offer_focus changes both together.
int dialog_send_message(DialogItem* dialog, int message, int c, int* index) {
    if (!dialog) return 0;
    const bool drawing = message == GUI_MSG_DRAW;
    if (drawing) gui::scare();
    int result = 0;
    for (int i = 0; dialog[i].handler; ++i) {
        if (dialog[i].flags & GUI_ITEM_HIDDEN) continue;
        // The bits of all answers are merged, but index keeps only the last item with a nonzero
        // answer and is left untouched if there is none.
        if (const int r = dialog[i].handler(message, &dialog[i], c)) {
            result |= r;
            if (index) *index = i;
        }
    }
    if (drawing) gui::unscare();
    return result;
}

// Reaches the items of the active dialog only, which in nested dialogs is the one begun last.
// Without one it returns 0.
int dialog_broadcast(int message, int c) {
    int ignored;
    return gui_active_dialog ? dialog_send_message(gui_active_dialog, message, c, &ignored) : 0;
}

int dialog_find_focus(DialogItem* dialog) {
    for (int i = 0; dialog[i].handler; ++i)
        if (dialog[i].flags & GUI_ITEM_HAS_FOCUS) return i;
    return -1;
}

int dialog_find_mouse_item(DialogItem* dialog) {
    const int px = gui::mouse_x(), py = gui::mouse_y();
    int found = -1;
    for (int i = 0; dialog[i].handler; ++i) {
        const DialogItem& d = dialog[i];
        if (d.flags & (GUI_ITEM_HIDDEN | GUI_ITEM_DISABLED)) continue;
        // The search goes on after a match: where items overlap, the later one wins, as it is also
        // drawn later. This lets a box at index 0 lie under its buttons.
        if (px >= d.x && px < d.x + d.width && py >= d.y && py < d.y + d.height) found = i;
    }
    return found;
}

// Moves the items together by one offset taken from their common bounds, so their layout is kept.
// Hidden items count towards the bounds too.
void dialog_centre(DialogItem* dialog) {
    if (!dialog[0].handler) return;
    int left = dialog[0].x, top = dialog[0].y;
    int right = dialog[0].x + dialog[0].width, bottom = dialog[0].y + dialog[0].height;
    for (int i = 1; dialog[i].handler; ++i) {
        left = std::min(left, int(dialog[i].x));
        top = std::min(top, int(dialog[i].y));
        right = std::max(right, int(dialog[i].x + dialog[i].width));
        bottom = std::max(bottom, int(dialog[i].y + dialog[i].height));
    }
    const int screen_w = gfx_current_driver ? gfx_current_driver->view_width : 0;
    const int screen_h = gfx_current_driver ? gfx_current_driver->view_height : 0;
    // On a 640 wide screen, items spanning 20 to 202 get dx = 229 - 20 = 209, which puts the left
    // edge at 229.
    const int dx = (screen_w - (right - left)) / 2 - left;
    const int dy = (screen_h - (bottom - top)) / 2 - top;
    for (int i = 0; dialog[i].handler; ++i) {
        dialog[i].x += dx;
        dialog[i].y += dy;
    }
}

void dialog_set_colors(DialogItem* dialog, int fg, int bg) {
    for (int i = 0; dialog[i].handler; ++i) {
        dialog[i].fg_color = fg;
        dialog[i].bg_color = bg;
    }
}

// Tries to move the focus to target, or to nobody when target is -1. With forced set, the present
// holder loses it even if the target doesn't want it. The result holds the handlers' other bits,
// with GUI_RESULT_WANT_FOCUS from the question and the loss answers taken out.
int dialog_offer_focus(DialogItem* dialog, int target, int* focus, int forced) {
    if (target == *focus) return 0;
    int result = 0;
    if (target >= 0) {
        DialogItem* d = &dialog[target];
        if (d->flags & (GUI_ITEM_HIDDEN | GUI_ITEM_DISABLED)) return 0;
        // The target is asked before the holder is told anything, so an unforced refusal changes
        // nothing.
        result = d->handler(GUI_MSG_WANT_FOCUS, d, 0);
        if (result & GUI_RESULT_WANT_FOCUS)
            result &= ~GUI_RESULT_WANT_FOCUS;
        else
            target = -1;
        if (target < 0 && !forced) return result;
    } else if (!forced) {
        return 0;
    }
    if (*focus >= 0) {
        DialogItem* holder = &dialog[*focus];
        const int answer = holder->handler(GUI_MSG_LOST_FOCUS, holder, 0);
        if (answer & GUI_RESULT_WANT_FOCUS) {
            // A holder may refuse to give up the focus to nobody, but not to another item.
            if (target < 0) return 0;
            result |= answer & ~GUI_RESULT_WANT_FOCUS;
        } else {
            result |= answer;
        }
        holder->flags &= ~GUI_ITEM_HAS_FOCUS;
        // Drawn after its flag is cleared, so that its focus mark disappears.
        gui::redraw(holder);
    }
    *focus = target;
    if (target >= 0) {
        DialogItem* d = &dialog[target];
        // Set before the two messages, so that the item already draws itself as focused.
        d->flags |= GUI_ITEM_HAS_FOCUS;
        gui::Scared s;
        result |= d->handler(GUI_MSG_GOT_FOCUS, d, 0);
        result |= d->handler(GUI_MSG_DRAW, d, 0);
    }
    return result;
}

namespace {

constexpr int MAX_CANDIDATES = 512;
// Added to items that don't lie in the wanted direction, so they are tried after those that do and
// the focus wraps around.
constexpr int WRAP = 65536;

enum class Ranking { Forward, Backward, Right, Left, Down, Up };

// Smaller is tried sooner. Forward from item 2 of 5 gives items 3, 4, 0 and 1 the distances 1, 2,
// 3 and 4. For the arrows, a sideways offset weighs eight times: going right from (10, 10), an
// item at (50, 12) scores 40 + 16 = 56 and beats a nearer one at (30, 20) with 20 + 80 = 100.
// Without a focus, table order decides.
int distance(const DialogItem* dialog, int count, int f, int i, Ranking r) {
    if (f < 0) return i;
    const DialogItem& a = dialog[f];
    const DialogItem& b = dialog[i];
    switch (r) {
    case Ranking::Forward: return i > f ? i - f : i - f + count;
    case Ranking::Backward: return i < f ? f - i : f - i + count;
    case Ranking::Right: return (b.x - a.x) + 8 * std::abs(a.y - b.y) + (a.x >= b.x ? WRAP : 0);
    case Ranking::Left: return (a.x - b.x) + 8 * std::abs(a.y - b.y) + (a.x <= b.x ? WRAP : 0);
    case Ranking::Down: return (b.y - a.y) + 8 * std::abs(a.x - b.x) + (a.y >= b.y ? WRAP : 0);
    case Ranking::Up: return (a.y - b.y) + 8 * std::abs(a.x - b.x) + (a.y <= b.y ? WRAP : 0);
    }
    return 0;
}

}  // namespace

int dialog_move_focus(DialogItem* dialog, int key, int* focus) {
    Ranking ranking;
    switch (gui::key_scancode(key)) {
    case 15: ranking = gui::key_character(key) == 9 ? Ranking::Forward : Ranking::Backward; break;
    case 77: ranking = Ranking::Right; break;
    case 75: ranking = Ranking::Left; break;
    case 80: ranking = Ranking::Down; break;
    case 72: ranking = Ranking::Up; break;
    default: return 0;
    }
    int count = 0;
    while (dialog[count].handler) ++count;
    struct Candidate {
        int index, distance;
    };
    Candidate candidates[MAX_CANDIDATES];
    int n = 0;
    const int f = *focus;
    for (int i = 0; i < count && n < MAX_CANDIDATES; ++i)
        if (i != f) candidates[n++] = {i, distance(dialog, count, f, i, ranking)};
    std::sort(candidates, candidates + n, [](const Candidate& a, const Candidate& b) { return a.distance < b.distance; });
    int result = 0;
    // Items that refuse are passed over; the loop ends as soon as the focus index has changed.
    for (int k = 0; k < n && *focus == f; ++k) result |= dialog_offer_focus(dialog, candidates[k].index, focus, 0);
    return result;
}

}  // namespace vintrel
