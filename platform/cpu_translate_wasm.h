// The translator of the generated-code processor for a program that is
// itself WebAssembly: each decoded routine becomes a small module of one
// function, which imports the program's memory and function table,
// is instantiated at once, and is added to the table. Its table index is an
// ExecNativeEntry the processor calls as it calls x86-64 translations.
//
// Registers are 32 bits wide here, as host addresses are, so every
// arithmetic op wraps at 32 bits whether the decoder marked it wide or not.
// The function is in the table of the thread that translated it only (each
// thread of the program has a table of its own).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/cpu_exec.h"

namespace vintrel::pc {

// The module bytes for a routine; false when it has no translation. With
// `device_segments`, every ES and FS access goes through the segment views
// the entry is given, as on x86-64. Calls of `row_table->function` read the
// record's row table instead.
bool exec_translate_wasm(const std::vector<ExecInsn>& insns, const ExecRowTable* row_table, bool device_segments,
                         std::vector<uint8_t>* module);

// Compiles and instantiates module bytes on this thread and puts the
// function in its table; nullptr when the host refuses.
ExecNativeEntry exec_wasm_instantiate(const std::vector<uint8_t>& module);
// Takes the function out of the table again (on the thread that made it).
void exec_wasm_release(ExecNativeEntry entry);

}  // namespace vintrel::pc
