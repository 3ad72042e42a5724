// The profile entries of the "&Test" menu and the unattended profile run:
// the memory profile's message, asking for the log file (with the overwrite
// question and the error message), and writing the log.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "test/profiles/profiles.h"
#include "test/test_program.h"

namespace vintrel {

char test_profile_log_path[256] = "";
char test_profile_3d_log_path[256] = "";

namespace {

int c(int n) { return test_color(n); }

void memory_profile_message() {
    Bitmap* s = screen_bitmap;
    const int x = s->width / 2, y = s->height / 2;
    fill_all(s, c(0));
    textout_middle(s, text_font, "Profiling memory bitmap routines", x, y - 32, c(255));
    textout_middle(s, text_font, "This will take a few minutes, so you", x, y - 8, c(255));
    textout_middle(s, text_font, "may wish to go make a cup of coffee,", x, y + 4, c(255));
    textout_middle(s, text_font, "watch some TV, read a book, or think", x, y + 16, c(255));
    textout_middle(s, text_font, "of something interesting to do.", x, y + 28, c(255));
}

Bitmap* screen_sized_bitmap() {
    const GfxDriver* d = gfx_current_driver;
    return bitmap_create(d ? d->view_width : screen_bitmap->width, d ? d->view_height : screen_bitmap->height);
}

// The 2-D profile on the screen, or on a memory bitmap of its size; the log
// text in *log. 0, or -1 when interrupted (or out of memory).
int profile_2d(bool memory, std::string* log) {
    Profile2dResults results;
    if (!memory) {
        if (test_profile_2d(nullptr, &results) != 0) return -1;
        *log = profile_log_2d(profile_current_screen(), results, false);
        return 0;
    }
    Bitmap* real = screen_bitmap;
    Bitmap* bitmap = screen_sized_bitmap();
    if (!bitmap) return -1;
    memory_profile_message();
    screen_bitmap = bitmap;
    const int result = test_profile_2d(real, &results);
    screen_bitmap = real;
    // The memory bitmap's size and depth are the screen's.
    if (result == 0) *log = profile_log_2d(profile_current_screen(), results, true);
    bitmap_destroy(bitmap);
    return result;
}

int profile_3d(std::string* log) {
    Profile3dResults results;
    if (test_profile_3d(&results) != 0) return -1;
    *log = profile_log_3d(profile_current_screen(), results);
    return 0;
}

// After the runs: the screen cleared with the pointer, then the question.
void finish_and_save(int result, char* path, const std::string& log) {
    fill_all(screen_bitmap, c(0));
    mouse_show(screen_bitmap);
    if (result == 0) test_save_profile_log(path, log);
}

}  // namespace

void test_save_profile_log(char* path, const std::string& log) {
    if (!file_selector_run("Save profile log", path, nullptr)) return;
    if (file_is_present(path) && alert_show(path, "already exists: overwrite?", nullptr, "OK", "Cancel", 13, 27) != 1)
        return;
    if (profile_write_file(path, log) != 0) alert_show("Error writing", path, nullptr, "OK", nullptr, 13, 0);
}

int test_menu_profile_screen() {
    mouse_show(nullptr);
    text_mode(c(0));
    std::string log;
    const int result = profile_2d(false, &log);
    finish_and_save(result, test_profile_log_path, log);
    mouse_show(screen_bitmap);
    return GUI_RESULT_REDRAW;
}

int test_menu_profile_memory() {
    mouse_show(nullptr);
    text_mode(c(0));
    std::string log;
    const int result = profile_2d(true, &log);
    finish_and_save(result, test_profile_log_path, log);
    mouse_show(screen_bitmap);
    return GUI_RESULT_REDRAW;
}

int test_menu_profile_3d() {
    mouse_show(nullptr);
    text_mode(c(0));
    std::string log;
    const int result = profile_3d(&log);
    finish_and_save(result, test_profile_3d_log_path, log);
    mouse_show(screen_bitmap);
    return GUI_RESULT_REDRAW;
}

int test_profile_to_file(const char* profile, const char* path) {
    std::string log;
    int result;
    mouse_show(nullptr);
    text_mode(c(0));
    if (!std::strcmp(profile, "full")) result = profile_2d(false, &log);
    else if (!std::strcmp(profile, "memory")) result = profile_2d(true, &log);
    else if (!std::strcmp(profile, "3d")) result = profile_3d(&log);
    else {
        std::fprintf(stderr, "vintrel-test: unknown profile '%s' (full, memory or 3d)\n", profile);
        return -1;
    }
    if (result != 0) {
        std::fprintf(stderr, "vintrel-test: the %s profile was interrupted; no log written\n", profile);
        return -1;
    }
    if (profile_write_host_file(path, log) != 0) {
        std::fprintf(stderr, "vintrel-test: cannot write %s: %s\n", path, std::strerror(errno));
        return -1;
    }
    return 0;
}

}  // namespace vintrel
