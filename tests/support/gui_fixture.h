// A fresh machine in a 320x200 VGA mode (or a 32-bit memory screen) with
// the timer installed, for dialog tests: a pointer that follows a timeline
// of machine time, keys typed into the key buffer, a dialog stepped for a
// stretch of machine time, and the screen as an RGB image compared with a
// reference picture under tests/reference.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gfx/gfx_internal.h"
#include "support/fresh_machine.h"
#include "support/image.h"
#include "vintrel/gfx.h"
#include "vintrel/gui.h"
#include "vintrel/keyboard.h"
#include "vintrel/palette.h"
#include "vintrel/timer.h"

namespace vintrel::test {

// Writes NAME.diff.png beside the actual and expected pictures: differing
// pixels red, equal ones a dim grey of the expected picture.
void write_image_diff(const Image& actual, const Image& expected, const std::string& name);

// The screen as RGB: what the VGA shows at 8 bits, the 8-8-8 fields of the
// memory screen at 32.
Image screen_image();
// Compares the screen with `reference`, writing NAME.actual.png,
// NAME.expected.png and NAME.diff.png under the test output directory when
// they differ.
::testing::AssertionResult screen_matches_file(const std::string& reference, const std::string& name);
#ifdef VINTREL_SOURCE_DIR
// The same with tests/reference/NAME.png.
inline ::testing::AssertionResult screen_matches(const std::string& name) {
    return screen_matches_file(std::string(VINTREL_SOURCE_DIR) + "/tests/reference/" + name + ".png", name);
}
#endif

class GuiFixture : public ::testing::Test {
protected:
    struct PointerAt {
        double ms;
        int x, y, buttons;
    };

    explicit GuiFixture(int depth = 8) {
        current_ = this;
        EXPECT_EQ(timer_install(), 0);
        EXPECT_EQ(keyboard_install(), 0);
        if (depth == 8) {
            EXPECT_EQ(gfx_set_mode(int(GFX_VGA), 320, 200, 0, 0), 0) << lib_error_text;
            palette_set(&palette_default);
        } else {
            memory_screen(depth);
        }
        gui_hook_mouse_x = [] { return current_->pointer().x; };
        gui_hook_mouse_y = [] { return current_->pointer().y; };
        gui_hook_mouse_buttons = [] { return current_->pointer().buttons; };
        pointer_.push_back({0, 0, 0, 0});
        keyboard_set_input_hooks([] { return current_->timed_key_due() ? -1 : 0; },
                                 [] { return current_->take_timed_key(); });
    }
    ~GuiFixture() override {
        gui_hook_mouse_x = saved_x_;
        gui_hook_mouse_y = saved_y_;
        gui_hook_mouse_buttons = saved_buttons_;
        keyboard_set_input_hooks(nullptr, nullptr);
        if (memory_screen_) {
            screen_bitmap = nullptr;
            gfx_current_driver = nullptr;
            bitmap_destroy(memory_screen_);
        }
        current_ = nullptr;
    }

    double now_ms() { return double(machine_->clock().now()) * 1000.0 / double(pc::PIT_HZ); }

    // The pointer moves to (x, y) with `buttons` held `after_ms` from now.
    void pointer_at(double after_ms, int x, int y, int buttons = 0) {
        pointer_.push_back({now_ms() + after_ms, x, y, buttons});
    }
    // A press and a release `hold_ms` later, at (x, y), starting `after_ms` from now.
    void click_at(double after_ms, int x, int y, double hold_ms = 30, int buttons = 1) {
        pointer_at(after_ms, x, y, buttons);
        pointer_at(after_ms + hold_ms, x, y, 0);
    }
    const PointerAt& pointer() {
        const double t = now_ms();
        const PointerAt* found = &pointer_.front();
        for (const PointerAt& p : pointer_)
            if (p.ms <= t) found = &p;
        return *found;
    }

    // Key codes in the buffer: scancode << 8 | character.
    void keys(std::initializer_list<int> codes) {
        for (int code : codes) key_simulate(code);
    }
    // Keys typed later, `gap_ms` apart, starting `after_ms` from now: they
    // reach the program when its key buffer is empty, so a key the program
    // puts back into the buffer comes first, as when a person types.
    void keys_at(double after_ms, std::initializer_list<int> codes, double gap_ms = 10) {
        double t = now_ms() + after_ms;
        for (int code : codes) {
            timed_keys_.push_back({t, code});
            t += gap_ms;
        }
    }

    // Steps the dialog for `ms` of machine time (or until it closes); true
    // while it still runs.
    bool step_for(DialogRunState* s, double ms) {
        const double end = now_ms() + ms;
        while (now_ms() < end) {
            if (!dialog_step(s)) return false;
            platform_idle();
        }
        return true;
    }
    // A dialog starts as if a joystick direction were held: its first cycle
    // rests 40 ms. Steps past that.
    bool settle(DialogRunState* s) { return step_for(s, 50); }
    // Runs the dialog to its end (at most `ms`); its result index, or -2 when
    // it was still running.
    int run_for(DialogItem* dialog, int focus, double ms) {
        DialogRunState* s = dialog_begin(dialog, focus);
        if (!s) return -3;
        const bool running = step_for(s, ms);
        const int result = dialog_finish(s);
        return running ? -2 : result;
    }

    FreshMachine machine_;

private:
    // A screen in memory at a depth the VGA cannot show, with a driver
    // record that gives its size.
    void memory_screen(int depth) {
        gfx_set_color_depth(depth);
        memory_screen_ = bitmap_create_depth(depth, 320, 200);
        memory_driver_ = gfx_driver_vga;
        memory_driver_.view_width = 320;
        memory_driver_.view_height = 200;
        screen_bitmap = memory_screen_;
        gfx_current_driver = &memory_driver_;
        palette_set(&palette_default);
    }

    struct TimedKey {
        double ms;
        int code;
    };
    bool timed_key_due() { return next_timed_key_ < timed_keys_.size() && timed_keys_[next_timed_key_].ms <= now_ms(); }
    int take_timed_key() {
        if (next_timed_key_ >= timed_keys_.size()) return 0;
        while (!timed_key_due()) platform_idle();
        return timed_keys_[next_timed_key_++].code;
    }

    static inline GuiFixture* current_ = nullptr;
    std::vector<TimedKey> timed_keys_;
    size_t next_timed_key_ = 0;
    std::vector<PointerAt> pointer_;
    Bitmap* memory_screen_ = nullptr;
    GfxDriver memory_driver_{};
    int (*saved_x_)() = gui_hook_mouse_x;
    int (*saved_y_)() = gui_hook_mouse_y;
    int (*saved_buttons_)() = gui_hook_mouse_buttons;
};

}  // namespace vintrel::test
