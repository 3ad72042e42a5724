// State and calls shared by the files of the accelerated driver: the loaded
// driver image, the call of its entry points, the engine-busy protocol.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "vintrel/bitmap.h"
#include "vintrel/gfx.h"
#include "vintrel/platform.h"
#include "vintrel/vbeaf.h"

namespace vintrel {

// Header fields the library reads and writes (byte offsets in the image).
namespace vbeaf_header {
inline constexpr uint32_t VERSION = 12;
inline constexpr uint32_t VENDOR_NAME = 20;
inline constexpr uint32_t AVAILABLE_MODES = 180;
inline constexpr uint32_t TOTAL_MEMORY = 184;
inline constexpr uint32_t BANK_SIZE = 192;
inline constexpr uint32_t BANKED_BASE = 196;
inline constexpr uint32_t LINEAR_SIZE = 200;
inline constexpr uint32_t LINEAR_BASE = 204;
inline constexpr uint32_t IO_MEMORY_BASE = 216;
inline constexpr uint32_t IO_MEMORY_LEN = 232;
inline constexpr uint32_t IO_MEM_MAPS = 288;
inline constexpr uint32_t BANKED_MEM = 304;
inline constexpr uint32_t LINEAR_MEM = 308;
inline constexpr uint32_t OFFSCREEN_END_Y = 352;
inline constexpr uint32_t INT86 = 404;
inline constexpr uint32_t CALL_REAL_MODE = 408;
inline constexpr uint32_t INIT_DRIVER = 412;
inline constexpr uint32_t PLUG_AND_PLAY_INIT = 576;
inline constexpr uint32_t OEM_EXT = 580;
inline constexpr uint32_t FIRST_ENTRY = 588;
inline constexpr uint32_t LAST_ENTRY = 784;
// The smallest image that holds every field above.
inline constexpr uint32_t MIN_BYTES = LAST_ENTRY + 4;
}  // namespace vbeaf_header

// Entry points by header offset.
enum VbeafEntry : uint32_t {
    AF_GET_VIDEO_MODE_INFO = 588,
    AF_SET_VIDEO_MODE = 592,
    AF_RESTORE_TEXT_MODE = 596,
    AF_SET_DISPLAY_START = 608,
    AF_SET_ACTIVE_BUFFER = 612,
    AF_SET_VISIBLE_BUFFER = 616,
    AF_GET_DISPLAY_START_STATUS = 620,
    AF_SET_PALETTE_DATA = 628,
    AF_SET_BANK = 636,
    AF_SET_CURSOR = 640,
    AF_SET_CURSOR_POS = 644,
    AF_SET_CURSOR_COLOR = 648,
    AF_SHOW_CURSOR = 652,
    AF_WAIT_TILL_IDLE = 656,
    AF_ENABLE_DIRECT_ACCESS = 660,
    AF_DISABLE_DIRECT_ACCESS = 664,
    AF_SET_MIX = 668,
    AF_SET_8X8_MONO_PATTERN = 672,
    AF_SET_8X8_COLOR_PATTERN = 676,
    AF_USE_8X8_COLOR_PATTERN = 680,
    AF_SET_CLIP_RECT = 692,
    AF_DRAW_SCAN = 696,
    AF_DRAW_PATT_SCAN = 700,
    AF_DRAW_COLOR_PATT_SCAN = 704,
    AF_DRAW_RECT = 720,
    AF_DRAW_PATT_RECT = 724,
    AF_DRAW_COLOR_PATT_RECT = 728,
    AF_DRAW_LINE = 732,
    AF_DRAW_TRAP = 740,
    AF_PUT_MONO_IMAGE = 752,
    AF_BIT_BLT = 764,
    AF_BIT_BLT_SYS = 768,
    AF_SRC_TRANS_BLT = 780,
    AF_SRC_TRANS_BLT_SYS = 784,
};

// The loaded image (both copies of its address live here).
extern uint8_t* vbeaf_image;
extern uint8_t* vbeaf_row_image;
extern size_t vbeaf_image_bytes;

// The saved software routines and the drawing state of the accelerated slots.
struct VbeafSavedOps {
    VLineFunc vline;
    HLineFunc hline;
    LineFunc line;
    RectFillFunc rectfill;
    SpriteFunc draw_sprite;
    CopyFunc masked_blit;
};
extern VbeafSavedOps vbeaf_saved_ops;
extern int32_t vbeaf_fore_mix, vbeaf_back_mix;
extern Bitmap* vbeaf_pattern_owner;
// The scroll position the hardware cursor is measured against.
extern int32_t vbeaf_scroll_x, vbeaf_scroll_y;

inline uint32_t vbeaf_word(uint32_t offset) {
    uint32_t v;
    __builtin_memcpy(&v, vbeaf_image + offset, 4);
    return v;
}
inline bool vbeaf_has(uint32_t entry) { return vbeaf_image && vbeaf_word(entry) != 0; }

template <class T>
uintptr_t vbeaf_arg(T v) {
    if constexpr (std::is_pointer_v<T>)
        return reinterpret_cast<uintptr_t>(v);
    else
        return uintptr_t(uint32_t(v));
}

// Calls the entry whose address is stored at header offset `entry`.
template <class... A>
uint32_t vbeaf_call(uint32_t entry, A... args) {
    if (!vbeaf_image) return 0xFFFFFFFF;
    const uintptr_t words[] = {reinterpret_cast<uintptr_t>(vbeaf_image), vbeaf_arg(args)...};
    return platform_call_driver(vbeaf_word(entry), entry, words, int(sizeof words / sizeof words[0]));
}

// Before the first driver call of an accelerated routine.
inline void vbeaf_claim_engine() {
    if (!vbeaf_engine_busy) {
        if (vbeaf_has(AF_DISABLE_DIRECT_ACCESS)) vbeaf_call(AF_DISABLE_DIRECT_ACCESS);
        vbeaf_engine_busy = -1;
    }
}

// After a display start change: puts a shown hardware cursor where it
// belongs again (always, or only when the start `moved`).
void vbeaf_replace_pointer(bool moved);
// Forgets the cursor's target (the mode it was shown on is gone).
void vbeaf_forget_pointer();

// Fill the slots of the driver's C-library and protected-mode tables (at
// their addresses) that their size words cover with the services' handles.
void vbeaf_fill_libc_table(uint32_t address);
void vbeaf_fill_pmod_table(uint32_t address);

// Patches the accelerated slots of screen_vtable by the entries present
// (the mode-independent ones) and sets their gfx_caps bits.
void vbeaf_patch_slots(int depth);

}  // namespace vintrel
