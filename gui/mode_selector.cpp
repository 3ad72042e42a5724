// The graphics mode selector: lists of drivers, screen sizes and colour
// depths whose selections stay from one call to the next.
#include "gui/gui_internal.h"
#include "gui/selectors_internal.h"
#include "vintrel/config.h"
#include "vintrel/keyboard.h"
#include "vintrel/selectors.h"

namespace vintrel {

namespace {

// These constants index mode_dialog, so they must follow the order of its entries.
// mode_selector_run turns the caller's values into row numbers, runs the dialog, and turns the
// selected rows back into values. The lists fetch their text through the getters, and each
// selection lives in arg_a of the static dialog array, which carries size and depth over between
// calls.
constexpr int TITLE = 1, OK_BUTTON = 2, CANCEL_BUTTON = 3, DRIVER_LIST = 4, SIZE_LIST = 5, DEPTH_LIST = 6;
constexpr int MAX_DRIVER_ROWS = 32;

// The driver getter reads this array while the dialog runs, so it has to outlive the setup code.
gui::DriverRow driver_rows[MAX_DRIVER_ROWS];
int driver_row_count = 0;

// A negative index asks for the row count through `count`; other indexes ask for a row's text,
// with null past the end. The other getters follow the same convention.
const char* driver_getter(int index, int* count) {
    if (index < 0) {
        if (count) *count = driver_row_count;
        return nullptr;
    }
    return index < driver_row_count ? driver_rows[index].name : nullptr;
}

const char* size_getter(int index, int* count) {
    if (index < 0) {
        if (count) *count = gui::MODE_SIZES;
        return nullptr;
    }
    return index < gui::MODE_SIZES ? gui::mode_sizes[index].text : nullptr;
}

const char* depth_getter(int index, int* count) {
    if (index < 0) {
        if (count) *count = gui::MODE_DEPTHS;
        return nullptr;
    }
    return index < gui::MODE_DEPTHS ? gui::mode_depths[index].text : nullptr;
}


DialogItem mode_dialog[] = {
    gui::selector_item(dialog_proc_shadow_box, 0, 0, 312, 158),
    gui::selector_item(dialog_proc_ctext, 156, 8),
    gui::selector_item(dialog_proc_button, 196, 105, 100, 16, GUI_ITEM_EXIT),
    gui::selector_item(dialog_proc_button, 196, 127, 100, 16, GUI_ITEM_EXIT, 27),
    gui::selector_item(dialog_proc_list, 16, 28, 164, 67, GUI_ITEM_EXIT, 0, reinterpret_cast<void*>(driver_getter)),
    // Before the first choice the sizes show 640x480.
    gui::selector_item(dialog_proc_list, 196, 28, 100, 67, GUI_ITEM_EXIT, 0, reinterpret_cast<void*>(size_getter), 3),
    gui::selector_item(dialog_proc_list, 16, 105, 164, 43, GUI_ITEM_EXIT, 0, reinterpret_cast<void*>(depth_getter)),
    {},
};

// An index past the end becomes the last row, so 7 of 5 gives 4, and a negative one becomes 0.
int clamped(int index, int count) { return index < 0 ? 0 : index >= count ? count - 1 : index; }

}  // namespace

int mode_selector_run(int* card, int* width, int* height, int* depth) {
    // Keys and buttons left over from before the call would otherwise act on the new dialog.
    key_clear_buffer();
    gui::wait_release();

    driver_row_count = gui::driver_rows(driver_rows, MAX_DRIVER_ROWS);
    // Unlike size and depth, the driver falls back to row 0, Autodetect, when the requested card
    // has no row.
    mode_dialog[DRIVER_LIST].arg_a = 0;
    for (int i = 0; i < driver_row_count; ++i)
        if (driver_rows[i].tag == uint32_t(*card)) mode_dialog[DRIVER_LIST].arg_a = i;
    // A size or depth that no row has leaves the last choice selected.
    for (int i = 0; i < gui::MODE_SIZES; ++i)
        if (gui::mode_sizes[i].width == *width && gui::mode_sizes[i].height == *height)
            mode_dialog[SIZE_LIST].arg_a = i;
    for (int i = 0; i < gui::MODE_DEPTHS; ++i)
        if (gui::mode_depths[i].depth == *depth) mode_dialog[DEPTH_LIST].arg_a = i;

    // The captions are looked up on each run, so they follow the current configuration texts.
    mode_dialog[TITLE].data = const_cast<char*>(config_get_text("Graphics Mode"));
    mode_dialog[OK_BUTTON].data = const_cast<char*>(config_get_text("OK"));
    mode_dialog[CANCEL_BUTTON].data = const_cast<char*>(config_get_text("Cancel"));
    dialog_centre(mode_dialog);
    dialog_set_colors(mode_dialog, gui_color_fg, gui_color_bg);
    const int result = dialog_run(mode_dialog, DRIVER_LIST);

    // The four outputs are written after a cancel too, so callers must check the return value
    // before using them.
    const int driver = clamped(mode_dialog[DRIVER_LIST].arg_a, driver_row_count);
    const int size = clamped(mode_dialog[SIZE_LIST].arg_a, gui::MODE_SIZES);
    const int bpp = clamped(mode_dialog[DEPTH_LIST].arg_a, gui::MODE_DEPTHS);
    *card = driver >= 0 ? int(driver_rows[driver].tag) : 0;
    *width = gui::mode_sizes[size].width;
    *height = gui::mode_sizes[size].height;
    *depth = gui::mode_depths[bpp].depth;
    // The lists carry GUI_ITEM_EXIT as the buttons do, so a result naming one of them counts as
    // acceptance just like OK.
    return result != CANCEL_BUTTON && result >= 0;
}

}  // namespace vintrel
