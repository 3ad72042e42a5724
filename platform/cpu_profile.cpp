// The processor profiles and the identification probes they answer, with the
// Cyrix configuration registers on ports 0x22 (index) and 0x23 (data).
#include "platform/cpu_profile.h"

#include <cstring>

#include "platform/host_cpuid.h"
#include "platform/machine.h"
#include "vintrel/platform.h"

namespace vintrel::pc {

namespace {

// Describes each selectable processor as a plain record and answers identification probes from it.
// make_profile builds the records by number, cpu_profile_by_name searches them, and a CpuIdentity
// keeps the chosen one for its lifetime. Most probes just read that record, but Cyrix profiles
// also claim two I/O ports, where an index written to the first selects the register that the next
// access to the second reaches. The platform functions at the end forward to the identity of the
// current machine.
constexpr uint32_t EDX_FPU = 1u << 0;
constexpr uint32_t EDX_MMX = 1u << 23;
constexpr uint32_t EDX_3DNOW = 1u << 31;

// Family, model and stepping as leaf 1 gives them in EAX.
constexpr uint32_t signature(uint32_t family, uint32_t model, uint32_t stepping) {
    // Model and stepping must each fit in four bits or they spill into the next field.
    // signature(5, 8, 12) gives 0x58C.
    return family << 8 | model << 4 | stepping;
}

// With has_cpuid off, cpuid() answers zeros for every leaf, so the vendor and leaf fields need no
// values here.
CpuProfile without_cpuid(const char* name) {
    CpuProfile p;
    p.name = name;
    p.host_cpuid = false;
    p.has_cpuid = false;
    return p;
}

// The cyrix flag does two things: it maps the configuration ports and makes divide_flags leave AF
// and PF alone. dir0 is what register 0xFE reads back.
CpuProfile cyrix(const char* name, uint8_t dir0, bool ccr3_writable = true) {
    CpuProfile p = without_cpuid(name);
    p.cyrix = true;
    p.dir0 = dir0;
    p.ccr3_writable = ccr3_writable;
    return p;
}

CpuProfile with_cpuid(const char* name, const char* vendor, uint32_t eax, uint32_t edx, uint32_t extended_edx) {
    CpuProfile p;
    p.name = name;
    p.host_cpuid = false;
    // Exactly 12 bytes are copied, without a terminator, so vendor must supply at least that many.
    std::memcpy(p.vendor, vendor, 12);
    p.max_leaf = 1;
    p.leaf1_eax = eax;
    p.leaf1_edx = edx;
    // Passing 0 leaves the extended leaf fields at their defaults.
    if (extended_edx) {
        p.max_extended = 0x80000001u;
        p.extended1_edx = extended_edx;
    }
    return p;
}

CpuProfile make_profile(int which) {
    switch (which) {
    case 0: return CpuProfile{};
    case 1: {
        CpuProfile p = without_cpuid("386");
        // EFLAGS bit 18 (AC) arrived with the 486, so a bit that will not toggle marks a 386.
        p.alignment_check = false;
        p.fpu = false;
        return p;
    }
    case 2: {
        CpuProfile p = without_cpuid("386-387");
        p.alignment_check = false;
        // Makes cr0_et_probe return 1, which is how this profile differs there from the plain 386.
        p.et_reads_set = true;
        return p;
    }
    case 3: return without_cpuid("486");
    case 4: return cyrix("cx486", 0x1B);
    case 5: return cyrix("6x86", 0x31);
    case 6: return cyrix("6x86mx", 0x51);
    case 7: {
        // CPUID enabled: the vendor comes from leaf 0, the divide test still
        // tells it apart.
        CpuProfile p = with_cpuid("mii", "CyrixInstead", signature(6, 0, 2), EDX_FPU | EDX_MMX, 0);
        // with_cpuid does not set this flag; without it the ports would stay unmapped and the
        // divide test would answer as for other makers.
        p.cyrix = true;
        p.dir0 = 0x52;
        return p;
    }
    case 8: return with_cpuid("pentium-mmx", "GenuineIntel", signature(5, 4, 3), EDX_FPU | EDX_MMX, 0);
    case 9:
        return with_cpuid("k6-2", "AuthenticAMD", signature(5, 8, 12), EDX_FPU | EDX_MMX,
                          EDX_FPU | EDX_MMX | EDX_3DNOW);
    default: return CpuProfile{};
    }
}

// Must match the numbered cases in make_profile, since the name search stops here. A new profile
// also needs its name added to the list in cpu_profile_names.
constexpr int PROFILE_COUNT = 10;

}  // namespace

const char* cpu_profile_names() { return "host, 386, 386-387, 486, cx486, 6x86, 6x86mx, mii, pentium-mmx, k6-2"; }

// Names must match exactly, including case. On failure *profile is left as it was.
bool cpu_profile_by_name(const std::string& name, CpuProfile* profile) {
    for (int i = 0; i < PROFILE_COUNT; ++i) {
        CpuProfile p = make_profile(i);
        if (name == p.name) {
            *profile = p;
            return true;
        }
    }
    return false;
}

// The port mapping keeps a pointer to this object, so it must stay at the same address while the
// bus can still call it.
CpuIdentity::CpuIdentity(Machine& machine, const CpuProfile& profile) : profile_(profile) {
    ccr2_ = 0x02;
    ccr3_ = 0x00;
    // Other processors do not decode the two ports: reads float to 0xFF.
    if (profile_.cyrix) machine.bus().map(0x22, 0x23, {this, read_port, write_port, nullptr, nullptr});
}

// Bit 21 is the ID flag, whose toggling announces CPUID, and bit 18 is AC. Any other bit is
// reported as changeable.
bool CpuIdentity::eflags_bit_toggles(int bit) const {
    if (bit == 21) return profile_.has_cpuid;
    if (bit == 18) return profile_.alignment_check;
    return true;
}

void CpuIdentity::cpuid(uint32_t leaf, uint32_t regs[4]) const {
    // regs holds EAX, EBX, ECX, EDX in that order. Clearing it first means a leaf that is not
    // answered reads as zeros.
    regs[0] = regs[1] = regs[2] = regs[3] = 0;
    if (!profile_.has_cpuid) return;
    if (profile_.host_cpuid) {
        // Only the leaves the detection reads are passed through.
        if (leaf == 0 || leaf == 1 || leaf == 0x80000000u || leaf == 0x80000001u)
            host_cpuid(leaf, regs);
        return;
    }
    const auto word = [this](int at) {
        uint32_t w = 0;
        std::memcpy(&w, profile_.vendor + at, 4);
        return w;
    };
    switch (leaf) {
    case 0:
        regs[0] = profile_.max_leaf;
        // The vendor text runs through EBX, EDX, ECX, so slot 3 takes the middle part:
        // "GenuineIntel" splits into "Genu", "ineI" and "ntel".
        regs[1] = word(0);
        regs[3] = word(4);
        regs[2] = word(8);
        break;
    case 1:
        regs[0] = profile_.leaf1_eax;
        regs[3] = profile_.leaf1_edx;
        break;
    case 0x80000000u: regs[0] = profile_.max_extended; break;
    case 0x80000001u:
        if (profile_.max_extended >= 0x80000001u) regs[3] = profile_.extended1_edx;
        break;
    default: break;
    }
}

// A present FPU stores a zero status word over the preset; without one nothing is written and the
// caller finds its own preset again.
uint16_t CpuIdentity::fpu_probe(uint16_t preset) const { return profile_.fpu ? 0 : preset; }

int CpuIdentity::cr0_et_probe() const { return profile_.et_reads_set ? 1 : 0; }

// Starting from 0x00, a Cyrix profile returns 0x02 and the others 0x16.
uint8_t CpuIdentity::divide_flags(uint8_t flags) const {
    // Bit 1 always reads as set; other makers' divides set AF and PF.
    flags = uint8_t(flags | 0x02);
    return profile_.cyrix ? flags : uint8_t(flags | 0x14);
}

// Index 0xC0 reads as a constant, while 0xC2 and 0xC3 return what was last accepted by write_port,
// so a probe can change a bit and read it back.
uint8_t CpuIdentity::cyrix_register(uint8_t index) const {
    switch (index) {
    case 0xC0: return 0x00;
    case 0xC2: return ccr2_;
    case 0xC3: return ccr3_;
    case 0xFE: return profile_.dir0;
    case 0xFF: return 0x05;  // DIR1: stepping
    default: return 0xFF;
    }
}

uint8_t CpuIdentity::read_port(void* self, uint16_t port) {
    auto* cpu = static_cast<CpuIdentity*>(self);
    // Reading the index port leaves the selected index in place.
    if (port == 0x22) return 0xFF;
    const uint8_t value = cpu->cyrix_register(cpu->index_);
    cpu->index_ = 0xFF;  // each data access needs its index written first
    return value;
}

void CpuIdentity::write_port(void* self, uint16_t port, uint8_t value) {
    auto* cpu = static_cast<CpuIdentity*>(self);
    if (port == 0x22) {
        cpu->index_ = value;
        return;
    }
    // Only these two registers can change, and only if the profile allows it; data for another
    // index is dropped. A rejected write still uses up the index.
    if (cpu->index_ == 0xC2 && cpu->profile_.ccr2_writable) cpu->ccr2_ = value;
    if (cpu->index_ == 0xC3 && cpu->profile_.ccr3_writable) cpu->ccr3_ = value;
    cpu->index_ = 0xFF;
}

}  // namespace vintrel::pc

namespace vintrel {

bool platform_eflags_bit_toggles(int bit) { return pc::machine().cpu().eflags_bit_toggles(bit); }
void platform_cpuid(uint32_t leaf, uint32_t regs[4]) { pc::machine().cpu().cpuid(leaf, regs); }
uint16_t platform_fpu_probe(uint16_t preset) { return pc::machine().cpu().fpu_probe(preset); }
int platform_cr0_et_probe() { return pc::machine().cpu().cr0_et_probe(); }
uint8_t platform_divide_flags(uint8_t flags) { return pc::machine().cpu().divide_flags(flags); }

}  // namespace vintrel
