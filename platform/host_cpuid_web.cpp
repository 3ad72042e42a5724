// The processor a browser host presents: WebAssembly has no CPUID, so the
// host profile is a fixed family-6 part with what the build gives the code
// (an FPU, and MMX/SSE/SSE2, which its vector types become wasm SIMD), and
// no 3DNow! (as on every x86-64 processor made now).
#include "platform/host_cpuid.h"

#include <cstring>

namespace vintrel::pc {

namespace {

constexpr char VENDOR[13] = "GenuineIntel";
constexpr uint32_t EDX_FPU = 1u << 0, EDX_TSC = 1u << 4, EDX_CX8 = 1u << 8, EDX_CMOV = 1u << 15,
                   EDX_MMX = 1u << 23, EDX_FXSR = 1u << 24, EDX_SSE = 1u << 25, EDX_SSE2 = 1u << 26;

uint32_t vendor_word(int at) {
    uint32_t w = 0;
    std::memcpy(&w, VENDOR + at, 4);
    return w;
}

}  // namespace

void host_cpuid(uint32_t leaf, uint32_t regs[4]) {
    regs[0] = regs[1] = regs[2] = regs[3] = 0;
    switch (leaf) {
    case 0:
        regs[0] = 1;
        regs[1] = vendor_word(0);
        regs[3] = vendor_word(4);
        regs[2] = vendor_word(8);
        break;
    case 1:
        regs[0] = 6u << 8 | 15u << 4 | 1u;  // family 6, model 15, stepping 1
        regs[3] = EDX_FPU | EDX_TSC | EDX_CX8 | EDX_CMOV | EDX_MMX | EDX_FXSR | EDX_SSE | EDX_SSE2;
        break;
    case 0x80000000u: regs[0] = 0x80000001u; break;
    default: break;
    }
}

}  // namespace vintrel::pc
