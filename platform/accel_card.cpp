// The accelerator card: the entry points of its driver files and the
// processor's view of its video memory (see accel_card.h).
#include "platform/accel_card.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/accel_image.h"
#include "platform/machine.h"
#include "platform/renderer.h"
#include "platform/video_bios.h"

namespace vintrel::pc {

namespace img = accel_image;

namespace {

// Ticks of the machine clock between two vertical retraces (70 Hz).
constexpr uint64_t RETRACE_TICKS = 1193182 / 70;

// The card whose view of video memory is taken away, for the fault handler.
std::atomic<AccelCard*> faulting_card{nullptr};
// The action that was in force before protect(true) installed ours. It is one slot for the whole
// process, so it may be filled only when our handler is not already installed; otherwise the
// handler would be restored as its own predecessor.
struct sigaction previous_fault_action {};

// Installed by protect(true) while a card's view of video memory is closed. The card decides by
// address whether the fault is its own.
void fault_handler(int signal_number, siginfo_t* info, void* context) {
    AccelCard* card = faulting_card.load();
    // Returning from the handler runs the faulting instruction again, and it now succeeds because
    // claim_fault has reopened the memory.
    if (card && card->claim_fault(info->si_addr)) return;
    // Not ours: put the previous handler back; the access faults again there.
    sigaction(SIGSEGV, &previous_fault_action, nullptr);
    (void)signal_number;
    (void)context;
}

// Rounds up to whole bytes, so depth 15 takes (15 + 7) / 8 = 2 bytes, the same as depth 16.
int bytes_of(int depth) { return (depth + 7) / 8; }

// Red, green and blue field positions and sizes of a depth.
struct Layout {
    // Sizes come before positions, both in bits. get_mode_info writes the six values in this order
    // into the mode information.
    uint8_t red_size, red_pos, green_size, green_pos, blue_size, blue_pos;
};
// Depth 8 falls to the zero layout because its pixels are palette indices; render looks them up
// before it would use any field.
Layout layout_of(int depth) {
    switch (depth) {
    case 15: return {5, 10, 5, 5, 5, 0};
    case 16: return {5, 11, 6, 5, 5, 0};
    case 24:
    case 32: return {8, 16, 8, 8, 8, 0};
    default: return {0, 0, 0, 0, 0, 0};
    }
}

}  // namespace

// Sets up two views of the same video memory: the engine draws through memory.vram(), the
// processor through lfb_. Both the frame buffer and the register area are then registered at their
// physical addresses.
AccelCard::AccelCard(Machine& machine) : machine_(machine) {
    PhysicalMemory& memory = machine.memory();
    lfb_bytes_ = memory.vram_size();
    // A mapping of its own, so that strict mode can take the processor's
    // view away while the engine keeps drawing through memory().vram().
    if (memory.vram_fd() >= 0) {
        // MAP_SHARED on the video memory's descriptor makes this view show the engine's drawing at
        // once, and MAP_32BIT keeps its address within 32 bits.
        void* view = mmap(nullptr, lfb_bytes_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_32BIT, memory.vram_fd(), 0);
        if (view != MAP_FAILED) {
            lfb_ = static_cast<uint8_t*>(view);
            own_mapping_ = true;
        }
    }
    // Without a second mapping the processor shares the engine's view. own_mapping_ then stays
    // false, which keeps strict mode off, since closing this view would stop the engine too.
    if (!lfb_) lfb_ = memory.vram();
    memory.register_physical(img::LINEAR_PHYSICAL, uint32_t(lfb_bytes_), lfb_);
    void* registers = mmap(nullptr, img::MMIO_BYTES, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
    if (registers != MAP_FAILED) {
        mmio_ = static_cast<uint8_t*>(registers);
        memory.register_physical(img::MMIO_PHYSICAL, img::MMIO_BYTES, mmio_);
    }
    // A provisional surface of one byte per pixel and 640 bytes per line; set_mode replaces it
    // with the real values.
    engine_.set_surface(memory.vram(), memory.vram_size(), 1, 640);
}

// The signal handler has to go before the memory does, because claim_fault reads the card's
// members.
AccelCard::~AccelCard() {
    if (faulting_card.load() == this) {
        faulting_card.store(nullptr);
        sigaction(SIGSEGV, &previous_fault_action, nullptr);
    }
    // When lfb_ is only borrowed from the machine's memory it is not ours to unmap.
    if (own_mapping_) munmap(lfb_, lfb_bytes_);
    if (mmio_) munmap(mmio_, img::MMIO_BYTES);
}

// --------------------------------------------------------------- strict mode

void AccelCard::set_strict(bool on) {
    // Strict mode can change at any time: switching it off reopens the view first, and switching
    // it on in the middle of a busy spell closes the view at once instead of waiting for the next
    // DisableDirectAccess.
    if (!on) protect(false);
    strict_ = on && own_mapping_;
    if (strict_ && !direct_access_) protect(true);
}

// Closes (away) or reopens the processor's view, together with the fault handler that watches it.
void AccelCard::protect(bool away) {
    // Repeated calls must do nothing: a second protect(true) would save our own handler in
    // previous_fault_action and lose the program's.
    if (away == protected_) return;
    if (away) {
        struct sigaction action {};
        action.sa_sigaction = fault_handler;
        action.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        // The card is published and the handler installed before the pages are closed, so a fault
        // from another thread in between already finds both.
        faulting_card.store(this);
        sigaction(SIGSEGV, &action, &previous_fault_action);
        mprotect(lfb_, lfb_bytes_, PROT_NONE);
        // In a linear mode the banked window is not a view of the frame buffer in use, so it stays
        // open.
        if (!linear_) mprotect(machine_.memory().window(), WINDOW_BYTES, PROT_NONE);
    } else {
        mprotect(lfb_, lfb_bytes_, PROT_READ | PROT_WRITE);
        // The window is reopened whatever linear_ says now, because set_mode may switch from
        // banked to linear while the window is still closed.
        mprotect(machine_.memory().window(), WINDOW_BYTES, PROT_READ | PROT_WRITE);
        if (faulting_card.load() == this) {
            faulting_card.store(nullptr);
            sigaction(SIGSEGV, &previous_fault_action, nullptr);
        }
    }
    protected_ = away;
}

// Runs inside the signal handler. It returns true when the address lies in a view this card has
// closed, after counting the violation and reopening both views; false leaves the fault to the
// previous handler.
bool AccelCard::claim_fault(const void* address) {
    const auto* p = static_cast<const uint8_t*>(address);
    const uint8_t* window = machine_.memory().window();
    const bool in_lfb = p >= lfb_ && p < lfb_ + lfb_bytes_;
    const bool in_window = !linear_ && p >= window && p < window + WINDOW_BYTES;
    if (!protected_ || (!in_lfb && !in_window)) return false;
    violations_.fetch_add(1);
    // Only async-signal-safe calls here.
    static const char message[] = "accelerator: the processor touched video memory while the engine was busy\n";
    ssize_t ignored = write(2, message, sizeof message - 1);
    (void)ignored;
    // Give the view back so the access completes; one report per busy spell.
    mprotect(lfb_, lfb_bytes_, PROT_READ | PROT_WRITE);
    mprotect(machine_.memory().window(), WINDOW_BYTES, PROT_READ | PROT_WRITE);
    // The state now matches protect(false) while direct_access_ stays false. The view is closed
    // again at the next DisableDirectAccess, not before.
    protected_ = false;
    faulting_card.store(nullptr);
    sigaction(SIGSEGV, &previous_fault_action, nullptr);
    return true;
}

void AccelCard::set_direct_access(bool on) {
    // Ownership is recorded even outside strict mode, so that engine_busy stays right and a later
    // set_strict(true) knows whether to close the view.
    direct_access_ = on;
    if (strict_) protect(!on);
}

// ------------------------------------------------------------- mode setting

const uint8_t* AccelCard::find_mode(const uint8_t* image, size_t size, int number) const {
    const uint32_t table = img::get32(image, img::CARD_MODE_TABLE);
    const uint32_t count = img::get32(image, img::CARD_MODE_COUNT);
    // Dividing the room that is left, rather than multiplying the count, keeps a huge count from
    // overflowing. The earlier tests make size - table non-negative.
    if (table < img::HEADER_BYTES || table > size || count > (size - table) / img::MODE_RECORD_BYTES) return nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* r = image + table + i * img::MODE_RECORD_BYTES;
        if (img::get16(r, 0) == number) return r;
    }
    return nullptr;
}

uint32_t AccelCard::get_mode_info(uint8_t* image, size_t size, int mode, uint8_t* info) {
    // The low nine bits are the mode number; the bits above carry flags such as 0x4000 (linear)
    // and 0x1000 (virtual), which set_mode reads.
    const uint8_t* r = find_mode(image, size, mode & 0x1FF);
    if (!r || !info) return 0xFFFFFFFF;
    const int width = img::get16(r, 2), height = img::get16(r, 4), depth = r[6];
    const int line = width * bytes_of(depth);
    // Clears the 36 bytes this call owns, so fields not set below read as zero. The caller's block
    // must be at least that long.
    std::memset(info, 0, 36);
    img::put16(info, 0, img::get16(r, 8));
    img::put16(info, 2, uint16_t(width));
    img::put16(info, 4, uint16_t(height));
    img::put16(info, 6, uint16_t(line));
    img::put16(info, 8, uint16_t(depth));
    img::put16(info, 10, 3);
    const Layout l = layout_of(depth);
    const uint8_t fields[6] = {l.red_size, l.red_pos, l.green_size, l.green_pos, l.blue_size, l.blue_pos};
    std::memcpy(info + 12, fields, 6);
    // The longest line in bytes: 2048 pixels at depth 16 give 2048 * 2 = 4096.
    img::put16(info, 20, uint16_t(img::get16(r, 10) * bytes_of(depth)));
    img::put16(info, 22, img::get16(r, 10));
    img::put16(info, 24, uint16_t(line));
    info[26] = info[27] = 3;
    std::memcpy(info + 28, fields, 6);
    return 0;
}

// Arguments: a[1] mode number with flags, a[2] and a[3] virtual size in pixels, a[4] pointer to
// the line length in bytes, read as a request and written back as the length chosen. Every check
// comes before the first change, so a refused call leaves the current mode and the caller's value
// alone.
uint32_t AccelCard::set_mode(uint8_t* image, size_t size, const uintptr_t* a) {
    const uint32_t mode = uint32_t(a[1]);
    const uint8_t* r = find_mode(image, size, int(mode & 0x1FF));
    auto* line = reinterpret_cast<int32_t*>(a[4]);
    if (!r || !line) return 0xFFFFFFFF;
    const uint16_t attributes = img::get16(r, 8);
    const bool want_linear = (mode & 0x4000) != 0, want_virtual = (mode & 0x1000) != 0;
    if (want_linear && !(attributes & img::MODE_LINEAR)) return 0xFFFFFFFF;
    // A driver file without a banked window leaves BANKED_BASE at 0 and so can set linear modes
    // only.
    if (!want_linear && img::get32(image, img::BANKED_BASE) == 0) return 0xFFFFFFFF;
    if (want_virtual && !(attributes & img::MODE_VIRTUAL_SCROLL)) return 0xFFFFFFFF;
    const int width = img::get16(r, 2), height = img::get16(r, 4), depth = r[6], b = bytes_of(depth);
    const int64_t virtual_width = int64_t(int32_t(a[2])), virtual_height = int64_t(int32_t(a[3]));
    if (virtual_width > img::get16(r, 10)) return 0xFFFFFFFF;
    int64_t pitch = std::max<int64_t>({*line, virtual_width * b, int64_t(width) * b});
    const int64_t rows = std::max<int64_t>({virtual_height, height, 1});
    // The product is taken in 64 bits, so large virtual heights are refused here instead of
    // wrapping round to a small size.
    if (pitch <= 0 || pitch * rows > int64_t(lfb_bytes_)) return 0xFFFFFFFF;
    *line = int32_t(pitch);

    width_ = width;
    height_ = height;
    depth_ = depth;
    pitch_ = int(pitch);
    linear_ = want_linear;
    start_x_ = start_y_ = 0;
    start_queued_ = false;
    cursor_ = CursorState{};
    engine_.set_surface(machine_.memory().vram(), machine_.memory().vram_size(), b, pitch_);
    // Last whole row in video memory, told to the program through the header. With 4 MiB and a
    // pitch of 1600, 4194304 / 1600 is 2621 rows, so the last one is 2620.
    const int64_t end_y = int64_t(lfb_bytes_) / pitch - 1;
    img::put32(image, img::OFFSCREEN_END_Y, uint32_t(std::min<int64_t>(end_y, 0x7FFF)));
    if (!linear_) machine_.memory().map_window(0);
    mode_set_ = true;
    // A new mode starts with the processor owning video memory, which also reopens a view closed
    // under the old mode.
    set_direct_access(true);
    return 0;
}

void AccelCard::restore_text_mode() {
    // Any closed view is reopened first, since the window is remapped and the BIOS runs next.
    set_direct_access(true);
    mode_set_ = false;
    machine_.memory().map_window(0);
    RealModeRegs regs{};
    // AH = 0 with AL = 3 asks the video BIOS for the 80x25 colour text mode.
    regs.eax = 0x0003;
    machine_.real_interrupt(0x10, regs);
}

// Records the start for render, which uses it from its next frame. Nothing blocks here: with wait
// set the change simply counts as done at once, without it display_start_pending reports it until
// the next retrace.
void AccelCard::set_display_start(int x, int y, bool wait) {
    start_x_ = x;
    start_y_ = y;
    start_queued_ = !wait;
    start_queued_at_ = machine_.clock().now();
}

bool AccelCard::display_start_pending() const {
    if (!start_queued_) return false;
    // Taken at the first retrace after it was asked for.
    const uint64_t next_retrace = (start_queued_at_ / RETRACE_TICKS + 1) * RETRACE_TICKS;
    // Retraces fall on multiples of RETRACE_TICKS, 17045. A start queued at tick 20000 gives
    // (20000 / 17045 + 1) * 17045 = 34090, so it is pending up to tick 34089. One queued exactly
    // on a retrace waits for the following one.
    return machine_.clock().now() < next_retrace;
}

// --------------------------------------------------------- driver set-up

uint32_t AccelCard::init_driver(uint8_t* image, size_t size) {
    if (size < img::HEADER_BYTES || img::get32(image, img::CARD_MAGIC) != img::CARD_MAGIC_VALUE) return 0xFFFFFFFF;
    const uint32_t result = img::get32(image, img::CARD_INIT_RESULT);
    // A result other than zero stored in the file is handed back before anything is changed.
    if (result != 0) return result;
    const uint32_t base = uint32_t(reinterpret_cast<uintptr_t>(image));
    // Offsets become addresses.
    for (uint32_t off = img::FIRST_ENTRY; off <= img::LAST_ENTRY; off += 4) {
        const uint32_t v = img::get32(image, off);
        // Zero marks an entry the driver lacks and must stay zero, so the program can still test
        // for it.
        if (v) img::put32(image, off, base + v);
    }
    const uint32_t modes = img::get32(image, img::AVAILABLE_MODES);
    if (modes) img::put32(image, img::AVAILABLE_MODES, base + modes);
    return 0;
}

uint32_t AccelCard::oem_ext(uint8_t* image, size_t size, uint32_t query) {
    const uint32_t base = uint32_t(reinterpret_cast<uintptr_t>(image));
    // Address of an optional table, or 0 when the file has none or the table would run past the
    // image's end. Testing the offset first keeps size - off from wrapping.
    auto table = [&](uint32_t field, uint32_t bytes) -> uint32_t {
        const uint32_t off = img::get32(image, field);
        return off && off <= size && bytes <= size - off ? base + off : 0;
    };
    switch (query) {
    case 0x494E4954: {  // 'INIT': later queries call the stored word itself
        const uint32_t off = img::get32(image, img::OEM_EXT);
        // Only a value that can still be an offset is converted, so a word that already holds an
        // address beyond size is left as it is.
        if (off < size) img::put32(image, img::OEM_EXT, base + off);
        return img::get32(image, img::CARD_INIT_ANSWER);
    }
    case 0x4C494243: return table(img::CARD_LIBC_TABLE, img::LIBC_TABLE_BYTES);
    case 0x504D4F44: return table(img::CARD_PMOD_TABLE, img::PMOD_TABLE_BYTES);
    case 0x48505452: return table(img::CARD_HPTR_TABLE, img::HPTR_TABLE_BYTES);
    default: return 0;
    }
}

// ------------------------------------------------------------------- calls

uint32_t AccelCard::call(int function, uint8_t* image, size_t size, const uintptr_t* a, int count) {
    // Argument n exists when count is at least n + 1, because a[0] counts too.
    auto need = [count](int n) { return count >= n + 1; };
    // Takes the low 32 bits of a slot as signed, so 0xFFFFFFFF arrives as -1.
    auto s32 = [a](int i) { return int32_t(uint32_t(a[i])); };
    auto ptr = [a](int i) { return reinterpret_cast<uint8_t*>(a[i]); };
    constexpr uint32_t FAIL = 0xFFFFFFFF;
    // Banked, the processor draws through the window the engine must see.
    DeviceVideoWrite engine_access(machine_.memory(), !linear_);
    switch (function) {
    case img::STUB_PLUG_AND_PLAY: {
        // The card's real memory goes into the header.
        const uint32_t kb = uint32_t(lfb_bytes_ / 1024);
        img::put32(image, img::TOTAL_MEMORY, kb);
        // A driver without a linear frame buffer keeps LINEAR_SIZE at 0 along with its base.
        if (img::get32(image, img::LINEAR_BASE)) img::put32(image, img::LINEAR_SIZE, kb);
        return img::get32(image, img::CARD_PNP_RESULT);
    }
    case img::STUB_INIT_DRIVER: {
        // The program must have handed over its real-mode services first.
        if (platform_call_code_handle(img::get32(image, img::INT86), nullptr) != 0 ||
            platform_call_code_handle(img::get32(image, img::CALL_REAL_MODE), nullptr) != 0)
            return FAIL;
        return init_driver(image, size);
    }
    case img::STUB_OEM_EXT: return need(1) ? oem_ext(image, size, uint32_t(a[1])) : 0;
    case img::GET_VIDEO_MODE_INFO: return need(2) ? get_mode_info(image, size, s32(1), ptr(2)) : FAIL;
    case img::SET_VIDEO_MODE: return need(6) ? set_mode(image, size, a) : FAIL;
    case img::RESTORE_TEXT_MODE: restore_text_mode(); return 0;
    case img::SET_DISPLAY_START:
        if (need(3)) set_display_start(s32(1), s32(2), a[3] != 0);
        return 0;
    case img::SET_ACTIVE_BUFFER:
    case img::SET_VISIBLE_BUFFER: return 0;
    // The answer is 1 once the queued start has been taken and 0 while it is pending.
    case img::GET_DISPLAY_START_STATUS: return display_start_pending() ? 0 : 1;
    case img::SET_PALETTE_DATA: {
        if (!need(4) || !ptr(1)) return FAIL;
        // Entries are four bytes with blue first, while the DAC data port takes red, green, blue
        // and then moves to the next index by itself. Its channels have six bits, hence the shift:
        // 255 becomes 63.
        const uint8_t* entries = ptr(1);
        const int n = std::clamp(s32(2), 0, 256), first = std::clamp(s32(3), 0, 255);
        port_out8(0x3C8, uint8_t(first));
        // Stops at the end of the palette: first 250 with n 10 writes six entries.
        for (int i = 0; i < n && first + i < 256; ++i) {
            port_out8(0x3C9, uint8_t(entries[4 * i + 2] >> 2));
            port_out8(0x3C9, uint8_t(entries[4 * i + 1] >> 2));
            port_out8(0x3C9, uint8_t(entries[4 * i] >> 2));
        }
        return 0;
    }
    case img::SET_BANK: {
        if (!need(1)) return FAIL;
        // BANK_SIZE is in KB and is taken as at least 4, so a zero in the header still gives a
        // step. Bank 3 of 64 KB starts at 3 * 65536 = 196608.
        const uint32_t bank = std::max<uint32_t>(img::get32(image, img::BANK_SIZE), 4) * 1024;
        const uint64_t offset = uint64_t(uint32_t(a[1])) * bank;
        // A bank whose window would reach past video memory leaves the window where it was.
        if (offset + WINDOW_BYTES <= machine_.memory().vram_size()) machine_.memory().map_window(uint32_t(offset));
        // Changing the bank during a busy spell must not open the window to the processor.
        if (protected_) mprotect(machine_.memory().window(), WINDOW_BYTES, PROT_NONE);
        return 0;
    }
    case img::SET_CURSOR: {
        if (!need(1) || !ptr(1)) return FAIL;
        const uint8_t* rec = ptr(1);
        // The record holds two 32x32 one-bit masks of 128 bytes each, followed by the hot spot as
        // two 32-bit numbers at 256 and 260.
        std::memcpy(cursor_.xor_mask, rec, 128);
        std::memcpy(cursor_.and_mask, rec + 128, 128);
        cursor_.hot_x = int32_t(img::get32(rec, 256));
        cursor_.hot_y = int32_t(img::get32(rec, 260));
        return 0;
    }
    case img::SET_CURSOR_POS:
        if (need(2)) {
            cursor_.x = s32(1);
            cursor_.y = s32(2);
        }
        return 0;
    case img::SET_CURSOR_COLOR:
        if (need(3)) {
            cursor_.red = uint8_t(a[1]);
            cursor_.green = uint8_t(a[2]);
            cursor_.blue = uint8_t(a[3]);
        }
        return 0;
    case img::SHOW_CURSOR:
        if (need(1)) cursor_.shown = a[1] != 0;
        return 0;
    case img::WAIT_TILL_IDLE:
    case img::ENABLE_DIRECT_ACCESS: set_direct_access(true); return 0;
    case img::DISABLE_DIRECT_ACCESS:
        // A driver with no way to wait for the engine runs it synchronously.
        if (img::get32(image, img::ENABLE_DIRECT_ACCESS) || img::get32(image, img::WAIT_TILL_IDLE))
            set_direct_access(false);
        return 0;
    default: break;
    }

    // The engine: drawing while the processor owns video memory is the
    // program's fault too, but only the processor's side is checked.
    switch (function) {
    // Drawing calls return 0 even when arguments are missing or null; the drawing is then just
    // left out. Only an unknown function number gets FAIL.
    case img::SET_MIX:
        if (need(2)) engine_.set_mix(s32(1), s32(2));
        return 0;
    case img::SET_8X8_MONO_PATTERN:
        if (need(1) && ptr(1)) engine_.set_mono_pattern(ptr(1));
        return 0;
    case img::SET_8X8_COLOR_PATTERN:
        if (need(2) && ptr(2)) engine_.set_color_pattern(s32(1), reinterpret_cast<const uint32_t*>(ptr(2)));
        return 0;
    case img::USE_8X8_COLOR_PATTERN:
        if (need(1)) engine_.use_color_pattern(s32(1));
        return 0;
    case img::SET_CLIP_RECT:
        if (need(4)) engine_.set_clip(s32(1), s32(2), s32(3), s32(4));
        return 0;
    case img::DRAW_SCAN:
        if (need(4)) engine_.draw_scan(uint32_t(a[1]), s32(2), s32(3), s32(4));
        return 0;
    case img::DRAW_PATT_SCAN:
        if (need(5)) engine_.draw_patt_scan(uint32_t(a[1]), uint32_t(a[2]), s32(3), s32(4), s32(5));
        return 0;
    case img::DRAW_COLOR_PATT_SCAN:
        if (need(3)) engine_.draw_color_patt_scan(s32(1), s32(2), s32(3));
        return 0;
    case img::DRAW_RECT:
        if (need(5)) engine_.draw_rect(uint32_t(a[1]), s32(2), s32(3), s32(4), s32(5));
        return 0;
    case img::DRAW_PATT_RECT:
        if (need(6)) engine_.draw_patt_rect(uint32_t(a[1]), uint32_t(a[2]), s32(3), s32(4), s32(5), s32(6));
        return 0;
    case img::DRAW_COLOR_PATT_RECT:
        if (need(4)) engine_.draw_color_patt_rect(s32(1), s32(2), s32(3), s32(4));
        return 0;
    case img::DRAW_LINE:
        if (need(5)) engine_.draw_line(uint32_t(a[1]), s32(2), s32(3), s32(4), s32(5));
        return 0;
    case img::DRAW_TRAP:
        if (need(2) && ptr(2)) {
            AccelTrap trap;
            // The record is worked on as a copy and written back, so changes the engine makes to
            // it reach the program and its alignment does not matter.
            std::memcpy(&trap, ptr(2), sizeof trap);
            engine_.draw_trap(uint32_t(a[1]), trap);
            std::memcpy(ptr(2), &trap, sizeof trap);
        }
        return 0;
    case img::PUT_MONO_IMAGE:
        if (need(10))
            engine_.put_mono_image(uint32_t(a[1]), uint32_t(a[2]), s32(3), s32(4), s32(5), s32(6), s32(7), s32(8),
                                   s32(9), ptr(10));
        return 0;
    case img::BIT_BLT:
        if (need(7)) engine_.bit_blt(s32(1), s32(2), s32(3), s32(4), s32(5), s32(6));
        return 0;
    case img::BIT_BLT_SYS:
        if (need(9)) engine_.bit_blt_sys(ptr(1), s32(2), s32(3), s32(4), s32(5), s32(6), s32(7), s32(8));
        return 0;
    case img::SRC_TRANS_BLT:
        // Argument 7 is not passed on, so the last value handed over comes from a[8].
        if (need(8)) engine_.src_trans_blt(s32(1), s32(2), s32(3), s32(4), s32(5), s32(6), uint32_t(a[8]));
        return 0;
    case img::SRC_TRANS_BLT_SYS:
        if (need(10))
            engine_.src_trans_blt_sys(ptr(1), s32(2), s32(3), s32(4), s32(5), s32(6), s32(7), s32(8),
                                      uint32_t(a[10]));
        return 0;
    default: return FAIL;
    }
}

// ------------------------------------------------------------------ display

void AccelCard::render(Frame& frame) {
    // Draws a whole frame as 0xRRGGBB from video memory, then lays the cursor over it.
    frame.width = width_;
    frame.height = height_;
    frame.dot_width = 1;
    frame.line_height = 1;
    frame.refresh_hz = 70.0;
    // Starting from black also settles pixels whose bytes would lie beyond video memory: the loop
    // below leaves them untouched.
    frame.pixels.assign(size_t(width_) * size_t(height_), 0);
    const uint8_t* vram = machine_.memory().vram();
    const size_t vram_size = machine_.memory().vram_size();
    const int b = bytes_of(depth_);
    const Layout l = layout_of(depth_);
    uint32_t palette[256];
    // The DAC is read anew for each frame, so palette changes show without touching any pixel.
    for (int i = 0; i < 256; ++i) {
        const DacEntry e = machine_.vga().dac_entry(i);
        palette[i] = uint32_t(dac_to_8bit(e.r)) << 16 | uint32_t(dac_to_8bit(e.g)) << 8 | dac_to_8bit(e.b);
    }
    // Stretches a field to 0..255 so that its maximum becomes 255: a five-bit 31 gives 255 and 16
    // gives 16 * 255 / 31 = 131.
    auto widen = [](uint32_t v, int size) -> uint32_t {
        if (size >= 8) return v & 0xFF;
        const uint32_t max = (1u << size) - 1;
        return (v & max) * 255 / max;
    };
    auto colour = [&](uint32_t v) -> uint32_t {
        if (depth_ == 8) return palette[v & 0xFF];
        return widen(v >> l.red_pos, l.red_size) << 16 | widen(v >> l.green_pos, l.green_size) << 8 |
               widen(v >> l.blue_pos, l.blue_size);
    };
    // Byte offset of the top left pixel: start (8, 480) with a pitch of 1600 and two bytes per
    // pixel is 768000 + 16 = 768016.
    const size_t start = size_t(start_y_) * size_t(pitch_) + size_t(start_x_) * size_t(b);
    for (int y = 0; y < height_; ++y) {
        const size_t row = start + size_t(y) * size_t(pitch_);
        for (int x = 0; x < width_; ++x) {
            const size_t at = row + size_t(x) * size_t(b);
            if (at + size_t(b) > vram_size) break;
            uint32_t v = 0;
            // Pixels are little-endian: bytes 00 F8 at depth 16 make 0xF800, which is full red.
            for (int k = 0; k < b; ++k) v |= uint32_t(vram[at + size_t(k)]) << (8 * k);
            frame.pixels[size_t(y) * size_t(width_) + size_t(x)] = colour(v);
        }
    }
    if (!cursor_.shown) return;
    // At depth 8 the cursor's red value serves as a palette index and the other two are ignored.
    const uint32_t tint = depth_ == 8 ? palette[cursor_.red]
                                      : uint32_t(cursor_.red) << 16 | uint32_t(cursor_.green) << 8 | cursor_.blue;
    const auto* and_bytes = reinterpret_cast<const uint8_t*>(cursor_.and_mask);
    const auto* xor_bytes = reinterpret_cast<const uint8_t*>(cursor_.xor_mask);
    for (int cy = 0; cy < 32; ++cy) {
        // The hot spot sits on the cursor position, so the image can begin off screen: x 5 with
        // hot_x 8 clips the first three columns.
        const int y = cursor_.y - cursor_.hot_y + cy;
        if (y < 0 || y >= height_) continue;
        for (int cx = 0; cx < 32; ++cx) {
            const int x = cursor_.x - cursor_.hot_x + cx;
            if (x < 0 || x >= width_) continue;
            // The leftmost pixel is the top bit of each byte: column 10 is bit 0x20 of the row's
            // second byte. A clear AND bit leaves the screen pixel; a set one draws the tint or
            // black, as the XOR bit says.
            const uint8_t bit = uint8_t(0x80 >> (cx & 7));
            if (!(and_bytes[cy * 4 + cx / 8] & bit)) continue;
            frame.pixels[size_t(y) * size_t(width_) + size_t(x)] = (xor_bytes[cy * 4 + cx / 8] & bit) ? tint : 0;
        }
    }
}

}  // namespace vintrel::pc
