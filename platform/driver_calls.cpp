// Calls into outside code: low memory blocks for driver images, the entry
// stubs of the accelerator card's driver files, and the code handles that
// stand for library routines in 32-bit words. The tables are fixed arrays of
// atomics, so lookups work at interrupt time (the mouse moves the hardware
// cursor from the timer interrupt).
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

#include "platform/accel_card.h"
#include "platform/accel_image.h"
#include "platform/machine.h"
#include "vintrel/platform.h"

namespace vintrel {

namespace {

constexpr int LOW_BLOCKS = 64;
std::atomic<uintptr_t> low_base[LOW_BLOCKS];
std::atomic<size_t> low_size[LOW_BLOCKS];  // bytes asked for
std::atomic<size_t> low_mapped[LOW_BLOCKS];
constexpr uintptr_t CLAIMED = 1;

constexpr int HANDLES = 64;
constexpr uint32_t HANDLE_BASE = 0xC0DE0000;
std::atomic<RegisterRoutine> handles[HANDLES];
constexpr int STACK_HANDLES = 128;
constexpr uint32_t STACK_HANDLE_BASE = 0xC0DF0000;
std::atomic<StackRoutine> stack_handles[STACK_HANDLES];

// The handle of `routine` in `table` (numbered from `base`), given it
// a free entry first if it has none; 0 when the table is full.
template <class Routine, int N>
uint32_t handle_of(std::atomic<Routine> (&table)[N], Routine routine, uint32_t base) {
    if (!routine) return 0;
    for (int i = 0; i < N; ++i)
        if (table[i].load() == routine) return base + uint32_t(i);
    for (int i = 0; i < N; ++i) {
        Routine expected = nullptr;
        if (table[i].compare_exchange_strong(expected, routine)) return base + uint32_t(i);
    }
    return 0;
}

// The block holding [address, address + bytes), or -1.
int low_block_of(uintptr_t address, size_t bytes) {
    for (int i = 0; i < LOW_BLOCKS; ++i) {
        const uintptr_t base = low_base[i].load(std::memory_order_acquire);
        if (!base || base == CLAIMED) continue;
        const size_t size = low_size[i].load(std::memory_order_relaxed);
        if (address >= base && address - base <= size && bytes <= size - (address - base)) return i;
    }
    return -1;
}

}  // namespace

void* platform_low_alloc(size_t bytes) {
    if (bytes == 0 || bytes > (256u << 20)) return nullptr;
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    const size_t mapped = (bytes + page - 1) / page * page;
    void* block = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
    if (block == MAP_FAILED) return nullptr;
    for (int i = 0; i < LOW_BLOCKS; ++i) {
        // Claimed with a mark no block has, filled, then published.
        uintptr_t expected = 0;
        if (!low_base[i].compare_exchange_strong(expected, CLAIMED)) continue;
        low_size[i].store(bytes, std::memory_order_relaxed);
        low_mapped[i].store(mapped, std::memory_order_relaxed);
        low_base[i].store(reinterpret_cast<uintptr_t>(block), std::memory_order_release);
        return block;
    }
    munmap(block, mapped);
    return nullptr;
}

void platform_low_free(void* block) {
    if (!block) return;
    for (int i = 0; i < LOW_BLOCKS; ++i) {
        if (low_base[i].load() != reinterpret_cast<uintptr_t>(block)) continue;
        const size_t mapped = low_mapped[i].load();
        low_base[i].store(0, std::memory_order_release);
        munmap(block, mapped);
        return;
    }
}

uint32_t platform_call_driver(uint32_t entry, uint32_t slot, const uintptr_t* args, int count) {
    namespace img = pc::accel_image;
    if (!args || count < 1) return 0xFFFFFFFF;
    const int block = low_block_of(args[0], 1);
    if (block < 0 || low_base[block].load() != args[0]) return 0xFFFFFFFF;
    // The stub must lie wholly inside the image itself.
    if (low_block_of(entry, img::STUB_BYTES) != block) return 0xFFFFFFFF;
    const int function = img::read_stub(reinterpret_cast<const uint8_t*>(uintptr_t(entry)));
    // A header word naming another function's stub runs nothing: the
    // arguments are the ones meant for the function of that word.
    if (function < 0 || uint32_t(function) != slot) return 0xFFFFFFFF;
    auto* image = reinterpret_cast<uint8_t*>(args[0]);
    return pc::machine().accel().call(function, image, low_size[block].load(), args, count);
}

uint32_t platform_code_handle(RegisterRoutine routine) { return handle_of(handles, routine, HANDLE_BASE); }

int platform_call_code_handle(uint32_t handle, ExecRegs* regs) {
    if (handle < HANDLE_BASE || handle >= HANDLE_BASE + HANDLES) return -1;
    RegisterRoutine routine = handles[handle - HANDLE_BASE].load();
    if (!routine) return -1;
    if (regs) routine(regs);
    return 0;
}

uint32_t platform_stack_handle(StackRoutine routine) { return handle_of(stack_handles, routine, STACK_HANDLE_BASE); }

int platform_call_stack_handle(uint32_t handle, const uintptr_t* args, uintptr_t* result) {
    if (handle < STACK_HANDLE_BASE || handle >= STACK_HANDLE_BASE + STACK_HANDLES) return -1;
    StackRoutine routine = stack_handles[handle - STACK_HANDLE_BASE].load();
    if (!routine) return -1;
    const uintptr_t r = routine(args);
    if (result) *result = r;
    return 0;
}

}  // namespace vintrel
