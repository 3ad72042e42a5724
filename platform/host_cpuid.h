// The CPUID leaves of the processor the simulated PC runs on (the "host"
// processor profile).
#pragma once

#include <cstdint>

namespace vintrel::pc {

// eax, ebx, ecx, edx of `leaf`.
void host_cpuid(uint32_t leaf, uint32_t regs[4]);

}  // namespace vintrel::pc
