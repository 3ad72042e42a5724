// A fresh machine with its keyboard, and the keyboard driver's library state
// as a program finds it at start: no hooks, US layout, LEDs untried. Bytes
// fed to the keyboard reach the driver through the 8042 and IRQ 1.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "drivers/keyboard_internal.h"
#include "platform/interrupts.h"
#include "platform/keyboard_controller.h"
#include "platform/runtime.h"
#include "support/fresh_machine.h"
#include "support/temp_dir.h"
#include "vintrel/config.h"
#include "vintrel/keyboard.h"

namespace vintrel::test {

inline void reset_keyboard_library() {
    keyboard_remove();
    key_filter_hook = nullptr;
    key_raw_hook = nullptr;
    key_pressed_hook = nullptr;
    key_read_hook = nullptr;
    key_abort_enabled = -1;
    key_leds_follow_locks = -1;
    key_leds_usable = -1;
    key_custom_active = 0;
    key_shift_flags = 0;
    key_standard_switch = KeyLayoutSwitch{0x3B, KEYMOD_CTRL | KEYMOD_ALT};
    key_custom_switch = KeyLayoutSwitch{0x3C, KEYMOD_CTRL | KEYMOD_ALT};
    keyboard_reset_tables();
    keyboard_fill_custom_layout();
    key_buffer.read = 0;
    key_buffer.write = 0;
    for (auto& s : key_state) s = 0;
}

class KeyboardFixture : public ::testing::Test {
protected:
    KeyboardFixture() {
        unsetenv("VINTREL");
        program_ = dir_.file("program");
        pc::set_executable_path(program_.c_str());
        config_cleanup();
        reset_keyboard_library();
    }
    ~KeyboardFixture() override {
        reset_keyboard_library();
        config_cleanup();
        pc::set_executable_path(nullptr);
    }

    pc::KeyboardController& controller() { return m->keyboard(); }
    pc::PcKeyboard& keyboard() { return m->keyboard().keyboard(); }

    // Lets the machine run until every byte queued at the keyboard has been
    // taken (and a little longer, for the interrupt to finish).
    void settle() {
        for (int i = 0; i < 4000 && !(keyboard().idle() && !controller().output_full()); ++i)
            m->interrupts().run_for(pc::PcKeyboard::BYTE_TICKS);
        m->interrupts().run_for(2 * pc::PcKeyboard::BYTE_TICKS);
    }
    void feed(std::initializer_list<uint8_t> bytes) { feed(std::vector<uint8_t>(bytes)); }
    void feed(const std::vector<uint8_t>& bytes) {
        keyboard().send_bytes(bytes.data(), bytes.size());
        controller().poll(m->clock().now());
        settle();
    }
    // Every code in the buffer, oldest first (the buffer is left empty).
    std::vector<int> codes() {
        std::vector<int> out;
        while (key_pressed()) out.push_back(key_read());
        return out;
    }

    FreshMachine m;
    TempDir dir_;
    std::string program_;
};

}  // namespace vintrel::test
