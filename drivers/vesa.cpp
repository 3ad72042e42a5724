// The four VESA drivers and their shared mode setter: detection, the mode
// search with its fallbacks, the line length (0x4F06, or the CRT
// controller's offset register when the BIOS cannot set it), the linear
// frame buffer mapping or the banked row functions, pixel layout and the
// description text.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "drivers/vesa_internal.h"
#include "vintrel/config.h"
#include "vintrel/core.h"
#include "vintrel/gfx.h"
#include "vintrel/palette.h"
#include "vintrel/timer.h"

namespace vintrel {

// The controller information of the last successful 0x4F00 call. vesa_detect refills it, so
// vesa_memory_limit changes it too, not just a mode set.
uint8_t vbe_info[512];
// The mode information fetched last. The mode search overwrites it for each candidate and stops at
// the match, so afterwards it describes the chosen mode.
uint8_t vbe_mode_info[256];

namespace {

// The one description all four records show: the last VESA mode set.
char description[80] = "";

// The four records point at the same description buffer, so text written by describe shows in each
// of them. VBE 1 gets the plain VGA retrace and palette routines instead of the VESA ones.
constexpr GfxDriver vesa_driver(uint32_t tag, const char* title, Bitmap* (*init)(int, int, int, int, int), bool vbe1) {
    GfxDriver d{};
    d.tag = tag;
    d.title = title;
    d.description = description;
    d.hook_init = init;
    d.hook_exit = vesa_exit;
    d.hook_scroll = vesa_scroll;
    d.hook_vsync = vbe1 ? wait_for_retrace : vesa_vsync;
    d.hook_set_palette = vbe1 ? vga_palette_load : vesa_set_palette;
    return d;
}

}  // namespace

// The records are not const: vesa_init writes memory size, window layout and view size into the
// one it is given.
GfxDriver gfx_driver_vesa1 = vesa_driver(GFX_VESA1, "VESA 1.x", vesa1_init, true);
GfxDriver gfx_driver_vesa2b = vesa_driver(GFX_VESA2B, "VESA 2.0 (banked)", vesa2b_init, false);
GfxDriver gfx_driver_vesa2l = vesa_driver(GFX_VESA2L, "VESA 2.0 (linear)", vesa2l_init, false);
GfxDriver gfx_driver_vesa3 = vesa_driver(GFX_VESA3, "VESA 3.0", vesa3_init, false);

namespace {

using namespace vesa;

constexpr size_t MODE_LIST_ROOM = 1016;

// Set when the line length had to be forced through the CRT controller.
bool line_length_forced = false;
// The linear frame buffer's mapping and selector.
void* linear_mapping = nullptr;
// -1 means no descriptor is held, since 0 and up count as selectors here.
int linear_selector = -1;

uint16_t u16(const uint8_t* block, int at) {
    uint16_t v;
    std::memcpy(&v, block + at, 2);
    return v;
}
// Copied byte by byte because the blocks are packed: the pointers at offsets 6 and 14 are not on
// four-byte boundaries.
uint32_t u32(const uint8_t* block, int at) {
    uint32_t v;
    std::memcpy(&v, block + at, 4);
    return v;
}
// The major version is the high byte, so 2.0 reads as 0x0200 and compares directly with version *
// 256.
uint16_t vbe_version() { return u16(vbe_info, 4); }

// A real-mode seg:off pointer as a host pointer into conventional memory.
const uint8_t* real_pointer(uint32_t seg_off) { return platform_conventional((seg_off >> 16) * 16 + (seg_off & 0xFFFF)); }

bool vesa_detect() {
    uint8_t* buffer = transfer_buffer();
    if (!buffer) return false;
    std::memset(buffer, 0, 512);
    // This signature asks a VBE 2 BIOS for the extended 512-byte block. The BIOS replaces it with
    // "VESA", which is what the last line checks.
    std::memcpy(buffer, "VBE2", 4);
    RealModeRegs regs{};
    regs.eax = 0x4F00;
    regs.es = transfer_segment();
    regs.edi = 0;
    if (!call(regs)) return false;
    // Copied out at once because the transfer buffer is reused by the next call, for instance by
    // get_mode_info.
    std::memcpy(vbe_info, buffer, 512);
    return std::memcmp(vbe_info, "VESA", 4) == 0;
}

bool get_mode_info(int mode) {
    uint8_t* buffer = transfer_buffer();
    if (!buffer) return false;
    // Cleared first, so fields an older BIOS does not fill in read as 0 and not as remains of the
    // previous call.
    std::memset(buffer, 0, 256);
    RealModeRegs regs{};
    regs.eax = 0x4F01;
    regs.ecx = uint32_t(mode);
    regs.es = transfer_segment();
    // On failure vbe_mode_info still holds the mode fetched before, so its contents count only
    // after a true result.
    if (!call(regs)) return false;
    std::memcpy(vbe_mode_info, buffer, 256);
    return true;
}

// The colour fields (sizes and positions of red, green, blue, reserved) of
// the fetched mode: the linear group for VBE 3 modes with a linear frame
// buffer, else the banked one.
const uint8_t* colour_fields(int version) {
    const bool linear_group = version > 2 && (u16(vbe_mode_info, 0) & 0x80);
    return vbe_mode_info + (linear_group ? 54 : 31);
}

// The model is the VBE memory model, 4 for packed pixels and 6 for direct colour. r, g, b and x
// are field widths in bits. Positions are kept for green and the reserved field only, so red and
// blue may come in either order.
struct Format {
    uint8_t model, bits, r, g, b, g_position, x, x_position;
};

bool format_of(int depth, Format* f) {
    switch (depth) {
    case 8: *f = {4, 8, 0, 0, 0, 0, 0, 0}; return true;
    // Three fields of 5 bits with green starting at bit 5, and one spare bit at 15.
    case 15: *f = {6, 15, 5, 5, 5, 5, 1, 15}; return true;
    case 16: *f = {6, 16, 5, 6, 5, 5, 0, 0}; return true;
    case 24: *f = {6, 24, 8, 8, 8, 8, 0, 0}; return true;
    case 32: *f = {6, 32, 8, 8, 8, 8, 8, 24}; return true;
    default: return false;
    }
}

// Tests vbe_mode_info, so get_mode_info must have succeeded for the mode just before.
bool mode_matches(int w, int h, const Format& want, int version) {
    const uint8_t* m = vbe_mode_info;
    const uint8_t* c = colour_fields(version);
    const uint8_t model = m[27], bits = m[25];
    // A 15- or 32-bit mode may leave the reserved field out.
    const bool reserved_optional = want.bits == 15 || want.bits == 32;
    // 0x19 asks for three attribute bits together: supported by the hardware, colour, and
    // graphics. Some BIOSes report 15-bit modes as 16 bits or direct colour as packed pixels, so
    // both are let through and the field widths decide.
    return (u16(m, 0) & 0x19) == 0x19 && u16(m, 18) == w && u16(m, 20) == h && m[24] == 1 &&
           (model == want.model || (want.model == 6 && model == 4)) &&
           (bits == want.bits || (want.bits == 15 && bits == 16)) && c[0] == want.r && c[2] == want.g &&
           c[4] == want.b && c[3] == want.g_position && (c[6] == want.x || (reserved_optional && c[6] == 0)) &&
           (c[7] == want.x_position || (reserved_optional && c[7] == 0));
}

// The mode number for the request, its information in vbe_mode_info; 0 with
// lib_error_text set when there is none.
int vesa_find_mode(int w, int h, int depth, int version) {
    if (!vesa_detect()) {
        lib_set_error("VESA not available");
        return 0;
    }
    // A BIOS reporting 1.2 has 0x0102 = 258, below the 512 needed for version 2.
    if (vbe_version() < version * 256) {
        std::snprintf(lib_error_text, LIB_ERROR_TEXT_SIZE, config_get_text("VBE %d.0 not available"), version);
        return 0;
    }
    // The list is copied before a mode is queried, because a BIOS may place it inside the
    // information block in the transfer buffer, which get_mode_info clears.
    uint16_t modes[MODE_LIST_ROOM];
    size_t count = 0;
    // A longer list is cut at the room of the copy.
    if (const uint8_t* list = real_pointer(u32(vbe_info, 14)))
        for (; count < MODE_LIST_ROOM; ++count) {
            const uint16_t mode = u16(list, int(2 * count));
            // 0xFFFF ends the BIOS's list and is not itself a mode.
            if (mode == 0xFFFF) break;
            modes[count] = mode;
        }
    Format want{};
    if (format_of(depth, &want))
        for (size_t i = 0; i < count; ++i)
            if (get_mode_info(modes[i]) && mode_matches(w, h, want, version)) return modes[i];
    // Second chance for 256 colours: the standard VESA numbers are tried even if the list lacks
    // them or their information did not match. The BIOS must still answer for the number.
    if (depth == 8) {
        const struct {
            int w, h, mode;
        } standard[] = {{640, 400, 0x100}, {640, 480, 0x101}, {800, 600, 0x103}, {1024, 768, 0x105}, {1280, 1024, 0x107}};
        for (const auto& s : standard)
            if (s.w == w && s.h == h && get_mode_info(s.mode)) return s.mode;
    }
    lib_set_error("Resolution not supported");
    return 0;
}

bool set_mode(int mode) {
    RealModeRegs regs{};
    regs.eax = 0x4F02;
    regs.ebx = uint32_t(mode);
    if (call(regs)) return true;
    lib_set_error("VESA function 0x4F02 failed");
    return false;
}

// The descriptor goes before the mapping it covers. Both variables are reset, so calling this
// again, or with nothing mapped, does nothing.
void release_linear_mapping() {
    if (linear_selector >= 0) dpmi_free_descriptor(uint16_t(linear_selector));
    linear_selector = -1;
    if (linear_mapping) dpmi_unmap_physical(linear_mapping);
    linear_mapping = nullptr;
}

void set_pixel_shifts(int depth, const uint8_t* fields) {
    // The fields alternate width and position, so positions sit at the odd places. A 5-6-5 mode
    // with red on top gives 11, 5 and 0.
    const int r = fields[1], g = fields[3], b = fields[5];
    pixel_shifts_set(depth, r, g, b);
}

void describe(int version, bool linear) {
    // The signature has no terminator, hence the precision of 4. Byte 5 is the major version and
    // byte 4 the minor.
    int n = std::snprintf(description, sizeof description, "%4.4s %d.%d (", reinterpret_cast<const char*>(vbe_info),
                          vbe_info[5], vbe_info[4]);
    if (const uint8_t* oem = real_pointer(u32(vbe_info, 6)))
        for (; *oem && n < 51; ++oem) description[n++] = char(*oem);
    description[n] = '\0';
    const size_t used = size_t(n);
    std::snprintf(description + used, sizeof description - used, "%s%s",
                  line_length_forced ? "), func. 0x4F06 N.A." : ")",
                  version == 3 ? (linear ? ", linear" : ", banked") : "");
}

template <class F, class G>
void pin_code(F begin, G end) {
    const void* a = reinterpret_cast<const void*>(begin);
    const void* b = reinterpret_cast<const void*>(end);
    platform_pin_code(a < b ? a : b, a < b ? b : a);
}

// Finds the mode, picks linear or banked access, sets the mode, settles the line length and then
// builds the screen bitmap. The order is fixed: later steps read vbe_mode_info from the search,
// and the line length is negotiated for the mode already set. Returns null on failure.
Bitmap* vesa_init(GfxDriver* driver, bool wants_linear, int version, int w, int h, int vw, int vh, int depth) {
    const int b = bytes_per_pixel(depth);
    // Cleared for each attempt, or describe would report a forced line length left from an earlier
    // mode.
    line_length_forced = false;
    const int mode = vesa_find_mode(w, h, depth, version);
    if (!mode) return nullptr;

    pin_code(vesa_bank_rm_a, vesa_bank_mmio_b);
    platform_pin(&vesa_window_b_offset, sizeof vesa_window_b_offset);
    platform_pin(&vesa_pm_selector, sizeof vesa_pm_selector);
    platform_pin(&pm_set_window, sizeof pm_set_window);

    const uint16_t attributes = u16(vbe_mode_info, 0);
    // The BIOS counts 64 KB blocks: 16 means 1 MB. From 32768 blocks on the product no longer fits
    // an int, so it is capped.
    const int video_memory = int(std::min<uint32_t>(uint32_t(u16(vbe_info, 18)) * 65536u, 0x7FFFFFFF));
    driver->video_memory = video_memory;
    // For VBE 3 the caller's choice is replaced: linear whenever the mode offers it, banked
    // otherwise.
    if (version == 3) wants_linear = (attributes & 0x80) != 0;

    if (wants_linear) {
        if (!(attributes & 0x80)) {
            lib_set_error("Linear framebuffer not available");
            return nullptr;
        }
        driver->is_linear = -1;
        driver->window_size = driver->window_step = 0;
    } else {
        // Attribute bit 0x40 says the mode has no banked window. Size and granularity below are
        // given in kilobytes, so 64 becomes 65536.
        if (attributes & 0x40) {
            lib_set_error("Banked framebuffer not available");
            return nullptr;
        }
        driver->is_linear = 0;
        driver->window_size = int32_t(u16(vbe_mode_info, 6)) * 1024;
        driver->window_step = int32_t(u16(vbe_mode_info, 4)) * 1024;
    }

    // Virtual sizes smaller than the visible one, 0 included, are raised to it. The 64-bit product
    // cannot overflow for large requests. 1024 by 768 at 2 bytes needs 1572864 bytes, so a 1 MB
    // card is refused before the mode is changed.
    const int64_t want_w = std::max(vw, w), want_h = std::max(vh, h);
    if (want_w * want_h * b > video_memory) {
        lib_set_error("Insufficient video memory");
        return nullptr;
    }

    // Bit 0x4000 in the mode number asks the BIOS for the linear frame buffer.
    const int request = mode | (wants_linear ? 0x4000 : 0);
    if (!set_mode(request)) return nullptr;

    // VBE 3 has a separate line length for linear access at offset 50. Other cases use the common
    // one at 16.
    const int given = (version == 3 && wants_linear) ? u16(vbe_mode_info, 50) : u16(vbe_mode_info, 16);
    int line = std::max(vw * b, given);
    gfx_fit_line_width(&line, driver);
    int lines;
    if (line <= given) {
        lines = video_memory / line;
    } else {
        RealModeRegs regs{};
        regs.eax = 0x4F06;
        regs.ebx = 0;
        // Function 0x4F06 takes the length in pixels but returns it in bytes in BX, so 2048 bytes
        // at 16 bits are requested as 1024.
        regs.ecx = uint32_t(line / b);
        // A call that succeeds but yields a shorter line than asked for is treated as a failure
        // too.
        if (!call(regs) || int(regs.ebx & 0xFFFF) < line) {
            if (line != 1024 && line != 2048) {
                lib_set_error("VESA function 0x4F06 failed");
                return nullptr;
            }
            // Setting the mode again brings back the line length `given`, which the scaling on the
            // next line starts from.
            if (!set_mode(request)) return nullptr;
            gfx_scale_line_width(given, line);
            lines = video_memory / line;
            line_length_forced = true;
        } else {
            // The BIOS may round the length up, so its own figure is used from here on. The line
            // count is the smaller of what memory holds and what the BIOS allows.
            line = int(regs.ebx & 0xFFFF);
            lines = std::min(video_memory / line, int(regs.edx & 0xFFFF));
        }
    }
    // Needed although memory was checked above, because longer lines leave fewer of them. With 1
    // MB, 640 by 1600 at 8 bits passes the first check, but lines of 1024 bytes leave only 1024
    // rows.
    if (line / b < want_w || lines < want_h) {
        lib_set_error("Virtual screen size too large");
        return nullptr;
    }

    if (version >= 2 && get_pm_interface() != 0) {
        lib_set_error("VESA protected mode interface not available");
        return nullptr;
    }
    // VBE 1 switches banks without the protected-mode interface, so one left from an earlier mode
    // is let go.
    if (version < 2) release_pm_interface();
    bytes_per_pixel_set = b;

    Bitmap* screen = nullptr;
    if (wants_linear) {
        const uint32_t physical = u32(vbe_mode_info, 40);
        // Drops an earlier mapping and sets the selector back to -1, so the test below tells
        // whether this call got a descriptor.
        release_linear_mapping();
        linear_mapping = dpmi_map_physical(physical, uint32_t(video_memory));
        if (linear_mapping) linear_selector = dpmi_alloc_descriptor();
        if (linear_selector >= 0) {
            dpmi_set_segment_base(uint16_t(linear_selector), reinterpret_cast<uintptr_t>(linear_mapping));
            // A segment limit is the last valid offset, hence the size minus one.
            dpmi_set_segment_limit(uint16_t(linear_selector), uint32_t(video_memory - 1));
            screen = gfx_make_screen_bitmap(line / b, lines, static_cast<uint8_t*>(linear_mapping), driver, depth, line);
        }
        // Failures of the mapping, the descriptor and the bitmap all end up here, and the release
        // copes with whichever parts exist.
        if (!screen) {
            release_linear_mapping();
            release_pm_interface();
            lib_set_error("Can't make linear screen bitmap");
            return nullptr;
        }
        driver->framebuffer_address = physical;
        screen->selector = uint32_t(linear_selector);
    } else {
        const uint16_t segment_a = u16(vbe_mode_info, 8), segment_b = u16(vbe_mode_info, 10);
        uint8_t* window = platform_conventional(uint32_t(segment_a) * 16);
        if (window) screen = gfx_make_screen_bitmap(line / b, lines, window, driver, depth, line);
        if (!screen) {
            release_pm_interface();
            return nullptr;
        }
        const uint8_t a_attributes = vbe_mode_info[2], b_attributes = vbe_mode_info[3];
        const bool registers = vesa_pm_selector != 0;
        // VBE 1 uses the real-mode switchers. Later versions use the memory-mapped variant when
        // vesa_pm_selector is set, else the plain protected-mode one.
        RowFunction a = version == 1 ? vesa_bank_rm_a : registers ? vesa_bank_mmio_a : vesa_bank_pm_a;
        RowFunction bw = version == 1 ? vesa_bank_rm_b : registers ? vesa_bank_mmio_b : vesa_bank_pm_b;
        // In the window attributes bit 0 means present, bit 1 readable and bit 2 writable, so 5
        // tests for writing and 3 for reading. With A = 5 and B = 3, writes go through A and reads
        // through B; with A = 7 both use A.
        if ((a_attributes & 5) == 5) screen->line_for_write = a;
        else if ((b_attributes & 5) == 5) screen->line_for_write = bw;
        else screen->line_for_write = nullptr;
        if ((a_attributes & 3) == 3) screen->line_for_read = a;
        else if ((b_attributes & 3) == 3) screen->line_for_read = bw;
        else screen->line_for_read = nullptr;
        if (!screen->line_for_write || !screen->line_for_read) {
            bitmap_destroy(screen);
            release_pm_interface();
            return nullptr;
        }
        // Distance in bytes from window A to window B: segments 0xA000 and 0xA800 give 0x8000.
        vesa_window_b_offset = (int32_t(segment_b) - int32_t(segment_a)) * 16;
        prepare_bank_windows(uint32_t(segment_a) * 16, window, driver->window_step);
    }

    set_pixel_shifts(depth, colour_fields(version));
    if (version == 3) {
        // Attribute bit 0x400 announces hardware triple buffering. Without it the hooks are set to
        // null, because the record may still carry them from an earlier mode.
        const bool triple = (attributes & 0x400) != 0;
        driver->hook_queue_scroll = triple ? vesa_queue_scroll : nullptr;
        driver->hook_scroll_pending = triple ? vesa_scroll_pending : nullptr;
    }
    scroll_x = scroll_y = 0;
    // The bitmap spans the whole virtual screen, but drawing is first clipped to the visible part.
    screen->clip_right = w;
    screen->clip_bottom = h;
    driver->view_width = w;
    driver->view_height = h;
    // Comes last because the text depends on line_length_forced, which is settled above.
    describe(version, wants_linear);
    return screen;
}

}  // namespace

Bitmap* vesa1_init(int w, int h, int vw, int vh, int depth) {
    return vesa_init(&gfx_driver_vesa1, false, 1, w, h, vw, vh, depth);
}
Bitmap* vesa2b_init(int w, int h, int vw, int vh, int depth) {
    return vesa_init(&gfx_driver_vesa2b, false, 2, w, h, vw, vh, depth);
}
Bitmap* vesa2l_init(int w, int h, int vw, int vh, int depth) {
    return vesa_init(&gfx_driver_vesa2l, true, 2, w, h, vw, vh, depth);
}
Bitmap* vesa3_init(int w, int h, int vw, int vh, int depth) {
    // The false has no effect, since version 3 decides on linear access from the mode's
    // attributes.
    return vesa_init(&gfx_driver_vesa3, false, 3, w, h, vw, vh, depth);
}

void vesa_exit(Bitmap* screen) {
    // Screens deeper than 8 bits are first switched to mode 0x101, 640 by 480 in 256 colours,
    // while the mapping and interface still exist. A null screen skips this but the releases still
    // run.
    if (screen && screen->ops->depth > 8) {
        RealModeRegs regs{};
        regs.eax = 0x4F02;
        regs.ebx = 0x101;
        call(regs);
    }
    release_linear_mapping();
    release_pm_interface();
}

// Lowers a wanted size to the memory the BIOS reports: 4 MB wanted with 32 blocks of 64 KB gives
// 2097152. Without VESA, or when the report is 0, `bytes` comes back unchanged.
int vesa_memory_limit(int bytes) {
    if (!vesa_detect()) return bytes;
    const uint32_t total = uint32_t(u16(vbe_info, 18)) * 65536u;
    return total && uint32_t(bytes) > total ? int(std::min<uint32_t>(total, 0x7FFFFFFF)) : bytes;
}

}  // namespace vintrel
