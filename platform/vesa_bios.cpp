// The VESA BIOS Extensions of the simulated SVGA card.
#include "platform/vesa_bios.h"

#include <sys/mman.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/dpmi_host.h"
#include "platform/interrupts.h"
#include "platform/vga.h"
#include "platform/video_bios.h"

namespace vintrel::pc {

namespace {

// Answers the VESA calls (INT 10h with AH 4Fh) and the protected-mode entry points of an SVGA card
// whose abilities come from its CardProfile. The constructor hooks INT 10h in front of the earlier
// service and builds the ROM block that the information calls point into. Interrupt and
// protected-mode calls arrive separately, in vesa and pm_call, but share move_window, set_start
// and the state set_mode leaves behind. Window moves need a banked mode set first. A bank
// announced by bank_view lets the matching move_window put off remapping the window.
constexpr uint16_t OEM_OFFSET = 0x0100;
constexpr uint16_t MODE_LIST_OFFSET = 0x0200;
constexpr uint16_t PM_TABLE_OFFSET = 0x1000;
constexpr uint32_t WINDOW_B_PHYSICAL = uint32_t(VESA_WINDOW_B_SEGMENT) * 16;
constexpr char OEM_STRING[] = "Vintrel PC SuperVGA";
// What a stub of the protected-mode interface holds: the tag, the function
// number, a near return.
constexpr uint8_t PM_STUB_TAG[3] = {'V', 'P', 'M'};
constexpr int PM_SET_WINDOW = 1, PM_SET_DISPLAY_START = 2, PM_SET_PRIMARY_PALETTE = 3;
// Upper limit for set_line_length, and the value function 06h reports as the maximum.
constexpr uint32_t MAX_LINE_BYTES = 16384;

// memcpy because the fields are not always aligned: the info block has a 32-bit pointer at offset
// 6.
void put16(uint8_t* at, uint16_t v) { std::memcpy(at, &v, 2); }
void put32(uint8_t* at, uint32_t v) { std::memcpy(at, &v, 4); }

// The upper half of the register stays as the caller had it, since the real-mode interface returns
// 16-bit results.
void set_ax(RealModeRegs& regs, uint16_t ax) { regs.eax = (regs.eax & 0xFFFF0000u) | ax; }
void set_low16(uint32_t& reg, uint32_t v) { reg = (reg & 0xFFFF0000u) | (v & 0xFFFF); }

// Sizes and positions are in bits. The member order matters: the initialisers in fields_of rely on
// it.
struct Fields {
    uint8_t r_size, r_pos, g_size, g_pos, b_size, b_pos, x_size, x_pos;
};

// With blue_first set, 24 and 32-bit pixels have red at bit 0 and blue at bit 16; without it the
// two trade places. Depths not listed, 8 bits among them, get all zeros because their colours come
// from the palette.
Fields fields_of(int depth, bool blue_first) {
    switch (depth) {
    case 15: return {5, 10, 5, 5, 5, 0, 1, 15};
    case 16: return {5, 11, 6, 5, 5, 0, 0, 0};
    case 24: return blue_first ? Fields{8, 0, 8, 8, 8, 16, 0, 0} : Fields{8, 16, 8, 8, 8, 0, 0, 0};
    case 32: return blue_first ? Fields{8, 0, 8, 8, 8, 16, 8, 24} : Fields{8, 16, 8, 8, 8, 0, 8, 24};
    default: return {0, 0, 0, 0, 0, 0, 0, 0};
    }
}

void put_fields(uint8_t* at, const Fields& f) {
    const uint8_t bytes[8] = {f.r_size, f.r_pos, f.g_size, f.g_pos, f.b_size, f.b_pos, f.x_size, f.x_pos};
    std::memcpy(at, bytes, 8);
}

}  // namespace

VesaBios::VesaBios(Machine& machine, const CardProfile& card) : machine_(machine), card_(card) {
    // The service hooked before is kept so that calls other than AH 4Fh can be passed on, and so
    // that the destructor can put it back.
    chained_ = machine_.hook_real_interrupt(0x10, RealService{&VesaBios::service, this});
    PhysicalMemory& memory = machine_.memory();
    if (card_.linear) memory.register_physical(VESA_LINEAR_PHYSICAL, memory.vram_size(), memory.vram());
    if (card_.pm_registers) {
        // MAP_32BIT keeps the page at a low address that a 32-bit selector base can hold; pm_call
        // compares the base of ES with this pointer.
        void* page = mmap(nullptr, VESA_REGISTER_BYTES, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT,
                          -1, 0);
        if (page != MAP_FAILED) {
            registers_ = static_cast<uint8_t*>(page);
            memory.register_physical(VESA_REGISTERS_PHYSICAL, VESA_REGISTER_BYTES, registers_);
        }
    }
    // Comes last because the protected-mode table lists the register range only when registers_ is
    // set.
    build_rom();
}

VesaBios::~VesaBios() {
    machine_.hook_real_interrupt(0x10, chained_);
    if (registers_) munmap(registers_, VESA_REGISTER_BYTES);
}

// Reads back the position pm_call stores for a window after a successful move. Only the lowest bit
// of the window number counts, and without a register page the answer is 0.
uint32_t VesaBios::mapped_register(int window) const {
    uint32_t v = 0;
    if (registers_) std::memcpy(&v, registers_ + 4 * (window & 1), 4);
    return v;
}

// Lays out the OEM string, the mode list and the protected-mode table at fixed offsets in the ROM
// segment. The clearing covers all three, with 0x100 bytes for the table.
void VesaBios::build_rom() {
    uint8_t* rom = machine_.memory().conventional(uint32_t(VESA_ROM_SEGMENT) * 16);
    std::memset(rom, 0, PM_TABLE_OFFSET + 0x100);
    std::memcpy(rom + OEM_OFFSET, OEM_STRING, sizeof OEM_STRING);
    uint8_t* list = rom + MODE_LIST_OFFSET;
    for (const VesaMode& m : vesa_modes()) {
        if (!m.listed || !vesa_mode_fits(card_, m, machine_.memory().vram_size())) continue;
        // The mode is only left out of the list here: find does not look at the list, so a program
        // that asks for 0x103 by number can still get it.
        if (card_.quirks && m.number == 0x103) continue;
        put16(list, m.number);
        list += 2;
    }
    put16(list, 0xFFFF);

    // The protected-mode table: four offsets, three stubs, the port and
    // memory list.
    uint8_t* table = rom + PM_TABLE_OFFSET;
    const int functions[3] = {PM_SET_WINDOW, PM_SET_DISPLAY_START, PM_SET_PRIMARY_PALETTE};
    for (int i = 0; i < 3; ++i) {
        // Stubs are eight bytes apart, at table offsets 8, 16 and 24, after the four 16-bit
        // offsets. platform_call_pm recognises the tag and hands byte 3 to pm_call as the function
        // number.
        uint8_t* stub = table + 8 + 8 * i;
        std::memcpy(stub, PM_STUB_TAG, 3);
        stub[3] = uint8_t(functions[i]);
        stub[4] = 0xC3;
        put16(table + 2 * i, uint16_t(8 + 8 * i));
    }
    uint8_t* ports = table + 32;
    put16(table + 6, 32);
    const uint16_t port_list[] = {0x3DE, 0x3DF, 0xFFFF};
    for (uint16_t p : port_list) {
        put16(ports, p);
        ports += 2;
    }
    // The memory entry follows the end mark of the port list and has an end mark of its own. The
    // table is 46 bytes long with it (32 + 6 + 6 + 2) and 40 without.
    if (card_.pm_registers && registers_) {
        put32(ports, VESA_REGISTERS_PHYSICAL);
        put16(ports + 4, uint16_t(VESA_REGISTER_BYTES));
        ports += 6;
    }
    put16(ports, 0xFFFF);
    ports += 2;
    pm_table_bytes_ = uint16_t(ports - table);
}

// Gives null both for an unknown number and for a known mode that does not fit this card and its
// memory. Modes that are not listed are found too.
const VesaMode* VesaBios::find(int number) const {
    for (const VesaMode& m : vesa_modes())
        if (m.number == number) return vesa_mode_fits(card_, m, machine_.memory().vram_size()) ? &m : nullptr;
    return nullptr;
}

uint32_t VesaBios::line_bytes_of(const VesaMode& mode, bool linear) const {
    return linear ? vesa_linear_line_bytes(card_, mode) : vesa_bank_line_bytes(mode);
}

void VesaBios::service(void* self_pointer, RealModeRegs& regs) {
    auto* self = static_cast<VesaBios*>(self_pointer);
    const uint8_t ah = uint8_t(regs.eax >> 8);
    if (ah == 0x4F) {
        // Without a VESA BIOS the registers come back as they went in.
        if (self->card_.version != 0) self->vesa(regs);
        return;
    }
    // The plain BIOS may show or change what the windows hold.
    self->machine_.memory().bring_windows_up_to_date();
    if (ah == 0x00) {
        // A plain BIOS mode set returns the card to the VGA's own windows.
        self->machine_.memory().release_second_window(WINDOW_B_PHYSICAL);
        // With no mode, window moves, bank views and line length changes are refused until the
        // next set_mode.
        self->mode_ = nullptr;
        self->linear_ = false;
    }
    if (self->chained_.function) self->chained_.function(self->chained_.device, regs);
}

bool VesaBios::controller_info(uint8_t* block) {
    // The block is input as well as output, so the tag must be read before the clearing. A caller
    // that did not write it may have provided only 256 bytes.
    const bool vbe2_asked = std::memcmp(block, "VBE2", 4) == 0;
    std::memset(block, 0, vbe2_asked ? 512 : 256);
    std::memcpy(block, "VESA", 4);
    put16(block + 4, card_.version);
    // Real-mode far pointers: segment in the upper half, offset in the lower.
    put32(block + 6, uint32_t(VESA_ROM_SEGMENT) << 16 | OEM_OFFSET);
    put32(block + 14, uint32_t(VESA_ROM_SEGMENT) << 16 | MODE_LIST_OFFSET);
    // Memory size in units of 64 KB: 4 MB gives 64.
    put16(block + 18, uint16_t(machine_.memory().vram_size() >> 16));
    if (vbe2_asked && card_.version >= 0x0200) {
        put16(block + 20, 0x0100);
        // The vendor, product and revision pointers all lead to the same OEM string.
        for (int i = 0; i < 3; ++i) put32(block + 22 + 4 * i, uint32_t(VESA_ROM_SEGMENT) << 16 | OEM_OFFSET);
    }
    return true;
}

bool VesaBios::mode_info(int number, uint8_t* block) const {
    const VesaMode* m = find(number);
    if (!m) return false;
    std::memset(block, 0, 256);
    const uint32_t b = vesa_bytes_per_pixel(m->depth);
    const uint32_t video = machine_.memory().vram_size();
    uint16_t attributes = 0x1B;
    // The card's abilities are added to the base value: linear, banked and triple buffering
    // together give 0x49B.
    if (card_.linear) attributes |= 0x80;
    if (!card_.banked) attributes |= 0x40;
    if (card_.triple_buffer) attributes |= 0x400;
    put16(block + 0, attributes);
    // With split windows, window A is for reading and B for writing, which must agree with the
    // writable flag in move_window. Without banking these fields stay zero from the clearing.
    if (card_.banked) {
        block[2] = card_.split_windows ? 0x03 : 0x07;
        block[3] = card_.split_windows ? 0x05 : 0x00;
        put16(block + 4, card_.granularity_kb);
        put16(block + 6, 64);
        put16(block + 8, 0xA000);
        put16(block + 10, card_.split_windows ? VESA_WINDOW_B_SEGMENT : 0);
    }
    const uint32_t bank_line = vesa_bank_line_bytes(*m), linear_line = vesa_linear_line_bytes(card_, *m);
    put16(block + 16, uint16_t(bank_line));
    put16(block + 18, m->width);
    put16(block + 20, m->height);
    block[22] = 8;
    block[23] = 16;
    block[24] = 1;
    // A quirky card describes a 15-bit mode as 16 bits deep without the spare bit, and gives
    // 16-bit modes the memory model of 8-bit ones. Only the description changes: set_mode goes on
    // using the real depth and fields.
    block[25] = uint8_t(card_.quirks && m->depth == 15 ? 16 : m->depth);
    block[26] = 1;
    block[27] = uint8_t(m->depth == 8 || (card_.quirks && m->depth == 16) ? 4 : 6);
    // Pages beyond the first, capped so that the result fits a byte. With 640-byte lines, 480 rows
    // and 4 MB, 13 pages fit and 12 is stored.
    block[29] = uint8_t(std::min<uint32_t>(video / (bank_line * m->height), 256) - 1);
    block[30] = 1;
    Fields banked = fields_of(m->depth, false);
    if (card_.quirks && m->depth == 15) banked.x_size = banked.x_pos = 0;
    put_fields(block + 31, banked);
    if (card_.linear) put32(block + 40, VESA_LINEAR_PHYSICAL);
    // From version 3.0 on, the linear form of the mode has its own line length, page count and
    // colour fields. The layout must follow separate_linear just as set_mode does, or programs
    // would draw with red and blue exchanged.
    if (card_.version >= 0x0300) {
        put16(block + 50, uint16_t(card_.linear ? linear_line : bank_line));
        block[52] = block[29];
        block[53] = uint8_t(std::min<uint32_t>(video / (linear_line * m->height), 256) - 1);
        Fields linear = fields_of(m->depth, card_.separate_linear);
        if (card_.quirks && m->depth == 15) linear.x_size = linear.x_pos = 0;
        put_fields(block + 54, linear);
        put32(block + 62, 135000000);
    }
    (void)b;
    return true;
}

// The low nine bits of the request are the mode number, 0x4000 asks for the linear frame buffer
// and 0x8000 keeps video memory: 0x4101 is mode 0x101, linear, cleared. Everything is checked
// before anything changes, so a refused request leaves the current mode alone.
bool VesaBios::set_mode(int request) {
    const VesaMode* m = find(request & 0x1FF);
    const bool linear = (request & 0x4000) != 0, keep = (request & 0x8000) != 0;
    if (!m || (linear && !card_.linear) || (!linear && !card_.banked)) return false;
    PhysicalMemory& memory = machine_.memory();
    Vga& vga = machine_.vga();
    // The VGA side: 256-colour chained timing (what input status and the
    // retrace follow), the default palette, the BIOS data area.
    machine_.video_bios().set_vesa_mode(0x100 | 0x8000);
    if (!keep) {
        DeviceVideoWrite clear(memory);
        std::memset(memory.vram(), 0, memory.vram_size());
    }
    mode_ = m;
    linear_ = linear;
    window_[0] = window_[1] = 0;
    // Announcements made in the previous mode are dropped; otherwise a first move to the same bank
    // could be deferred although the caller holds no current view.
    announced_[0].store(0);
    announced_[1].store(0);
    memory.map_window(0, !card_.split_windows);
    if (card_.split_windows) memory.map_second_window(WINDOW_B_PHYSICAL, 0);
    else memory.release_second_window(WINDOW_B_PHYSICAL);
    // The read-only view of window A is made here rather than on the first
    // switch, which may come at interrupt time.
    if (card_.split_windows && !linear) memory.view(false);

    SvgaState s;
    s.active = 1;
    s.bits = m->depth;
    s.width = m->width;
    s.height = m->height;
    s.pitch = line_bytes_of(*m, linear);
    const Fields f = fields_of(m->depth, linear && card_.separate_linear);
    s.red_size = f.r_size;
    s.red_position = f.r_pos;
    s.green_size = f.g_size;
    s.green_position = f.g_pos;
    s.blue_size = f.b_size;
    s.blue_position = f.b_pos;
    // The offset register holds the pitch in units of eight bytes (as far as
    // it fits), before the engine takes it over.
    const uint16_t crtc = vga.crtc_port();
    // The index must go to the CRTC port before the data goes to the port after it. A pitch of 640
    // is written as 80.
    machine_.bus().out8(crtc, 0x13);
    machine_.bus().out8(uint16_t(crtc + 1), uint8_t(s.pitch / 8));
    vga.set_svga(s);
    return true;
}

// Gives a pointer for drawing into a bank without waiting for the window to be remapped, and
// announces that bank to move_window. The window is named by its physical address; an unknown
// window, a linear mode or a negative bank gives null and announces nothing.
uint8_t* VesaBios::bank_view(uint32_t window, int32_t bank) {
    const int w = window == WINDOW_PHYSICAL ? 0 : window == WINDOW_B_PHYSICAL && card_.split_windows ? 1 : -1;
    if (w < 0 || !mode_ || linear_ || bank < 0) return nullptr;
    uint8_t* view = machine_.memory().view(w == 1 || !card_.split_windows);
    // Stored as bank + 1 so that 0 can mean no announcement, bank 0 being valid.
    if (view) announced_[w].store(bank + 1, std::memory_order_relaxed);
    return view;
}

bool VesaBios::move_window(int window, int position) {
    if (!mode_ || linear_ || window < 0 || window > 1 || (window == 1 && !card_.split_windows) || position < 0)
        return false;
    // (Interrupt-time drawing may announce and move in between: it takes
    // its own announcement, and this move then goes the plain way.)
    const bool through_view = announced_[window].load(std::memory_order_relaxed) == position + 1;
    // Used up whether or not it matched, so that an old announcement cannot make a later plain
    // move take the deferred path.
    announced_[window].store(0, std::memory_order_relaxed);
    // Positions count in units of the card's granularity: with 4 KB units, position 16 is byte
    // 65536.
    const uint64_t offset = uint64_t(position) * card_.granularity_kb * 1024;
    if (offset >= machine_.memory().vram_size()) return false;
    PhysicalMemory& memory = machine_.memory();
    const uint32_t physical = window == 0 ? WINDOW_PHYSICAL : WINDOW_B_PHYSICAL;
    const bool writable = window == 1 || !card_.split_windows;
    bool ok;
    // The caller already has a view of this bank, so remapping the window itself can wait until
    // something needs the windows up to date.
    if (through_view) {
        ok = memory.defer_window(physical, uint32_t(offset), writable);
    } else {
        // The caller goes on through the window itself, which must show
        // this bank now, and the other one its own.
        memory.bring_windows_up_to_date();
        ok = window == 0 ? memory.map_window(uint32_t(offset), writable)
                         : memory.map_second_window(physical, uint32_t(offset));
    }
    if (!ok) return false;
    // Recorded only after success, because function 05h reports it as the current position.
    window_[window] = position;
    ++window_moves_;
    return true;
}

bool VesaBios::set_line_length(uint32_t bytes) {
    if (!mode_ || !card_.set_line_length) return false;
    // A line must hold at least one row of pixels, and the whole screen must still fit in video
    // memory at the new pitch. With 480 rows and 1 MB, 2184 bytes pass and 2185 do not.
    const uint32_t least = uint32_t(mode_->width) * vesa_bytes_per_pixel(mode_->depth);
    if (bytes < least || bytes > MAX_LINE_BYTES || uint64_t(bytes) * mode_->height > machine_.memory().vram_size())
        return false;
    Vga& vga = machine_.vga();
    const uint16_t crtc = vga.crtc_port();
    machine_.bus().out8(crtc, 0x13);
    machine_.bus().out8(uint16_t(crtc + 1), uint8_t(bytes / 8));
    // Only the pitch changes; the display start remains the same byte offset, so it may now fall
    // on another line and column.
    vga.change_svga([bytes](SvgaState& s) { s.pitch = bytes; });
    return true;
}

// Takes effect in place of any scheduled flip: clearing the pending flag keeps an earlier request
// from function 07h from replacing this start later.
void VesaBios::set_start(uint32_t byte_offset) {
    machine_.vga().change_svga([byte_offset](SvgaState& s) {
        s.start = byte_offset;
        s.scheduled_pending = 0;
    });
}

void VesaBios::wait_for_retrace() {
    Clock& clock = machine_.clock();
    const uint64_t target = vga_next_retrace(machine_.vga().registers(), clock.now());
    // The manual clock moves only when told to, so it is advanced to the retrace here; sleeping
    // would not bring it closer.
    if (clock.manual()) {
        clock.advance_to(target);
        return;
    }
    while (clock.now() < target) {
        const uint64_t left = target - clock.now();
        // Clock ticks converted to nanoseconds, capped because tv_nsec must stay below one second.
        // The loop checks the clock again after each sleep, so the cap or a signal only costs
        // another round.
        timespec pause{0, long(std::min<uint64_t>(left * 1000000000ull / PIT_HZ, 999999999ull))};
        nanosleep(&pause, nullptr);
    }
}

void VesaBios::vesa(RealModeRegs& regs) {
    const uint8_t function = uint8_t(regs.eax);
    const uint8_t bl = uint8_t(regs.ebx), bh = uint8_t(regs.ebx >> 8);
    PhysicalMemory& memory = machine_.memory();
    // ES:DI as a linear address: 2000h:0010h is 0x20010. Functions 00h and 01h fail when there is
    // no memory behind it.
    uint8_t* buffer = memory.conventional(uint32_t(regs.es) * 16 + (regs.edi & 0xFFFF));
    bool ok = false;
    // Window moves decide for themselves; anything else may show or change
    // what the windows hold.
    if (function != 0x05) memory.bring_windows_up_to_date();
    switch (function) {
    case 0x00: ok = buffer && controller_info(buffer); break;
    case 0x01: ok = buffer && mode_info(int(regs.ecx & 0xFFFF), buffer); break;
    case 0x02: ok = set_mode(int(regs.ebx & 0xFFFF)); break;
    case 0x03:
        ok = true;
        // The linear bit is reported along with the number, as in 0x4101. Outside a VESA mode the
        // plain BIOS mode is returned.
        set_low16(regs.ebx, mode_ ? uint32_t(mode_->number | (linear_ ? 0x4000 : 0)) : machine_.video_bios().mode());
        break;
    case 0x05:
        if (bh == 0) {
            ok = move_window(bl, int(regs.edx & 0xFFFF));
        } else if (bh == 1 && bl <= 1 && mode_) {
            ok = true;
            set_low16(regs.edx, uint32_t(window_[bl]));
        }
        break;
    case 0x06: {
        if (!mode_ || !card_.set_line_length) break;
        // BL 0 sets the length in pixels and 2 in bytes, 1 asks for the current length and 3 for
        // the maximum. At one byte per pixel, 801 pixels become 808 bytes.
        const uint32_t b = vesa_bytes_per_pixel(mode_->depth);
        // Pixel counts are rounded up to whole units of eight bytes.
        if (bl == 0) ok = set_line_length(((regs.ecx & 0xFFFF) * b + 7) / 8 * 8);
        else if (bl == 2) ok = set_line_length(regs.ecx & 0xFFFF);
        else ok = bl == 1 || bl == 3;
        if (!ok) break;
        const uint32_t bytes = bl == 3 ? MAX_LINE_BYTES : machine_.vga().svga().pitch;
        set_low16(regs.ebx, bytes);
        set_low16(regs.ecx, bytes / b);
        // How many lines of this length video memory holds, limited to what DX can carry.
        set_low16(regs.edx, std::min<uint32_t>(memory.vram_size() / bytes, 0xFFFF));
        break;
    }
    case 0x07: {
        if (!mode_) break;
        const SvgaState& s = machine_.vga().svga();
        const uint32_t b = vesa_bytes_per_pixel(mode_->depth);
        const uint64_t now = machine_.clock().now();
        if (bl == 0x00 || bl == 0x80) {
            const uint64_t start = uint64_t(regs.edx & 0xFFFF) * s.pitch + uint64_t(regs.ecx & 0xFFFF) * b;
            if (start >= memory.vram_size()) break;
            // The wait comes before the change, so the new start is in place when the call
            // returns. A start outside video memory has been refused by then, without waiting.
            if (bl == 0x80) wait_for_retrace();
            set_start(uint32_t(start));
            ok = true;
        } else if (bl == 0x01) {
            const uint32_t start = svga_displayed_start(machine_.vga().registers(), now);
            set_low16(regs.ecx, s.pitch ? (start % s.pitch) / b : 0);
            set_low16(regs.edx, s.pitch ? start / s.pitch : 0);
            set_low16(regs.ebx, 0);
            ok = true;
        } else if ((bl == 0x02 || bl == 0x82) && card_.triple_buffer) {
            if (regs.ecx >= memory.vram_size()) break;
            const uint32_t shown = svga_displayed_start(machine_.vga().registers(), now);
            const uint32_t next = regs.ecx;
            // The start on screen now becomes the plain start first, so a flip that has already
            // happened is not lost when the new one overwrites the scheduled address.
            machine_.vga().change_svga([shown, next, now](SvgaState& state) {
                state.start = shown;
                state.scheduled_start = next;
                state.scheduled_pending = 1;
                state.scheduled_at = now;
            });
            ok = true;
        } else if (bl == 0x04 && card_.triple_buffer) {
            // Scheduling the address already on screen therefore counts as done at once.
            const bool done = !s.scheduled_pending ||
                              svga_displayed_start(machine_.vga().registers(), now) == s.scheduled_start;
            set_low16(regs.ecx, done ? 1 : 0);
            ok = true;
        }
        break;
    }
    case 0x0A:
        if (bl == 0 && card_.pm_interface) {
            regs.es = VESA_ROM_SEGMENT;
            set_low16(regs.edi, PM_TABLE_OFFSET);
            // The length lets a program copy the table elsewhere; the offsets in it are relative
            // to its beginning, so they hold in the copy too.
            set_low16(regs.ecx, pm_table_bytes_);
            ok = true;
        }
        break;
    default: break;
    }
    set_ax(regs, ok ? 0x004F : 0x014F);
}

// The result tells only whether the function number is known. A refused move or an address outside
// video memory still gives true, as these calls report no status to the program.
bool VesaBios::pm_call(int function, PmCallRegs& regs) {
    // With memory-mapped registers the code writes them through ES (DS for
    // the palette's data it reads flat from EDI either way).
    if (card_.pm_registers && function != PM_SET_PRIMARY_PALETTE) {
        const uintptr_t base = machine_.dpmi().base(uint16_t(regs.es));
        if (!registers_ || base != reinterpret_cast<uintptr_t>(registers_)) {
            // No move: nor does an announcement wait for a later one.
            if (function == PM_SET_WINDOW) announced_[regs.ebx & 1].store(0, std::memory_order_relaxed);
            return true;
        }
    }
    if (function != PM_SET_WINDOW) machine_.memory().bring_windows_up_to_date();
    switch (function) {
    case PM_SET_WINDOW: {
        const int window = int(regs.ebx & 0xFF), position = int(regs.edx & 0xFFFF);
        // move_window rejects window numbers above 1, so the register write stays within the first
        // two entries and the registers keep the last position that worked.
        if (move_window(window, position) && registers_) put32(registers_ + 4 * window, uint32_t(position));
        return true;
    }
    case PM_SET_DISPLAY_START: {
        // The start comes in units of four bytes, high half in DX and low half in CX: CX 0x4000
        // with DX 0 is byte 65536.
        const uint32_t dwords = uint32_t(regs.edx & 0xFFFF) << 16 | uint32_t(regs.ecx & 0xFFFF);
        if (uint64_t(dwords) * 4 >= machine_.memory().vram_size()) return true;
        if (regs.ebx & 0x80) wait_for_retrace();
        set_start(dwords * 4);
        return true;
    }
    case PM_SET_PRIMARY_PALETTE: {
        if (regs.ebx & 0x80) wait_for_retrace();
        const auto* entries = reinterpret_cast<const uint8_t*>(regs.edi);
        // Entries are four bytes each: blue, green, red and one that is ignored. Loading stops at
        // the end of the palette, so ten entries from index 250 set only six.
        const int first = int(regs.edx & 0xFF), count = int(regs.ecx & 0xFFFF);
        for (int i = 0; i < count && first + i < 256; ++i)
            machine_.vga().set_dac_entry(first + i, DacEntry{entries[4 * i + 2], entries[4 * i + 1], entries[4 * i]});
        return true;
    }
    default: return false;
    }
}

}  // namespace vintrel::pc

namespace vintrel {

// Takes the stub's address in the table or in a program's copy of it. Null, code without the tag
// or an unknown function number gives -1, which tells the caller that nothing was done.
int platform_call_pm(const void* entry, PmCallRegs* regs) {
    const auto* code = static_cast<const uint8_t*>(entry);
    if (!code || std::memcmp(code, pc::PM_STUB_TAG, 3) != 0) return -1;
    pc::Machine& m = pc::machine();
    pc::PlatformCall call(m.interrupts());
    return m.vesa_bios().pm_call(code[3], *regs) ? 0 : -1;
}

// The announcement this makes stays until a window move or mode set uses or clears it, so the move
// to the same bank should follow.
uint8_t* platform_bank_view(uint32_t window, int32_t bank) { return pc::machine().vesa_bios().bank_view(window, bank); }

}  // namespace vintrel
