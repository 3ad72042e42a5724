// The C runtime's DOS-specific services as the simulated PC provides them
// (executable path, signals, delays, console, text rows, code memory), plus
// what tests need to steer them.
#pragma once

#include <cstdint>

namespace vintrel::pc {

// Makes platform_executable_path() report `path` (nullptr: the real one).
void set_executable_path(const char* path);

}  // namespace vintrel::pc

#include "vintrel/platform.h"

namespace vintrel::pc {

// Makes platform_code_alloc refuse, as a host that forbids executable
// memory does (for tests of the fallbacks).
void set_code_memory_refused(bool refused);
// Whether the program asked that memory never move when the heap grows.
bool heap_move_forbidden();
// Runs the real-mode callback at segment:offset with `regs` (how the mouse
// driver calls the library back). False when nothing is allocated there.
bool invoke_real_callback(uint16_t segment, uint16_t offset, const RealModeRegs& regs);

}  // namespace vintrel::pc
