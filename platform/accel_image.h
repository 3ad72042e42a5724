// The layout of the accelerator card's driver file (the image the program
// loads and calls): the standard header fields at their byte offsets, the
// card's own block that follows them, and the entry stubs. Shared by the card
// model (which runs the entries) and the tool that writes the files.
#pragma once

#include <cstdint>
#include <cstring>

namespace vintrel::pc::accel_image {

// ------------------------------------------------------- standard header
inline constexpr uint32_t SIGNATURE = 0;        // "VBEAF.DRV\0" in 12 bytes
inline constexpr uint32_t VERSION = 12;
inline constexpr uint32_t DRIVER_REVISION = 16;
inline constexpr uint32_t VENDOR_NAME = 20;     // 80 bytes
inline constexpr uint32_t VENDOR_NAME_BYTES = 80;
inline constexpr uint32_t COPYRIGHT = 100;      // 80 bytes
inline constexpr uint32_t AVAILABLE_MODES = 180;
inline constexpr uint32_t TOTAL_MEMORY = 184;   // KB
inline constexpr uint32_t ATTRIBUTES = 188;
inline constexpr uint32_t BANK_SIZE = 192;      // KB
inline constexpr uint32_t BANKED_BASE = 196;
inline constexpr uint32_t LINEAR_SIZE = 200;    // KB
inline constexpr uint32_t LINEAR_BASE = 204;
inline constexpr uint32_t LINEAR_GRANULARITY = 208;
inline constexpr uint32_t IO_PORTS_TABLE = 212;
inline constexpr uint32_t IO_MEMORY_BASE = 216;  // [4]
inline constexpr uint32_t IO_MEMORY_LEN = 232;   // [4]
inline constexpr uint32_t IO_MEM_MAPS = 288;     // [4], written by the program
inline constexpr uint32_t BANKED_MEM = 304;      // written by the program
inline constexpr uint32_t LINEAR_MEM = 308;      // written by the program
inline constexpr uint32_t OFFSCREEN_END_Y = 352;
inline constexpr uint32_t INT86 = 404;           // written by the program
inline constexpr uint32_t CALL_REAL_MODE = 408;  // written by the program
inline constexpr uint32_t INIT_DRIVER = 412;
inline constexpr uint32_t PLUG_AND_PLAY_INIT = 576;
inline constexpr uint32_t OEM_EXT = 580;
inline constexpr uint32_t FIRST_ENTRY = 588;
inline constexpr uint32_t LAST_ENTRY = 784;

// The entry points from FIRST_ENTRY on, by header offset.
enum Entry : uint32_t {
    GET_VIDEO_MODE_INFO = 588,
    SET_VIDEO_MODE = 592,
    RESTORE_TEXT_MODE = 596,
    GET_CLOSEST_PIXEL_CLOCK = 600,
    SAVE_RESTORE_STATE = 604,
    SET_DISPLAY_START = 608,
    SET_ACTIVE_BUFFER = 612,
    SET_VISIBLE_BUFFER = 616,
    GET_DISPLAY_START_STATUS = 620,
    ENABLE_STEREO = 624,
    SET_PALETTE_DATA = 628,
    SET_GAMMA = 632,
    SET_BANK = 636,
    SET_CURSOR = 640,
    SET_CURSOR_POS = 644,
    SET_CURSOR_COLOR = 648,
    SHOW_CURSOR = 652,
    WAIT_TILL_IDLE = 656,
    ENABLE_DIRECT_ACCESS = 660,
    DISABLE_DIRECT_ACCESS = 664,
    SET_MIX = 668,
    SET_8X8_MONO_PATTERN = 672,
    SET_8X8_COLOR_PATTERN = 676,
    USE_8X8_COLOR_PATTERN = 680,
    SET_LINE_STIPPLE = 684,
    SET_LINE_STIPPLE_COUNT = 688,
    SET_CLIP_RECT = 692,
    DRAW_SCAN = 696,
    DRAW_PATT_SCAN = 700,
    DRAW_COLOR_PATT_SCAN = 704,
    DRAW_SCAN_LIST = 708,
    DRAW_PATT_SCAN_LIST = 712,
    DRAW_COLOR_PATT_SCAN_LIST = 716,
    DRAW_RECT = 720,
    DRAW_PATT_RECT = 724,
    DRAW_COLOR_PATT_RECT = 728,
    DRAW_LINE = 732,
    DRAW_STIPPLE_LINE = 736,
    DRAW_TRAP = 740,
    DRAW_TRI = 744,
    DRAW_QUAD = 748,
    PUT_MONO_IMAGE = 752,
    PUT_MONO_IMAGE_LIN = 756,
    PUT_MONO_IMAGE_BM = 760,
    BIT_BLT = 764,
    BIT_BLT_SYS = 768,
    BIT_BLT_LIN = 772,
    BIT_BLT_BM = 776,
    SRC_TRANS_BLT = 780,
    SRC_TRANS_BLT_SYS = 784,
};

// ------------------------------------------------------- the card's block
// After the standard fields, before the stubs: what the card needs to know
// about this driver file (its variant and its answers).
inline constexpr uint32_t CARD_MAGIC = 800;        // "VCRD"
inline constexpr uint32_t CARD_MODE_TABLE = 804;   // offset of the mode records
inline constexpr uint32_t CARD_MODE_COUNT = 808;
inline constexpr uint32_t CARD_INIT_ANSWER = 812;  // answer to 'INIT' (0: none)
inline constexpr uint32_t CARD_LIBC_TABLE = 816;   // offsets of the tables, 0 = none
inline constexpr uint32_t CARD_PMOD_TABLE = 820;
inline constexpr uint32_t CARD_HPTR_TABLE = 824;
inline constexpr uint32_t CARD_PNP_RESULT = 828;   // what PlugAndPlayInit returns
inline constexpr uint32_t CARD_INIT_RESULT = 832;  // what InitDriver returns
inline constexpr uint32_t HEADER_BYTES = 1024;
inline constexpr uint32_t CARD_MAGIC_VALUE = 0x44524356;  // "VCRD"

// One mode record.
inline constexpr uint32_t MODE_RECORD_BYTES = 12;
struct ModeRecord {
    uint16_t number;
    uint16_t width;
    uint16_t height;
    uint8_t bits_per_pixel;
    uint8_t reserved;
    uint16_t attributes;
    uint16_t max_width;  // widest virtual line in pixels
};

// Mode attribute bits.
inline constexpr uint16_t MODE_VIRTUAL_SCROLL = 0x0002;
inline constexpr uint16_t MODE_LINEAR = 0x0008;
inline constexpr uint16_t MODE_ACCELERATED = 0x0010;
inline constexpr uint16_t MODE_HW_CURSOR = 0x0040;
inline constexpr uint16_t MODE_TRIPLE_BUFFER = 0x0800;

// Table sizes the tool writes (a size word, then the slots).
inline constexpr uint32_t LIBC_TABLE_BYTES = 92;
inline constexpr uint32_t PMOD_TABLE_BYTES = 196;
inline constexpr uint32_t HPTR_TABLE_BYTES = 48;

// ------------------------------------------------------------ entry stubs
// Each entry point is an 8-byte stub: an undefined-instruction opcode (a
// processor would trap on it), the card's mark and the function, named by its
// header offset and its complement. The card runs what a stub names.
inline constexpr uint32_t STUB_BYTES = 8;
inline constexpr uint16_t STUB_INIT_DRIVER = INIT_DRIVER;
inline constexpr uint16_t STUB_PLUG_AND_PLAY = PLUG_AND_PLAY_INIT;
inline constexpr uint16_t STUB_OEM_EXT = OEM_EXT;

inline void write_stub(uint8_t* at, uint16_t function) {
    at[0] = 0x0F;
    at[1] = 0x0B;
    at[2] = 'A';
    at[3] = 'F';
    at[4] = uint8_t(function);
    at[5] = uint8_t(function >> 8);
    at[6] = uint8_t(~function);
    at[7] = uint8_t(~function >> 8);
}

// The function a stub names, or -1 when the bytes are not a stub.
inline int read_stub(const uint8_t* at) {
    if (at[0] != 0x0F || at[1] != 0x0B || at[2] != 'A' || at[3] != 'F') return -1;
    const uint16_t f = uint16_t(at[4] | at[5] << 8);
    const uint16_t check = uint16_t(at[6] | at[7] << 8);
    return uint16_t(~check) == f ? f : -1;
}

inline uint32_t get32(const uint8_t* image, uint32_t offset) {
    uint32_t v;
    std::memcpy(&v, image + offset, 4);
    return v;
}
inline void put32(uint8_t* image, uint32_t offset, uint32_t v) { std::memcpy(image + offset, &v, 4); }
inline uint16_t get16(const uint8_t* image, uint32_t offset) {
    uint16_t v;
    std::memcpy(&v, image + offset, 2);
    return v;
}
inline void put16(uint8_t* image, uint32_t offset, uint16_t v) { std::memcpy(image + offset, &v, 2); }

// Where the card's memory appears in the physical address space.
inline constexpr uint32_t LINEAR_PHYSICAL = 0xD0000000;
inline constexpr uint32_t MMIO_PHYSICAL = 0xD8000000;
inline constexpr uint32_t MMIO_BYTES = 0x10000;

}  // namespace vintrel::pc::accel_image
