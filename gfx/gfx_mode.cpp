// The graphics mode switcher: the driver table and its choice, the one-time
// preparation, text-mode restore, scrolling, video bitmaps, page flipping and
// the screen-bitmap builder that drivers call.
#include <cstdlib>
#include <cstring>
#include <utility>

#include "gfx/gfx_internal.h"
#include "vintrel/bitmap.h"
#include "vintrel/core.h"
#include "vintrel/gfx.h"
#include "vintrel/mouse.h"
#include "vintrel/palette.h"
#include "vintrel/platform.h"
#include "vintrel/timer.h"

namespace vintrel {

// Sets, closes and restores graphics modes and hands out areas of the current screen. gfx_set_mode
// runs the main path: one-time preparation, closing the old mode, then trying drivers from the
// table, whose hook_init delivers the screen bitmap. Drivers can build that bitmap with
// gfx_make_screen_bitmap, which lays out its rows and their memory windows. A mode is active while
// gfx_current_driver and screen_bitmap are both set; scrolling and creating video bitmaps need
// both. Video bitmaps are kept in a list so that closing the mode can destroy them before the
// screen.
GfxDriver* gfx_current_driver = nullptr;
Bitmap* screen_bitmap = nullptr;
int32_t gfx_caps = 0;
int32_t gfx_color_depth = 8;
// 0x7F sets each of the seven bits that gfx_choose_load_depth tests, so by default images load in
// the current colour depth.
int32_t gfx_color_conversion = 0x7F;
int32_t gfx_scroll_limit_height = 0;
// One window number per screen row, resized by gfx_make_screen_bitmap for each new screen and
// freed on the return to text mode.
int32_t* screen_line_window = nullptr;
// -1 matches no window number, so after a reset no window counts as already selected.
int32_t window_cache_read = -1;
int32_t window_cache_write = -1;
VideoBitmapNode* video_bitmap_list = nullptr;
int32_t gfx_saved_text_mode = 3;
// Above 0 only when preparation found text mode 3; otherwise the return to text mode leaves the
// row count alone.
int32_t gfx_saved_text_rows = -1;
// The screen's own copy of its depth's table, so a change made here does not reach the shared
// table that memory bitmaps use.
BitmapVtable screen_vtable = {};

// The order is the order of preference for autodetection, which skips entries with autodetect 0;
// those start only when named by tag. The null driver at the end stops the loops, so it must stay
// last.
GfxDriverEntry gfx_driver_table[9] = {
    {.tag = GFX_VBEAF, .driver = &gfx_driver_vbeaf, .autodetect = 1},
    {.tag = GFX_VGA, .driver = &gfx_driver_vga, .autodetect = 1},
    {.tag = GFX_MODEX, .driver = &gfx_driver_modex, .autodetect = 1},
    {.tag = GFX_VESA3, .driver = &gfx_driver_vesa3, .autodetect = 1},
    {.tag = GFX_VESA2L, .driver = &gfx_driver_vesa2l, .autodetect = 1},
    {.tag = GFX_VESA2B, .driver = &gfx_driver_vesa2b, .autodetect = 1},
    {.tag = GFX_XTENDED, .driver = &gfx_driver_xtended, .autodetect = 0},
    {.tag = GFX_VESA1, .driver = &gfx_driver_vesa1, .autodetect = 1},
    {.tag = 0, .driver = nullptr, .autodetect = 0},
};

uint32_t (*gfx_card_lookup)(int index) = gfx_config_card;

namespace {

bool prepared = false;

// Interrupt 0x10 with AH = 0 sets the mode in AL; the mask keeps stray high bits of the mode from
// selecting another BIOS function.
void bios_set_mode(int mode) {
    RealModeRegs regs{};
    regs.eax = uint32_t(mode & 0xFF);
    platform_real_interrupt(0x10, &regs);
}

// Function 0x0F returns the mode in AL and other data in the higher bytes, hence the mask on the
// result.
int bios_get_mode() {
    RealModeRegs regs{};
    regs.eax = 0x0F00;
    platform_real_interrupt(0x10, &regs);
    return int(regs.eax & 0xFF);
}

// Pins the code from `begin` to `end`, whichever way round the linker put them.
template <class F, class G>
void pin_code_range(F begin, G end) {
    const void* a = reinterpret_cast<const void*>(begin);
    const void* b = reinterpret_cast<const void*>(end);
    if (b < a) std::swap(a, b);
    platform_pin_code(a, b);
}

const GfxDriverEntry* find_driver(uint32_t tag) {
    for (const GfxDriverEntry* e = gfx_driver_table; e->driver; ++e)
        if (e->tag == tag) return e;
    return nullptr;
}

// The driver becomes current only after hook_init returns, so the hook itself runs with
// gfx_current_driver still null. On failure both globals are left null, ready for the next
// candidate.
bool start_driver(const GfxDriverEntry* entry, int w, int h, int vw, int vh) {
    screen_bitmap = entry->driver->hook_init(w, h, vw, vh, gfx_color_depth);
    gfx_current_driver = entry->driver;
    if (screen_bitmap) return true;
    gfx_current_driver = nullptr;
    return false;
}

bool autodetect(int w, int h, int vw, int vh) {
    for (const GfxDriverEntry* e = gfx_driver_table; e->driver; ++e)
        if (e->autodetect && start_driver(e, w, h, vw, vh)) return true;
    return false;
}

// Tries the configured cards in key order, or the one card asked for. Autodetection steps in only
// when no configured tag, or not the requested tag, is in the table; a known driver that fails to
// start is not replaced by another kind.
bool choose_driver(int card, int w, int h, int vw, int vh) {
    if (card == GFX_CARD_AUTO) {
        bool tried = false;
        for (int i = 0; i < 255; ++i) {
            uint32_t tag = gfx_card_lookup(i);
            if (tag == 0) {
                // The list may begin at "gfx_card" or "gfx_card1", so a gap at index 0 or 1 is
                // passed over. From index 2 on the first gap ends it: with "gfx_card2" absent,
                // "gfx_card3" is never read.
                if (i < 2) continue;
                break;
            }
            const GfxDriverEntry* entry = find_driver(tag);
            // An unknown tag does not count as tried, so a configuration holding nothing but
            // unknown tags still reaches autodetection.
            if (!entry) continue;
            tried = true;
            if (start_driver(entry, w, h, vw, vh)) return true;
        }
        if (tried) return false;
        return autodetect(w, h, vw, vh);
    }
    if (const GfxDriverEntry* entry = find_driver(uint32_t(card))) return start_driver(entry, w, h, vw, vh);
    return autodetect(w, h, vw, vh);
}

// Needs a current driver and screen bitmap. The order matters: the video bitmaps may share the
// screen's memory and go first, and the driver's exit hook still receives the screen bitmap before
// it is destroyed.
void close_current_mode() {
    mouse_show(nullptr);
    while (VideoBitmapNode* node = video_bitmap_list) {
        bitmap_destroy(node->bitmap);
        // A node that destroying its bitmap did not unlink (a driver bitmap not
        // sharing the screen's identity) must not hold up the loop.
        if (video_bitmap_list == node) {
            video_bitmap_list = node->next;
            std::free(node);
        }
    }
    // Asking for row 0 in both directions brings a banked screen back to its first window before
    // the driver shuts down.
    screen_bitmap->line_for_read(screen_bitmap, 0);
    screen_bitmap->line_for_write(screen_bitmap, 0);
    if (gfx_current_driver->hook_scroll) gfx_current_driver->hook_scroll(0, 0);
    if (gfx_current_driver->hook_exit) gfx_current_driver->hook_exit(screen_bitmap);
    bitmap_destroy(screen_bitmap);
    gfx_current_driver = nullptr;
    screen_bitmap = nullptr;
    gfx_caps = 0;
}

// Rectangles are half open, so areas that merely touch do not overlap. The -1, -1, 0, 0 nodes of
// driver-made bitmaps overlap no valid placement.
bool overlaps_listed(int x, int y, int w, int h) {
    for (const VideoBitmapNode* r = video_bitmap_list; r; r = r->next)
        if (x < r->x + r->w && x + w > r->x && y < r->y + r->h && y + h > r->y) return true;
    return false;
}

bool placement_ok(int x, int y, int w, int h) {
    return x >= 0 && y >= 0 && x + w <= screen_bitmap->width && y + h <= screen_bitmap->height &&
           !overlaps_listed(x, y, w, h);
}

// Clamps the position, still scrolls to the clamped place, and returns -1 to report the change.
// With a 640-pixel-wide screen and a view of 320, x = 400 scrolls to 320 and returns -1. A
// positive gfx_scroll_limit_height replaces the view height in the vertical limit.
int limited_scroll(int (*hook)(int, int), int x, int y) {
    if (!hook || !screen_bitmap) return -1;
    bool limited = false;
    if (x < 0) {
        x = 0;
        limited = true;
    } else if (x > screen_bitmap->width - gfx_current_driver->view_width) {
        x = screen_bitmap->width - gfx_current_driver->view_width;
        limited = true;
    }
    if (y < 0) {
        y = 0;
        limited = true;
    } else {
        int visible = gfx_scroll_limit_height > 0 ? gfx_scroll_limit_height : gfx_current_driver->view_height;
        if (y > screen_bitmap->height - visible) {
            y = screen_bitmap->height - visible;
            limited = true;
        }
    }
    int result = hook(x, y);
    return (result != 0 || limited) ? -1 : 0;
}

}  // namespace

// ---------------------------------------------------------------- modes

int gfx_set_mode(int card, int w, int h, int vw, int vh) {
    bool retrace_was_on = timer_retrace_simulation != 0;
    // Must come before any mode change, since it records the text mode and palette found at the
    // start.
    gfx_prepare();
    timer_set_retrace_simulation(0);

    gfx_scroll_limit_height = 0;

    if (gfx_current_driver && screen_bitmap) close_current_mode();
    gfx_current_driver = nullptr;

    if (card == GFX_CARD_TEXT) {
        bios_set_mode(gfx_saved_text_mode);
        if (gfx_saved_text_rows > 0) platform_set_text_rows(gfx_saved_text_rows);
        std::free(screen_line_window);
        screen_line_window = nullptr;
        return 0;
    }

    // Done before the driver starts, so that shifts left by an earlier driver do not carry over
    // and those set by the new one survive.
    pixel_shifts_reset();
    gfx_caps = 0;

    if (!choose_driver(card, w, h, vw, vh)) {
        gfx_current_driver = nullptr;
        screen_bitmap = nullptr;
        return -1;
    }

    GfxDriver* driver = gfx_current_driver;
    // Scrolling and triple buffering are reported only when the screen is larger than the view,
    // since otherwise there is nowhere to scroll to.
    if (screen_bitmap->width > driver->view_width || screen_bitmap->height > driver->view_height) {
        if (driver->hook_scroll) gfx_caps |= GFX_CAN_SCROLL;
        if (driver->hook_queue_scroll) gfx_caps |= GFX_CAN_TRIPLE_BUFFER;
    }
    if (gfx_color_depth == 8)
        for (int i = 0; i < 256; ++i) palette_pixel_map[i] = i;
    clear(screen_bitmap);
    mouse_reset();
    platform_pin(driver, sizeof(GfxDriver));
    if (retrace_was_on) timer_set_retrace_simulation(-1);
    return 0;
}

void gfx_prepare() {
    // The flag makes later calls return at once, so the saved mode and palette stay those of the
    // first call and the exit function is registered once.
    if (prepared) return;
    prepared = true;

    platform_pin(&window_cache_read, sizeof window_cache_read);
    platform_pin(&window_cache_write, sizeof window_cache_write);
    platform_pin(&screen_line_window, sizeof screen_line_window);
    pin_code_range(linear_row_address, linear_row_address);
    for (const auto& entry : linear_vtable_by_depth) {
        BitmapVtable* t = entry.table;
        platform_pin(t, sizeof(BitmapVtable));
        pin_code_range(t->draw_sprite, t->sprite_code_end);
        pin_code_range(t->copy_from_linear, t->copy_code_end);
    }

    for (int i = 0; i < 256; ++i) {
        // Writing an index to 0x3C7 selects the palette entry to read; three reads of 0x3C9 then
        // deliver red, green and blue in that order.
        port_out8(0x3C7, uint8_t(i));
        palette_current[i].r = port_in8(0x3C9);
        palette_current[i].g = port_in8(0x3C9);
        palette_current[i].b = port_in8(0x3C9);
    }

    int mode = bios_get_mode();
    // Modes above 0x13 lie beyond the standard VGA set, so text mode 3 is restored in their place.
    if (mode > 0x13) mode = 3;
    gfx_saved_text_mode = mode;
    gfx_saved_text_rows = mode == 3 ? platform_text_rows() : -1;

    lib_add_exit_function(gfx_restore_text);
}

void gfx_restore_text() {
    // Does nothing if the saved mode is already on and no driver is active, which avoids a
    // needless mode switch at exit.
    if (bios_get_mode() != gfx_saved_text_mode || gfx_current_driver)
        gfx_set_mode(GFX_CARD_TEXT, 0, 0, 0, 0);
}

void gfx_set_color_depth(int depth) {
    // Any other depth is ignored and the old one kept. The new value reaches a driver at the next
    // gfx_set_mode.
    if (depth == 8 || depth == 15 || depth == 16 || depth == 24 || depth == 32) gfx_color_depth = depth;
}

void gfx_set_color_conversion(int flags) { gfx_color_conversion = flags; }

// Returns the depth to load an image of depth d in: the current depth if the flag for that pair is
// set, otherwise d itself. With a 16-bit screen, a 24-bit image becomes 16-bit if 0x20 is set and
// stays 24-bit if not.
int gfx_choose_load_depth(int d) {
    const int c = gfx_color_depth;
    const int f = gfx_color_conversion;
    if (d == c) return c;
    if (c == 8) return (f & 0x02) ? 8 : d;
    if (d == 8) return (f & 0x01) ? c : 8;
    const bool c_true = c == 24 || c == 32;
    const bool c_high = c == 15 || c == 16;
    switch (d) {
    case 15:
        return ((c == 16 && (f & 0x04)) || (c_true && (f & 0x10))) ? c : d;
    case 16:
        return ((c == 15 && (f & 0x08)) || (c_true && (f & 0x10))) ? c : d;
    case 24:
    case 32:
        return ((c_high && (f & 0x20)) || (c_true && (f & 0x40))) ? c : d;
    default:
        return 0;
    }
}

// ---------------------------------------------------------------- scrolling

int gfx_scroll(int x, int y) {
    return limited_scroll(gfx_current_driver ? gfx_current_driver->hook_scroll : nullptr, x, y);
}

int gfx_queue_scroll(int x, int y) {
    return limited_scroll(gfx_current_driver ? gfx_current_driver->hook_queue_scroll : nullptr, x, y);
}

int gfx_scroll_pending() {
    if (gfx_current_driver && gfx_current_driver->hook_scroll_pending) return gfx_current_driver->hook_scroll_pending();
    return 0;
}

// ---------------------------------------------------------------- video bitmaps

Bitmap* gfx_create_video_bitmap(int w, int h) {
    if (!gfx_current_driver || !screen_bitmap) return nullptr;
    if (gfx_current_driver->hook_make_video_bitmap) {
        // The list node is allocated before the bitmap, so running out of memory here leaves no
        // bitmap to undo.
        auto* node = static_cast<VideoBitmapNode*>(std::malloc(sizeof(VideoBitmapNode)));
        if (!node) return nullptr;
        Bitmap* b = gfx_current_driver->hook_make_video_bitmap(w, h);
        if (!b) {
            std::free(node);
            return nullptr;
        }
        *node = VideoBitmapNode{-1, -1, 0, 0, b, video_bitmap_list};
        video_bitmap_list = node;
        return b;
    }

    int x = 0, y = 0;
    bool found = placement_ok(0, 0, w, h);
    // Tries positions next to existing bitmaps, pairing the columns of r with the rows of q.
    // Positions beside r are rounded to multiples of 16: next to a bitmap at x = 0 with width 100
    // the new one starts at (100 + 15) & ~15 = 112. Negative results are turned down by
    // placement_ok.
    for (const VideoBitmapNode* q = video_bitmap_list; q && !found; q = q->next) {
        for (const VideoBitmapNode* r = video_bitmap_list; r && !found; r = r->next) {
            const int candidates[4][2] = {
                {(r->x + r->w + 15) & ~15, q->y},
                {(r->x - w) & ~15, q->y},
                {r->x, q->y + q->h},
                {r->x, q->y - h},
            };
            for (const auto& c : candidates) {
                if (placement_ok(c[0], c[1], w, h)) {
                    x = c[0];
                    y = c[1];
                    found = true;
                    break;
                }
            }
        }
    }
    if (!found) return nullptr;

    auto* node = static_cast<VideoBitmapNode*>(std::malloc(sizeof(VideoBitmapNode)));
    if (!node) return nullptr;
    Bitmap* b = bitmap_create_sub(screen_bitmap, x, y, w, h);
    if (!b) {
        std::free(node);
        return nullptr;
    }
    *node = VideoBitmapNode{x, y, w, h, b, video_bitmap_list};
    video_bitmap_list = node;
    return b;
}

int gfx_show_video_bitmap(Bitmap* b) {
    // Only a bitmap that shares the screen's identity and exactly fills the view can be shown as a
    // page.
    if (!gfx_current_driver || !bitmap_is_same(b, screen_bitmap) || b->width != gfx_current_driver->view_width ||
        b->height != gfx_current_driver->view_height)
        return -1;
    if (gfx_current_driver->hook_show_page) return gfx_current_driver->hook_show_page(b);
    // Without a page hook, the page is shown by scrolling the view to its origin.
    return gfx_scroll(b->origin_x, b->origin_y);
}

int gfx_queue_video_bitmap(Bitmap* b) {
    if (!gfx_current_driver || !bitmap_is_same(b, screen_bitmap) || b->width != gfx_current_driver->view_width ||
        b->height != gfx_current_driver->view_height)
        return -1;
    if (gfx_current_driver->hook_queue_page) return gfx_current_driver->hook_queue_page(b);
    return gfx_queue_scroll(b->origin_x, b->origin_y);
}

// ---------------------------------------------------------------- for drivers

Bitmap* gfx_make_screen_bitmap(int w, int h, uint8_t* address, GfxDriver* driver, int depth, int bytes_per_line) {
    BitmapVtable* table = gfx_vtable_for_depth(depth);
    // h must be at least 1 because row 0 is written unconditionally below.
    if (!table || w < 0 || h <= 0) return nullptr;
    size_t header_bytes = sizeof(Bitmap) + size_t(h) * sizeof(uint8_t*);
    auto* b = static_cast<Bitmap*>(std::malloc(header_bytes));
    if (!b) return nullptr;
    // If realloc fails the old array is still valid and still owned by screen_line_window, so only
    // the new header is freed.
    auto* windows = static_cast<int32_t*>(std::realloc(screen_line_window, size_t(h) * sizeof(int32_t)));
    if (!windows) {
        std::free(b);
        return nullptr;
    }
    screen_line_window = windows;
    platform_pin(b, header_bytes);
    platform_pin(screen_line_window, size_t(h) * sizeof(int32_t));

    screen_vtable = *table;
    platform_pin(&screen_vtable, sizeof screen_vtable);
    bitmap_init_linear_header(b, w, h, &screen_vtable, nullptr, platform_conventional_selector());

    // The new screen's window numbers have no relation to the old one's, so the remembered windows
    // must be forgotten.
    window_cache_read = -1;
    window_cache_write = -1;
    driver->framebuffer_address = physical_address_of(address);
    b->rows[0] = address;
    screen_line_window[0] = 0;
    if (driver->is_linear) {
        for (int i = 1; i < h; ++i) {
            b->rows[i] = b->rows[i - 1] + bytes_per_line;
            screen_line_window[i] = 0;
        }
    } else {
        // Offsets from row 0: each row that would cross the window's end is
        // moved back by whole window steps, counting the steps in n.
        int n = 0;
        int64_t previous = 0;
        for (int i = 1; i < h; ++i) {
            int64_t offset = previous + bytes_per_line;
            // With 640 bytes per line, a 65536-byte window and a step of 4096, row 102 would start
            // at 65280 and end past the window. Fifteen steps back put it at 3840 in window 15,
            // and row 103 follows at 4480 in the same window. The test for a positive step keeps
            // the loop below from running forever.
            if (offset + bytes_per_line - 1 >= driver->window_size && offset >= driver->window_step &&
                driver->window_step > 0) {
                while (offset >= driver->window_step) {
                    offset -= driver->window_step;
                    ++n;
                }
            }
            b->rows[i] = address + offset;
            screen_line_window[i] = n;
            previous = offset;
        }
    }
    return b;
}

// Widens lines until a whole number fits the window, so that no row straddles two windows: 640
// becomes 1024 for a 65536-byte window. It is needed only when windows cannot overlap, that is,
// when the step is not below the window size. The search ends at the window size at the latest;
// longer lines are left alone.
void gfx_fit_line_width(int* bytes_per_line, const GfxDriver* driver) {
    if (driver->is_linear || driver->window_step < driver->window_size || driver->window_size <= 0) return;
    while (*bytes_per_line > 0 && *bytes_per_line <= driver->window_size &&
           driver->window_size % *bytes_per_line != 0)
        ++*bytes_per_line;
}

void gfx_scale_line_width(int old_bytes_per_line, int new_bytes_per_line) {
    // A zero old width has nothing to scale from.
    if (old_bytes_per_line == new_bytes_per_line || old_bytes_per_line == 0) return;
    // Index 0x13 is the VGA controller's line offset register, reached through the data port just
    // above the index port. Multiplying before dividing keeps the precision: a value of 80 going
    // from 640 to 1024 bytes becomes 128.
    port_out8(uint16_t(vga_crtc_port), 0x13);
    int value = port_in8(uint16_t(vga_crtc_port + 1));
    port_out8(uint16_t(vga_crtc_port + 1), uint8_t(value * new_bytes_per_line / old_bytes_per_line));
}

}  // namespace vintrel

namespace vintrel {

// Holds for the first megabyte only. The result is the distance from conventional address 0, so
// that address itself also gives 0.
uint32_t physical_address_of(const uint8_t* address) {
    const uint8_t* base = platform_conventional(0);
    if (base && address >= base && address < base + 0x100000) return uint32_t(address - base);
    return 0;
}

}  // namespace vintrel
