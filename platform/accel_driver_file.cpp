// The accelerator's driver files (see accel_driver_file.h).
#include "platform/accel_driver_file.h"

#include <algorithm>
#include <cstring>

#include "platform/accel_image.h"

namespace vintrel::pc {

namespace img = accel_image;

namespace {

// The offset is the entry's field in the driver header and doubles as the function number its stub
// passes to AccelCard::call.
struct EntryName {
    const char* name;
    uint32_t offset;
};

// The entries the card runs, by their standard names.
constexpr EntryName ENTRIES[] = {
    {"GetVideoModeInfo", img::GET_VIDEO_MODE_INFO},
    {"SetVideoMode", img::SET_VIDEO_MODE},
    {"RestoreTextMode", img::RESTORE_TEXT_MODE},
    {"SetDisplayStart", img::SET_DISPLAY_START},
    {"SetActiveBuffer", img::SET_ACTIVE_BUFFER},
    {"SetVisibleBuffer", img::SET_VISIBLE_BUFFER},
    {"GetDisplayStartStatus", img::GET_DISPLAY_START_STATUS},
    {"SetPaletteData", img::SET_PALETTE_DATA},
    {"SetBank", img::SET_BANK},
    {"SetCursor", img::SET_CURSOR},
    {"SetCursorPos", img::SET_CURSOR_POS},
    {"SetCursorColor", img::SET_CURSOR_COLOR},
    {"ShowCursor", img::SHOW_CURSOR},
    {"WaitTillIdle", img::WAIT_TILL_IDLE},
    {"EnableDirectAccess", img::ENABLE_DIRECT_ACCESS},
    {"DisableDirectAccess", img::DISABLE_DIRECT_ACCESS},
    {"SetMix", img::SET_MIX},
    {"Set8x8MonoPattern", img::SET_8X8_MONO_PATTERN},
    {"Set8x8ColorPattern", img::SET_8X8_COLOR_PATTERN},
    {"Use8x8ColorPattern", img::USE_8X8_COLOR_PATTERN},
    {"SetClipRect", img::SET_CLIP_RECT},
    {"DrawScan", img::DRAW_SCAN},
    {"DrawPattScan", img::DRAW_PATT_SCAN},
    {"DrawColorPattScan", img::DRAW_COLOR_PATT_SCAN},
    {"DrawRect", img::DRAW_RECT},
    {"DrawPattRect", img::DRAW_PATT_RECT},
    {"DrawColorPattRect", img::DRAW_COLOR_PATT_RECT},
    {"DrawLine", img::DRAW_LINE},
    {"DrawTrap", img::DRAW_TRAP},
    {"PutMonoImage", img::PUT_MONO_IMAGE},
    {"BitBlt", img::BIT_BLT},
    {"BitBltSys", img::BIT_BLT_SYS},
    {"SrcTransBlt", img::SRC_TRANS_BLT},
    {"SrcTransBltSys", img::SRC_TRANS_BLT_SYS},
};

// Each resolution is combined with each depth, which gives 4 * 5 = 20 modes.
constexpr struct {
    int width, height;
} RESOLUTIONS[] = {{320, 200}, {640, 480}, {800, 600}, {1024, 768}};
constexpr int DEPTHS[] = {8, 15, 16, 24, 32};
// Longest line offered when virtual scrolling is on. set_mode refuses a virtual width above the
// value stored in the mode record.
constexpr uint16_t MAX_LINE_PIXELS = 2048;

}  // namespace

// Names must match exactly, case included; 0 means the card has no such entry.
uint32_t accel_entry_offset(const std::string& name) {
    for (const EntryName& e : ENTRIES)
        if (name == e.name) return e.offset;
    return 0;
}

std::vector<std::string> accel_entry_names() {
    std::vector<std::string> names;
    for (const EntryName& e : ENTRIES) names.emplace_back(e.name);
    return names;
}

// Works in two passes: first the offsets of all parts are fixed, then the parts are filled in.
// Everything is stored as an offset from the file's start; the card turns the entry and mode list
// offsets into addresses when the driver is initialised.
std::vector<uint8_t> build_accel_driver_file(const AccelDriverOptions& o) {
    constexpr size_t entry_count = sizeof ENTRIES / sizeof ENTRIES[0];
    const size_t mode_count = sizeof RESOLUTIONS / sizeof RESOLUTIONS[0] * (sizeof DEPTHS / sizeof DEPTHS[0]);
    // Header, stubs (the entries and the three set-up calls), mode list,
    // mode records, tables.
    const uint32_t stubs = img::HEADER_BYTES;
    const uint32_t mode_list = stubs + uint32_t(entry_count + 3) * img::STUB_BYTES;
    // The list needs 20 numbers and an end mark, 42 bytes. Two more make it 44, so the records
    // keep the list's four-byte alignment.
    const uint32_t records = mode_list + uint32_t(mode_count + 1) * 2 + 2;
    uint32_t end = records + uint32_t(mode_count) * img::MODE_RECORD_BYTES;
    const uint32_t libc = end;
    // A table left out takes no room and its offset equals that of the next part, so the offset
    // may go into the header only when the option is set.
    end += o.libc_table ? img::LIBC_TABLE_BYTES : 0;
    const uint32_t pmod = end;
    end += o.pmod_table ? img::PMOD_TABLE_BYTES : 0;
    const uint32_t hptr = end;
    end += o.hptr_table ? img::HPTR_TABLE_BYTES : 0;

    // The zero fill matters: a header field not written below reads as 0, which the card and the
    // program take as absent.
    std::vector<uint8_t> file(end, 0);
    uint8_t* f = file.data();
    std::memcpy(f + img::SIGNATURE, "VBEAF.DRV", 10);
    img::put32(f, img::VERSION, o.version);
    img::put32(f, img::DRIVER_REVISION, 1);
    // Copying at most one byte less than the field leaves its last byte zero, so a long vendor
    // name is cut but still terminated.
    std::strncpy(reinterpret_cast<char*>(f + img::VENDOR_NAME), o.vendor.c_str(), img::VENDOR_NAME_BYTES - 1);
    std::strncpy(reinterpret_cast<char*>(f + img::COPYRIGHT), "Vintrel simulated card", 79);
    // A placeholder in KB; the plug-and-play call replaces it with the card's real memory size.
    img::put32(f, img::TOTAL_MEMORY, 4096);
    img::put32(f, img::BANK_SIZE, o.bank_kb);
    if (o.banked) img::put32(f, img::BANKED_BASE, 0xA0000);
    if (o.linear) {
        img::put32(f, img::LINEAR_SIZE, 4096);
        img::put32(f, img::LINEAR_BASE, img::LINEAR_PHYSICAL);
    }
    if (o.mmio) {
        img::put32(f, img::IO_MEMORY_BASE, img::MMIO_PHYSICAL);
        img::put32(f, img::IO_MEMORY_LEN, img::MMIO_BYTES);
    }

    uint32_t stub = stubs;
    // Writes the next stub, stores its offset in the given header field and moves on by one slot.
    auto add_stub = [&](uint32_t field, uint16_t function) {
        img::write_stub(f + stub, function);
        img::put32(f, field, stub);
        stub += img::STUB_BYTES;
    };
    add_stub(img::INIT_DRIVER, img::STUB_INIT_DRIVER);
    add_stub(img::PLUG_AND_PLAY_INIT, img::STUB_PLUG_AND_PLAY);
    if (o.oem_ext)
        add_stub(img::OEM_EXT, img::STUB_OEM_EXT);
    else
        stub += img::STUB_BYTES;
    for (const EntryName& e : ENTRIES) {
        if (std::find(o.without.begin(), o.without.end(), e.offset) != o.without.end()) {
            // An entry left out keeps its slot, so the stubs after it stay at the same place
            // whatever the options are. Its header field remains 0.
            stub += img::STUB_BYTES;
            continue;
        }
        add_stub(e.offset, uint16_t(e.offset));
    }

    // The options apply to the card as a whole, so each mode gets the same attributes.
    uint16_t attributes = 0;
    if (o.virtual_scroll) attributes |= img::MODE_VIRTUAL_SCROLL;
    if (o.linear) attributes |= img::MODE_LINEAR;
    if (o.accelerated) attributes |= img::MODE_ACCELERATED;
    if (o.hardware_cursor) attributes |= img::MODE_HW_CURSOR;
    if (o.triple_buffer) attributes |= img::MODE_TRIPLE_BUFFER;
    img::put32(f, img::AVAILABLE_MODES, mode_list);
    // Numbers run on from 0x100 with the depth changing slowest: 0x100 to 0x103 are the 8-bit
    // modes, 0x104 is 320x200 at depth 15, and the last is 0x113.
    uint16_t number = 0x100;
    uint32_t at = 0;
    for (int depth : DEPTHS)
        for (const auto& r : RESOLUTIONS) {
            img::put16(f, mode_list + at * 2, number);
            uint8_t* rec = f + records + at * img::MODE_RECORD_BYTES;
            img::put16(rec, 0, number);
            img::put16(rec, 2, uint16_t(r.width));
            img::put16(rec, 4, uint16_t(r.height));
            rec[6] = uint8_t(depth);
            img::put16(rec, 8, attributes);
            // Without virtual scrolling the longest line is the visible width, so set_mode turns
            // down anything wider.
            img::put16(rec, 10, o.virtual_scroll ? MAX_LINE_PIXELS : uint16_t(r.width));
            ++number;
            ++at;
        }
    // The list ends with 0xFFFF, while the records carry no end mark and are counted by
    // CARD_MODE_COUNT.
    img::put16(f, mode_list + at * 2, 0xFFFF);

    img::put32(f, img::CARD_MAGIC, img::CARD_MAGIC_VALUE);
    img::put32(f, img::CARD_MODE_TABLE, records);
    img::put32(f, img::CARD_MODE_COUNT, uint32_t(mode_count));
    img::put32(f, img::CARD_INIT_ANSWER, o.init_answer);
    if (o.libc_table) {
        img::put32(f, img::CARD_LIBC_TABLE, libc);
        // The table's first word is its own size in bytes; the remaining words stay zero.
        img::put32(f, libc, img::LIBC_TABLE_BYTES);
    }
    if (o.pmod_table) {
        img::put32(f, img::CARD_PMOD_TABLE, pmod);
        img::put32(f, pmod, img::PMOD_TABLE_BYTES);
    }
    if (o.hptr_table) img::put32(f, img::CARD_HPTR_TABLE, hptr);
    // Both results come from the options, so a driver that fails at either set-up call can be
    // built. The card returns them when the matching stub runs.
    img::put32(f, img::CARD_PNP_RESULT, o.plug_and_play_result);
    img::put32(f, img::CARD_INIT_RESULT, o.init_driver_result);
    return file;
}

}  // namespace vintrel::pc
