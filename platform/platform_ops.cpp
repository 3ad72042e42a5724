// The platform operations of include/vintrel/platform.h, carried out on the
// current machine.
#include <sys/mman.h>

#include <cstdint>
#include <cstring>

#include "platform/host_services.h"
#include "platform/interrupts.h"
#include "platform/machine.h"
#include "platform/runtime.h"

namespace vintrel {

using pc::machine;

uint8_t port_in8(uint16_t port) {
    pc::Machine& m = machine();
    pc::PlatformCall call(m.interrupts());
    m.clock().on_port_access();
    return m.bus().in8(port);
}

uint16_t port_in16(uint16_t port) {
    pc::Machine& m = machine();
    pc::PlatformCall call(m.interrupts());
    m.clock().on_port_access();
    return m.bus().in16(port);
}

void port_out8(uint16_t port, uint8_t value) {
    pc::Machine& m = machine();
    pc::PlatformCall call(m.interrupts());
    m.clock().on_port_access();
    m.bus().out8(port, value);
}

void port_out16(uint16_t port, uint16_t value) {
    pc::Machine& m = machine();
    pc::PlatformCall call(m.interrupts());
    m.clock().on_port_access();
    m.bus().out16(port, value);
}

void platform_real_interrupt(int number, RealModeRegs* regs) {
    regs->sp = 0;
    regs->ss = 0;
    pc::Machine& m = machine();
    pc::PlatformCall call(m.interrupts());
    m.real_interrupt(number, *regs);
}

int platform_call_real_procedure(RealModeRegs*) { return -1; }

int platform_pin(const void* address, size_t bytes) {
    machine().memory().record_pin(reinterpret_cast<uintptr_t>(address), bytes);
    return 0;
}

int platform_pin_code(const void* begin, const void* end) {
    auto b = reinterpret_cast<uintptr_t>(begin), e = reinterpret_cast<uintptr_t>(end);
    machine().memory().record_pin(b, e > b ? e - b : 0);
    return 0;
}

uint8_t* platform_conventional(uint32_t physical) { return machine().memory().conventional(physical); }

int dpmi_dos_alloc(unsigned paragraphs, DosBlock* block) {
    pc::PhysicalMemory& memory = machine().memory();
    uint16_t segment = 0, selector = 0;
    if (memory.dos_alloc(paragraphs, &segment, &selector) != 0) return -1;
    block->segment = segment;
    block->selector = selector;
    block->host = memory.conventional(uint32_t(segment) * 16);
    return 0;
}

int dpmi_dos_free(uint16_t selector) { return machine().memory().dos_free(selector); }

void* dpmi_map_physical(uint32_t physical, uint32_t bytes) { return machine().memory().map_physical(physical, bytes); }

int dpmi_unmap_physical(void* linear) { return linear ? 0 : -1; }

int dpmi_free_memory_info(DpmiFreeInfo* info) {
    std::memset(info, 0, sizeof *info);
    // A consistent picture of a 64 MB machine with 48 MB free.
    info->largest_free_block = 48u << 20;
    info->max_unlocked_pages = (48u << 20) / 4096;
    info->max_locked_pages = (48u << 20) / 4096;
    info->linear_pages = (64u << 20) / 4096;
    info->total_unlocked_pages = (48u << 20) / 4096;
    info->free_pages = (48u << 20) / 4096;
    info->total_physical_pages = (64u << 20) / 4096;
    info->free_linear_pages = (48u << 20) / 4096;
    info->paging_file_pages = 0;
    for (auto& word : info->reserved) word = 0xFFFFFFFFu;
    return 0;
}

int dpmi_alloc_descriptor() { return machine().memory().alloc_descriptor(); }
int dpmi_free_descriptor(uint16_t selector) { return machine().memory().free_descriptor(selector); }
int dpmi_set_segment_base(uint16_t selector, uintptr_t base) { return machine().memory().set_base(selector, base); }
int dpmi_set_segment_limit(uint16_t selector, uint32_t limit) { return machine().memory().set_limit(selector, limit); }
uintptr_t dpmi_segment_base(uint16_t selector) { return machine().memory().base(selector); }

uint16_t platform_data_selector() { return pc::SELECTOR_DATA; }
uint16_t platform_code_selector() { return pc::SELECTOR_CODE; }
uint16_t platform_conventional_selector() { return pc::SELECTOR_CONVENTIONAL; }

int dpmi_get_pm_vector(int vector, FarPtr* handler) {
    if (vector < 0 || vector > 255) return -1;
    *handler = machine().interrupts().vector(vector);
    return 0;
}

int dpmi_set_pm_vector(int vector, FarPtr handler) {
    if (vector < 0 || vector > 255) return -1;
    machine().interrupts().set_vector(vector, handler);
    return 0;
}

void platform_call_vector(FarPtr handler) { machine().interrupts().call(handler); }

int disable() { return machine().interrupts().disable() ? 1 : 0; }
void enable() { machine().interrupts().enable(); }
void interrupts_restore(int was_enabled) { machine().interrupts().restore(was_enabled != 0); }
bool interrupts_enabled() { return machine().interrupts().enabled(); }

int platform_true_dos_version() { return machine().host_services().true_dos_version(); }

namespace pc {
namespace {
bool code_memory_refused = false;
}
void set_code_memory_refused(bool refused) { code_memory_refused = refused; }
}  // namespace pc

void* platform_code_alloc(size_t bytes) {
    if (bytes == 0 || pc::code_memory_refused) return nullptr;
    void* code = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return code == MAP_FAILED ? nullptr : code;
}

int platform_code_seal(void* code, size_t bytes) { return mprotect(code, bytes, PROT_READ | PROT_EXEC); }

void platform_code_free(void* code, size_t bytes) {
    if (code) munmap(code, bytes);
}

}  // namespace vintrel
