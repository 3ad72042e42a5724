// The dialog manager's loop: start, one update cycle and end of a running
// dialog, the modal runners built on them, and the 20 ms double-click
// detector that runs in the timer interrupt.
#include <cerrno>
#include <cstdlib>

#include "drivers/irq_section.h"
#include "gui/gui_internal.h"
#include "vintrel/blit.h"
#include "vintrel/core.h"
#include "vintrel/gfx.h"
#include "vintrel/keyboard.h"
#include "vintrel/mouse.h"
#include "vintrel/timer.h"

namespace vintrel {

namespace {

// Detector state: 0 first press still down, 1 released, 2 double click seen,
// 3 no double click.
volatile int32_t click_state = 0;
// Detector ticks since the last change of click_state.
volatile int32_t click_counter = 0;
// Dialogs can nest: the first one begun installs the detector and the last one finished removes
// it.
int running_dialogs = 0;
// The lib_init_count at which the detector was last installed; when dialog_step finds a different
// one, it installs the detector again.
int32_t detector_init_count = 0;

VINTREL_IRQ_CODE void double_click_detector() {
    const int32_t state = click_state;
    if (state == 0 || state == 1) {
        const bool down = gui_hook_mouse_buttons() != 0;
        if (state == 0 && !down) {
            click_state = 1;
            click_counter = 0;
        } else if (state == 1 && down) {
            click_state = 2;
            click_counter = 0;
        } else {
            // The counter starts at 0, so the twelfth tick without a change gives up, after about
            // 240 ms. The press and the pause after it are timed separately.
            const int32_t before = click_counter;
            click_counter = before + 1;
            if (before > 10) click_state = 3;
        }
    }
}

void add_detector() {
    // The state and the code are pinned before the callback is added, since the timer interrupt
    // may use them from then on.
    platform_pin(const_cast<int32_t*>(&click_state), sizeof click_state);
    platform_pin(const_cast<int32_t*>(&click_counter), sizeof click_counter);
    pin_interrupt_code();
    timer_add_callback(double_click_detector, 20);
    detector_init_count = lib_init_count;
}

// Zero answers are ignored, so result_index names the last item that had something to say.
void collect(DialogRunState* s, int result, int index) {
    if (result) {
        s->result_flags |= result;
        s->result_index = index;
    }
}

int send_idle(DialogItem* dialog) {
    int ignored;
    return dialog_send_message(dialog, GUI_MSG_IDLE, 0, &ignored);
}

bool usable(const DialogItem* d) { return !(d->flags & (GUI_ITEM_HIDDEN | GUI_ITEM_DISABLED)); }

// The joystick turned into a key code, 0 when it gives none this cycle.
int joystick_key(DialogRunState* s) {
    // One push gives one key: while the stick is held this returns 0, and only a reading with
    // nothing active arms it again. The rests space out the readings.
    if (s->joystick_held) timer_rest(20);
    const int active = gui::read_stick();
    if (s->joystick_held) {
        if (!active) {
            s->joystick_held = 0;
            timer_rest(20);
        }
        return 0;
    }
    if (!active) return 0;
    s->joystick_held = -1;
    // Key codes carry the scan code in the high byte and the character in the low one. Directions
    // have no character, so they can match no shortcut and may end up moving the focus; a button
    // sends a space, which presses the focused item.
    if (active & gui::STICK_LEFT) return 75 << 8;
    if (active & gui::STICK_RIGHT) return 77 << 8;
    if (active & gui::STICK_UP) return 72 << 8;
    if (active & gui::STICK_DOWN) return 80 << 8;
    return (57 << 8) | 32;
}

// Offers a key to its possible takers in a fixed order: the focused item, a matching shortcut,
// each usable item as an unclaimed character, the focused item again as a press, closing by
// Escape, and last a focus move. An item that answers GUI_RESULT_USED_KEY stops the search, so an
// edit box can take letters that are shortcuts elsewhere.
void handle_key(DialogRunState* s, int key) {
    DialogItem* dialog = s->dialog;
    if (s->focus_index >= 0) {
        DialogItem* f = &dialog[s->focus_index];
        collect(s, f->handler(GUI_MSG_CHAR, f, key), s->focus_index);
        if (s->result_flags & GUI_RESULT_USED_KEY) return;
    }
    const int ch = gui::key_character(key);
    // Keys without a character are kept out, as they would match each item whose shortcut is 0.
    if (ch) {
        for (int i = 0; dialog[i].handler; ++i) {
            DialogItem* d = &dialog[i];
            if (usable(d) && gui::ascii_lower(d->shortcut & 0xFF) == gui::ascii_lower(ch)) {
                collect(s, d->handler(GUI_MSG_KEY, d, key), i);
                return;
            }
        }
    }
    for (int i = 0; dialog[i].handler; ++i) {
        DialogItem* d = &dialog[i];
        if (!usable(d)) continue;
        collect(s, d->handler(GUI_MSG_OTHER_CHAR, d, key), i);
        if (s->result_flags & GUI_RESULT_USED_KEY) return;
    }
    if ((ch == 10 || ch == 13 || ch == 32) && s->focus_index >= 0) {
        DialogItem* f = &dialog[s->focus_index];
        collect(s, f->handler(GUI_MSG_KEY, f, key), s->focus_index);
        return;
    }
    if (ch == 27) {
        s->result_flags |= GUI_RESULT_CLOSE;
        // Marks that no item closed the dialog; dialog_finish returns it unless an item answers
        // the end message.
        s->result_index = -1;
        return;
    }
    s->result_flags |= dialog_move_focus(dialog, key, &s->focus_index);
}

// The cycle's steps after the pending-click check; false ends early (go to
// the final step).
void cycle(DialogRunState* s) {
    DialogItem* dialog = s->dialog;
    // Dropped at the start of each cycle, or the last key's answer would make handle_key stop
    // early on the next one.
    s->result_flags &= ~GUI_RESULT_USED_KEY;
    if (s->result_flags & GUI_RESULT_REDRAW) {
        // Cleared before drawing, so that a handler asking for another redraw meanwhile gets it in
        // the next cycle.
        s->result_flags &= ~GUI_RESULT_REDRAW;
        gui::Scared scared;
        for (int i = 0; dialog[i].handler; ++i)
            if (!(dialog[i].flags & GUI_ITEM_HIDDEN)) collect(s, dialog[i].handler(GUI_MSG_DRAW, &dialog[i], 0), i);
    }
    if (s->result_flags & GUI_RESULT_WANT_FOCUS) {
        s->result_flags &= ~GUI_RESULT_WANT_FOCUS;
        // result_index is the item that asked for the focus. An edit box reached by its shortcut
        // gets it this way, one cycle after the key.
        s->result_flags |= dialog_offer_focus(dialog, s->result_index, &s->focus_index, 0);
    }

    const int under = dialog_find_mouse_item(dialog);
    // The old item hears that the pointer has left before the new one hears that it has arrived.
    if (under != s->mouse_index) {
        if (s->mouse_index >= 0) {
            DialogItem* old = &dialog[s->mouse_index];
            old->flags &= ~GUI_ITEM_HAS_MOUSE;
            collect(s, old->handler(GUI_MSG_LOST_MOUSE, old, 0), s->mouse_index);
        }
        if (under >= 0) {
            DialogItem* now = &dialog[under];
            now->flags |= GUI_ITEM_HAS_MOUSE;
            collect(s, now->handler(GUI_MSG_GOT_MOUSE, now, 0), under);
        }
        s->mouse_index = under;
        if (gui_focus_follows_mouse && s->mouse_index != s->focus_index)
            s->result_flags |= dialog_offer_focus(dialog, s->mouse_index, &s->focus_index, 1);
    }

    if (const int buttons = gui::mouse_buttons()) {
        // Unforced: clicking on empty space, or on an item that doesn't want the focus, leaves it
        // where it is.
        s->result_flags |= dialog_offer_focus(dialog, s->mouse_index, &s->focus_index, 0);
        if (s->mouse_index >= 0) {
            // The detector is restarted before the handler runs, because the handler may wait for
            // the release, and that must be counted as part of this click.
            click_state = 0;
            click_counter = 0;
            s->click_x = gui::mouse_x();
            s->click_y = gui::mouse_y();
            DialogItem* d = &dialog[s->mouse_index];
            collect(s, d->handler(GUI_MSG_CLICK, d, buttons), s->mouse_index);
            // Waits for a second click only if nothing is pending; a close or redraw request is
            // dealt with first.
            if (s->result_flags == 0) s->awaiting_double_click = -1;
        } else {
            send_idle(dialog);
        }
        return;
    }

    int key = joystick_key(s);
    if (!key) {
        if (!key_pressed()) {
            int index = -1;
            // If no item answers, index stays -1, but collect then ignores it.
            collect(s, dialog_send_message(dialog, GUI_MSG_IDLE, 0, &index), index);
            return;
        }
        key = key_read();
    }
    handle_key(s, key);
}

}  // namespace

// Allocates the state that dialog_finish frees, and makes this the active dialog. Returns null
// with errno set if memory runs out. Nothing is drawn yet: the redraw flag leaves that to the
// first dialog_step.
DialogRunState* dialog_begin(DialogItem* dialog, int focus) {
    auto* s = static_cast<DialogRunState*>(std::calloc(1, sizeof(DialogRunState)));
    if (!s) {
        errno = ENOMEM;
        return nullptr;
    }
    s->result_index = 0;
    s->result_flags = GUI_RESULT_REDRAW;
    s->focus_index = -1;
    // Starts as held, so a stick or button still pressed from before gives no key until it is let
    // go.
    s->joystick_held = -1;
    s->awaiting_double_click = 0;
    s->dialog = dialog;
    // Kept so that dialog_finish can give an outer dialog its place back. The new one is made
    // active before the start messages, so its handlers can already broadcast to it.
    s->previous_active = gui_active_dialog;
    gui_active_dialog = dialog;

    if (running_dialogs++ == 0) add_detector();

    if (screen_bitmap) {
        const int w = gfx_current_driver ? gfx_current_driver->view_width - 1 : -1;
        const int h = gfx_current_driver ? gfx_current_driver->view_height - 1 : -1;
        bitmap_set_clip(screen_bitmap, 0, 0, w, h);
    }

    for (int i = 0; dialog[i].handler; ++i)
        if (!(dialog[i].flags & GUI_ITEM_HIDDEN)) collect(s, dialog[i].handler(GUI_MSG_START, &dialog[i], 0), i);

    s->mouse_index = dialog_find_mouse_item(dialog);
    if (s->mouse_index >= 0) dialog[s->mouse_index].flags |= GUI_ITEM_HAS_MOUSE;
    // Focus flags can be left over from an earlier run of the same table, and two items would then
    // show the focus.
    for (int i = 0; dialog[i].handler; ++i) dialog[i].flags &= ~GUI_ITEM_HAS_FOCUS;

    // A negative focus means the item under the pointer, if there is one. It gets the focus only
    // if it says it wants it.
    const int candidate = focus >= 0 ? focus : s->mouse_index;
    if (candidate >= 0) {
        DialogItem* d = &dialog[candidate];
        if (d->handler(GUI_MSG_WANT_FOCUS, d, 0) & GUI_RESULT_WANT_FOCUS) {
            d->flags |= GUI_ITEM_HAS_FOCUS;
            s->focus_index = candidate;
        }
    }
    return s;
}

// Runs one cycle and returns 0 when the dialog is to close, 1 to go on, and -1 while a second
// click is awaited. In that wait the items get idle messages only, and keys stay unread.
int dialog_step(DialogRunState* s) {
    if (s->result_flags & GUI_RESULT_CLOSE) return 0;
    if (lib_init_count != detector_init_count) add_detector();

    if (s->awaiting_double_click) {
        const int dx = gui::mouse_x() - s->click_x, dy = gui::mouse_y() - s->click_y;
        // Moving more than 8 pixels from the first click ends the wait without a double click.
        if (dx > 8 || dx < -8 || dy > 8 || dy < -8) click_state = 3;
        if (click_state != 2 && click_state != 3) {
            send_idle(s->dialog);
            return -1;
        }
        s->awaiting_double_click = 0;
        if (click_state == 2 && s->mouse_index >= 0) {
            DialogItem* d = &s->dialog[s->mouse_index];
            const int px = gui::mouse_x(), py = gui::mouse_y();
            if (px >= d->x && px <= d->x + d->width && py >= d->y && py <= d->y + d->height)
                collect(s, d->handler(GUI_MSG_DOUBLE_CLICK, d, 0), s->mouse_index);
        }
    } else {
        cycle(s);
    }
    const bool closing = s->result_flags & GUI_RESULT_CLOSE;
    // The close request is handed over through the return value and not kept in the state.
    s->result_flags &= ~GUI_RESULT_CLOSE;
    return closing ? 0 : 1;
}

int dialog_finish(DialogRunState* s) {
    DialogItem* dialog = s->dialog;
    // An item that answers the end message with a nonzero value replaces the result. The dialog is
    // still the active one at this point.
    for (int i = 0; dialog[i].handler; ++i)
        if (!(dialog[i].flags & GUI_ITEM_HIDDEN) && dialog[i].handler(GUI_MSG_END, &dialog[i], 0)) s->result_index = i;
    if (--running_dialogs <= 0) {
        running_dialogs = 0;
        timer_remove_callback(double_click_detector);
    }
    if (s->mouse_index >= 0) dialog[s->mouse_index].flags &= ~GUI_ITEM_HAS_MOUSE;
    gui_active_dialog = s->previous_active;
    const int result = s->result_index;
    std::free(s);
    return result;
}

namespace {

// Runs the dialog to its end with the pointer on the screen, then puts the pointer back on the
// bitmap it was on before. Returns -1 if the dialog could not be begun.
int run(DialogItem* dialog, int focus) {
    Bitmap* previous_target = mouse_target;
    if (!previous_target || !bitmap_is_same(previous_target, screen_bitmap)) mouse_show(screen_bitmap);
    DialogRunState* s = dialog_begin(dialog, focus);
    if (!s) {
        mouse_show(previous_target);
        return -1;
    }
    Bitmap* const screen_at_start = screen_bitmap;
    while (dialog_step(s)) gui::idle();
    // A mode set from inside the dialog destroyed the screen the pointer was
    // on: it goes back on the new screen instead.
    if (previous_target == screen_at_start && screen_bitmap != screen_at_start) previous_target = screen_bitmap;
    mouse_show(previous_target);
    return dialog_finish(s);
}

}  // namespace

int dialog_run(DialogItem* dialog, int focus) { return run(dialog, focus); }

// Saves the screen under the first item and puts it back afterwards, so that item has to cover all
// the others. If memory runs out, errno is set and the dialog still runs, but nothing is restored.
int dialog_popup(DialogItem* dialog, int focus) {
    const DialogItem first = dialog[0];  // where it was when the screen was saved
    // One more column and row than the item's size, since a shadow such as draw_button's lies just
    // past it.
    Bitmap* saved = screen_bitmap ? bitmap_create(first.width + 1, first.height + 1) : nullptr;
    if (screen_bitmap && !saved) errno = ENOMEM;
    if (saved) {
        // Kept in its own block so that it ends before the dialog runs.
        gui::Scared s;
        blit(screen_bitmap, saved, first.x, first.y, 0, 0, first.width + 1, first.height + 1);
    }
    const int result = run(dialog, focus);
    if (saved) {
        gui::Scared s;
        blit(saved, screen_bitmap, 0, 0, first.x, first.y, first.width + 1, first.height + 1);
        bitmap_destroy(saved);
    }
    return result;
}

}  // namespace vintrel
