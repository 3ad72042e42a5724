// The processor feature flags, from the host's CPUID until someone sets them.
#include <cpuid.h>

#include "vintrel/cpu.h"

namespace vintrel {

namespace {

int32_t host_has_mmx() {
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return 0;
    return (d >> 23) & 1;
}

int32_t host_has_3dnow() {
    unsigned a, b, c, d;
    if (!__get_cpuid(0x80000001u, &a, &b, &c, &d)) return 0;
    return (d >> 31) & 1;
}

}  // namespace

int32_t cpu_info_has_mmx = host_has_mmx();
int32_t cpu_info_has_3dnow = host_has_3dnow();

void cpu_info_from_host() {
    cpu_info_has_mmx = host_has_mmx();
    cpu_info_has_3dnow = host_has_3dnow();
}

}  // namespace vintrel
