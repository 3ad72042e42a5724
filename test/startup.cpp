// Start-up in its order (tick data pinned, library, processor, palette,
// input devices and timer, a first 320x200 mode, the mode choice), the main
// dialog, and the shutdown of what the program made. The library's exit
// function restores the machine afterwards.
#include <cstdio>

#include "test/test_program.h"

namespace vintrel {

namespace {

// Marks the end of test_tick's code for pinning.
void test_tick_end() {}

void format_processor_line() {
    std::snprintf(test_processor_line, sizeof test_processor_line, "CPU family: %d86%s%s", int(cpu_info_family),
                  cpu_info_has_mmx ? " / MMX" : "", cpu_info_has_3dnow ? " / 3DNow!" : "");
}

}  // namespace

void test_shut_down() {
    test_destroy_patterns_and_sprite();
    test_free_tables();
    test_end_emulation();
}

int test_start_up() {
    platform_pin_code(reinterpret_cast<const void*>(&test_tick), reinterpret_cast<const void*>(&test_tick_end));
    platform_pin(const_cast<int*>(&test_seconds), sizeof test_seconds);
    platform_pin(const_cast<int*>(&test_ticks), sizeof test_ticks);

    if (lib_init() != 0) {
        std::fprintf(stderr, "vintrel-test: the library did not start: %s\n", lib_error_text);
        return -1;
    }

    // A window when the host has a display, else headless; a window asked
    // for (VINTREL_DISPLAY=sdl) that cannot open ends the program, as the
    // display already said why.
    if (display_start() != 0) {
        lib_exit();
        return -1;
    }
    cpu_detect();
    format_processor_line();
    test_saved_mmx = cpu_info_has_mmx;
    test_saved_3dnow = cpu_info_has_3dnow;

    test_build_palette(&test_palette);

    std::snprintf(test_mouse_line, sizeof test_mouse_line, "Mouse has %d buttons", mouse_install());
    keyboard_install();
    timer_install();
    timer_add_callback(test_tick, 10);
    // -1 matches no driver type: the saved setting or autodetection chooses.
    joystick_install(-1);

    gfx_set_mode(int(GFX_VGA), 320, 200, 0, 0);
    palette_set(&test_palette);
    return 0;
}

int test_program_main() {
    if (test_start_up() != 0) return 0;
    if (test_choose_mode() != 0) {
        lib_exit();
        return 0;
    }

    test_update_draw_mode_menu();
    dialog_run(test_main_dialog, -1);

    test_shut_down();
    return 0;
}

}  // namespace vintrel
