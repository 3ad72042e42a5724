// Library start-up and shutdown: the exit-function list, the fatal-signal
// handler, the error text and the shared scratch buffer.
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "core/file_replace.h"
#include "core/host_detect.h"
#include "vintrel/bitmap.h"
#include "vintrel/config.h"
#include "vintrel/core.h"
#include "vintrel/gfx.h"
#include "vintrel/palette.h"
#include "vintrel/platform.h"

namespace vintrel {

int32_t lib_init_count = 0;
uint32_t host_kind = 0;
int32_t host_version = 0;
int32_t host_revision = 0;
volatile int32_t timer_fixed_rate = 0;
int32_t vga_crtc_port = 0x3D4;
// Kept without gaps, in order of registration: adding takes the first empty slot, and removing
// closes the hole.
ExitFunction lib_exit_functions[LIB_EXIT_SLOTS] = {};
char lib_error_text[LIB_ERROR_TEXT_SIZE] = "";
void* scratch_buffer = nullptr;
// Capacity of scratch_buffer in bytes; both change together, and zero goes with a null buffer.
int32_t scratch_size = 0;

namespace {

constexpr int fatal_signals[8] = {SIGABRT, SIGFPE, SIGILL, SIGSEGV, SIGTERM, SIGINT, SIGKILL, SIGQUIT};
// Parallel to fatal_signals: the entry at index i belongs to the signal at index i.
SignalHandler saved_signal_handlers[8] = {};
bool signal_handlers_installed = false;
// The fatal-signal shutdown: not begun, running, finished.
volatile sig_atomic_t shutdown_stage = 0;

int fatal_signal_slot(int signal_number) {
    for (int i = 0; i < 8; ++i)
        if (fatal_signals[i] == signal_number) return i;
    return -1;
}

void at_exit_shutdown() { lib_exit(); }

}  // namespace

int lib_init() {
    for (auto& entry : palette_black) entry = RgbColor{0, 0, 0, 0};
    // Repeats the first 16 colours through the rest of the palette; entry 35 copies entry 3.
    for (int i = 16; i < 256; ++i) palette_default[i] = palette_default[i & 15];

    vga_crtc_port = (port_in8(0x3CC) & 1) ? 0x3D4 : 0x3B4;

    // The probes write these only on a match, so a repeated start-up must clear earlier results
    // first.
    host_kind = 0;
    host_version = 0;
    host_revision = 0;
    detect_host();

    platform_forbid_moving_heap();

    platform_pin(&palette_current, sizeof palette_current);
    platform_pin(&vga_crtc_port, sizeof vga_crtc_port);
    platform_pin(&host_kind, sizeof host_kind);
    platform_pin(&host_version, sizeof host_version);
    platform_pin(&host_revision, sizeof host_revision);
    platform_pin(&gfx_current_driver, sizeof gfx_current_driver);
    platform_pin(&screen_bitmap, sizeof screen_bitmap);
    platform_pin(&gfx_caps, sizeof gfx_caps);
    platform_pin(&draw_mode, sizeof draw_mode);
    platform_pin(&draw_pattern, sizeof draw_pattern);
    platform_pin(&draw_pattern_x_anchor, sizeof draw_pattern_x_anchor);
    platform_pin(&draw_pattern_y_anchor, sizeof draw_pattern_y_anchor);
    platform_pin(&draw_pattern_x_mask, sizeof draw_pattern_x_mask);
    platform_pin(&draw_pattern_y_mask, sizeof draw_pattern_y_mask);

    // lib_exit does not lower the count, so starting up again after it does not register the hook
    // twice.
    if (lib_init_count == 0) platform_atexit(at_exit_shutdown);

    // Only the first start-up records the previous handlers: a second one
    // would otherwise save our own handler as the one to fall back to.
    if (!signal_handlers_installed) {
        for (int i = 0; i < 8; ++i) {
            saved_signal_handlers[i] = platform_signal(fatal_signals[i], lib_signal_handler);
            // A signal the program was started with ignored (SIGINT and
            // SIGQUIT of a background job) stays ignored.
            if (saved_signal_handlers[i] == SIG_IGN) platform_signal(fatal_signals[i], SIG_IGN);
        }
        signal_handlers_installed = true;
    }

    config_load_language();

    ++lib_init_count;
    return 0;
}

// Runs the functions in reverse order of registration, so later ones can still rely on earlier
// ones. The list is not cleared: a function stays listed for another lib_exit unless it is
// removed. The scratch buffer is freed last, so exit functions may still use it.
void lib_exit() {
    for (int slot = LIB_EXIT_SLOTS - 1; slot >= 0; --slot) {
        ExitFunction function = lib_exit_functions[slot];
        if (function) function();
    }
    if (scratch_buffer) {
        std::free(scratch_buffer);
        scratch_buffer = nullptr;
        scratch_size = 0;
    }
}

// Registering a function twice leaves one entry in its old place. When all slots are taken, the
// function is not listed.
void lib_add_exit_function(ExitFunction function) {
    for (auto& slot : lib_exit_functions) {
        if (!slot || slot == function) {
            slot = function;
            return;
        }
    }
}

void lib_remove_exit_function(ExitFunction function) {
    for (int i = 0; i < LIB_EXIT_SLOTS; ++i) {
        if (lib_exit_functions[i] != function) continue;
        // Shifting down keeps the order. During lib_exit a function may remove itself, because the
        // entries moved into its place have already run.
        for (int j = i; j < LIB_EXIT_SLOTS - 1; ++j) lib_exit_functions[j] = lib_exit_functions[j + 1];
        lib_exit_functions[LIB_EXIT_SLOTS - 1] = nullptr;
        return;
    }
}

void lib_signal_handler(int signal_number) {
    if (shutdown_stage == 1 && (signal_number == SIGTERM || signal_number == SIGINT || signal_number == SIGQUIT)) {
        // Another request to stop while the shutdown runs: the running one
        // finishes it and raises its own signal.
        return;
    }
    // A crash inside the shutdown arrives with stage 1 and skips this block, so the shutdown is
    // not entered again and the signal goes to the earlier handler.
    if (shutdown_stage == 0) {
        shutdown_stage = 1;
        // Comes before lib_exit, so the temporary files are gone even if an exit function crashes.
        temporaries_remove();
        lib_exit();
        static const char line[] = "Shutting down Vintrel\r\n";
        ssize_t written = ::write(2, line, sizeof line - 1);
        (void)written;
        shutdown_stage = 2;
    }
    int slot = fatal_signal_slot(signal_number);
    // The earlier handler must be back before the raise, otherwise the signal would return to this
    // function.
    platform_signal(signal_number, slot >= 0 ? saved_signal_handlers[slot] : SIG_DFL);
    platform_raise(signal_number);
}

void lib_set_error(const char* message) {
    const char* text = config_get_text(message);
    std::strncpy(lib_error_text, text, LIB_ERROR_TEXT_SIZE - 1);
    // strncpy leaves no terminator when the text fills the space it was given.
    lib_error_text[LIB_ERROR_TEXT_SIZE - 1] = '\0';
}

// Returns a buffer of at least the requested size, growing it in multiples of granule: 5000 bytes
// with a granule of 4096 reserve 8192. Growing may move the block, so pointers from earlier calls
// must not be kept.
void* scratch_reserve(int32_t bytes, int32_t granule) {
    if (bytes <= scratch_size) return scratch_buffer;
    if (bytes < 0 || granule <= 0) return nullptr;
    // Done in 64 bits, since adding the granule to a large request could overflow 32.
    int64_t rounded = (int64_t(bytes) + granule - 1) / granule * granule;
    if (rounded > INT32_MAX) return nullptr;
    void* grown = std::realloc(scratch_buffer, size_t(rounded));
    // A failed realloc leaves the old block valid, and the buffer and its size still describe it.
    if (!grown) return nullptr;
    scratch_buffer = grown;
    scratch_size = int32_t(rounded);
    return scratch_buffer;
}

}  // namespace vintrel
