// The 'MODX' driver: a mode of the table set through the video BIOS,
// unchained and re-timed by its register program, one screen bitmap over all
// 256 KB of video memory; hardware scrolling by start address and pel
// panning (queued to the retrace when the timer simulates it) and the line
// compare split screen. Also the 'XTND' driver on VESA mode 0x100.
#include "drivers/vga_registers.h"
#include "vintrel/core.h"
#include "vintrel/modex.h"
#include "vintrel/palette.h"
#include "vintrel/timer.h"

namespace vintrel {

namespace {

// Adds the scroll hooks to the common VGA driver; the Xtended driver below is built without them.
constexpr GfxDriver modex_driver() {
    GfxDriver d = vga_regs::vga_family_driver(GFX_MODEX, "Mode-X", "Unchained VGA mode", modex_init, 0, 0, 262144);
    d.hook_scroll = modex_scroll;
    d.hook_queue_scroll = modex_queue_scroll;
    d.hook_scroll_pending = modex_scroll_pending;
    return d;
}

}  // namespace

// Not constant: modex_init stores the visible size of the chosen mode in it, and
// modex_split_screen reads the height back.
GfxDriver gfx_driver_modex = modex_driver();
GfxDriver gfx_driver_xtended = vga_regs::vga_family_driver(GFX_XTENDED, "Xtended mode", "Unchained SVGA 640x400 mode",
                                                           xtended_init, 640, 400, 262144);

namespace {

using namespace vga_regs;

constexpr uint32_t VGA_WINDOW = 0xA0000;
constexpr int PLANAR_MEMORY = 262144;

const ModexModeEntry* find_mode(int w, int h) {
    // The table ends with an entry whose register list is null. Width and height must match
    // exactly.
    for (const ModexModeEntry* e = modex_mode_table; e->registers; ++e)
        if (e->width == w && e->height == h) return e;
    return nullptr;
}

// Runs a register list up to the entry with port 0. Attribute registers and the miscellaneous
// output register need their own handling; the rest are index and data pairs.
void apply(const VgaRegisterWrite* list) {
    for (; list->port; ++list) {
        if (list->port == ATTRIBUTE) {
            // The attribute controller takes index and data through one port in turn, and reading
            // the status register makes the next write an index. Bit 0x20 in the index keeps the
            // display on.
            port_in8(STATUS);
            port_out8(ATTRIBUTE, uint8_t(list->index | 0x20));
            port_out8(ATTRIBUTE, list->value);
        } else if (list->port == MISC_WRITE) {
            port_out8(MISC_WRITE, list->value);
        } else {
            write_indexed(list->port, list->index, list->value);
        }
    }
}

template <class F, class G>
void pin_code(F begin, G end) {
    const void* a = reinterpret_cast<const void*>(begin);
    const void* b = reinterpret_cast<const void*>(end);
    // The linker need not place the two functions in source order, so the lower address is passed
    // first.
    platform_pin_code(a < b ? a : b, a < b ? b : a);
}

void pin_planar_code() {
    platform_pin(&planar_vtable, sizeof planar_vtable);
    pin_code(planar_vtable.draw_sprite, planar_vtable.sprite_code_end);
    pin_code(planar_vtable.copy_from_linear, planar_vtable.copy_code_end);
}

// The screen bitmap over `rows` rows of `pitch` bytes per plane, drawn by
// the planar table; its width is in pixels.
Bitmap* planar_screen(GfxDriver* driver, int pitch, int rows) {
    Bitmap* b = gfx_make_screen_bitmap(pitch, rows, platform_conventional(VGA_WINDOW), driver, 8, pitch);
    if (!b) return nullptr;
    // The bitmap is made with its width in bytes per plane. Four planes give four pixels to a
    // byte, so a pitch of 80 becomes 320 pixels, the unit write_start counts in.
    b->width = pitch * 4;
    b->clip_right = pitch * 4;
    b->ops = &planar_vtable;
    return b;
}

// The start address and panning of pixel (x, y); returns the panning.
int write_start(int x, int y) {
    // Counted in pixels: with a width of 320, (5, 1) gives 325, so the start address is 325 >> 2 =
    // 81 and the remaining pixel gives a panning of 2.
    const int address = x + y * screen_bitmap->width;
    const uint16_t crtc = uint16_t(vga_crtc_port);
    disable();
    // The start address goes out in two writes. Waiting for the active display, with interrupts
    // off, keeps a retrace from falling between them and showing a mixed address.
    wait_display_on(uint16_t(vga_crtc_port + 6));
    write_indexed(crtc, 0x0D, uint8_t((address >> 2) & 0xFF));
    write_indexed(crtc, 0x0C, uint8_t((address >> 10) & 0xFF));
    enable();
    return (address & 3) * 2;
}

void write_panning_at_retrace(int pan) {
    const uint16_t status = uint16_t(vga_crtc_port + 6);
    while (!(port_in8(status) & STATUS_RETRACE)) platform_idle();
    // Makes the next attribute write an index; 0x33 is then register 0x13 with the display bit
    // 0x20 kept set.
    port_in8(status);
    port_out8(ATTRIBUTE, 0x33);
    port_out8(ATTRIBUTE, uint8_t(pan));
}

}  // namespace

Bitmap* modex_init(int w, int h, int vw, int vh, int depth) {
    if (depth != 8) {
        lib_set_error("Mode-X only supports 8 bit color");
        return nullptr;
    }
    const ModexModeEntry* mode = find_mode(w, h);
    if (!mode) {
        lib_set_error("Not a VGA mode-X resolution");
        return nullptr;
    }
    // Rounds up to a multiple of 8, so 321 gives 328, because the line offset register set below
    // counts in units of 8 pixels.
    int line_width = uint16_t((vw + 7) & ~7);
    if (line_width < w) line_width = w;
    if (vh < h) vh = h;
    // The bitmap covers all the rows that fit, not just the vh asked for: a width of 320 gives
    // 819.
    const int lines = PLANAR_MEMORY / line_width;
    if (vh > lines) {
        lib_set_error("Virtual screen size too large");
        return nullptr;
    }
    pin_planar_code();
    bios_set_mode(mode->bios_mode);

    port_out16(SEQUENCER, 0x0100);
    // Clears the bit that write-protects CRTC registers 0 to 7, which the register program needs
    // to reach.
    modify_indexed(CRTC, 0x11, 0x7F, 0x00);
    port_out16(SEQUENCER, 0x0604);
    apply(mode->registers);
    if (mode->retrace_adjust) {
        // The register program may have set the protection again, so it is lifted for register
        // 0x04 and put back after.
        modify_indexed(CRTC, 0x11, 0x7F, 0x00);
        write_indexed(CRTC, 0x04, uint8_t(read_indexed(CRTC, 0x04) + mode->retrace_adjust));
        modify_indexed(CRTC, 0x11, 0xFF, 0x80);
    }
    if (mode->attribute_fix) attribute_fix();
    if (mode->max_scan_line) modify_indexed(CRTC, 0x09, 0x60, uint8_t(mode->max_scan_line));
    write_indexed(CRTC, 0x13, uint8_t(line_width / 8));
    // Ends the sequencer reset begun with 0x0100 above.
    port_out16(SEQUENCER, 0x0300);

    Bitmap* screen = planar_screen(&gfx_driver_modex, line_width / 4, lines);
    if (!screen) return nullptr;
    gfx_driver_modex.view_width = w;
    gfx_driver_modex.view_height = h;
    return screen;
}

Bitmap* xtended_init(int w, int h, int vw, int vh, int depth) {
    if (depth != 8) {
        lib_set_error("Xtended mode only supports 8 bit color");
        return nullptr;
    }
    if (w != 640 || h != 400 || vw > 640 || vh > 400) {
        lib_set_error("Xtended mode only supports 640x400");
        return nullptr;
    }
    pin_planar_code();
    // The second byte of the BIOS result is the VESA status, and a value other than zero means the
    // mode was not set.
    if ((bios_set_mode(0x100) >> 8) & 0xFF) {
        lib_set_error("VESA mode 0x100 not available");
        return nullptr;
    }
    port_out16(SEQUENCER, 0x0604);
    return planar_screen(&gfx_driver_xtended, 160, 400);
}

int modex_scroll(int x, int y) {
    const int pan = write_start(x, y);
    if (timer_retrace_simulation) {
        // Hands the panning to the timer's simulated retrace, then waits until the value has been
        // taken.
        pending_pel_pan = pan;
        while (pending_pel_pan == pan) platform_idle();
    } else {
        write_panning_at_retrace(pan);
    }
    return 0;
}

int modex_queue_scroll(int x, int y) {
    if (gfx_current_driver != &gfx_driver_modex) return -1;
    const int pan = write_start(x, y);
    // Returns without waiting; a second call before the retrace replaces the panning still queued.
    if (timer_retrace_simulation) pending_pel_pan = pan;
    else write_panning_at_retrace(pan);
    return 0;
}

// Panning values run from 0 to 6, so a negative one means that nothing is queued. Without the
// simulation the write is already done when a scroll returns.
int modex_scroll_pending() { return (timer_retrace_simulation && pending_pel_pan >= 0) ? -1 : 0; }

void modex_split_screen(int line) {
    if (gfx_current_driver != &gfx_driver_modex) return;
    const int view_height = gfx_driver_modex.view_height;
    if (line < 0 || line >= view_height) line = 0;
    gfx_scroll_limit_height = line;
    const int scan = view_height <= 150 ? line * 4 : view_height <= 300 ? line * 2 : line;

    // The part below the split is not panned.
    const uint16_t status = uint16_t(vga_crtc_port + 6);
    port_in8(status);
    port_out8(ATTRIBUTE, 0x30);
    const uint8_t mode = port_in8(0x3C1);
    // The read of the mode register went through an index, so the port is reset again before the
    // index and the new value are written.
    port_in8(status);
    port_out8(ATTRIBUTE, 0x30);
    port_out8(ATTRIBUTE, uint8_t((mode & 0xDF) | 0x20));

    // Line 0 gives line compare 0x3FF: no split.
    const int v = scan - 1;
    // The ten bits are spread over three registers. For 399 (0x18F) they get 0x8F, 0x10 and 0; for
    // -1 they get 0xFF, 0x10 and 0x40.
    write_indexed(CRTC, 0x18, uint8_t(v & 0xFF));
    modify_indexed(CRTC, 0x07, 0xEF, uint8_t((v & 0x100) >> 4));
    modify_indexed(CRTC, 0x09, 0xBF, uint8_t((v & 0x200) >> 3));
}

}  // namespace vintrel
