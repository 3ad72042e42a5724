// What the device tests share: the title, the key-or-button waits.
#include "test/profiles/device_tests.h"

namespace vintrel {

static int color(int n) { return palette_pixel_map[n & 255]; }

void test_device_title(const char* title) {
    textout_middle(screen_bitmap, text_font, title, screen_bitmap->width / 2, 6, color(15));
}

int test_key_or_button() { return key_pressed() || mouse_state.buttons; }

void test_wait_key_or_button() {
    // Idling lets the machine's time pass and its interrupts arrive.
    while (!test_key_or_button()) platform_idle();
    if (key_pressed()) key_clear_buffer();
    while (mouse_state.buttons) platform_idle();
}

}  // namespace vintrel
