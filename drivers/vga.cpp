// The 'VGA ' graphics driver: BIOS mode 0x13 (320x200, 256 colours, chained)
// and three tweaks of it that the linear 8-bit routines draw on through the
// 64 KB window at physical 0xA0000: 320x100 (scan lines doubled again, a
// 320x200 virtual screen), 160x120 (mode 0x0D re-timed to 480 lines with
// chain-4, 160x409 virtual) and 80x80 (unchained with all planes written, so
// each byte shows as four equal pixels, 80x819 virtual).
#include "vintrel/vga.h"

#include "drivers/vga_registers.h"
#include "vintrel/core.h"
#include "vintrel/palette.h"
#include "vintrel/platform.h"
#include "vintrel/timer.h"

namespace vintrel {

GfxDriver gfx_driver_vga =
    vga_regs::vga_family_driver(GFX_VGA, "VGA", "Standard VGA", vga_init, 320, 200, 65536);

namespace {

using namespace vga_regs;

constexpr uint32_t VGA_WINDOW = 0xA0000;

// What each request allows and builds.
struct VgaRequest {
    int width, height;           // requested (the visible size)
    int max_virtual_height;      // virtual width is at most the width
    int screen_height;           // rows of the screen bitmap
    int bios_mode;
    void (*tweak)();
    bool scrolls;
};

void tweak_320x100() { modify_indexed(CRTC, 0x09, 0xFF, 0x80); }

void tweak_160x120() {
    modify_indexed(CRTC, 0x11, 0x7F, 0x00);
    write_indexed(CRTC, 0x04, uint8_t(read_indexed(CRTC, 0x04) + 1));
    modify_indexed(CRTC, 0x11, 0xFF, 0x80);
    port_out8(MISC_WRITE, uint8_t((port_in8(MISC_READ) & 0x3F) | 0x80));
    modify_indexed(CRTC, 0x11, 0x7F, 0x00);
    const uint8_t timing[][2] = {{0x06, 0x0B}, {0x07, 0x3E}, {0x10, 0xEA}, {0x11, 0x8C},
                                 {0x12, 0xDF}, {0x15, 0xE7}, {0x16, 0x04}};
    for (const auto& r : timing) write_indexed(CRTC, r[0], r[1]);
    modify_indexed(CRTC, 0x11, 0xFF, 0x80);
    modify_indexed(GRAPHICS, 0x05, 0x60, 0x40);
    attribute_fix();
    port_out8(0x3C8, 0);
    modify_indexed(SEQUENCER, 0x04, 0xFF, 0x08);
    modify_indexed(CRTC, 0x14, 0xFF, 0x40);
    modify_indexed(CRTC, 0x17, 0xFF, 0x40);
    modify_indexed(CRTC, 0x09, 0x60, 3);
}

void tweak_80x80() {
    port_out16(SEQUENCER, 0x0604);
    port_out16(SEQUENCER, 0x0F02);
    port_out16(CRTC, 0x0014);
    port_out16(CRTC, 0xE317);
    port_out16(CRTC, 0xE317);
    port_out16(CRTC, 0x0409);
}

constexpr VgaRequest REQUESTS[] = {
    {320, 200, 200, 200, 0x13, nullptr, false},
    {320, 100, 200, 200, 0x13, tweak_320x100, true},
    {160, 120, 409, 409, 0x0D, tweak_160x120, true},
    {80, 80, 819, 819, 0x13, tweak_80x80, true},
};

}  // namespace

Bitmap* vga_init(int w, int h, int vw, int vh, int depth) {
    if (depth != 8) {
        lib_set_error("VGA only supports 8 bit color");
        return nullptr;
    }
    const VgaRequest* request = nullptr;
    for (const VgaRequest& r : REQUESTS)
        if (r.width == w && r.height == h && vw <= r.width && vh <= r.max_virtual_height) request = &r;
    if (!request) {
        lib_set_error("Not a valid VGA resolution");
        return nullptr;
    }
    bios_set_mode(request->bios_mode);
    if (request->tweak) request->tweak();
    Bitmap* screen = gfx_make_screen_bitmap(w, request->screen_height,
                                            platform_conventional(VGA_WINDOW), &gfx_driver_vga, 8, w);
    if (!screen) return nullptr;
    gfx_driver_vga.hook_scroll = request->scrolls ? vga_scroll : nullptr;
    gfx_driver_vga.view_width = w;
    gfx_driver_vga.view_height = h;
    return screen;
}

int vga_scroll(int x, int y) {
    const int address = x + y * screen_bitmap->width;
    const int start = gfx_driver_vga.view_width <= 80 ? address : address / 4;
    const uint16_t crtc = uint16_t(vga_crtc_port), status = uint16_t(vga_crtc_port + 6);
    // Both start bytes inside one frame: no retrace handled in between.
    disable();
    wait_display_on(status);
    write_indexed(crtc, 0x0D, uint8_t(start & 0xFF));
    write_indexed(crtc, 0x0C, uint8_t(start >> 8));
    enable();
    wait_retrace_started(status);
    return 0;
}

}  // namespace vintrel
