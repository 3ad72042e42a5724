// Processor identification against each processor profile of the machine:
// the CPUID path, the 386/486 probes, the Cyrix divide test and the Cyrix
// configuration registers.
#include <cpuid.h>
#include <gtest/gtest.h>

#include <string>

#include "support/environment.h"
#include "support/fresh_machine.h"
#include "support/stderr_capture.h"
#include "platform/host_services.h"
#include "vintrel/core.h"
#include "vintrel/cpu.h"
#include "vintrel/platform.h"

using namespace vintrel;
using vintrel::test::Environment;
using vintrel::test::FreshMachine;
using vintrel::test::StderrCapture;

namespace {

// Flags are compared as the exact integers the library stores: a coprocessor found by probing is
// 1, while one reported by CPUID is -1.
struct Detected {
    std::string vendor;
    int family, model, fpu, mmx, now3d, cpuid;
};

// Boots a machine with the given processor and runs the detection on it. The results are globals,
// so they are copied into the returned value while that machine still exists, before the next call
// overwrites them.
Detected detect_on(const pc::CpuProfile& profile) {
    pc::MachineConfig config = FreshMachine::manual_config();
    config.cpu = profile;
    FreshMachine m(config);
    cpu_detect();
    return {cpu_info_vendor,   cpu_info_family,    cpu_info_model,     cpu_info_has_fpu,
            cpu_info_has_mmx, cpu_info_has_3dnow, cpu_info_has_cpuid};
}

// Uses EXPECT because a fatal assertion cannot be used in a function that returns a value. The
// message names the profile that was not found.
pc::CpuProfile profile(const char* name) {
    pc::CpuProfile p;
    EXPECT_TRUE(pc::cpu_profile_by_name(name, &p)) << name;
    return p;
}

void expect_detected(const Detected& d, const Detected& want, const std::string& what) {
    EXPECT_EQ(d.vendor, want.vendor) << what;
    EXPECT_EQ(d.family, want.family) << what;
    EXPECT_EQ(d.model, want.model) << what;
    EXPECT_EQ(d.fpu, want.fpu) << what;
    EXPECT_EQ(d.mmx, want.mmx) << what;
    EXPECT_EQ(d.now3d, want.now3d) << what;
    EXPECT_EQ(d.cpuid, want.cpuid) << what;
}

}  // namespace

TEST(CpuDetect, EachScriptedProfileTakesItsPath) {
    const struct {
        const char* profile;
        Detected want;
    } cases[] = {
        // No alignment-check flag: a 386, told apart by the CR0 ET bit.
        {"386", {"NoVendorName", 3, 0, 0, 0, 0, 0}},
        {"386-387", {"NoVendorName", 3, 1, 1, 0, 0, 0}},
        // A 486 without CPUID that divides like Intel.
        {"486", {"NoVendorName", 4, 15, 1, 0, 0, 0}},
        // Cyrix parts without CPUID: the family from DIR0, model 14.
        {"cx486", {"CyrixInstead", 4, 14, 1, 0, 0, 0}},
        {"6x86", {"CyrixInstead", 5, 14, 1, 0, 0, 0}},
        {"6x86mx", {"CyrixInstead", 6, 14, 1, -1, 0, 0}},
        // CPUID present on a Cyrix: the divide test still makes the model 14.
        {"mii", {"CyrixInstead", 6, 14, -1, -1, 0, -1}},
        {"pentium-mmx", {"GenuineIntel", 5, 4, -1, -1, 0, -1}},
        {"k6-2", {"AuthenticAMD", 5, 8, -1, -1, -1, -1}},
    };
    // Each case gets a new machine, so nothing detected for one processor can serve as the answer
    // for the next.
    for (const auto& c : cases) expect_detected(detect_on(profile(c.profile)), c.want, c.profile);
}

TEST(CpuDetect, TheHostProfileReadsTheHostsCpuid) {
    unsigned a, b, c, d;
    ASSERT_TRUE(__get_cpuid(1, &a, &b, &c, &d));
    // Bit 23 of EDX in leaf 1 is the MMX flag.
    const bool mmx = (d >> 23) & 1;
    unsigned ea = 0, eb, ec, ed = 0;
    // Leaf 0x80000001 may be absent, in which case ed stays 0. Bit 31 of its EDX is the 3DNow!
    // flag.
    const bool extended = __get_cpuid(0x80000001u, &ea, &eb, &ec, &ed);
    const Detected got = detect_on(pc::CpuProfile{});
    EXPECT_EQ(got.cpuid, -1);
    // Only the four-bit base fields are expected, without the extended family and model, so the
    // family is never above 15.
    EXPECT_EQ(got.family, int((a >> 8) & 15));
    EXPECT_EQ(got.model, int((a >> 4) & 15));
    EXPECT_EQ(got.mmx, mmx ? -1 : 0);
    EXPECT_EQ(got.now3d, extended && (ed >> 31) ? -1 : 0);
    EXPECT_EQ(got.vendor.size(), 12u);
    EXPECT_NE(got.vendor, "NoVendorName");
}

TEST(CpuDetect, CyrixIdentityLimits) {
    // DIR0 is read as a signed byte: 0x80 and above count as below 0x30.
    const struct {
        // The steps are: below 0x30 family 4, 0x30 to 0x4F family 5, 0x50 to 0x7F family 6 with
        // MMX. Each boundary is tested from both sides, and 0x80 is -128 as a signed byte, which
        // puts it back in family 4.
        uint8_t dir0;
        int family;
        int mmx;
    } cases[] = {
        {0x2F, 4, 0}, {0x30, 5, 0}, {0x4F, 5, 0}, {0x50, 6, -1}, {0x7F, 6, -1}, {0x80, 4, 0}, {0xFF, 4, 0},
    };
    for (const auto& c : cases) {
        pc::CpuProfile p = profile("6x86");
        p.dir0 = c.dir0;
        const Detected d = detect_on(p);
        EXPECT_EQ(d.family, c.family) << std::hex << int(c.dir0);
        EXPECT_EQ(d.mmx, c.mmx) << std::hex << int(c.dir0);
        EXPECT_EQ(d.model, 14);
    }
    // A CCR3 that keeps its value means an early part without DIR0: the
    // identity is 0xFD or 0xFE, family 4 either way, whatever DIR0 holds.
    for (bool ccr2 : {false, true}) {
        // Starts from the part that normally gives family 6 with MMX, so a result of 4 without MMX
        // proves that DIR0 played no part.
        pc::CpuProfile p = profile("6x86mx");
        p.ccr3_writable = false;
        p.ccr2_writable = ccr2;
        const Detected d = detect_on(p);
        EXPECT_EQ(d.family, 4);
        EXPECT_EQ(d.mmx, 0);
        EXPECT_EQ(d.vendor, "CyrixInstead");
    }
}

TEST(CpuDetect, CyrixRegistersAreRestoredAndOtherProcessorsDoNotDecodeThePorts) {
    {
        pc::MachineConfig config = FreshMachine::manual_config();
        config.cpu = profile("6x86");
        FreshMachine m(config);
        // Each access to the data port 0x23 needs its own index write to 0x22 first, so the two
        // are kept together.
        const auto reg = [](uint8_t index) {
            port_out8(0x22, index);
            return port_in8(0x23);
        };
        // Read before the detection, which changes these registers while it probes.
        const uint8_t ccr2 = reg(0xC2), ccr3 = reg(0xC3);
        cpu_detect();
        EXPECT_EQ(reg(0xC2), ccr2);
        EXPECT_EQ(reg(0xC3), ccr3);
        EXPECT_EQ(reg(0xFE), 0x31);
        // The detection must also leave interrupts enabled when it returns.
        EXPECT_TRUE(interrupts_enabled());
    }
    // The first machine is gone at the end of its block. On this one nothing answers at the ports,
    // so the read gives 0xFF.
    FreshMachine m(FreshMachine::manual_config());
    port_out8(0x22, 0xFE);
    EXPECT_EQ(port_in8(0x23), 0xFF);
}

TEST(CpuDetect, UnderWindowsTheCyrixAccessesSitInCriticalSectionsThatAllEnd) {
    pc::MachineConfig config = FreshMachine::manual_config(pc::HostPersonality::Windows95);
    config.cpu = profile("6x86mx");
    FreshMachine m(config);
    // Initialisation has to come before the detection, and the check on host_version confirms that
    // the Windows host was recognised.
    ASSERT_EQ(lib_init(), 0);
    ASSERT_GT(host_version, 2);
    cpu_detect();
    EXPECT_EQ(cpu_info_family, 6);
    // Read after the detection has returned: 0 means that no section is still open.
    EXPECT_EQ(m->host_services().critical_sections_entered(), 0);
}

TEST(CpuDetect, VintrelCpuChoosesTheProfileOrSaysWhatIsUsed) {
    Environment env;
    env.set("VINTREL_CPU", "k6-2");
    EXPECT_STREQ(pc::MachineConfig::from_environment().cpu.name, "k6-2");
    env.set("VINTREL_CPU", "pentium-pro");
    // Created after the valid lookup and just before the invalid one, so the text holds only the
    // second call's message. An unknown name is no error: the host's processor is used and the
    // accepted names are listed.
    StderrCapture err;
    EXPECT_STREQ(pc::MachineConfig::from_environment().cpu.name, "host");
    EXPECT_EQ(err.text(), "vintrel: VINTREL_CPU=\"pentium-pro\" is none of host, 386, 386-387, 486, cx486, 6x86, "
                          "6x86mx, mii, pentium-mmx, k6-2; using the host's processor\n");
}
