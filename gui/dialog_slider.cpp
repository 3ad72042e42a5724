// The slider: a value from 0 to a maximum, horizontal or vertical, moved by
// dragging the knob or by keys, reported to an optional callback.
#include <algorithm>
#include <cstdint>

#include "gui/gui_internal.h"
#include "vintrel/gfx.h"
#include "vintrel/shapes.h"

namespace vintrel {

namespace {

struct Slider {
    DialogItem* d;
    Bitmap* knob;
    bool horizontal;
    int knob_size, travel;
    int64_t scale;  // pixels per value, 16.16
    int& value() { return d->arg_b; }
    int max() const { return d->arg_a; }
};

Slider slider_of(DialogItem* d) {
    Slider s{d, static_cast<Bitmap*>(d->data), d->height < d->width, 7, 0, 0};
    if (s.knob) s.knob_size = s.horizontal ? s.knob->width : s.knob->height;
    s.travel = (s.horizontal ? d->width : d->height) - s.knob_size;
    // A maximum of 0 or less has no scale: the knob stays at the start.
    s.scale = d->arg_a > 0 ? int64_t(s.travel) * 65536 / d->arg_a : 0;
    return s;
}

int knob_offset(const Slider& s, int value) {
    const int64_t product = s.scale * value;
    return int((product >> 16) + ((product >> 15) & 1));
}

void draw_slider(Slider& s) {
    DialogItem* d = s.d;
    Bitmap* b = screen_bitmap;
    const int fg = gui::drawing_color(d);
    const int x = d->x, y = d->y, w = d->width, h = d->height;
    const int p = knob_offset(s, s.value());
    if (s.horizontal) {
        rectfill(b, x, y, x + w, y + h / 2 - 2, d->bg_color);
        rectfill(b, x, y + h / 2 - 1, x + w, y + h / 2 + 1, fg);
        rectfill(b, x, y + h / 2 + 2, x + w, y + h, d->bg_color);
    } else {
        rectfill(b, x, y, x + w / 2 - 2, y + h, d->bg_color);
        rectfill(b, x + w / 2 - 1, y, x + w / 2 + 1, y + h, fg);
        rectfill(b, x + w / 2 + 2, y, x + w, y + h, d->bg_color);
    }
    if (s.knob) {
        if (s.horizontal)
            draw_sprite(b, s.knob, x + p, y + h / 2 - s.knob->height / 2);
        else
            draw_sprite(b, s.knob, x + w / 2 - s.knob->width / 2, y + h - s.knob_size - p);
    } else {
        const int A = s.horizontal ? x + p : x, C = s.horizontal ? y : y + h - 7 - p;
        const int B = s.horizontal ? 7 : w, D = s.horizontal ? h : 7;
        rectfill(b, A + 2, C, A + B - 2, C + D, fg);
        vline(b, A + 1, C + 1, C + D - 1, fg);
        vline(b, A + B - 1, C + 1, C + D - 1, fg);
        vline(b, A, C + 2, C + D - 2, fg);
        vline(b, A + B, C + 2, C + D - 2, fg);
        vline(b, A + 1, C + 2, C + D - 2, d->bg_color);
        hline(b, A + 2, C + 1, A + B - 2, d->bg_color);
        putpixel(b, A + 2, C + 2, d->bg_color);
    }
    if (gui::has_focus(d)) gui::focus_dots(b, x, y, x + w, y + h, fg, d->bg_color);
}

int changed(Slider& s) {
    auto callback = reinterpret_cast<DialogSliderCallback>(s.d->data2);
    return callback ? callback(s.d->data3, s.value()) : GUI_RESULT_OK;
}

int drag(Slider& s) {
    DialogItem* d = s.d;
    int result = GUI_RESULT_OK;
    while (gui::mouse_buttons()) {
        int position = s.horizontal ? gui::mouse_x() - (s.knob_size / 2 + d->x)
                                    : (d->y + d->height - s.knob_size / 2) - gui::mouse_y();
        position = std::clamp(position, 0, std::max(s.travel, 0));
        const int value = s.scale > 0 ? int(((int64_t(position) << 32) / s.scale + 0x8000) >> 16) : 0;
        if (value != s.value()) {
            s.value() = value;
            result |= changed(s);
            gui::redraw(d);
        }
        dialog_broadcast(GUI_MSG_IDLE, 0);
        gui::idle();
    }
    return result;
}

int slider_char(Slider& s, int c) {
    const int max = s.max(), value = s.value();
    int step = 0;
    if (s.horizontal) {
        switch (gui::key_scancode(c)) {
        case 77: step = 1; break;
        case 75: step = -1; break;
        case 81: step = max / 16; break;
        case 73: step = -max / 16; break;
        case 71: step = -value; break;
        case 79: step = max - value; break;
        }
    } else {
        switch (gui::key_scancode(c)) {
        case 72: step = 1; break;
        case 80: step = -1; break;
        case 73: step = max / 16; break;
        case 81: step = -max / 16; break;
        case 71: step = max - value; break;
        case 79: step = -value; break;
        }
    }
    if (step == 0) return GUI_RESULT_OK;
    const int from = knob_offset(s, value);
    int now = value;
    do {
        now += step;
    } while (knob_offset(s, now) == from && now > 0 && now < max);
    s.value() = std::clamp(now, 0, std::max(max, 0));
    const int result = GUI_RESULT_USED_KEY | changed(s);
    gui::redraw(s.d);
    return result;
}

}  // namespace

int dialog_proc_slider(int message, DialogItem* d, int c) {
    Slider s = slider_of(d);
    switch (message) {
    case GUI_MSG_DRAW: draw_slider(s); return GUI_RESULT_OK;
    case GUI_MSG_CLICK: return drag(s);
    case GUI_MSG_KEY: return gui::has_focus(d) ? GUI_RESULT_OK : GUI_RESULT_WANT_FOCUS;
    case GUI_MSG_WANT_FOCUS:
    case GUI_MSG_LOST_FOCUS: return GUI_RESULT_WANT_FOCUS;
    case GUI_MSG_CHAR: return slider_char(s, c);
    default: return GUI_RESULT_OK;
    }
}

}  // namespace vintrel
