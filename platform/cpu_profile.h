// The processor as the identification probes see it: CPUID leaves, the
// EFLAGS bits that can be toggled, the FPU and CR0 probes, the flags an 8-bit
// divide leaves, and the Cyrix configuration registers at ports 0x22 (index)
// and 0x23 (data). None of these runs natively: each answer comes from the
// machine's processor profile (the host's own CPUID by default).
#pragma once

#include <cstdint>
#include <string>

namespace vintrel::pc {

class Machine;

struct CpuProfile {
    const char* name = "host";
    bool host_cpuid = true;       // CPUID leaves read from the host processor
    bool has_cpuid = true;        // EFLAGS bit 21 toggles
    bool alignment_check = true;  // EFLAGS bit 18 toggles (not a 386)
    bool et_reads_set = false;    // CR0 bit 4 reads as set after clearing it
    bool fpu = true;
    bool cyrix = false;           // the divide leaves the flags alone; 0x22/0x23 decoded
    uint8_t dir0 = 0;             // Cyrix device identification register
    bool ccr2_writable = true, ccr3_writable = true;
    // CPUID leaves of a scripted profile.
    char vendor[13] = "";
    uint32_t max_leaf = 0, leaf1_eax = 0, leaf1_edx = 0;
    uint32_t max_extended = 0, extended1_edx = 0;
};

// The scripted profiles by VINTREL_CPU name: host, 386, 386-387, 486, cx486,
// 6x86, 6x86mx, mii, pentium-mmx, k6-2. False when the name is unknown.
bool cpu_profile_by_name(const std::string& name, CpuProfile* profile);
// The names, for messages ("host, 386, ...").
const char* cpu_profile_names();

// The processor of one machine: its profile and the Cyrix registers.
class CpuIdentity {
public:
    CpuIdentity(Machine& machine, const CpuProfile& profile);
    const CpuProfile& profile() const { return profile_; }

    bool eflags_bit_toggles(int bit) const;
    void cpuid(uint32_t leaf, uint32_t regs[4]) const;  // eax, ebx, ecx, edx
    uint16_t fpu_probe(uint16_t preset) const;
    int cr0_et_probe() const;
    uint8_t divide_flags(uint8_t flags) const;

    // Configuration register `index` (Cyrix profiles only).
    uint8_t cyrix_register(uint8_t index) const;

private:
    static uint8_t read_port(void* self, uint16_t port);
    static void write_port(void* self, uint16_t port, uint8_t value);

    CpuProfile profile_;
    uint8_t index_ = 0;
    uint8_t ccr2_ = 0, ccr3_ = 0;
};

}  // namespace vintrel::pc
