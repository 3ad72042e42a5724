// The message box: up to three centred lines over up to three exit buttons,
// sized to its texts in the current font.
#include <algorithm>

#include "gui/gui_internal.h"
#include "vintrel/config.h"
#include "vintrel/font.h"
#include "vintrel/gfx.h"
#include "vintrel/keyboard.h"
#include "vintrel/selectors.h"

namespace vintrel {

namespace {

// Fills one static dialog table from the caller's texts, lays it out in units of the current font,
// runs it with dialog_popup and turns the index of the closing item into a button number. The
// table is shared by all calls, so each call sets the geometry and hidden flags again before the
// box opens. The text pointers are stored in the table as they are and must stay valid until the
// call returns. The two-button form goes through the three-button one with a null third button.
constexpr int FIRST_LINE = 1, FIRST_BUTTON = 4;

DialogItem alert_dialog[] = {
    {dialog_proc_shadow_box, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr},
    {dialog_proc_ctext, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr},
    {dialog_proc_ctext, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr},
    {dialog_proc_ctext, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr},
    {dialog_proc_button, 0, 0, 0, 0, 0, 0, 0, GUI_ITEM_EXIT, 0, 0, nullptr, nullptr, nullptr},
    {dialog_proc_button, 0, 0, 0, 0, 0, 0, 0, GUI_ITEM_EXIT, 0, 0, nullptr, nullptr, nullptr},
    {dialog_proc_button, 0, 0, 0, 0, 0, 0, 0, GUI_ITEM_EXIT, 0, 0, nullptr, nullptr, nullptr},
    {},
};

}  // namespace

int alert_show3(const char* line1, const char* line2, const char* line3, const char* button1, const char* button2,
                const char* button3, int shortcut1, int shortcut2, int shortcut3) {
    const char* lines[3] = {line1, line2, line3};
    const char* buttons[3] = {button1, button2, button3};
    const int shortcuts[3] = {shortcut1, shortcut2, shortcut3};
    const int s = text_width(text_font, " ");
    const int f = text_line_height(text_font);

    int widest_line = 0;
    for (int i = 0; i < 3; ++i) {
        const char* text = lines[i] ? lines[i] : "";
        alert_dialog[FIRST_LINE + i].data = const_cast<char*>(text);
        widest_line = std::max(widest_line, gui_text_length(text));
    }
    int shown = 0, widest_label = 0;
    for (int i = 0; i < 3; ++i) {
        DialogItem& b = alert_dialog[FIRST_BUTTON + i];
        if (!buttons[i]) {
            b.flags |= GUI_ITEM_HIDDEN;
            continue;
        }
        // The table keeps its flags between calls, so a button hidden last time has to be shown
        // again here.
        b.flags &= ~GUI_ITEM_HIDDEN;
        b.shortcut = shortcuts[i];
        b.data = const_cast<char*>(buttons[i]);
        widest_label = std::max(widest_label, gui_text_length(buttons[i]));
        ++shown;
    }
    const int bw = widest_label + 3 * s;

    DialogItem& box = alert_dialog[0];
    box.x = 0;
    box.y = 0;
    box.width = std::max(widest_line, bw * shown) + 4 * s;
    box.height = 8 * f;
    const int cx = box.width / 2 + box.x;
    for (int i = 0; i < 3; ++i) {
        DialogItem& line = alert_dialog[FIRST_LINE + i];
        line.x = cx;
        line.y = box.y + (i + 1) * f;
        line.width = 0;
        line.height = f;
    }
    // Buttons keep their order: the first one given is the leftmost shown.
    int positions[3] = {cx - bw / 2, cx - bw / 2, cx - bw / 2};
    // With bw 50, s 8 and short texts the box is 182 wide and cx is 91: three buttons start at 8,
    // 66 and 124, a gap of s between them. Two buttons stand s to either side of the centre.
    if (shown == 3) {
        positions[0] = cx - 3 * bw / 2 - s;
        positions[2] = cx + bw / 2 + s;
    } else if (shown == 2) {
        positions[0] = cx - bw - s;
        positions[1] = cx + s;
    }
    for (int i = 0, slot = 0; i < 3; ++i) {
        DialogItem& b = alert_dialog[FIRST_BUTTON + i];
        b.width = bw;
        b.height = 2 * f;
        b.y = box.y + 5 * f;
        b.x = positions[buttons[i] ? slot++ : 0];
    }

    dialog_centre(alert_dialog);
    dialog_set_colors(alert_dialog, gui_color_fg, gui_color_bg);
    key_clear_buffer();
    gui::wait_release();
    // The focus starts on the first button shown: a hidden one would take
    // Enter for a button that is not there.
    int focus = -1;
    // With no button given, focus stays -1 and dialog_begin offers it to the item under the
    // pointer.
    for (int i = 0; i < 3 && focus < 0; ++i)
        if (buttons[i]) focus = FIRST_BUTTON + i;
    const int result = dialog_popup(alert_dialog, focus);
    if (result == FIRST_BUTTON) return 1;
    if (result == FIRST_BUTTON + 1) return 2;
    // Anything but the first two buttons gives 3, including the -1 that Escape leaves as the
    // result.
    return 3;
}

int alert_show(const char* line1, const char* line2, const char* line3, const char* button1, const char* button2,
               int shortcut1, int shortcut2) {
    const int result = alert_show3(line1, line2, line3, button1, button2, nullptr, shortcut1, shortcut2, 0);
    // With two buttons a 3 can't be a real button, so leaving with Escape counts as the second
    // one.
    return result == 3 ? 2 : result;
}

}  // namespace vintrel
