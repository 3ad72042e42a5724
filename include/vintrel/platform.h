// The platform operations: everything the library asks of the machine it runs
// on (I/O ports, real-mode services, the DPMI host, the interrupt flag, the C
// runtime's DOS-specific services). The library reaches the PC only through
// these functions; the simulated PC in platform/ implements them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vintrel {

// ---------------------------------------------------------------- ports
uint8_t port_in8(uint16_t port);
uint16_t port_in16(uint16_t port);
void port_out8(uint16_t port, uint8_t value);
// Low byte to `port`, high byte to `port + 1` unless the device handles words.
void port_out16(uint16_t port, uint16_t value);

// ------------------------------------------------------- video memory
// What the processor's loads and stores at video memory addresses do (the
// window at 0xA0000 and rows of screen bitmaps in it). In chained and text
// modes, and anywhere outside the window, they are plain memory accesses.
// While the VGA is unchained each store lands in the planes of the map mask
// in force when it is made (write modes 0 to 3, latches), and each load
// reads the plane of read map select and loads the latches.
uint8_t video_load8(const uint8_t* address);
void video_store8(uint8_t* address, uint8_t value);
// Wider stores: consecutive addresses, low byte first.
void video_store16(uint8_t* address, uint16_t value);
void video_store32(uint8_t* address, uint32_t value);
// `count` stores of `value` at consecutive addresses (rep stosb).
void video_fill(uint8_t* address, uint8_t value, size_t count);
// `count` stores at consecutive addresses of source[0], source[step], ...;
// the masked form does not store the zero bytes (it passes over them).
void video_store_bytes(uint8_t* address, const uint8_t* source, size_t count, size_t step);
void video_store_bytes_masked(uint8_t* address, const uint8_t* source, size_t count, size_t step);
// `count` loads at consecutive addresses into dest[0], dest[step], ...
void video_load_bytes(uint8_t* dest, size_t step, const uint8_t* address, size_t count);
// Each byte loaded at source + i and stored at dest + i, first to last
// (rep movsb within video memory; in write mode 1 the latches carry the
// four planes).
void video_move_bytes(uint8_t* dest, const uint8_t* source, size_t count);

// ---------------------------------------------------- real-mode services
// The DPMI real-mode call structure, byte for byte.
struct RealModeRegs {
    uint32_t edi, esi, ebp, reserved, ebx, edx, ecx, eax;
    uint16_t flags, es, ds, fs, gs, ip, cs, sp, ss;
};
// 50 bytes of fields as the DPMI host lays them out (the compiler pads the
// record to 52).
static_assert(offsetof(RealModeRegs, eax) == 28 && offsetof(RealModeRegs, flags) == 32 &&
              offsetof(RealModeRegs, ss) == 48);

constexpr uint16_t FLAG_CARRY = 0x0001;

// Runs real-mode interrupt `number` with the registers of `regs` and writes the
// registers found on return back into it (DPMI 0x0300). Callable from
// interrupt time.
void platform_real_interrupt(int number, RealModeRegs* regs);
// Calls the real-mode far procedure at regs->cs:regs->ip (DPMI 0x0301).
// Returns 0, or -1 when nothing is registered there.
int platform_call_real_procedure(RealModeRegs* regs);

// Calls into the protected-mode code of a device (the entry points of the
// VESA BIOS's protected-mode interface, wherever its table was copied).
// Registers are pointer-wide so that EDI can hold a flat address; all of
// them come back unchanged. Returns -1 when no such code is at `entry`.
struct PmCallRegs {
    uintptr_t eax, ebx, ecx, edx, esi, edi;
    uint16_t ds, es;
};
int platform_call_pm(const void* entry, PmCallRegs* regs);

// Asks the host to keep the range resident (DPMI 0x0600). Nothing pages here,
// so the result is always 0; the ranges are recorded.
int platform_pin(const void* address, size_t bytes);
int platform_pin_code(const void* begin, const void* end);

// ----------------------------------------------------------- DPMI memory
// Conventional memory (below 1 MB): a host pointer for a physical address
// there, or nullptr outside it.
uint8_t* platform_conventional(uint32_t physical);

struct DosBlock {
    uint16_t segment;   // real-mode segment: the block is at segment * 16
    uint16_t selector;  // protected-mode selector covering it
    uint8_t* host;      // where the library reads and writes it
};
// DPMI 0x0100 / 0x0101: allocate and free conventional memory blocks.
int dpmi_dos_alloc(unsigned paragraphs, DosBlock* block);
int dpmi_dos_free(uint16_t selector);

// Bank windows drawn through views. The view of the bank window at physical
// `window` (window A, or window A + the window-B offset) is video memory as
// that window presents it (read-only for a window the card only reads
// through), byte o of video memory at view + o: after a switch to bank n the
// window is seen whole at view + n x the window step. The call also tells
// the card that the caller's next switch of that window to `bank`, made at
// once, is drawn through the view, so that switch need not bring the window
// itself up to date before something looks at it there. nullptr (nothing
// told) when the window has no view: draw through the window itself.
uint8_t* platform_bank_view(uint32_t window, int32_t bank);

// DPMI 0x0800 / 0x0801: maps a physical range that a device exposes (linear
// frame buffer, memory-mapped registers, the bank window); nullptr when
// nothing is there. Mappings of device memory lie below 4 GB.
void* dpmi_map_physical(uint32_t physical, uint32_t bytes);
int dpmi_unmap_physical(void* linear);

// DPMI 0x0500: the 48-byte free-memory information block.
struct DpmiFreeInfo {
    uint32_t largest_free_block;
    uint32_t max_unlocked_pages;
    uint32_t max_locked_pages;
    uint32_t linear_pages;
    uint32_t total_unlocked_pages;
    uint32_t free_pages;
    uint32_t total_physical_pages;
    uint32_t free_linear_pages;
    uint32_t paging_file_pages;
    uint32_t reserved[3];
};
static_assert(sizeof(DpmiFreeInfo) == 48);
int dpmi_free_memory_info(DpmiFreeInfo* info);

// Descriptors (DPMI 0x0000, 0x0001, 0x0007, 0x0008).
int dpmi_alloc_descriptor();  // selector, or -1
int dpmi_free_descriptor(uint16_t selector);
int dpmi_set_segment_base(uint16_t selector, uintptr_t base);
int dpmi_set_segment_limit(uint16_t selector, uint32_t limit);
uintptr_t dpmi_segment_base(uint16_t selector);

// The program's flat data selector (base 0: near pointers are host pointers),
// its code selector, and the selector covering conventional memory (rows of
// VGA and banked screens are addresses inside it).
uint16_t platform_data_selector();
uint16_t platform_code_selector();
uint16_t platform_conventional_selector();

// -------------------------------------------------------------- interrupts
// A protected-mode interrupt vector. Its offset is a host-callable handle:
// the address of a `void()` function.
struct FarPtr {
    uint16_t selector;
    uintptr_t offset;
};
using InterruptEntry = void (*)();

// DPMI 0x0204 / 0x0205.
int dpmi_get_pm_vector(int vector, FarPtr* handler);
int dpmi_set_pm_vector(int vector, FarPtr handler);
// Runs the handler a vector holds (how a wrapper chains to the previous one).
void platform_call_vector(FarPtr handler);

// The virtual interrupt flag. `disable` returns whether interrupts were
// enabled; `interrupts_restore` puts that state back. Interrupts raised while
// the flag is clear are delivered when it is set again.
int disable();
void enable();
void interrupts_restore(int was_enabled);
bool interrupts_enabled();

// Called by every busy-wait loop: lets time pass and interrupts arrive.
void platform_idle();

// Real-mode callbacks (DPMI 0x0303 / 0x0304): the procedure is called with the
// real-mode registers of each invocation in `regs`.
using RealModeCallback = void (*)(RealModeRegs* regs);
int dpmi_alloc_real_callback(RealModeCallback procedure, RealModeRegs* regs, uint16_t* segment,
                             uint16_t* offset);
int dpmi_free_real_callback(uint16_t segment, uint16_t offset);

// ---------------------------------------------------------- C runtime
// The true DOS version, major in the high byte (5.50 = 0x0532 under NT).
int platform_true_dos_version();
// Clears the runtime's "memory may move when the heap grows" start-up flag.
void platform_forbid_moving_heap();
int platform_atexit(void (*function)());

using SignalHandler = void (*)(int);
// Installs a handler and returns the previous one. The platform's own signals
// stay installed underneath whatever the library sets.
SignalHandler platform_signal(int signal_number, SignalHandler handler);
int platform_raise(int signal_number);
// Asks for `signal_number` to be raised in the main program as soon as
// possible (safe at interrupt time).
void platform_raise_later(int signal_number);

void platform_delay(unsigned milliseconds);
// The program's own file, as a DOS name.
const char* platform_executable_path();

// Console keys waiting in the BIOS keyboard buffer.
int platform_console_key_waiting();
int platform_console_read_key();

// The keyboard driver shows the host its layout, so that whatever types text
// into the machine (the input script) presses the keys that give each
// character at the layout in use. The tables must live as long as the program.
struct KeyLayoutView {
    uint8_t* const* standard;  // 13 tables of 128 character codes
    uint8_t* const* custom;
    const volatile int32_t* custom_active;  // non-zero: the custom set is in use
    const uint16_t* modifiers;              // 128 entries; 0x1000 and 0x4000 mark dead keys
};
void platform_show_key_layout(const KeyLayoutView* view);

// Rows of the text screen, and setting them when restoring text mode.
int platform_text_rows();
void platform_set_text_rows(int rows);

// ------------------------------------------------------ DOS file system
// Names are DOS names: an optional drive letter and ':', '\\' or '/' between
// components, any case. Each operation returns 0, or -1 with errno.

// The host path a name leads to (components matched without regard to case,
// an exact match first; one that matches nothing keeps its spelling, so
// files about to be made resolve too). ENOENT: no such drive; EACCES: the
// name leads out of its drive.
int platform_dos_resolve(const char* name, char* host, size_t size);
// The absolute form of a name: drive, '\\' separators, "." and ".."
// resolved against the drive's current directory.
int platform_dos_canonical(const char* name, char* out, size_t size);
// Changes the current directory of a drive, or ("D:") the current drive.
int platform_dos_change_directory(const char* path);
// Whether names keep their case and length (else they are upper case).
int platform_dos_long_names();

// A directory search (find-first / find-next): the entries of the pattern's
// directory that match its mask and the attribute mask, in name order.
struct DosFindData {
    char name[256];
    int attributes;     // DOS attribute bits
    uint32_t size;
    uint32_t dos_time;  // packed date << 16 | packed time
};
struct DosFind;
// Null (errno) when the directory cannot be read; find-next then gives one
// entry after the other and -1 (errno ENOENT) after the last.
DosFind* platform_dos_find_open(const char* pattern, int attributes);
int platform_dos_find_next(DosFind* find, DosFindData* found);
void platform_dos_find_close(DosFind* find);

// Makes an empty file under a fresh name in the machine's private place for
// temporary files and gives its name.
int platform_dos_temp_file(char* name, size_t size);

// Memory for generated machine code: writable until sealed, executable after.
void* platform_code_alloc(size_t bytes);
int platform_code_seal(void* code, size_t bytes);
void platform_code_free(void* code, size_t bytes);

// Generated i386 code (compiled sprites, line stretchers) runs on the
// machine's processor layer. Registers are pointer-wide so they can hold host
// addresses; es and fs are selectors whose segments ES:/FS: operands use.
struct ExecRegs {
    uintptr_t eax, ecx, edx, ebx, ebp, esi, edi;
    uint16_t es, fs;
};
struct ExecRoutine;
// What the library tells the processor layer about a routine's row calls:
// `function`, called as a row function, only returns entry `row` of the
// address table `table_offset` bytes into the record it is given, so the
// routine may read the table itself when it calls it.
struct ExecRowTable {
    const void* function;
    size_t table_offset;
};
// Decodes `length` bytes once (and translates them to native code where the
// host allows). None when the code leaves the supported subset.
ExecRoutine* platform_exec_prepare(const void* code, size_t length, const ExecRowTable* row_table = nullptr);
// Runs the routine from its first byte to its return.
void platform_exec_run(const ExecRoutine* routine, ExecRegs* regs);
void platform_exec_release(ExecRoutine* routine);

// ------------------------------------------------ outside code (driver images)
// Zeroed memory below 4 GB for images and records whose addresses an outside
// party keeps in 32-bit words; nullptr when none can be had.
void* platform_low_alloc(size_t bytes);
void platform_low_free(void* block);
// Calls the entry point at `entry` of a driver image loaded into a low block,
// the one the image's header word at byte offset `slot` names: `args` are
// its stack words (pointer-wide, so host addresses fit), the first the image
// address; returns EAX. It runs only when the entry lies wholly inside the
// block of the image named by args[0] and holds the machine card's stub for
// that header word; anything else runs nothing and returns 0xFFFFFFFF.
uint32_t platform_call_driver(uint32_t entry, uint32_t slot, const uintptr_t* args, int count);
// Code handles: 32-bit numbers standing for library routines that outside
// code calls with registers (Int86, CallRealMode of a driver image).
using RegisterRoutine = void (*)(ExecRegs* regs);
uint32_t platform_code_handle(RegisterRoutine routine);
// Library routines outside code calls with stack words (the C-library and
// protected-mode services handed to a driver): pointer-wide words in and
// out, at most eight in.
using StackRoutine = uintptr_t (*)(const uintptr_t* args);
uint32_t platform_stack_handle(StackRoutine routine);
// Runs the routine of a handle with args[0..7]; -1 when the number is none.
int platform_call_stack_handle(uint32_t handle, const uintptr_t* args, uintptr_t* result);
// Runs the routine of a handle (with no registers: only says whether the
// number is one); -1 when the number is no handle.
int platform_call_code_handle(uint32_t handle, ExecRegs* regs);

// ------------------------------------------------------------ processor
// The answers of the processor identification probes (the machine's
// processor profile gives them; nothing privileged runs).
// Whether bit `bit` of EFLAGS can be flipped (21: CPUID exists; 18:
// alignment check, absent on a 386).
bool platform_eflags_bit_toggles(int bit);
// CPUID `leaf` into eax, ebx, ecx, edx.
void platform_cpuid(uint32_t leaf, uint32_t regs[4]);
// FNINIT, then FNSTSW into a register holding `preset`: the register after.
uint16_t platform_fpu_probe(uint16_t preset);
// Clears bit 4 of CR0 and reads it back (CR0 is restored): the bit read.
int platform_cr0_et_probe();
// The flags byte after SAHF with `flags` and an 8-bit divide of 5 by 2.
uint8_t platform_divide_flags(uint8_t flags);

}  // namespace vintrel
