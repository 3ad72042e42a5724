// The 'VBAF' graphics driver: finds and loads the accelerator's driver file,
// checks it, hands it the program's services, maps the card's memory, chooses
// and sets the mode and builds the screen bitmap with its row functions;
// scrolling, palette and shutdown. The driver file is outside input: every
// offset and address in it is checked against the loaded image before it is
// read or called.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "drivers/irq_section.h"
#include "drivers/vbeaf_internal.h"
#include "gfx/gfx_internal.h"
#include "vintrel/config.h"
#include "vintrel/core.h"
#include "vintrel/filename.h"
#include "vintrel/packfile.h"
#include "vintrel/palette.h"

namespace vintrel {

// Runs a graphics card through a VBE/AF driver file loaded into memory, whose header words serve
// as the interface in both directions. vbeaf_init loads the image, runs its set-up entries, maps
// the card's memory into the header, sets a matching mode and fits the screen bitmap with row
// functions. Until InitDriver has run, entry words are offsets and go through call_at_offset;
// afterwards they are addresses and go through vbeaf_call. Failures along the way end in
// vbeaf_exit, which also undoes a partial start.
char vbeaf_description[128] = "VBE/AF";
int32_t vbeaf_is_kestrix = 0;
int32_t vbeaf_ext_level = 0;
// Non-zero while the accelerator may still be drawing. The row functions wait for it and clear the
// flag before they hand out an address.
volatile int32_t vbeaf_engine_busy = 0;

uint8_t* vbeaf_image = nullptr;
// The same image as vbeaf_image, kept for the bank switch in vbeaf_row_banked; load and exit set
// the two together.
uint8_t* vbeaf_row_image = nullptr;
size_t vbeaf_image_bytes = 0;
int32_t vbeaf_scroll_x = 0, vbeaf_scroll_y = 0;

namespace {

VINTREL_IRQ_CODE void idle_nothing() {}
VINTREL_IRQ_CODE void idle_enable_direct_access() { vbeaf_call(AF_ENABLE_DIRECT_ACCESS); }
VINTREL_IRQ_CODE void idle_wait_till_idle() { vbeaf_call(AF_WAIT_TILL_IDLE); }

}  // namespace

// How the row functions wait for the accelerator. vbeaf_init picks one of the three by the entries
// the driver has, and vbeaf_exit puts back the empty one.
void (*vbeaf_idle_func)() = idle_nothing;

// Only the hooks that apply to each mode are set here; vbeaf_init adds or clears those for queued
// scrolling, the hardware pointer and the drawing mode.
GfxDriver gfx_driver_vbeaf = [] {
    GfxDriver d{};
    d.tag = GFX_VBEAF;
    d.title = "VBE/AF";
    d.description = vbeaf_description;
    d.hook_init = vbeaf_init;
    d.hook_exit = vbeaf_exit;
    d.hook_scroll = vbeaf_scroll;
    d.hook_vsync = vbeaf_vsync;
    d.hook_set_palette = vbeaf_set_palette;
    d.is_linear = -1;
    return d;
}();

namespace {

namespace hdr = vbeaf_header;

constexpr char DRIVER_NAME[] = "vbeaf.drv";
constexpr int PATH_BYTES = 256;

// The mode information block the driver fills.
struct VbeafModeInfo {
    uint8_t bytes[256];
    // Joins two bytes, low one first, so the offset need not be aligned: 0x80 and 0x02 give 640.
    uint16_t u16(int offset) const { return uint16_t(bytes[offset] | bytes[offset + 1] << 8); }
    uint16_t attributes() const { return u16(0); }
};
constexpr uint16_t MODE_VIRTUAL_SCROLL = 0x0002;
constexpr uint16_t MODE_LINEAR = 0x0008;
constexpr uint16_t MODE_ACCELERATED = 0x0010;
constexpr uint16_t MODE_HW_CURSOR = 0x0040;
constexpr uint16_t MODE_TRIPLE_BUFFER = 0x0800;

// Each query is four ASCII letters with the first in the top byte: 0x494E4954 spells INIT.
constexpr uint32_t QUERY_INIT = 0x494E4954, QUERY_LIBC = 0x4C494243, QUERY_PMOD = 0x504D4F44,
                   QUERY_HPTR = 0x48505452;

// Eight bytes shared with the driver, copied in and out with memcpy because the table may lie at
// any offset of the image.
struct FarPtrEntry {
    uint32_t selector;
    uint32_t offset;
};

// Driver state beyond the published globals.
bool mode_set = false;
uint8_t* far_table = nullptr;  // six FarPtrEntry records inside the image
void* mappings[6] = {};        // register areas 0-3, banked window, linear buffer
// Kept for vbeaf_exit, which decides by the physical address whether an area is unmapped.
uint32_t mapped_physical[6] = {};
char loaded_from[PATH_BYTES] = "";

uint32_t word(uint32_t offset) { return vbeaf_word(offset); }
void put_word(uint32_t offset, uint32_t v) { std::memcpy(vbeaf_image + offset, &v, 4); }

// The cast loses nothing because the image is allocated below 4 GB.
uint32_t image_base() { return uint32_t(reinterpret_cast<uintptr_t>(vbeaf_image)); }

// Whether [address, address + bytes) lies inside the image.
bool inside_image(uint32_t address, size_t bytes) {
    const uint32_t base = image_base();
    // Compares by subtraction so that no sum can overflow. With base 0x1000, size 0x200 and
    // address 0x11FC only 4 bytes remain, so a request for 8 fails.
    return address >= base && address - base <= vbeaf_image_bytes && bytes <= vbeaf_image_bytes - (address - base);
}

// Calls a set-up entry whose header word `field` holds its offset from the
// image start.
template <class... A>
uint32_t call_at_offset(uint32_t field, A... args) {
    // The driver expects the image address as the first argument, ahead of the caller's own.
    const uintptr_t words[] = {reinterpret_cast<uintptr_t>(vbeaf_image), vbeaf_arg(args)...};
    return platform_call_driver(image_base() + word(field), field, words, int(sizeof words / sizeof words[0]));
}

// Refuses the image with a message naming the file.
void refuse(const char* reason) {
    char text[LIB_ERROR_TEXT_SIZE + PATH_BYTES];
    std::snprintf(text, sizeof text, "%s: %s", loaded_from, config_get_text(reason));
    std::strncpy(lib_error_text, text, LIB_ERROR_TEXT_SIZE - 1);
    // strncpy leaves the text unterminated when it fills the buffer.
    lib_error_text[LIB_ERROR_TEXT_SIZE - 1] = '\0';
}

// ------------------------------------------------------------ loading

bool load_candidate(const char* name) {
    const int size = file_get_size(name);
    if (size <= 0) return false;
    PackFile* f = packfile_open(name, "r");
    if (!f) return false;
    // Below 4 GB: the driver keeps addresses in 32-bit header words.
    auto* image = static_cast<uint8_t*>(platform_low_alloc(size_t(size)));
    // A short read counts as a failure, so a truncated copy is never published as the image.
    const bool whole = image && packfile_read(image, size, f) == size;
    packfile_close(f);
    if (!whole) {
        platform_low_free(image);
        return false;
    }
    vbeaf_image = vbeaf_row_image = image;
    vbeaf_image_bytes = size_t(size);
    platform_pin(image, size_t(size));
    std::snprintf(loaded_from, sizeof loaded_from, "%s", name);
    return true;
}

// Tries the configured path, the program's own directory, the root of drive C and then the
// directory in VBEAF_PATH; the first file that loads wins. A configured path that fails does not
// stop the search.
bool load_driver_file() {
    char path[PATH_BYTES];
    const char* configured = config_get_string(nullptr, "vbeaf_driver", nullptr);
    if (configured && *configured) {
        std::snprintf(path, sizeof path, "%s", configured);
        int attributes = 0;
        const bool directory = file_check(path, FILE_ATTR_DIRECTORY, &attributes) && (attributes & FILE_ATTR_DIRECTORY);
        // The setting may name a file or a directory; a trailing separator or an existing
        // directory gets the default file name added.
        if (!*filename_name_part(path) || directory) {
            char joined[PATH_BYTES];
            filename_append(joined, path, DRIVER_NAME, sizeof joined);
            std::memcpy(path, joined, sizeof path);
        }
        if (load_candidate(path)) return true;
    }
    filename_replace_name(path, platform_executable_path(), DRIVER_NAME, sizeof path);
    if (load_candidate(path)) return true;
    if (load_candidate("c:\\vbeaf.drv")) return true;
    if (const char* env = std::getenv("VBEAF_PATH")) {
        filename_append(path, env, DRIVER_NAME, sizeof path);
        if (load_candidate(path)) return true;
    }
    return false;
}

// ------------------------------------------------------------ services

VINTREL_IRQ_CODE void int86_routine(ExecRegs* regs) {
    // The driver passes the interrupt number in the low byte of ebx and the address of the
    // register block in edi.
    platform_real_interrupt(int(regs->ebx & 0xFF), reinterpret_cast<RealModeRegs*>(regs->edi));
}

VINTREL_IRQ_CODE void call_real_mode_routine(ExecRegs* regs) {
    platform_call_real_procedure(reinterpret_cast<RealModeRegs*>(regs->edi));
}

void query_extensions() {
    vbeaf_ext_level = 0;
    const uint32_t offset = word(hdr::OEM_EXT);
    // An offset of 0 means the driver has no extension entry, which leaves the level at 0.
    if (offset == 0) return;
    if (!inside_image(image_base() + offset, 8)) return;
    const uint32_t answer = call_at_offset(hdr::OEM_EXT, QUERY_INIT);
    // The answer holds the letters EX and two digits: 0x45583132 is EX12, giving 1 and 2 and so
    // level 12. Anything else counts as no extensions.
    const int tens = int(answer >> 8 & 0xFF) - '0', units = int(answer & 0xFF) - '0';
    if ((answer >> 16) != 0x4558 || tens < 0 || tens > 9 || units < 0 || units > 9) return;
    vbeaf_ext_level = 10 * tens + units;
    // The later queries go to the stored word itself.
    if (const uint32_t libc = vbeaf_call(hdr::OEM_EXT, QUERY_LIBC)) vbeaf_fill_libc_table(libc);
    if (const uint32_t pmod = vbeaf_call(hdr::OEM_EXT, QUERY_PMOD)) vbeaf_fill_pmod_table(pmod);
}

// 0, -1 (mapping failed) or -2 (no near pointers).
int map_memory() {
    far_table = nullptr;
    if (vbeaf_ext_level > 0) {
        const uint32_t table = vbeaf_call(hdr::OEM_EXT, QUERY_HPTR);
        // The table is accepted only if all six entries lie inside the image, since they are
        // written below and read again on exit.
        if (table && inside_image(table, 6 * sizeof(FarPtrEntry))) far_table = vbeaf_image + (table - image_base());
    }
    // Near pointers are always on here (the data selector is flat).
    if (far_table) std::memset(far_table, 0, 6 * sizeof(FarPtrEntry));
    struct Area {
        uint32_t physical, bytes, field;
    } areas[6];
    for (int i = 0; i < 4; ++i)
        areas[i] = {word(hdr::IO_MEMORY_BASE + 4 * i), word(hdr::IO_MEMORY_LEN + 4 * i), hdr::IO_MEM_MAPS + 4 * i};
    areas[4] = {word(hdr::BANKED_BASE), 65536, hdr::BANKED_MEM};
    const uint32_t linear_kb = word(hdr::LINEAR_SIZE);
    // Above 0x3FFFFF kilobytes the product no longer fits 32 bits: 0x400000 * 1024 would wrap to
    // 0, so the size is capped instead.
    areas[5] = {word(hdr::LINEAR_BASE), linear_kb > 0x3FFFFF ? 0xFFFFFFFFu : linear_kb * 1024, hdr::LINEAR_MEM};
    for (int i = 0; i < 6; ++i) {
        // A physical address of 0 means the card has no such area.
        if (!areas[i].physical) continue;
        void* mapped = dpmi_map_physical(areas[i].physical, areas[i].bytes);
        if (!mapped) return -1;
        mappings[i] = mapped;
        mapped_physical[i] = areas[i].physical;
        // Near pointers count from the data segment's base, so the base is taken off the mapped
        // address.
        const uintptr_t address = reinterpret_cast<uintptr_t>(mapped) - dpmi_segment_base(platform_data_selector());
        if (far_table) {
            const int selector = dpmi_alloc_descriptor();
            if (selector < 0) {
                dpmi_unmap_physical(mapped);
                // Clearing the entry keeps vbeaf_exit from unmapping the same area a second time.
                mappings[i] = nullptr;
                return -1;
            }
            dpmi_set_segment_base(uint16_t(selector), reinterpret_cast<uintptr_t>(mapped));
            // The limit is the last valid offset, hence the minus one, and is never set below 64
            // KB.
            dpmi_set_segment_limit(uint16_t(selector), std::max<uint32_t>(areas[i].bytes - 1, 0xFFFF));
            FarPtrEntry e{uint32_t(selector), 0};
            std::memcpy(far_table + i * sizeof e, &e, sizeof e);
            // With far pointers the driver finds the area through the table, so the near field is
            // zeroed.
            put_word(areas[i].field, 0);
        } else {
            put_word(areas[i].field, uint32_t(address));
        }
    }
    // Gives the driver its way back into the program for real-mode calls; this has to be in place
    // before InitDriver is called.
    put_word(hdr::INT86, platform_code_handle(int86_routine));
    put_word(hdr::CALL_REAL_MODE, platform_code_handle(call_real_mode_routine));
    return 0;
}

// After InitDriver: every entry present and the mode list must lie inside
// the image (nothing outside it is ever read or called).
const char* check_relocated() {
    for (uint32_t off = hdr::FIRST_ENTRY; off <= hdr::LAST_ENTRY; off += 4) {
        const uint32_t v = word(off);
        // A zero word marks an entry the driver does not offer, which is allowed.
        if (v && !inside_image(v, 8)) return "VBE/AF driver entry point lies outside the driver image";
    }
    const uint32_t modes = word(hdr::AVAILABLE_MODES);
    if (!inside_image(modes, 2)) return "VBE/AF mode list lies outside the driver image";
    for (uint32_t at = modes;; at += 2) {
        // Each element is checked before it is read, so a list without its 0xFFFF terminator ends
        // in an error instead of running on.
        if (!inside_image(at, 2)) return "VBE/AF mode list runs past the end of the driver image";
        uint16_t n;
        std::memcpy(&n, vbeaf_image + (at - image_base()), 2);
        if (n == 0xFFFF) return nullptr;
    }
}

Bitmap* fail(const char* message) {
    // Cleans up before setting the message; the null result lets callers return it directly.
    vbeaf_exit(nullptr);
    lib_set_error(message);
    return nullptr;
}

Bitmap* refuse_file(const char* reason) {
    char saved[PATH_BYTES];
    // vbeaf_exit clears the file name, but refuse still needs it for the message, so it is carried
    // across.
    std::memcpy(saved, loaded_from, sizeof saved);
    vbeaf_exit(nullptr);
    std::memcpy(loaded_from, saved, sizeof saved);
    refuse(reason);
    return nullptr;
}

// 'farptr' entries 4 and 5: where the banked window / linear buffer are.
uint8_t* far_address(int entry, uint32_t* selector) {
    FarPtrEntry e;
    std::memcpy(&e, far_table + entry * sizeof e, sizeof e);
    *selector = e.selector;
    // The entry is a selector and an offset; base plus offset gives the linear address.
    return reinterpret_cast<uint8_t*>(dpmi_segment_base(uint16_t(e.selector)) + e.offset);
}

void set_pixel_shifts(int depth, const VbeafModeInfo& info, bool linear) {
    // The mode block has separate colour positions for linear and banked layouts, so the choice
    // must match the layout in use.
    const int r = info.bytes[linear ? 29 : 13], g = info.bytes[linear ? 31 : 15], b = info.bytes[linear ? 33 : 17];
    pixel_shifts_set(depth, r, g, b);
}

}  // namespace

// ------------------------------------------------------------------ init

Bitmap* vbeaf_init(int w, int h, int vw, int vh, int depth) {
    // Bytes per pixel, rounded up so that 15 bits take 2 bytes.
    const int b = (depth + 7) / 8;
    GfxDriver& d = gfx_driver_vbeaf;
    // Cleared on each start, because an earlier mode may have set hooks that this one does not
    // support.
    d.hook_queue_scroll = nullptr;
    d.hook_scroll_pending = nullptr;
    d.hook_set_pointer_image = nullptr;
    d.hook_show_pointer = nullptr;
    d.hook_hide_pointer = nullptr;
    d.hook_move_pointer = nullptr;
    d.hook_draw_mode = nullptr;

    if (!load_driver_file()) return fail("Can't find VBEAF.DRV");
    platform_pin(&vbeaf_image, sizeof vbeaf_image);
    platform_pin(&vbeaf_row_image, sizeof vbeaf_row_image);
    platform_pin(const_cast<int32_t*>(&vbeaf_engine_busy), sizeof vbeaf_engine_busy);
    platform_pin(&vbeaf_idle_func, sizeof vbeaf_idle_func);
    // The mouse pointer runs the row functions, the copies and the cursor
    // from the timer interrupt: their code is in the interrupt section.
    pin_interrupt_code();

    // Must precede the first header access; the later checks read words at fixed offsets.
    if (vbeaf_image_bytes < hdr::MIN_BYTES) return refuse_file("VBE/AF driver file is too short for its header");
    // Ten bytes, so the zero after the nine characters has to match too.
    if (std::memcmp(vbeaf_image, "VBEAF.DRV", 10) != 0) return fail("Bad VBE/AF driver ID string");
    if (word(hdr::VERSION) <= 0x1FF) return fail("Obsolete VBE/AF version (need 2.0 or greater)");

    // The vendor name need not be terminated within its 80 bytes.
    char vendor[81] = {};
    std::memcpy(vendor, vbeaf_image + hdr::VENDOR_NAME, 80);
    if (std::strstr(vendor, "Kestrix")) {
        vbeaf_is_kestrix = -1;
        query_extensions();
    } else {
        vbeaf_is_kestrix = 0;
        vbeaf_ext_level = 0;
    }
    if (vw > w && !vbeaf_is_kestrix) return fail("SciTech VBE/AF drivers do not support wide virtual screens");

    // Both words are still offsets here and are checked before they are called, in the same way as
    // the addresses are after InitDriver.
    const uint32_t pnp = word(hdr::PLUG_AND_PLAY_INIT), init = word(hdr::INIT_DRIVER);
    if (!inside_image(image_base() + pnp, 8) || !inside_image(image_base() + init, 8))
        return refuse_file("VBE/AF driver entry point lies outside the driver image");
    if (call_at_offset(hdr::PLUG_AND_PLAY_INIT) != 0) return fail("VBE/AF Plug and Play initialisation failed");
    const int mapped = map_memory();
    if (mapped == -2) return fail("VBE/AF nearptrs not supported on this platform");
    if (mapped == -1) return fail("Can't map memory for VBE/AF");
    // The mapped addresses and the services must already be in the header when this runs.
    if (call_at_offset(hdr::INIT_DRIVER) != 0) return fail("VBE/AF device not present");
    if (const char* bad = check_relocated()) return refuse_file(bad);

    // The first mode of this size, depth and line width decides.
    VbeafModeInfo info{};
    int mode = -1;
    // No bounds test is needed: check_relocated has already walked this list up to its terminator.
    for (uint32_t at = word(hdr::AVAILABLE_MODES) - image_base();; at += 2) {
        uint16_t n;
        std::memcpy(&n, vbeaf_image + at, 2);
        if (n == 0xFFFF) break;
        std::memset(&info, 0, sizeof info);
        if (vbeaf_call(AF_GET_VIDEO_MODE_INFO, int(n), info.bytes) != 0) continue;
        // The offered line must be at least as wide as the virtual screen asked for, while width,
        // height and depth must match exactly.
        if (info.u16(2) != w || info.u16(4) != h || info.u16(8) != depth || info.u16(22) < vw) continue;
        mode = n;
        break;
    }
    if (mode < 0) return fail("Resolution not supported");
    const uint16_t attributes = info.attributes();
    if ((vw > w || vh > h) && !(attributes & MODE_VIRTUAL_SCROLL)) return fail("Hardware scrolling not supported");
    if (!(attributes & MODE_ACCELERATED) && !vbeaf_is_kestrix) return fail("Hardware acceleration not available");

    // The cap keeps the byte count inside a signed 32-bit number: 0x1FFFFF kilobytes come to
    // 0x7FFFFC00.
    d.video_memory = int32_t(std::min<uint32_t>(word(hdr::TOTAL_MEMORY), 0x1FFFFF) * 1024);
    const bool linear = (attributes & MODE_LINEAR) != 0;
    int base_line;
    if (linear) {
        d.is_linear = -1;
        d.window_size = d.window_step = 0;
        base_line = info.u16(24);
    } else {
        d.is_linear = 0;
        d.window_size = 65536;
        d.window_step = int32_t(std::min<uint32_t>(word(hdr::BANK_SIZE), 64) * 1024);
        base_line = info.u16(6);
    }
    // Far-pointer entry 5 / 4, or the near address the mapping wrote.
    uint32_t selector = platform_data_selector();
    uint8_t* address =
        far_table ? far_address(linear ? 5 : 4, &selector)
                  : reinterpret_cast<uint8_t*>(uintptr_t(word(linear ? hdr::LINEAR_MEM : hdr::BANKED_MEM)) +
                                               dpmi_segment_base(platform_data_selector()));
    if (!address || (linear ? !mappings[5] : !mappings[4])) return fail("Can't map memory for VBE/AF");

    // Starts from the wider of the requested line and the mode's own; gfx_fit_line_width may then
    // adjust it.
    int line = std::max(vw * b, base_line);
    gfx_fit_line_width(&line, &d);
    int height = std::max(vh, h);
    if (int64_t(line) * height > d.video_memory) return fail("Insufficient video memory");

    int32_t actual = line;
    uint32_t flags = (linear ? 0x4000u : 0u) | 0x1000u;
    bool virtual_flag = true;
    uint32_t result = vbeaf_call(AF_SET_VIDEO_MODE, uint32_t(mode) | flags, line / b, height, &actual, 1, static_cast<void*>(nullptr));
    // A second try without the virtual-screen flag makes sense only if the screen is no larger
    // than the visible mode.
    if (result != 0 && line / b <= w && height <= h) {
        // The failed call was given this variable's address, so its value is set again.
        actual = line;
        virtual_flag = false;
        result = vbeaf_call(AF_SET_VIDEO_MODE, uint32_t(mode) | (flags & ~0x1000u), line / b, height, &actual, 1,
                            static_cast<void*>(nullptr));
    }
    if (result != 0) return fail("Failed to set VBE/AF mode");
    mode_set = true;
    vbeaf_engine_busy = 0;
    // The driver reports the line length it really set, and the width and size checks below rely
    // on that one.
    line = actual;
    // With the virtual flag the screen may reach down to the last off-screen line; the header
    // gives its number, so one is added for the height.
    if (virtual_flag) height = int(std::max<int64_t>(height, int64_t(word(hdr::OFFSCREEN_END_Y)) + 1));
    if (line <= 0) return fail("Failed to set VBE/AF mode");
    const int width = line / b;
    if (vw > width || w > width || vh > height || h > height) return fail("Virtual screen size too large");
    // The image of the screen must fit the mapping it lives in.
    const int64_t window_bytes = linear ? int64_t(word(hdr::LINEAR_SIZE)) * 1024 : 65536;
    if (linear && int64_t(line) * height > window_bytes) return fail("Insufficient video memory");

    Bitmap* screen = gfx_make_screen_bitmap(width, height, address, &d, depth, line);
    if (!screen) {
        vbeaf_exit(nullptr);
        return nullptr;
    }
    screen->selector = selector;

    if (vbeaf_has(AF_SET_ACTIVE_BUFFER)) vbeaf_call(AF_SET_ACTIVE_BUFFER, 0);
    if (vbeaf_has(AF_SET_VISIBLE_BUFFER)) vbeaf_call(AF_SET_VISIBLE_BUFFER, 0, 0);
    if (vbeaf_has(AF_ENABLE_DIRECT_ACCESS)) vbeaf_call(AF_ENABLE_DIRECT_ACCESS);
    if (vbeaf_has(AF_SET_CLIP_RECT)) vbeaf_call(AF_SET_CLIP_RECT, 0, 0, screen->width - 1, screen->height - 1);

    // Enabling direct access is preferred over the plain wait when the driver has both.
    if (vbeaf_has(AF_ENABLE_DIRECT_ACCESS))
        vbeaf_idle_func = idle_enable_direct_access;
    else if (vbeaf_has(AF_WAIT_TILL_IDLE))
        vbeaf_idle_func = idle_wait_till_idle;
    else
        vbeaf_idle_func = idle_nothing;
    // A linear screen with nothing to wait for needs no check per row. A banked one always takes
    // the function that switches banks.
    RowFunction rows = linear ? (vbeaf_idle_func == idle_nothing ? linear_row_address : vbeaf_row_linear_wait)
                              : vbeaf_row_banked;
    screen->line_for_write = screen->line_for_read = rows;

    vbeaf_scroll_x = vbeaf_scroll_y = 0;
    // Clipping covers the visible size, although the bitmap itself may be larger.
    screen->clip_right = w;
    screen->clip_bottom = h;
    d.view_width = w;
    d.view_height = h;
    set_pixel_shifts(depth, info, linear);

    // Taken before vbeaf_patch_slots changes the table, so the original routines stay reachable.
    vbeaf_saved_ops = {screen_vtable.vline, screen_vtable.hline,       screen_vtable.line,
                       screen_vtable.rectfill, screen_vtable.draw_sprite, screen_vtable.masked_blit};
    if (attributes & MODE_TRIPLE_BUFFER) {
        d.hook_queue_scroll = vbeaf_queue_scroll;
        d.hook_scroll_pending = vbeaf_scroll_pending;
    }
    if ((attributes & MODE_HW_CURSOR) && vbeaf_has(AF_SET_CURSOR)) {
        d.hook_set_pointer_image = vbeaf_set_pointer_image;
        d.hook_show_pointer = vbeaf_show_pointer;
        d.hook_hide_pointer = vbeaf_hide_pointer;
        d.hook_move_pointer = vbeaf_move_pointer;
    }
    vbeaf_patch_slots(depth);

    // Description: vendor, layout, extension level, far pointers, acceleration.
    char description[128];
    int n = std::snprintf(description, sizeof description, "%.79s, %s", vendor, linear ? "linear" : "banked");
    auto add = [&](const char* text) {
        n += std::snprintf(description + n, sizeof description - size_t(n), "%s", text);
        // snprintf returns the length it wanted, even when it cut the text; without this limit the
        // next append would start past the buffer.
        n = std::min(n, int(sizeof description) - 1);
    };
    if (vbeaf_ext_level > 0) {
        char tag[24];
        std::snprintf(tag, sizeof tag, ", Kestrix ex%02d", int(vbeaf_ext_level));
        add(tag);
    } else if (vbeaf_is_kestrix) {
        add(", Kestrix noex");
    }
    if (far_table) add(", farptr");
    if (attributes & MODE_ACCELERATED) {
        add(", accel");
        d.hook_draw_mode = vbeaf_draw_mode;
        vbeaf_draw_mode();
    } else {
        add(", noaccel");
    }
    std::memcpy(vbeaf_description, description, sizeof vbeaf_description);
    return screen;
}

// ------------------------------------------------------------------ rows

VINTREL_IRQ_CODE uint8_t* vbeaf_row_linear_wait(Bitmap* bitmap, int row) {
    if (vbeaf_engine_busy) {
        vbeaf_idle_func();
        // Cleared after the wait, so further rows cost only the test until the accelerator is used
        // again.
        vbeaf_engine_busy = 0;
    }
    return bitmap->rows[row];
}

VINTREL_IRQ_CODE uint8_t* vbeaf_row_banked(Bitmap* bitmap, int row) {
    if (vbeaf_engine_busy) {
        vbeaf_idle_func();
        vbeaf_engine_busy = 0;
    }
    // The table is indexed by screen line, so the bitmap's own origin is added to its row.
    const int32_t window = screen_line_window[row + bitmap->origin_y];
    if (window != window_cache_read) {
        // Remembering the window saves a driver call for each further row in the same bank.
        window_cache_read = window;
        const uintptr_t words[] = {reinterpret_cast<uintptr_t>(vbeaf_row_image), uintptr_t(uint32_t(window))};
        platform_call_driver(vbeaf_word(AF_SET_BANK), AF_SET_BANK, words, 2);
    }
    return bitmap->rows[row];
}

// ------------------------------------------------------------- scrolling

namespace {

VINTREL_IRQ_CODE int place_display(int x, int y, int wait) {
    const bool moved = x != vbeaf_scroll_x || y != vbeaf_scroll_y;
    vbeaf_scroll_x = x;
    vbeaf_scroll_y = y;
    // Lets pending drawing finish before the display start moves.
    if (vbeaf_has(AF_WAIT_TILL_IDLE)) vbeaf_call(AF_WAIT_TILL_IDLE);
    vbeaf_call(AF_SET_DISPLAY_START, x, y, wait);
    return moved ? 1 : 0;
}

}  // namespace

VINTREL_IRQ_CODE int vbeaf_scroll(int x, int y) {
    // The pointer is placed again only if the display moved; the queued variant below does so each
    // time.
    vbeaf_replace_pointer(place_display(x, y, 1) != 0);
    return 0;
}

// Sets the current position again with the wait flag on, which serves as the wait for the retrace.
VINTREL_IRQ_CODE void vbeaf_vsync() { vbeaf_scroll(vbeaf_scroll_x, vbeaf_scroll_y); }

VINTREL_IRQ_CODE int vbeaf_queue_scroll(int x, int y) {
    place_display(x, y, 0);
    vbeaf_replace_pointer(true);
    return 0;
}

// The driver answers non-zero once the queued position has taken effect, so the result is
// reversed: 0 for done, -1 for pending.
int vbeaf_scroll_pending() { return vbeaf_call(AF_GET_DISPLAY_START_STATUS) != 0 ? 0 : -1; }

VINTREL_IRQ_CODE void vbeaf_set_palette(const Palette* palette, int from, int to, int vsync) {
    from = std::clamp(from, 0, 255);
    // Keeping to at or above from leaves a count between 1 and 256, which fits the buffer.
    to = std::clamp(to, from, 255);
    uint8_t entries[256 * 4];
    const int count = to - from + 1;
    for (int i = 0; i < count; ++i) {
        const RgbColor& c = (*palette)[from + i];
        // The driver takes blue, green, red and a filler byte. Multiplying by 4 widens 6-bit
        // levels to 8 bits: 63 becomes 252.
        entries[4 * i] = uint8_t(c.b * 4);
        entries[4 * i + 1] = uint8_t(c.g * 4);
        entries[4 * i + 2] = uint8_t(c.r * 4);
        entries[4 * i + 3] = 0;
    }
    vbeaf_call(AF_SET_PALETTE_DATA, entries, count, from, vsync != 0 ? 1 : 0);
}

// ------------------------------------------------------------------ exit

void vbeaf_exit(Bitmap*) {
    // Before a mode is set there is no display to restore, and the entries may not be usable yet.
    if (vbeaf_image && mode_set) {
        if (vbeaf_has(AF_ENABLE_DIRECT_ACCESS))
            vbeaf_call(AF_ENABLE_DIRECT_ACCESS);
        else if (vbeaf_has(AF_WAIT_TILL_IDLE))
            vbeaf_call(AF_WAIT_TILL_IDLE);
        if (vbeaf_has(AF_RESTORE_TEXT_MODE)) vbeaf_call(AF_RESTORE_TEXT_MODE);
    }
    mode_set = false;
    vbeaf_engine_busy = 0;
    vbeaf_forget_pointer();
    // The table lies inside the image, so its selectors are released before the image is freed.
    if (far_table) {
        for (int i = 0; i < 6; ++i) {
            FarPtrEntry e;
            std::memcpy(&e, far_table + i * sizeof e, sizeof e);
            if (e.selector) dpmi_free_descriptor(uint16_t(e.selector));
        }
        far_table = nullptr;
    }
    for (int i = 0; i < 6; ++i) {
        // Areas below 1 MB are not unmapped, only forgotten.
        if (mappings[i] && mapped_physical[i] >= 0x100000) dpmi_unmap_physical(mappings[i]);
        mappings[i] = nullptr;
        mapped_physical[i] = 0;
    }
    platform_low_free(vbeaf_image);
    vbeaf_image = vbeaf_row_image = nullptr;
    vbeaf_image_bytes = 0;
    // The other idle functions call into the image, which is gone by now.
    vbeaf_idle_func = idle_nothing;
    loaded_from[0] = '\0';
}

}  // namespace vintrel
