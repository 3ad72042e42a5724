// A fresh machine with a mouse of the given kind, the mouse module as a
// program finds it, and helpers to move the mouse and let the machine take
// its interrupts. A linear screen of any depth can be put behind a fake
// graphics driver, so the pointer can be drawn at every depth.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/interrupts.h"
#include "platform/machine.h"
#include "platform/mouse_driver.h"
#include "support/fresh_machine.h"
#include "vintrel/config.h"
#include "vintrel/gfx.h"
#include "vintrel/mouse.h"
#include "vintrel/timer.h"

namespace vintrel::test {

inline pc::MachineConfig mouse_config(int buttons = 3, pc::HostPersonality host = pc::HostPersonality::Dos) {
    pc::MachineConfig config = manual_config(host);
    config.mouse_buttons = buttons;
    return config;
}

// A linear screen of `depth` bits made by the mode switcher's own builder,
// with a driver whose hooks a test may fill in.
class FakeScreen {
public:
    FakeScreen(int depth, int width = 320, int height = 200) {
        driver.is_linear = -1;
        driver.view_width = width;
        driver.view_height = height;
        const int bytes = (depth + 7) / 8;
        memory.assign(size_t(width) * height * bytes, 0);
        gfx_set_color_depth(depth);
        bitmap = gfx_make_screen_bitmap(width, height, memory.data(), &driver, depth, width * bytes);
        screen_bitmap = bitmap;
        gfx_current_driver = &driver;
    }
    ~FakeScreen() {
        if (screen_bitmap == bitmap) screen_bitmap = nullptr;
        if (gfx_current_driver == &driver) gfx_current_driver = nullptr;
        std::free(bitmap);
    }
    FakeScreen(const FakeScreen&) = delete;
    FakeScreen& operator=(const FakeScreen&) = delete;

    GfxDriver driver{};
    std::vector<uint8_t> memory;
    Bitmap* bitmap = nullptr;
};

class MouseFixture {
public:
    explicit MouseFixture(pc::MachineConfig config = mouse_config()) : m(config) { config_cleanup(); }
    ~MouseFixture() {
        mouse_remove();
        timer_remove();
        config_cleanup();
    }

    pc::MouseDriver& mouse() { return m->mouse(); }
    void settings(const std::string& text) { config_set_data(text.c_str(), int(text.size())); }

    // Lets the machine take what the mouse has queued.
    void settle() {
        for (int i = 0; i < 100 && !mouse().idle(); ++i) m->interrupts().run_for(10);
        m->interrupts().run_for(10);
    }
    void move(int dx, int dy) {
        mouse().move(dx, dy);
        settle();
    }
    void buttons(int b) {
        mouse().set_buttons(b);
        settle();
    }
    void run_ms(int ms) { m->interrupts().run_for(uint64_t(ms) * 1193); }
    // Installs the timer and lets its first interrupt (up to 55 ms away)
    // pass, so callbacks run at their own rates from then on.
    void start_timer() {
        EXPECT_EQ(timer_install(), 0);
        run_ms(60);
    }

    FreshMachine m;
};

}  // namespace vintrel::test
