// Processor identification: CPUID when the ID flag toggles; otherwise the FPU
// probe, the alignment-check flag (386 or later), the CR0 ET bit (386
// models) and the divide test that tells a Cyrix part, whose configuration
// registers then give its family.
#include <cstring>

#include "vintrel/core.h"
#include "vintrel/cpu.h"
#include "vintrel/platform.h"

namespace vintrel {

char cpu_info_vendor[13] = "NoVendorName";
int32_t cpu_info_family = 0;
int32_t cpu_info_model = 0;
int32_t cpu_info_has_fpu = 0;
int32_t cpu_info_has_cpuid = 0;

namespace {

constexpr uint32_t EFLAGS_ID = 21;
constexpr uint32_t EFLAGS_AC = 18;
constexpr uint8_t CYRIX_CCR0 = 0xC0;
constexpr uint8_t CYRIX_CCR2 = 0xC2;
constexpr uint8_t CYRIX_CCR3 = 0xC3;
constexpr uint8_t CYRIX_DIR0 = 0xFE;

// The arithmetic flags cleared (bit 1 always reads as set): a Cyrix divide
// leaves them so.
bool divide_says_cyrix() { return platform_divide_flags(0x02) == 0x02; }

// Under Windows newer than 2 other virtual machines must not run between the
// index and the data access.
void windows_critical_section(bool begin) {
    if (host_version <= 2) return;
    RealModeRegs r{};
    r.eax = begin ? 0x1681 : 0x1682;
    platform_real_interrupt(0x2F, &r);
}

uint8_t cyrix_read(uint8_t index) {
    const int was = disable();
    windows_critical_section(true);
    port_out8(0x22, index);
    const uint8_t value = port_in8(0x23);
    windows_critical_section(false);
    interrupts_restore(was);
    return value;
}

void cyrix_write(uint8_t index, uint8_t value) {
    const int was = disable();
    windows_critical_section(true);
    port_out8(0x22, index);
    port_out8(0x23, value);
    windows_critical_section(false);
    interrupts_restore(was);
}

// Whether bit `mask` of a configuration register can be changed: flips it,
// reads a neutral register to clear the bus, reads it back, restores it.
bool cyrix_bit_changes(uint8_t index, uint8_t mask) {
    const uint8_t before = cyrix_read(index);
    cyrix_write(index, uint8_t(before ^ mask));
    cyrix_read(CYRIX_CCR0);
    const uint8_t after = cyrix_read(index);
    cyrix_write(index, before);
    return after != before;
}

int cyrix_identity() {
    const bool ccr2_changes = cyrix_bit_changes(CYRIX_CCR2, 0x04);
    const bool ccr3_changes = cyrix_bit_changes(CYRIX_CCR3, 0x80);
    if (!ccr3_changes) return ccr2_changes ? 0xFE : 0xFD;
    return int(int8_t(cyrix_read(CYRIX_DIR0)));
}

void detect_with_cpuid() {
    cpu_info_has_cpuid = -1;
    uint32_t r[4];
    platform_cpuid(0, r);
    const uint32_t highest = r[0];
    std::memcpy(cpu_info_vendor + 0, &r[1], 4);
    std::memcpy(cpu_info_vendor + 4, &r[3], 4);
    std::memcpy(cpu_info_vendor + 8, &r[2], 4);
    cpu_info_vendor[12] = 0;
    if (highest > 0) {
        platform_cpuid(1, r);
        cpu_info_family = int32_t((r[0] >> 8) & 15);
        cpu_info_model = int32_t((r[0] >> 4) & 15);
        cpu_info_has_fpu = (r[3] & 1) ? -1 : 0;
        cpu_info_has_mmx = (r[3] >> 23 & 1) ? -1 : 0;
    }
    platform_cpuid(0x80000000u, r);
    if (r[0] > 0x80000000u) {
        platform_cpuid(0x80000001u, r);
        cpu_info_has_3dnow = (r[3] >> 31 & 1) ? -1 : 0;
    }
    if (divide_says_cyrix()) cpu_info_model = 14;
}

void detect_without_cpuid() {
    cpu_info_has_fpu = platform_fpu_probe(0x5A5A) == 0 ? 1 : 0;
    if (!platform_eflags_bit_toggles(EFLAGS_AC)) {
        cpu_info_family = 3;
        cpu_info_model = platform_cr0_et_probe() ? 1 : 0;
        return;
    }
    if (!divide_says_cyrix()) {
        cpu_info_family = 4;
        cpu_info_model = 15;
        return;
    }
    std::memcpy(cpu_info_vendor, "CyrixInstead", 13);
    const int identity = cyrix_identity();
    if (identity < 0x30 || identity > 0xFC) {
        cpu_info_family = 4;
    } else if (identity < 0x50) {
        cpu_info_family = 5;
    } else {
        cpu_info_family = 6;
        cpu_info_has_mmx = -1;
    }
    cpu_info_model = 14;
}

}  // namespace

void cpu_detect() {
    std::memcpy(cpu_info_vendor, "NoVendorName", 13);
    cpu_info_family = cpu_info_model = 0;
    cpu_info_has_fpu = cpu_info_has_cpuid = 0;
    cpu_info_has_mmx = cpu_info_has_3dnow = 0;
    if (platform_eflags_bit_toggles(EFLAGS_ID)) detect_with_cpuid();
    else detect_without_cpuid();
}

}  // namespace vintrel
