// The processor feature flags in the browser build: the vector types become
// wasm SIMD, so MMX is there; 3DNow! is not (nor on any x86-64 processor
// made now). As the simulated PC's host processor profile reports.
#include "vintrel/cpu.h"

namespace vintrel {

int32_t cpu_info_has_mmx = 1;
int32_t cpu_info_has_3dnow = 0;

void cpu_info_from_host() {
    cpu_info_has_mmx = 1;
    cpu_info_has_3dnow = 0;
}

}  // namespace vintrel
