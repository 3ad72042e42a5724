// The 'VGA ' graphics driver: BIOS mode 0x13 (320x200, 256 colours, chained),
// whose 64 KB window at physical 0xA0000 is plain linear memory, one byte per
// pixel and 320 bytes per row.
#include "vintrel/vga.h"

#include "vintrel/core.h"
#include "vintrel/palette.h"
#include "vintrel/platform.h"
#include "vintrel/timer.h"

namespace vintrel {

GfxDriver gfx_driver_vga = {
    .tag = GFX_VGA,
    .title = "VGA",
    .description = "Standard VGA",
    .hook_init = vga_init,
    .hook_exit = nullptr,
    .hook_scroll = nullptr,
    .hook_vsync = wait_for_retrace,
    .hook_set_palette = vga_palette_load,
    .hook_queue_scroll = nullptr,
    .hook_scroll_pending = nullptr,
    .hook_make_video_bitmap = nullptr,
    .hook_free_video_bitmap = nullptr,
    .hook_show_page = nullptr,
    .hook_queue_page = nullptr,
    .hook_set_pointer_image = nullptr,
    .hook_show_pointer = nullptr,
    .hook_hide_pointer = nullptr,
    .hook_move_pointer = nullptr,
    .hook_draw_mode = nullptr,
    .view_width = 320,
    .view_height = 200,
    .is_linear = -1,
    .window_size = 0,
    .window_step = 0,
    .video_memory = 65536,
    .framebuffer_address = 0,
};

namespace {

constexpr uint32_t VGA_WINDOW = 0xA0000;

void bios_set_mode(int mode) {
    RealModeRegs regs{};
    regs.eax = uint32_t(mode & 0xFF);
    platform_real_interrupt(0x10, &regs);
}

}  // namespace

Bitmap* vga_init(int w, int h, int vw, int vh, int depth) {
    if (depth != 8) {
        lib_set_error("VGA only supports 8 bit color");
        return nullptr;
    }
    if (!(w == 320 && h == 200 && vw <= 320 && vh <= 200)) {
        lib_set_error("Not a valid VGA resolution");
        return nullptr;
    }
    bios_set_mode(0x13);
    Bitmap* screen = gfx_make_screen_bitmap(320, 200, platform_conventional(VGA_WINDOW), &gfx_driver_vga, 8, 320);
    if (!screen) return nullptr;
    gfx_driver_vga.hook_scroll = nullptr;
    gfx_driver_vga.view_width = w;
    gfx_driver_vga.view_height = h;
    return screen;
}

}  // namespace vintrel
