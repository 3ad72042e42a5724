// The processor features the library's fast paths depend on. Filled from the
// host processor's CPUID at start-up; the test program's processor detection
// and its MMX menu (and tests) may overwrite them at any time: the polygon
// rasterizer reads them at each filler choice.
#pragma once

#include <cstdint>

namespace vintrel {

extern int32_t cpu_info_has_mmx;
extern int32_t cpu_info_has_3dnow;

// Sets both flags from what CPUID reports of the host processor.
void cpu_info_from_host();

// What cpu_detect found: the vendor (12 characters, "NoVendorName" when the
// processor does not say), family and model; flags are -1 for yes and 0 for
// no, except an FPU found by the probe of a processor without CPUID (1).
extern char cpu_info_vendor[13];
extern int32_t cpu_info_family;
extern int32_t cpu_info_model;
extern int32_t cpu_info_has_fpu;
extern int32_t cpu_info_has_cpuid;

// Identifies the processor (CPUID where it exists, else the FPU, alignment
// check, CR0 and Cyrix probes) and fills the cpu_info_ variables, the MMX
// and 3DNow! flags included.
void cpu_detect();

}  // namespace vintrel
