// A fresh machine set up as the test program leaves it before a menu entry
// runs: 320x200 VGA, the test palette, patterns and sprite, the 10 ms test
// clock, keyboard and mouse installed. A timeline of machine time presses
// keys, moves and clicks the mouse and looks at the screen while an entry
// runs.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/interrupts.h"
#include "platform/keyboard_controller.h"
#include "platform/mouse_driver.h"
#include "platform/pc_keys.h"
#include "support/fresh_machine.h"
#include "test/drawing/drawing_tests.h"

namespace vintrel::test {

class DrawingFixture : public ::testing::Test {
protected:
    DrawingFixture() : m_(mouse_machine()) {
        config_cleanup();
        EXPECT_EQ(timer_install(), 0);
        EXPECT_EQ(keyboard_install(), 0);
        EXPECT_GT(mouse_install(), 0);
        EXPECT_EQ(gfx_set_mode(int(GFX_VGA), 320, 200, 0, 0), 0) << lib_error_text;
        test_build_palette(&test_palette);
        palette_set(&test_palette);
        EXPECT_EQ(timer_add_callback(test_tick, 10), 0);
        test_origin_x = (screen_bitmap->width - 320) / 2;
        test_origin_y = (screen_bitmap->height - 200) / 2;
        test_make_patterns_and_sprite();
        test_draw_mode = 0;
        test_profiling = 0;
        test_count = 0;
        test_last_rate = 0;
        srand(1);
        source_ = m_->clock().add_event_source();
        m_->interrupts().add_poller(this, &DrawingFixture::poll);
    }
    ~DrawingFixture() override {
        m_->interrupts().remove_poller(this);
        if (cost_.source >= 0) {
            m_->interrupts().remove_poller(&cost_);
            m_->clock().set_due(cost_.source, pc::CLOCK_NEVER);
        }
        m_->clock().set_due(source_, pc::CLOCK_NEVER);
        test_destroy_patterns_and_sprite();
        test_free_tables();
        test_draw_mode = 0;
        timer_remove_callback(test_tick);
    }

    double now_ms() { return double(m_->clock().now()) * 1000.0 / double(pc::PIT_HZ); }

    // `action` runs `after_ms` after the previous one on the timeline ran
    // (or after now, for the first).
    void then(double after_ms, std::function<void()> action) { when(after_ms, nullptr, std::move(action)); }
    // The same once `ready` holds, looked at every 10 ms from then on.
    void when(double after_ms, std::function<bool()> ready, std::function<void()> action) {
        events_.push_back({after_ms, std::move(ready), std::move(action)});
        if (next_ == events_.size() - 1) schedule(now_ms() + after_ms);
    }
    void key(double after_ms, const char* name, int times = 1) {
        for (int i = 0; i < times; ++i)
            then(i ? 10 : after_ms, [this, name] {
                const pc::PcKey k = pc::pc_key_by_name(name);
                m_->keyboard().keyboard().press(k);
                m_->keyboard().keyboard().release(k);
            });
    }
    void mouse_to(double after_ms, int x, int y) { then(after_ms, [this, x, y] { m_->mouse().move_to(x, y); }); }
    void buttons(double after_ms, int b) { then(after_ms, [this, b] { m_->mouse().set_buttons(b); }); }
    bool timeline_done() const { return next_ == events_.size(); }
    // Every idle call (and port access) of the program costs `ticks` more of machine time, as
    // if each drawing call took that long: a timing of slow calls reaches
    // its two seconds after fewer of them.
    void cost_per_idle(uint64_t ticks) {
        cost_.ticks = ticks;
        cost_.machine = &*m_;
        if (cost_.source < 0) {
            cost_.source = m_->clock().add_event_source();
            m_->interrupts().add_poller(&cost_, &DrawingFixture::charge);
        }
        m_->clock().set_due(cost_.source, m_->clock().now() + 1);
    }

    // The screen's pixels, row by row.
    static std::vector<int> screen_pixels() {
        std::vector<int> out;
        for (int y = 0; y < screen_bitmap->height; ++y)
            for (int x = 0; x < screen_bitmap->width; ++x) out.push_back(getpixel(screen_bitmap, x, y));
        return out;
    }
    static int pixel(int x, int y) { return getpixel(screen_bitmap, x, y); }

    FreshMachine m_;

private:
    struct Event {
        double after_ms;
        std::function<bool()> ready;
        std::function<void()> action;
    };
    void schedule(double ms) {
        due_ = uint64_t(ms * double(pc::PIT_HZ) / 1000.0);
        m_->clock().set_due(source_, due_);
        m_->interrupts().note_pending();
    }
    static pc::MachineConfig mouse_machine() {
        pc::MachineConfig config = manual_config();
        config.mouse_buttons = 3;
        return config;
    }
    static void poll(void* self, uint64_t now) {
        auto* f = static_cast<DrawingFixture*>(self);
        while (f->next_ < f->events_.size() && f->due_ <= now) {
            Event& e = f->events_[f->next_];
            if (e.ready && !e.ready()) {
                f->due_ = now + pc::PIT_HZ / 100;
                break;
            }
            ++f->next_;
            e.action();
            if (f->next_ < f->events_.size())
                f->due_ = now + uint64_t(f->events_[f->next_].after_ms * double(pc::PIT_HZ) / 1000.0);
        }
        f->m_->clock().set_due(f->source_, f->next_ < f->events_.size() ? f->due_ : pc::CLOCK_NEVER);
    }
    struct Cost {
        pc::Machine* machine = nullptr;
        uint64_t ticks = 0;
        int source = -1;
    };
    static void charge(void* self, uint64_t) {
        auto* c = static_cast<Cost*>(self);
        // The main program's calls only: time taken inside an interrupt
        // handler would raise the next interrupt at once, for ever.
        if (c->machine->interrupts().depth() == 0) c->machine->clock().advance(c->ticks);
        c->machine->clock().set_due(c->source, c->machine->clock().now() + 1);
    }
    std::vector<Event> events_;
    size_t next_ = 0;
    uint64_t due_ = 0;
    int source_ = -1;
    Cost cost_;
};

}  // namespace vintrel::test
