// Echoes what is typed: the keyboard driver's characters on a 320x200 screen,
// with the last key codes in hexadecimal and the state of the lock keys.
// Every code key_read returns is also printed on standard output
// ("key 0x1E61"). Enter starts a new line, Backspace takes a character back,
// ESC ends. The layout is the one the "keyboard" setting names (see the
// README: "keyboard = de" in vintrel.cfg for the German layout).
//
// In a window it runs until ESC or the window is closed. Headless with an
// input script (VINTREL_SCRIPT) it runs until the script ends; headless with
// no script it saves echo_keys.png in $VINTREL_SCREENSHOT_DIR and ends.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "vintrel/blit.h"
#include "vintrel/display.h"
#include "vintrel/font.h"
#include "vintrel/gfx.h"
#include "vintrel/keyboard.h"
#include "vintrel/shapes.h"
#include "vintrel/timer.h"
#include "vintrel/vintrel.h"

using namespace vintrel;

namespace {

constexpr int COLUMNS = 38;
constexpr int ROWS = 17;
constexpr int CODES_SHOWN = 5;

struct Screen {
    std::vector<std::string> lines{std::string()};
    std::vector<int> codes;
};

void take(Screen& s, int code) {
    int c = code & 0xFF;
    if (c == '\r') {
        s.lines.emplace_back();
    } else if (c == '\b') {
        if (!s.lines.back().empty()) s.lines.back().pop_back();
    } else if (c >= 32 && c != 127) {
        if (int(s.lines.back().size()) >= COLUMNS) s.lines.emplace_back();
        s.lines.back() += char(c);
    }
    if (int(s.lines.size()) > ROWS) s.lines.erase(s.lines.begin());
    s.codes.push_back(code);
    if (int(s.codes.size()) > CODES_SHOWN) s.codes.erase(s.codes.begin());
}

void draw(Bitmap* frame, const Screen& s) {
    clear(frame);
    text_mode(-1);
    rectfill(frame, 0, 0, 319, 11, 1);
    textout(frame, text_font, "Type something - ESC ends", 4, 2, 15);
    for (size_t i = 0; i < s.lines.size(); ++i) textout(frame, text_font, s.lines[i].c_str(), 8, 18 + int(i) * 9, 14);
    rectfill(frame, 0, 176, 319, 199, 8);
    std::string codes;
    for (int code : s.codes) {
        char hex[12];
        std::snprintf(hex, sizeof hex, "%04X ", unsigned(code) & 0xFFFF);
        codes += hex;
    }
    textout(frame, text_font, codes.c_str(), 4, 178, 15);
    const int32_t flags = key_shift_flags;
    textout_format(frame, text_font, 4, 189, 7, "%s  %s %s %s", key_custom_active ? "custom layout" : "US layout",
                   flags & KEYMOD_NUM_LOCK ? "NUM" : "num", flags & KEYMOD_CAPS_LOCK ? "CAPS" : "caps",
                   flags & KEYMOD_SCROLL_LOCK ? "SCROLL" : "scroll");
}

}  // namespace

int main() {
    if (lib_init() != 0) {
        std::fprintf(stderr, "echo_keys: library start-up failed\n");
        return 1;
    }
    if (display_start() != 0) return 1;
    if (timer_install() != 0 || keyboard_install() != 0) {
        std::fprintf(stderr, "echo_keys: cannot install the timer and keyboard\n");
        return 1;
    }
    if (gfx_set_mode(int(GFX_VGA), 320, 200, 0, 0) != 0) {
        std::fprintf(stderr, "echo_keys: %s\n", lib_error_text);
        return 1;
    }
    Bitmap* frame = bitmap_create(320, 200);
    if (!frame) {
        std::fprintf(stderr, "echo_keys: out of memory\n");
        return 1;
    }
    const char* script = std::getenv("VINTREL_SCRIPT");
    const bool scripted = script && *script;
    const bool until_esc = display_has_window() || scripted;

    Screen screen;
    draw(frame, screen);
    blit(frame, screen_bitmap, 0, 0, 0, 0, 320, 200);
    // Runs until ESC; a script or the window ends the program on its own.
    bool done = !until_esc;
    int32_t shown_flags = key_shift_flags;
    while (!done) {
        // Every key that came since the last picture, then one picture when
        // something changed (the lock keys give no code, only flags).
        bool changed = key_shift_flags != shown_flags;
        while (!done && key_pressed()) {
            int code = key_read();
            std::printf("key 0x%04X\n", unsigned(code));
            done = (code >> 8) == 0x01;
            if (!done) take(screen, code);
            changed = true;
        }
        std::fflush(stdout);
        platform_idle();  // where a closed window or a script's quit ends the program
        wait_for_retrace();
        if (!changed) continue;
        shown_flags = key_shift_flags;
        draw(frame, screen);
        blit(frame, screen_bitmap, 0, 0, 0, 0, 320, 200);
    }
    int result = 0;
    if (!until_esc && display_screenshot_named("echo_keys.png") != 0) {
        std::fprintf(stderr, "echo_keys: cannot write echo_keys.png\n");
        result = 1;
    }
    bitmap_destroy(frame);
    return result;
}
