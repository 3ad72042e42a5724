// Library start-up and shutdown: the exit-function list, host detection, the
// fatal-signal handler, the last error text and the shared scratch buffer.
#pragma once

#include <cstdint>

namespace vintrel {

inline constexpr const char* VINTREL_VERSION_TEXT = "Vintrel 3.1";

// A 32-bit tag: 'ABCD' holds A in its most significant byte.
constexpr uint32_t make_tag(const char (&text)[5]) {
    return (uint32_t(uint8_t(text[0])) << 24) | (uint32_t(uint8_t(text[1])) << 16) |
           (uint32_t(uint8_t(text[2])) << 8) | uint32_t(uint8_t(text[3]));
}

inline constexpr uint32_t HOST_WIN3 = make_tag("WIN3");
inline constexpr uint32_t HOST_W95 = make_tag("W95 ");
inline constexpr uint32_t HOST_NT = make_tag("NT  ");
inline constexpr uint32_t HOST_WARP = make_tag("WARP");
inline constexpr uint32_t HOST_OS2 = make_tag("OS2 ");
inline constexpr uint32_t HOST_DOSEMU = make_tag("DEMU");
inline constexpr uint32_t HOST_OPENDOS = make_tag("ODOS");

inline constexpr int LIB_EXIT_SLOTS = 16;
inline constexpr int LIB_ERROR_TEXT_SIZE = 256;

using ExitFunction = void (*)();

extern int32_t lib_init_count;
extern uint32_t host_kind;
extern int32_t host_version;
extern int32_t host_revision;
extern volatile int32_t timer_fixed_rate;
extern int32_t vga_crtc_port;
extern ExitFunction lib_exit_functions[LIB_EXIT_SLOTS];
extern char lib_error_text[LIB_ERROR_TEXT_SIZE];
extern void* scratch_buffer;
extern int32_t scratch_size;

int lib_init();
void lib_exit();
void lib_add_exit_function(ExitFunction function);
void lib_remove_exit_function(ExitFunction function);
void lib_signal_handler(int signal_number);

// Translates `message` (through the language texts) into lib_error_text.
void lib_set_error(const char* message);
// Grows scratch_buffer to at least `bytes`, rounded up to a multiple of
// `granule`. Returns the buffer, or nullptr (buffer unchanged) when memory
// runs out.
void* scratch_reserve(int32_t bytes, int32_t granule = 1024);

}  // namespace vintrel
