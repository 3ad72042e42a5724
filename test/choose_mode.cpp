// Choosing the graphics mode: the mode selector, the three tries with and
// without a virtual screen, the fall-back to 320x200 with its message boxes,
// emulation of a mode no driver sets in a memory screen, and the
// information lines about the mode in use.
#include <cstdio>
#include <cstring>

#include "test/test_program.h"

namespace vintrel {

char test_processor_line[64] = "";
char test_mouse_line[64] = "";
char test_resolution_line[128] = "";
const char* test_depth_line = "";
char test_caps_line[128] = "";

namespace {

// Falls back on the screen bitmap's own size when no driver is set; with a virtual screen the
// bitmap may be larger than what is visible.
int visible_width() { return gfx_current_driver ? gfx_current_driver->view_width : screen_bitmap->width; }
int visible_height() { return gfx_current_driver ? gfx_current_driver->view_height : screen_bitmap->height; }

int try_mode(int card, int w, int h) {
    // A 320x200 request tries a 512x512 virtual screen, then one 512 wide with the height given as
    // 0, then none. From 512 pixels up, the first try is 1024x1024. The first success ends the
    // tries.
    const int v = w < 512 ? 512 : 1024;
    if (gfx_set_mode(card, w, h, v, v) == 0) return 0;
    if (gfx_set_mode(card, w, h, v, 0) == 0) return 0;
    return gfx_set_mode(card, w, h, 0, 0);
}

// 320x200 in 8 bits with the GUI in palette colours, for the message boxes.
void fall_back() {
    // The depth is chosen before the mode is set, as the mode set takes no depth of its own.
    gfx_set_color_depth(8);
    gfx_set_mode(int(GFX_VGA), 320, 200, 0, 0);
    palette_set(&test_palette);
    gui_color_fg = 255;
    gui_color_disabled = 8;
    gui_color_bg = 0;
}

void show_mode_error(const char* reason) {
    fall_back();
    alert_show("Error setting mode:", reason, nullptr, "Sorry", nullptr, 13, 0);
}

}  // namespace

// Returns -1 only when no 32-bit screen can be had. On success screen_bitmap is the memory screen
// and test_real_screen the visible one; a non-null test_real_screen is what marks emulation as
// active.
int test_emulate_mode(int w, int h, int depth) {
    gfx_set_color_depth(32);
    if (gfx_set_mode(GFX_CARD_AUTO, w, h, 0, 0) != 0) {
        // No real screen to show the emulated one on.
        char reason[LIB_ERROR_TEXT_SIZE];
        // Copied because the mode set in fall_back may overwrite the library's error text before
        // the message box shows it.
        std::snprintf(reason, sizeof reason, "%s", lib_error_text);
        show_mode_error(reason);
        return -1;
    }
    palette_set(&test_palette);
    // Switched only after the real 32-bit mode is up, so that the bitmap created next has the
    // emulated depth.
    gfx_set_color_depth(depth);
    Bitmap* memory_screen = bitmap_create(w, h);
    if (!memory_screen) return 0;  // the real screen stays in use
    Bitmap* real = screen_bitmap;
    screen_bitmap = memory_screen;
    // Set last: a tick that finds it non-null also finds screen_bitmap already replaced by the
    // memory screen.
    test_real_screen = real;
    return 0;
}

namespace {

void format_resolution_line() {
    const GfxDriver* d = gfx_current_driver;
    int n = std::snprintf(test_resolution_line, sizeof test_resolution_line, "%dx%d (%dx%d), %ldk vram",
                          visible_width(), visible_height(), screen_bitmap->width, screen_bitmap->height,
                          d ? long(d->video_memory) / 1024 : 0L);
    // Only banked drivers get the second part. snprintf returns the length it wanted, so the check
    // also keeps the append inside the buffer when the first part was cut short.
    if (d && !d->is_linear && n > 0 && size_t(n) < sizeof test_resolution_line)
        std::snprintf(test_resolution_line + n, sizeof test_resolution_line - size_t(n),
                      ", %ldk banks, %ldk granularity", long(d->window_size) / 1024, long(d->window_step) / 1024);
}

const char* depth_line(int depth) {
    switch (depth) {
    case 8: return "8 bit (256 color)";
    case 15: return "15 bit (32K HiColor)";
    case 16: return "16 bit (64K HiColor)";
    case 24: return "24 bit (16M TrueColor)";
    case 32: return "32 bit (16M TrueColor)";
    default: return "Unknown color depth!";
    }
}

void format_caps_line() {
    // The hardware cursor is only known while the pointer is on the screen.
    mouse_show(screen_bitmap);
    const int32_t caps = gfx_caps;
    mouse_show(nullptr);
    // The last entry matches any bit above the lowest three, so however many of those are set, the
    // line names hardware acceleration once.
    static const struct {
        int32_t bits;
        const char* name;
    } names[] = {
        {GFX_CAN_SCROLL, "scroll"},
        {GFX_CAN_TRIPLE_BUFFER, "triple buffer"},
        {GFX_HW_CURSOR, "hardware cursor"},
        {~int32_t(7), "hardware acceleration"},
    };
    std::snprintf(test_caps_line, sizeof test_caps_line, "Capabilities: ");
    bool any = false;
    for (const auto& n : names) {
        if (!(caps & n.bits)) continue;
        // strncat's limit does not count the terminating zero it adds, hence the - 1.
        if (any) std::strncat(test_caps_line, ", ", sizeof test_caps_line - std::strlen(test_caps_line) - 1);
        std::strncat(test_caps_line, n.name, sizeof test_caps_line - std::strlen(test_caps_line) - 1);
        any = true;
    }
    if (!any) std::strncat(test_caps_line, "0", sizeof test_caps_line - std::strlen(test_caps_line) - 1);
}

}  // namespace

void test_end_emulation() {
    Bitmap* real = test_real_screen;
    // Does nothing when no emulation is active, so it can be called before any mode change.
    if (!real) return;
    // Cleared first, so a tick arriving meanwhile copies nothing.
    test_real_screen = nullptr;
    Bitmap* memory_screen = screen_bitmap;
    // The real screen is back in place before the memory screen is freed, so screen_bitmap does
    // not point at freed memory.
    screen_bitmap = real;
    bitmap_destroy(memory_screen);
}

int test_choose_mode() {
    // A zero from the selector leaves the current screen untouched.
    if (!mode_selector_run(&test_mode_card, &test_mode_width, &test_mode_height, &test_mode_depth)) return -1;
    return test_open_mode(1);
}

// With `ask` zero a failure returns -1 at once, without a message or a fall-back. Otherwise the
// result is 0 even when the program ends up in the fall-back mode.
int test_open_mode(int ask) {
    // The pointer is taken off first, because the bitmap it is shown on is about to be freed or
    // replaced.
    mouse_show(nullptr);
    test_end_emulation();

    const int card = test_mode_card, w = test_mode_width, h = test_mode_height, depth = test_mode_depth;
    gfx_set_color_depth(depth);
    if (try_mode(card, w, h) != 0) {
        if (!ask) return -1;
        char reason[LIB_ERROR_TEXT_SIZE];
        std::snprintf(reason, sizeof reason, "%s", lib_error_text);
        // Emulation is offered for just one request: automatic card, 640x480, more than 8 bits.
        if (card == GFX_CARD_AUTO && depth > 8 && w == 640 && h == 480) {
            fall_back();
            if (alert_show("Error setting mode. Do you want to", "emulate it? (very unstable and slow,",
                           "intended only for Brannoc's debugging)", "Go for it...", "Cancel", 13, 27) == 1)
                test_emulate_mode(w, h, depth);
        } else {
            show_mode_error(reason);
        }
    }

    palette_set(&test_palette);
    if (test_draw_mode == DRAW_MODE_TRANS) test_prepare_tables();

    if (gfx_current_driver) {
        // Centres a 320x200 area: 640x480 gives an origin of (160, 140).
        test_origin_x = (visible_width() - 320) / 2;
        test_origin_y = (visible_height() - 200) / 2;
    } else {
        test_origin_x = -160;
        test_origin_y = -100;
    }
    format_resolution_line();
    // Read from the screen in use, not from the request, so after a fall-back it says 8 bit.
    test_depth_line = depth_line(screen_bitmap->ops->depth);
    format_caps_line();

    test_make_patterns_and_sprite();

    // Colour values depend on the depth, so they are worked out again for the mode now in use,
    // replacing the plain palette indices fall_back may have set.
    gui_color_fg = test_color(255);
    gui_color_disabled = test_color(8);
    gui_color_bg = test_color(0);
    test_layout_main_dialog();
    mouse_show(screen_bitmap);
    return 0;
}

}  // namespace vintrel
