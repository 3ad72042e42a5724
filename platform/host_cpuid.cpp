// The host processor's own CPUID.
#include "platform/host_cpuid.h"

#include <cpuid.h>

namespace vintrel::pc {

void host_cpuid(uint32_t leaf, uint32_t regs[4]) { __cpuid(leaf, regs[0], regs[1], regs[2], regs[3]); }

}  // namespace vintrel::pc
