// The C-library and protected-mode services the accelerated driver hands to
// a driver file that asks for them (the 'LIBC' and 'PMOD' tables): each slot
// the table's size covers gets the code handle of a routine here. Names of
// files are DOS names. Running a command line is not offered: a driver file
// is outside input, and what it names must not become a command.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "drivers/vbeaf_internal.h"
#include "vintrel/filename.h"

namespace vintrel {

namespace {

using Slot = uintptr_t (*)(const uintptr_t* a);

template <class T>
T* p(uintptr_t v) {
    return reinterpret_cast<T*>(v);
}
// Keeps the low 32 bits and reads them as signed, so the argument word 0xFFFFFFFF becomes -1
// whatever the width of uintptr_t.
int32_t s32(uintptr_t v) { return int32_t(uint32_t(v)); }
// The driver's -1 is 32 bits wide. It is zero-extended to 0xFFFFFFFF here, the same value the
// routines below produce when they cast a failing int result.
uintptr_t fail() { return uintptr_t(uint32_t(-1)); }

// False for a null name or one that cannot be resolved. `host` must have room for 4096 bytes,
// since that size is passed on without a check, and its text is for use only after a true result.
bool host_name(uintptr_t dos, char* host) { return dos && platform_dos_resolve(p<const char>(dos), host, 4096) == 0; }

// ------------------------------------------------------------- C library

uintptr_t c_abort(const uintptr_t*) {
    std::fputs("Abort!\r\n", stderr);
    // Ends through exit rather than the C library's abort, so registered exit handlers still run
    // and no signal is raised.
    std::exit(1);
}
// calloc checks count times size for overflow itself, so the two words go in unmultiplied. The
// block belongs to the driver until it comes back through c_free or c_realloc.
uintptr_t c_calloc(const uintptr_t* a) { return reinterpret_cast<uintptr_t>(std::calloc(a[0], a[1])); }
uintptr_t c_exit(const uintptr_t* a) { std::exit(s32(a[0])); }
uintptr_t c_free(const uintptr_t* a) {
    std::free(p<void>(a[0]));
    return 0;
}
// The null test comes first because getenv must not be given a null name. The result points into
// the environment, so it is not the driver's to free.
uintptr_t c_getenv(const uintptr_t* a) { return a[0] ? reinterpret_cast<uintptr_t>(std::getenv(p<const char>(a[0]))) : 0; }
uintptr_t c_malloc(const uintptr_t* a) { return reinterpret_cast<uintptr_t>(std::malloc(a[0])); }
uintptr_t c_realloc(const uintptr_t* a) { return reinterpret_cast<uintptr_t>(std::realloc(p<void>(a[0]), a[1])); }
// Fills its slot like the others, so a driver that calls it gets -1 back instead of jumping
// through whatever the slot held before.
uintptr_t c_system(const uintptr_t*) { return fail(); }
uintptr_t c_putenv(const uintptr_t* a) {
    // putenv keeps the string: a copy of its own.
    char* copy = a[0] ? strdup(p<const char>(a[0])) : nullptr;
    // A string without '=' is refused before the call, because putenv in some C libraries takes it
    // as a request to remove the variable.
    return copy && std::strchr(copy, '=') && ::putenv(copy) == 0 ? 0 : fail();
}
uintptr_t c_open(const uintptr_t* a) {
    char host[4096];
    // Both ways of failing look alike to the driver: a name that does not resolve gives fail(),
    // and open's own -1 is cast to the same 0xFFFFFFFF.
    return host_name(a[0], host) ? uintptr_t(uint32_t(::open(host, s32(a[1]), mode_t(a[2])))) : fail();
}
uintptr_t c_access(const uintptr_t* a) {
    char host[4096];
    return host_name(a[0], host) ? uintptr_t(uint32_t(::access(host, s32(a[1])))) : fail();
}
uintptr_t c_close(const uintptr_t* a) { return uintptr_t(uint32_t(::close(s32(a[0])))); }
// The offset is signed, so -10 counted from the end works. The new position is cut to its low 32
// bits.
uintptr_t c_lseek(const uintptr_t* a) { return uintptr_t(uint32_t(::lseek(s32(a[0]), s32(a[1]), s32(a[2])))); }
uintptr_t c_read(const uintptr_t* a) { return uintptr_t(uint32_t(::read(s32(a[0]), p<void>(a[1]), a[2]))); }
// Serves two slots of the table, offsets 60 and 72.
uintptr_t c_remove(const uintptr_t* a) {
    char host[4096];
    return host_name(a[0], host) ? uintptr_t(uint32_t(std::remove(host))) : fail();
}
uintptr_t c_write(const uintptr_t* a) { return uintptr_t(uint32_t(::write(s32(a[0]), p<const void>(a[1]), a[2]))); }
uintptr_t c_isatty(const uintptr_t* a) { return uintptr_t(::isatty(s32(a[0]))); }
// Each name needs its own buffer because both must be resolved before the rename. If the first
// fails, the second is not tried.
uintptr_t c_rename(const uintptr_t* a) {
    char from[4096], to[4096];
    return host_name(a[0], from) && host_name(a[1], to) ? uintptr_t(uint32_t(std::rename(from, to))) : fail();
}
uintptr_t c_time(const uintptr_t* a) {
    const uint32_t now = uint32_t(std::time(nullptr));
    // Exactly four bytes are stored, by memcpy, because the driver's time value is 32 bits wide.
    // Storing a host time_t could overrun it.
    if (a[0]) std::memcpy(p<void>(a[0]), &now, 4);
    return now;
}
uintptr_t c_set_attributes(const uintptr_t* a) {
    // DOS 0x4301 through the real-mode interface: the name in conventional memory.
    if (!a[0]) return fail();
    // Counts the terminating zero, which DOS needs to find the end of the name. With it a
    // 20-character name has length 21 and takes (21 + 15) / 16 = 2 paragraphs.
    const size_t length = std::strlen(p<const char>(a[0])) + 1;
    DosBlock block{};
    if (length > 4096 || dpmi_dos_alloc(unsigned((length + 15) / 16), &block) != 0) return fail();
    std::memcpy(block.host, p<const char>(a[0]), length);
    RealModeRegs regs{};
    // DOS takes the function in AX, the attributes in CX and the name at DS:DX. DX is 0 because
    // the block starts exactly at its segment.
    regs.eax = 0x4301;
    regs.ecx = uint32_t(a[1]) & 0xFFFF;
    regs.ds = block.segment;
    regs.edx = 0;
    platform_real_interrupt(0x21, &regs);
    // Freed before the carry flag is looked at, so the block is released on success and on failure
    // alike. The flags are safe in `regs` by then.
    dpmi_dos_free(block.selector);
    return (regs.flags & FLAG_CARRY) ? fail() : 0;
}
// Days since 1 January 1980, in UTC. 3652 is the distance from 1970: ten years of 365 days plus
// the leap days of 1972 and 1976.
uintptr_t c_days(const uintptr_t*) { return uintptr_t(uint32_t(std::time(nullptr) / 86400 - 3652)); }

// Offsets count from the start of the table, whose first four bytes are its size word, hence the
// first slot at 4. fill_table compares that size with each offset.
constexpr struct {
    uint32_t offset;
    Slot routine;
} LIBC_SLOTS[] = {
    {4, c_abort},     {8, c_calloc},  {12, c_exit},  {16, c_free},   {20, c_getenv},         {24, c_malloc},
    {28, c_realloc},  {32, c_system}, {36, c_putenv}, {40, c_open},  {44, c_access},         {48, c_close},
    {52, c_lseek},    {56, c_read},   {60, c_remove}, {64, c_write}, {68, c_isatty},         {72, c_remove},
    {76, c_rename},   {80, c_time},   {84, c_set_attributes},        {88, c_days},
};

// ------------------------------------------------------- protected mode

// Conventional blocks handed out, by pointer.
struct DosHeld {
    // Null marks a free entry, which is how pm_dos_alloc finds room and why pm_dos_free tests it
    // before comparing.
    uint8_t* pointer;
    uint16_t selector;
};
DosHeld dos_held[16];
// Created by the first pm_transfer_buffer call and then shared by later ones until
// free_transfer_buffer runs at exit.
uint8_t* transfer_buffer = nullptr;

uintptr_t pm_two(const uintptr_t*) { return 2; }
uintptr_t pm_zero(const uintptr_t*) { return 0; }
uintptr_t pm_one(const uintptr_t*) { return 1; }
uintptr_t pm_eight(const uintptr_t*) { return 8; }
uintptr_t pm_bios_data(const uintptr_t*) { return reinterpret_cast<uintptr_t>(platform_conventional(0x400)); }
uintptr_t pm_video_window(const uintptr_t*) { return reinterpret_cast<uintptr_t>(platform_conventional(0xA0000)); }
uintptr_t pm_map(const uintptr_t* a) {
    return reinterpret_cast<uintptr_t>(dpmi_map_physical(uint32_t(a[0]), uint32_t(a[1])));
}
uintptr_t pm_identity(const uintptr_t* a) { return a[0]; }
uintptr_t pm_data_selector(const uintptr_t*) { return platform_data_selector(); }
// Segment times 16 plus offset, each cut to 16 bits first: 0x40 and 0x17 give 0x417. The largest
// sum is 0x10FFEF, a little above one megabyte.
uintptr_t pm_real_pointer(const uintptr_t* a) {
    return reinterpret_cast<uintptr_t>(platform_conventional(uint32_t(a[0] & 0xFFFF) * 16 + uint32_t(a[1] & 0xFFFF)));
}
// a[0] is a size in bytes, rounded up to 16-byte paragraphs: 2048 gives 128, 2049 gives 129. a[1]
// and a[2] are optional places for the segment and offset. The offset is 0 because a block starts
// on a paragraph. Returns 0 when the allocation fails.
uintptr_t pm_dos_alloc(const uintptr_t* a) {
    DosBlock block{};
    if (dpmi_dos_alloc(unsigned((a[0] + 15) / 16), &block) != 0) return 0;
    if (a[1]) *p<uint32_t>(a[1]) = block.segment;
    if (a[2]) *p<uint32_t>(a[2]) = 0;
    // The driver hands back a pointer later, but dpmi_dos_free wants the selector, so the pair is
    // remembered here.
    for (DosHeld& h : dos_held)
        if (!h.pointer) {
            h = {block.host, block.selector};
            break;
        }
    return reinterpret_cast<uintptr_t>(block.host);
}
// Looks the pointer up in dos_held to get its selector. An unknown or null pointer matches no
// entry and nothing is freed.
uintptr_t pm_dos_free(const uintptr_t* a) {
    for (DosHeld& h : dos_held)
        if (h.pointer && reinterpret_cast<uintptr_t>(h.pointer) == a[0]) {
            dpmi_dos_free(h.selector);
            h = {};
        }
    return 0;
}

// Register record: eax, ebx, ecx, edx, esi, edi, carry; segment record: es, cs, ss, ds.
void regs_in(RealModeRegs& r, const uint32_t* in, const uint16_t* segments) {
    r.eax = in[0], r.ebx = in[1], r.ecx = in[2], r.edx = in[3], r.esi = in[4], r.edi = in[5];
    // Only es and ds are taken from the segment record. Without one they keep the zeros the
    // callers initialise the registers with.
    if (segments) r.es = segments[0], r.ds = segments[3];
}
// `out` needs room for seven words, the last being the carry flag as 0 or 1. The cs and ss places
// of the segment record are left as they were.
void regs_out(const RealModeRegs& r, uint32_t* out, uint16_t* segments) {
    out[0] = r.eax, out[1] = r.ebx, out[2] = r.ecx, out[3] = r.edx, out[4] = r.esi, out[5] = r.edi;
    out[6] = (r.flags & FLAG_CARRY) ? 1 : 0;
    if (segments) segments[0] = r.es, segments[3] = r.ds;
}
// a[0] and a[1] are segment and offset of the real-mode procedure. The register record a[2] is
// both input and output, and so is a[3], which may be null.
uintptr_t pm_call_real(const uintptr_t* a) {
    RealModeRegs r{};
    regs_in(r, p<uint32_t>(a[2]), p<uint16_t>(a[3]));
    r.cs = uint16_t(a[0]);
    r.ip = uint16_t(a[1]);
    platform_call_real_procedure(&r);
    regs_out(r, p<uint32_t>(a[2]), p<uint16_t>(a[3]));
    return 0;
}
// `in` is read completely before `out` is written, so both may be the same record. The result is
// AX after the interrupt.
uintptr_t int86(int n, const uint32_t* in, uint32_t* out, uint16_t* segments) {
    RealModeRegs r{};
    regs_in(r, in, segments);
    platform_real_interrupt(n, &r);
    regs_out(r, out, segments);
    return r.eax & 0xFFFF;
}
uintptr_t pm_int86(const uintptr_t* a) { return int86(s32(a[0]), p<uint32_t>(a[1]), p<uint32_t>(a[2]), nullptr); }
uintptr_t pm_int86x(const uintptr_t* a) {
    return int86(s32(a[0]), p<uint32_t>(a[1]), p<uint32_t>(a[2]), p<uint16_t>(a[3]));
}
// Here the driver's record is used directly as RealModeRegs, with no regs_in or regs_out, so the
// results land in the caller's memory.
uintptr_t pm_int86_raw(const uintptr_t* a) {
    platform_real_interrupt(s32(a[0]), p<RealModeRegs>(a[1]));
    return 0;
}
// Writes six 16-bit words, 12 bytes in all. The second is the code selector and the rest are the
// data selector.
uintptr_t pm_segments(const uintptr_t* a) {
    const uint16_t data = platform_data_selector();
    const uint16_t words[6] = {data, platform_code_selector(), data, data, data, data};
    std::memcpy(p<void>(a[0]), words, sizeof words);
    return 0;
}
// Protected-mode software interrupts are none here: the nearest thing fails.
uintptr_t pm_fails(const uintptr_t*) { return fail(); }
uintptr_t pm_memory(const uintptr_t* a) {
    DpmiFreeInfo info{};
    dpmi_free_memory_info(&info);
    // Multiplied in 64 bits: 0x100000 free pages make 4 GB, which would wrap to 0 in 32. The
    // smaller of this and the largest block is reported, so the cast below loses nothing.
    const uint64_t pages = uint64_t(info.free_pages) * 4096;
    const uint32_t free_bytes = uint32_t(pages < info.largest_free_block ? pages : info.largest_free_block);
    if (a[0]) *p<uint32_t>(a[0]) = free_bytes;
    if (a[1]) *p<uint32_t>(a[1]) = info.largest_free_block;
    return info.largest_free_block;
}
// Goes through pm_dos_free because the buffer was allocated by pm_dos_alloc, which recorded its
// selector. Clearing the pointer lets a later request allocate again.
void free_transfer_buffer() {
    const uintptr_t words[1] = {reinterpret_cast<uintptr_t>(transfer_buffer)};
    pm_dos_free(words);
    transfer_buffer = nullptr;
}
uintptr_t pm_transfer_buffer(const uintptr_t* a) {
    // Static because later calls skip the allocation but must still report the segment.
    static uint32_t segment = 0;
    if (!transfer_buffer) {
        // The final 0 tells pm_dos_alloc not to store an offset. It writes the segment as a 32-bit
        // word, so `segment` must be that wide.
        uintptr_t words[3] = {2048, reinterpret_cast<uintptr_t>(&segment), 0};
        transfer_buffer = p<uint8_t>(pm_dos_alloc(words));
        if (!transfer_buffer) return 0;
        platform_atexit(free_transfer_buffer);
    }
    if (a[0]) *p<uint32_t>(a[0]) = 2048;
    if (a[1]) *p<uint32_t>(a[1]) = segment;
    if (a[2]) *p<uint32_t>(a[2]) = 0;
    return reinterpret_cast<uintptr_t>(transfer_buffer);
}
uintptr_t pm_fatal(const uintptr_t* a) {
    std::fprintf(stderr, "%s\n", a[0] ? p<const char>(a[0]) : "");
    std::exit(1);
}
// VBE function 0x4F05 with BH 0 sets a window position: BL is the window (0 for A, 1 for B) and DX
// the position in granularity units. The BIOS status is not passed on.
uintptr_t bank(int window, uintptr_t number) {
    RealModeRegs r{};
    r.eax = 0x4F05;
    r.ebx = uint32_t(window);
    r.edx = uint32_t(number) & 0xFFFF;
    platform_real_interrupt(0x10, &r);
    return 0;
}
uintptr_t pm_bank_a(const uintptr_t* a) { return bank(0, a[0]); }
uintptr_t pm_bank_ab(const uintptr_t* a) { return bank(0, a[0]), bank(1, a[0]); }
uintptr_t text(const char* t) { return reinterpret_cast<uintptr_t>(t); }
uintptr_t pm_current_dir(const uintptr_t*) {
    // One buffer is allocated on the first call and reused, so a later call overwrites text an
    // earlier one returned. An unresolved directory gives an empty string, a failed allocation
    // null.
    static char* buffer = static_cast<char*>(std::calloc(256, 1));
    if (buffer && platform_dos_canonical(".", buffer, 256) != 0) buffer[0] = '\0';
    return reinterpret_cast<uintptr_t>(buffer);
}
uintptr_t pm_root(const uintptr_t*) { return text("c:\\"); }
// NUCLEUS_PATH is used as it stands, else WINBOOTDIR with a subdirectory added, else the fixed
// path. The environment is read again on each call, and snprintf cuts the text at 255 characters.
uintptr_t pm_nucleus(const uintptr_t*) {
    static char path[256];
    if (const char* n = std::getenv("NUCLEUS_PATH"))
        std::snprintf(path, sizeof path, "%s", n);
    else if (const char* w = std::getenv("WINBOOTDIR"))
        std::snprintf(path, sizeof path, "%s\\nucleus", w);
    else
        std::snprintf(path, sizeof path, "c:\\nucleus");
    return reinterpret_cast<uintptr_t>(path);
}
uintptr_t pm_nucleus_config(const uintptr_t* a) {
    static char* buffer = static_cast<char*>(std::calloc(256, 1));
    if (!buffer) return 0;
    // At most 249 characters of the directory, leaving room for the name.
    const char* dir = p<const char>(pm_nucleus(a));
    const size_t length = std::min<size_t>(std::strlen(dir), 249);
    std::memcpy(buffer, dir, length);
    // memcpy brought no terminator, and both filename_add_separator and strlen below need one.
    buffer[length] = '\0';
    filename_add_separator(buffer);
    std::strncat(buffer, "config", 255 - std::strlen(buffer));
    return reinterpret_cast<uintptr_t>(buffer);
}
uintptr_t pm_dos(const uintptr_t*) { return text("DOS"); }
uintptr_t pm_machine_name(const uintptr_t*) {
    static char* buffer = static_cast<char*>(std::calloc(256, 1));
    if (buffer) std::snprintf(buffer, 256, "VINTREL");
    return reinterpret_cast<uintptr_t>(buffer);
}
uintptr_t pm_key_waiting(const uintptr_t*) { return uintptr_t(platform_console_key_waiting()); }
uintptr_t pm_read_key(const uintptr_t*) { return uintptr_t(uint32_t(platform_console_read_key())); }
// Stores two words for pm_text_restore: the current video mode without bit 7, and a flag that is 1
// for 43 or 50 text rows.
uintptr_t pm_text_state(const uintptr_t* a) {
    RealModeRegs r{};
    r.eax = 0x0F00;
    platform_real_interrupt(0x10, &r);
    uint32_t state[2] = {r.eax & 0x7F, 0};
    if (state[0] == 3) {
        RealModeRegs f{};
        f.eax = 0x1130;
        platform_real_interrupt(0x10, &f);
        // Function 0x1130 returns the number of rows minus one in DL, so 42 and 49 mean 43 and 50
        // rows.
        const uint32_t dl = f.edx & 0xFF;
        state[1] = dl == 42 || dl == 49 ? 1 : 0;
    }
    std::memcpy(p<void>(a[0]), state, sizeof state);
    return 0;
}
// Acts on the row flag alone: function 0x1112 loads the 8x8 ROM font, which brings the denser rows
// back. The mode word is not used here.
uintptr_t pm_text_restore(const uintptr_t* a) {
    uint32_t state[2];
    std::memcpy(state, p<const void>(a[0]), sizeof state);
    if (state[1]) {
        RealModeRegs r{};
        r.eax = 0x1112;
        platform_real_interrupt(0x10, &r);
    }
    return 0;
}
uintptr_t pm_cursor(const uintptr_t* a) {
    // The BIOS keeps the cursor of page 0 at 0x450, column first and then row. This changes the
    // stored position and makes no call to move the visible cursor.
    uint8_t* bios = platform_conventional(0x450);
    bios[0] = uint8_t(a[0]);
    bios[1] = uint8_t(a[1]);
    return 0;
}
// The BIOS holds the column count at 0x44A and the last row's number at 0x484, so 25 rows are
// stored as 24.
uintptr_t pm_screen_size(const uintptr_t* a) {
    *platform_conventional(0x44A) = uint8_t(a[0]);
    *platform_conventional(0x484) = uint8_t(a[1] - 1);
    return 0;
}
uintptr_t pm_add_separator(const uintptr_t* a) {
    if (a[0]) filename_add_separator(p<char>(a[0]));
    return 0;
}

// Slot k at offset 4 * (k + 1).
constexpr Slot PMOD_SLOTS[48] = {
    pm_two,           pm_bios_data,    pm_video_window, pm_map,          c_malloc,        pm_zero,
    c_free,           pm_identity,     pm_zero,         pm_data_selector, pm_real_pointer, pm_dos_alloc,
    pm_dos_free,      pm_zero,         pm_zero,         pm_call_real,    pm_int86,        pm_int86x,
    pm_int86_raw,     pm_segments,     pm_fails,        pm_fails,        pm_memory,       pm_transfer_buffer,
    pm_one,           pm_fatal,        pm_bank_a,       pm_bank_ab,      pm_current_dir,  pm_root,
    pm_nucleus,       pm_nucleus_config, pm_dos,        pm_machine_name, pm_zero,         pm_zero,
    pm_zero,          pm_key_waiting,  pm_read_key,     pm_zero,         pm_eight,        pm_text_state,
    pm_text_restore,  pm_zero,         pm_cursor,       pm_screen_size,  pm_zero,         pm_add_separator,
};

// Fills the slots of a table at `address` whose size word covers them and
// that lie inside the image.
template <class Put>
void fill_table(uint32_t address, Put put) {
    // Table addresses in the image are 32 bits wide, so the image's own address is cut the same
    // way before the two are compared.
    const uint32_t base = uint32_t(reinterpret_cast<uintptr_t>(vbeaf_image));
    // The order matters: the first test keeps address - base from wrapping, the second keeps the
    // remaining length from wrapping, and the third makes sure the size word itself can be read.
    if (address < base || address - base > vbeaf_image_bytes || vbeaf_image_bytes - (address - base) < 4) return;
    uint8_t* table = vbeaf_image + (address - base);
    uint32_t size;
    std::memcpy(&size, table, 4);
    const size_t room = vbeaf_image_bytes - (address - base);
    put([&](uint32_t offset, Slot routine) {
        // The size counts its own word: a size of 12 covers the slots at 4 and 8 but not the one
        // at 12. The second test holds when the size word claims more than the image contains.
        if (size > offset && offset + 4 <= room) {
            // A slot is four bytes, which a host code pointer may not fit, so a 32-bit handle is
            // stored in its place.
            const uint32_t handle = platform_stack_handle(routine);
            std::memcpy(table + offset, &handle, 4);
        }
    });
}

}  // namespace

void vbeaf_fill_libc_table(uint32_t address) {
    fill_table(address, [](auto slot) {
        for (const auto& s : LIBC_SLOTS) slot(s.offset, s.routine);
    });
}

void vbeaf_fill_pmod_table(uint32_t address) {
    fill_table(address, [](auto slot) {
        // The first slot is at 4 and the last, k = 47, at 192. The loop count must stay equal to
        // the array's length.
        for (uint32_t k = 0; k < 48; ++k) slot(4 * (k + 1), PMOD_SLOTS[k]);
    });
}

}  // namespace vintrel
