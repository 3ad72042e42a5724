// Graphics modes: the driver record, the driver table, the mode switcher,
// scrolling, video bitmaps and page flipping, and the helpers drivers use to
// build their screen bitmap.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vintrel/bitmap.h"
#include "vintrel/core.h"
#include "vintrel/palette.h"

namespace vintrel {

// 26 fields, in this order.
struct GfxDriver {
    uint32_t tag;
    const char* title;
    const char* description;
    Bitmap* (*hook_init)(int width, int height, int virtual_width, int virtual_height, int depth);
    void (*hook_exit)(Bitmap* screen);
    int (*hook_scroll)(int x, int y);
    void (*hook_vsync)();
    void (*hook_set_palette)(const Palette* palette, int from, int to, int vsync);
    int (*hook_queue_scroll)(int x, int y);
    int (*hook_scroll_pending)();
    Bitmap* (*hook_make_video_bitmap)(int width, int height);
    void (*hook_free_video_bitmap)(Bitmap* bitmap);
    int (*hook_show_page)(Bitmap* bitmap);
    int (*hook_queue_page)(Bitmap* bitmap);
    int (*hook_set_pointer_image)(Bitmap* pointer, int focus_x, int focus_y);
    int (*hook_show_pointer)(Bitmap* bitmap, int x, int y);
    void (*hook_hide_pointer)();
    void (*hook_move_pointer)(int x, int y);
    void (*hook_draw_mode)();
    int32_t view_width;
    int32_t view_height;
    int32_t is_linear;
    int32_t window_size;
    int32_t window_step;
    int32_t video_memory;
    uint32_t framebuffer_address;
};

#define VINTREL_DRIVER_FIELD_AFTER(field, previous) \
    static_assert(offsetof(GfxDriver, field) > offsetof(GfxDriver, previous))
VINTREL_DRIVER_FIELD_AFTER(title, tag);
VINTREL_DRIVER_FIELD_AFTER(description, title);
VINTREL_DRIVER_FIELD_AFTER(hook_init, description);
VINTREL_DRIVER_FIELD_AFTER(hook_exit, hook_init);
VINTREL_DRIVER_FIELD_AFTER(hook_scroll, hook_exit);
VINTREL_DRIVER_FIELD_AFTER(hook_vsync, hook_scroll);
VINTREL_DRIVER_FIELD_AFTER(hook_set_palette, hook_vsync);
VINTREL_DRIVER_FIELD_AFTER(hook_queue_scroll, hook_set_palette);
VINTREL_DRIVER_FIELD_AFTER(hook_scroll_pending, hook_queue_scroll);
VINTREL_DRIVER_FIELD_AFTER(hook_make_video_bitmap, hook_scroll_pending);
VINTREL_DRIVER_FIELD_AFTER(hook_free_video_bitmap, hook_make_video_bitmap);
VINTREL_DRIVER_FIELD_AFTER(hook_show_page, hook_free_video_bitmap);
VINTREL_DRIVER_FIELD_AFTER(hook_queue_page, hook_show_page);
VINTREL_DRIVER_FIELD_AFTER(hook_set_pointer_image, hook_queue_page);
VINTREL_DRIVER_FIELD_AFTER(hook_show_pointer, hook_set_pointer_image);
VINTREL_DRIVER_FIELD_AFTER(hook_hide_pointer, hook_show_pointer);
VINTREL_DRIVER_FIELD_AFTER(hook_move_pointer, hook_hide_pointer);
VINTREL_DRIVER_FIELD_AFTER(hook_draw_mode, hook_move_pointer);
VINTREL_DRIVER_FIELD_AFTER(view_width, hook_draw_mode);
VINTREL_DRIVER_FIELD_AFTER(view_height, view_width);
VINTREL_DRIVER_FIELD_AFTER(is_linear, view_height);
VINTREL_DRIVER_FIELD_AFTER(window_size, is_linear);
VINTREL_DRIVER_FIELD_AFTER(window_step, window_size);
VINTREL_DRIVER_FIELD_AFTER(video_memory, window_step);
VINTREL_DRIVER_FIELD_AFTER(framebuffer_address, video_memory);
#undef VINTREL_DRIVER_FIELD_AFTER
// Tag, two texts, 16 hooks, six numbers and the frame-buffer address: no field
// more, none less.
static_assert(offsetof(GfxDriver, view_width) == offsetof(GfxDriver, title) + 18 * sizeof(void*));
static_assert(offsetof(GfxDriver, framebuffer_address) == offsetof(GfxDriver, view_width) + 6 * sizeof(int32_t));
static_assert(sizeof(GfxDriver) < offsetof(GfxDriver, framebuffer_address) + sizeof(uint32_t) + alignof(GfxDriver));

struct GfxDriverEntry {
    uint32_t tag;
    GfxDriver* driver;
    int32_t autodetect;
};

inline constexpr int GFX_CARD_TEXT = -1;
inline constexpr int GFX_CARD_AUTO = 0;

inline constexpr uint32_t GFX_VBEAF = make_tag("VBAF");
inline constexpr uint32_t GFX_VGA = make_tag("VGA ");
inline constexpr uint32_t GFX_MODEX = make_tag("MODX");
inline constexpr uint32_t GFX_VESA3 = make_tag("VBE3");
inline constexpr uint32_t GFX_VESA2L = make_tag("VB2L");
inline constexpr uint32_t GFX_VESA2B = make_tag("VB2B");
inline constexpr uint32_t GFX_XTENDED = make_tag("XTND");
inline constexpr uint32_t GFX_VESA1 = make_tag("VBE1");

// The driver table, in autodetection order, ended by an all-zero entry.
extern GfxDriverEntry gfx_driver_table[9];

// Capability bits of the current mode.
inline constexpr int32_t GFX_CAN_SCROLL = 0x1;
inline constexpr int32_t GFX_CAN_TRIPLE_BUFFER = 0x2;
inline constexpr int32_t GFX_HW_CURSOR = 0x4;
inline constexpr int32_t GFX_HW_HLINE = 0x8;
inline constexpr int32_t GFX_HW_HLINE_XOR = 0x10;
inline constexpr int32_t GFX_HW_HLINE_SOLID_PATTERN = 0x20;
inline constexpr int32_t GFX_HW_HLINE_COPY_PATTERN = 0x40;
inline constexpr int32_t GFX_HW_FILL = 0x80;
inline constexpr int32_t GFX_HW_FILL_XOR = 0x100;
inline constexpr int32_t GFX_HW_FILL_SOLID_PATTERN = 0x200;
inline constexpr int32_t GFX_HW_FILL_COPY_PATTERN = 0x400;
inline constexpr int32_t GFX_HW_LINE = 0x800;
inline constexpr int32_t GFX_HW_LINE_XOR = 0x1000;
inline constexpr int32_t GFX_HW_TRIANGLE = 0x2000;
inline constexpr int32_t GFX_HW_TRIANGLE_XOR = 0x4000;
inline constexpr int32_t GFX_HW_TEXTOUT_FIXED = 0x8000;
inline constexpr int32_t GFX_HW_VRAM_BLIT = 0x10000;
inline constexpr int32_t GFX_HW_VRAM_BLIT_MASKED = 0x20000;
inline constexpr int32_t GFX_HW_MEM_BLIT = 0x40000;
inline constexpr int32_t GFX_HW_MEM_BLIT_MASKED = 0x80000;

struct VideoBitmapNode {
    int32_t x, y;  // -1, -1 when the driver made the bitmap
    int32_t w, h;  // 0, 0 when the driver made the bitmap
    Bitmap* bitmap;
    VideoBitmapNode* next;
};

// ---------------------------------------------------------------- state
extern GfxDriver* gfx_current_driver;
extern Bitmap* screen_bitmap;
extern int32_t gfx_caps;
extern int32_t gfx_color_depth;
extern int32_t gfx_color_conversion;
extern int32_t gfx_scroll_limit_height;
extern int32_t* screen_line_window;
extern int32_t window_cache_read;
extern int32_t window_cache_write;
extern VideoBitmapNode* video_bitmap_list;
extern int32_t gfx_saved_text_mode;
extern int32_t gfx_saved_text_rows;
// The screen's private copy of its depth's linear table; accelerated drivers
// patch it slot by slot.
extern BitmapVtable screen_vtable;

// ---------------------------------------------------------------- modes
int gfx_set_mode(int card, int width, int height, int virtual_width, int virtual_height);
void gfx_prepare();
void gfx_restore_text();
void gfx_set_color_depth(int depth);
void gfx_set_color_conversion(int flags);
int gfx_choose_load_depth(int image_depth);

int gfx_scroll(int x, int y);
int gfx_queue_scroll(int x, int y);
int gfx_scroll_pending();

Bitmap* gfx_create_video_bitmap(int width, int height);
int gfx_show_video_bitmap(Bitmap* bitmap);
int gfx_queue_video_bitmap(Bitmap* bitmap);

// ---------------------------------------------------------------- for drivers
// `address` is where row 0 lies in the program's address space (the host
// pointer of the frame buffer or of the video window).
Bitmap* gfx_make_screen_bitmap(int width, int height, uint8_t* address, GfxDriver* driver, int depth,
                               int bytes_per_line);
void gfx_fit_line_width(int* bytes_per_line, const GfxDriver* driver);
void gfx_scale_line_width(int old_bytes_per_line, int new_bytes_per_line);

// The driver tag named by configuration key `index` ("gfx_card" for 0,
// "gfx_card%d" above); 0 when the key is absent.
uint32_t gfx_config_card(int index);

}  // namespace vintrel
