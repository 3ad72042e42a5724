// The file selector: a path edit box that takes only what a path may hold,
// the list of the path's directory (directories first) and the list of
// drives; Enter on a directory, or choosing one in a list, moves there.
#include <cctype>
#include <cerrno>
#include <cstring>

#include "gui/gui_internal.h"
#include "gui/selectors_internal.h"
#include "vintrel/config.h"
#include "vintrel/filename.h"
#include "vintrel/keyboard.h"
#include "vintrel/platform.h"
#include "vintrel/selectors.h"

namespace vintrel {

namespace {

constexpr int TITLE = 1, OK_BUTTON = 2, CANCEL_BUTTON = 3, PATH_BOX = 4, FILE_LIST = 5;
constexpr int PATH_MAX_LENGTH = 79;

int path_box_proc(int message, DialogItem* d, int c);
int file_list_proc(int message, DialogItem* d, int c);
int drive_list_proc(int message, DialogItem* d, int c);
const char* file_list_getter(int index, int* count);
const char* drive_list_getter(int index, int* count);


DialogItem file_dialog[] = {
    gui::selector_item(dialog_proc_shadow_box, 0, 0, 304, 160),
    gui::selector_item(dialog_proc_ctext, 152, 8),
    gui::selector_item(dialog_proc_button, 208, 107, 80, 16, GUI_ITEM_EXIT),
    gui::selector_item(dialog_proc_button, 208, 129, 80, 16, GUI_ITEM_EXIT, 27),
    gui::selector_item(path_box_proc, 16, 28, 272, 8, 0, 0, nullptr, PATH_MAX_LENGTH),
    gui::selector_item(file_list_proc, 16, 46, 176, 99, GUI_ITEM_EXIT, 0, reinterpret_cast<void*>(file_list_getter)),
    gui::selector_item(drive_list_proc, 208, 46, 80, 51, GUI_ITEM_EXIT, 0, reinterpret_cast<void*>(drive_list_getter)),
    {},
};

gui::FileNameList* file_names = nullptr;
bool file_names_failed = false;
int file_list_nesting = 0;
char drive_letters[27];
int drive_count = 0;

char* edited_path() { return static_cast<char*>(file_dialog[PATH_BOX].data); }
const char* listed_extensions() { return static_cast<const char*>(file_dialog[FILE_LIST].data3); }

// Appends `tail` when the path box has room for it.
void path_append(const char* tail) {
    char* path = edited_path();
    if (std::strlen(path) + std::strlen(tail) <= size_t(PATH_MAX_LENGTH)) std::strcat(path, tail);
}

int restart(int index) {
    DialogItem* d = &file_dialog[index];
    return d->handler(GUI_MSG_START, d, 0);
}

// The directory in the path box shown afresh in the list and the box; the
// list's answer (it closes the dialog when it has no memory).
int show_directory() {
    const int result = restart(FILE_LIST);
    restart(PATH_BOX);
    gui::Scared scared;
    gui::redraw(&file_dialog[FILE_LIST]);
    gui::redraw(&file_dialog[PATH_BOX]);
    return result;
}

// Enter in the path box: a directory is entered, anything else is the choice.
int path_enter() {
    char* path = edited_path();
    size_t len = std::strlen(path);
    if (len == 0 || path[len - 1] == ':') path_append("./");
    len = std::strlen(path);
    if (len > 0 && path[len - 1] != '/' && path[len - 1] != '\\') {
        // "." and ".." are directories even where no entry names them (a
        // drive's root has neither).
        const char* name = filename_name_part(path);
        const bool dots = std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
        int attributes = 0;
        if (!dots && (!file_check(path, FILE_ATTR_READONLY | FILE_ATTR_HIDDEN | FILE_ATTR_DIRECTORY, &attributes) ||
                      !(attributes & FILE_ATTR_DIRECTORY)))
            return GUI_RESULT_CLOSE;
        path_append("\\");
    }
    return show_directory();
}

int path_box_proc(int message, DialogItem* d, int c) {
    switch (message) {
    case GUI_MSG_START: {
        char absolute[256];
        filename_make_absolute(absolute, edited_path(), int(sizeof absolute));
        // A form too long for the box would be a different path when cut.
        if (std::strlen(absolute) <= size_t(d->arg_a)) std::strcpy(edited_path(), absolute);
        return dialog_proc_edit(message, d, c);
    }
    case GUI_MSG_CHAR: {
        const int key = gui::path_key_filter(c, platform_dos_long_names() != 0);
        if (key >= 0) return dialog_proc_edit(message, d, key);
        // A refused space is kept from the dialog, where it would act as
        // Enter and choose the path typed so far.
        return gui::key_character(c) == ' ' ? GUI_RESULT_USED_KEY : GUI_RESULT_OK;
    }
    case GUI_MSG_KEY: return path_enter();
    default: return dialog_proc_edit(message, d, c);
    }
}

const char* file_list_getter(int index, int* count) {
    const int n = file_names ? file_names->count : 0;
    if (index < 0) {
        if (count) *count = n;
        return nullptr;
    }
    return index < n ? file_names->names[index] : nullptr;
}

int file_list_proc(int message, DialogItem* d, int c) {
    if (message == GUI_MSG_START) {
        if (!file_names && !(file_names = gui::file_names_create())) {
            file_names_failed = true;
            errno = ENOMEM;
            return GUI_RESULT_CLOSE;
        }
        if (gui::file_names_read(file_names, edited_path(), listed_extensions()) != 0)
            alert_show(nullptr, config_get_text("Disk error"), nullptr, config_get_text("OK"), nullptr, 13, 0);
        d->arg_a = 0;
        d->arg_b = 0;
        return dialog_proc_list(message, d, c);
    }
    if (message == GUI_MSG_END) {
        gui::file_names_destroy(file_names);
        file_names = nullptr;
        return dialog_proc_list(message, d, c);
    }
    const int before = d->arg_a;
    ++file_list_nesting;
    int result = dialog_proc_list(message, d, c);
    --file_list_nesting;
    if (file_list_nesting == 0 && (d->arg_a != before || (result & GUI_RESULT_CLOSE))) {
        // The chosen name in the directory the list was read from.
        if (const char* name = file_list_getter(d->arg_a, nullptr))
            filename_replace_name(edited_path(), file_names->directory, name, PATH_MAX_LENGTH + 1);
        restart(PATH_BOX);
        gui::redraw(&file_dialog[PATH_BOX]);
        if (result & GUI_RESULT_CLOSE) result = (result & ~GUI_RESULT_CLOSE) | path_enter();
    }
    return result;
}

const char* drive_list_getter(int index, int* count) {
    static char root[4] = "C:\\";
    if (index < 0) {
        if (count) *count = drive_count;
        return nullptr;
    }
    root[0] = index < drive_count ? drive_letters[index] : 'C';
    return root;
}

int drive_list_proc(int message, DialogItem* d, int c) {
    if (message == GUI_MSG_START) {
        drive_count = gui::drives_available(drive_letters);
        const char* path = edited_path();
        d->arg_a = 0;
        if (path[0] && path[1] == ':')
            for (int i = 0; i < drive_count; ++i)
                if (drive_letters[i] == std::toupper(static_cast<unsigned char>(path[0]))) d->arg_a = i;
        return dialog_proc_list(message, d, c);
    }
    int result = dialog_proc_list(message, d, c);
    if (result & GUI_RESULT_CLOSE) {
        result &= ~GUI_RESULT_CLOSE;
        const char root[4] = {d->arg_a < drive_count ? drive_letters[d->arg_a] : 'C', ':', '\\', '\0'};
        std::strcpy(edited_path(), root);
        result |= show_directory();
    }
    return result;
}

// The current directory with its separator, or the current drive's root
// when that would not fit the path box.
void fill_with_current_directory(char* path) {
    char here[260];
    if (platform_dos_canonical(".", here, sizeof here) != 0) std::strcpy(here, "C:\\");
    if (std::strlen(here) >= size_t(PATH_MAX_LENGTH)) here[3] = '\0';
    filename_fix_case(here);
    filename_fix_slashes(here);
    filename_add_separator(here);
    std::strcpy(path, here);
}

}  // namespace

namespace gui {

int path_key_filter(int key, bool long_names) {
    int ch = key & 0xFF;
    if (ch == 0) return key;
    if (ch >= 'a' && ch <= 'z') ch -= 32;
    if (ch == '/') ch = '\\';
    bool accepted;
    if (long_names)
        accepted = ch < 128 && (ch >= 32 || ch == 8);
    else
        accepted = ch == 8 || ch == '.' || (ch >= '0' && ch <= ':') || (ch >= 'A' && ch <= 'Z') || ch == '\\' ||
                   ch == '_' || ch == 127;
    return accepted ? (key & ~0xFF) | ch : -1;
}

}  // namespace gui

int file_selector_run(const char* title, char* path, const char* extensions) {
    file_dialog[TITLE].data = const_cast<char*>(title ? title : "");
    file_dialog[OK_BUTTON].data = const_cast<char*>(config_get_text("OK"));
    file_dialog[CANCEL_BUTTON].data = const_cast<char*>(config_get_text("Cancel"));
    file_dialog[PATH_BOX].data = path;
    file_dialog[FILE_LIST].data3 = const_cast<char*>(extensions);
    file_names_failed = false;
    if (!path[0]) fill_with_current_directory(path);

    key_clear_buffer();
    gui::wait_release();
    dialog_centre(file_dialog);
    dialog_set_colors(file_dialog, gui_color_fg, gui_color_bg);
    const int result = dialog_run(file_dialog, PATH_BOX);

    // Running out of memory for the list is no choice.
    if (file_names_failed) {
        errno = ENOMEM;
        return 0;
    }
    if (result == CANCEL_BUTTON || result < 0) return 0;
    const char* name = filename_name_part(path);
    if (!*name) return 0;
    if (!std::strchr(name, '.') && gui::single_extension(extensions) &&
        std::strlen(path) + 1 + std::strlen(extensions) <= size_t(PATH_MAX_LENGTH)) {
        std::strcat(path, ".");
        std::strcat(path, extensions);
    }
    return -1;
}

}  // namespace vintrel
