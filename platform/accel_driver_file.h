// Writes driver files for the accelerator card: the standard header with the
// card's variant (linear, banked or both; plain or vendor-extension; each
// entry point present or not) and the stubs its entry points resolve to.
// The tool tools/make_vbeaf.cpp and the tests build their files here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vintrel::pc {

struct AccelDriverOptions {
    std::string vendor = "Vintrel Accel 2D";
    uint32_t version = 0x200;
    bool linear = true;
    bool banked = false;
    uint32_t bank_kb = 64;
    // Extension queries: an OemExt entry answering 'INIT' with init_answer,
    // and which of the three tables it hands out.
    bool oem_ext = false;
    uint32_t init_answer = 0;
    bool libc_table = false, pmod_table = false, hptr_table = false;
    bool mmio = false;  // one memory-mapped register area
    // Mode attributes offered (each mode gets all that apply).
    bool accelerated = true, hardware_cursor = true, triple_buffer = true, virtual_scroll = true;
    // Entry points left out, by header offset.
    std::vector<uint32_t> without;
    uint32_t plug_and_play_result = 0, init_driver_result = 0;
};

// The header offset of a standard entry name ("DrawScan"); 0 when unknown.
uint32_t accel_entry_offset(const std::string& name);
// The names accel_entry_offset knows, for help texts.
std::vector<std::string> accel_entry_names();

// The answer to 'INIT' for an extension level (two decimal digits).
constexpr uint32_t accel_init_answer(int level) {
    return 0x45580000u | uint32_t('0' + level / 10 % 10) << 8 | uint32_t('0' + level % 10);
}

std::vector<uint8_t> build_accel_driver_file(const AccelDriverOptions& options);

}  // namespace vintrel::pc
