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

}  // namespace vintrel
