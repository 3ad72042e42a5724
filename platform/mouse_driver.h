// The resident mouse driver behind interrupt 0x33 and the serial mouse it
// reads on IRQ 4. Functions (AX): 0x00 reset and detect, 0x01 / 0x02 show
// and hide the driver's own cursor (accepted, nothing drawn), 0x03 buttons
// and position, 0x04 set position, 0x07 / 0x08 horizontal and vertical
// range, 0x0B motion counters, 0x0C event handler, 0x0F mickeys per 8 pixels.
//
// Positions are in 1/8 pixel, moved by mickeys * 8 / ratio pixels and
// clamped to the ranges. One pair of 16-bit wrapping mickey counters is
// reported in SI / DI to the event handler and returned and cleared by 0x0B.
// Motion and buttons come from any thread (the window, the input script);
// the driver's interrupt takes them on the machine's main thread, updates
// its state first and then calls the event handler (a real-mode callback)
// with interrupts off and nothing held, so the handler may call interrupt
// 0x33 itself.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "vintrel/platform.h"

namespace vintrel::pc {

class Machine;

// What is plugged in: no driver at all, or a driver reporting 2 or 3
// buttons, or one that reports 0xFFFF (meaning two).
enum class MouseKind { None, TwoButtons, ThreeButtons, TwoButtonsFFFF };

class MouseDriver {
public:
    static constexpr int IRQ = 4;
    // Event condition bits (AX of the event handler, the event mask).
    static constexpr uint16_t MOVED = 0x01;

    MouseDriver(Machine& machine, MouseKind kind);
    MouseDriver(const MouseDriver&) = delete;
    MouseDriver& operator=(const MouseDriver&) = delete;

    MouseKind kind() const { return kind_; }

    // ---------------------------------------------------- any thread
    // The mouse moved by (dx, dy) mickeys; buttons go to `buttons` (bit 0
    // left, 1 right, 2 middle). False when the queue is full.
    bool move(int dx, int dy) { return push(Event{Event::Motion, dx, dy, 0}); }
    bool set_buttons(int buttons);
    // Puts the position on pixel (x, y) as two movements the event handler
    // sees one after the other: far up and left into the corner of the
    // range, then to (x, y) exactly, reported as 2 mickeys per pixel (what
    // a program counting mickeys at its default speed turns back into x, y).
    bool move_to(int x, int y);
    bool press(int button) { return set_buttons(button_state_.load() | button); }
    bool release(int button) { return set_buttons(button_state_.load() & ~button); }
    // Buttons as last queued (what a new press or release starts from).
    int queued_buttons() const { return button_state_.load(); }
    // Nothing queued that the driver has not taken.
    bool idle() const { return read_.load(std::memory_order_acquire) == write_.load(std::memory_order_acquire); }
    // Where the driver's position is, in pixels (for the window and scripts).
    int pixel_x() const { return pixel_x_.load(std::memory_order_relaxed); }
    int pixel_y() const { return pixel_y_.load(std::memory_order_relaxed); }
    // Mickeys that move the position by one pixel horizontally and
    // vertically at the ratio now set.
    int ratio_x() const { return ratio_x_.load(std::memory_order_relaxed); }
    int ratio_y() const { return ratio_y_.load(std::memory_order_relaxed); }

    // ---------------------------------------------------- main thread
    void interrupt();
    uint16_t event_mask() const { return event_mask_; }
    uint16_t counter_x() const { return uint16_t(count_x_); }
    uint16_t counter_y() const { return uint16_t(count_y_); }
    int calls() const { return calls_; }  // event-handler invocations so far

private:
    struct Event {
        enum Kind { Motion, Buttons, Place } kind;
        int a, b;     // motion in mickeys, or the place in pixels
        int buttons;  // Buttons: the new state
    };
    static constexpr int EVENT_SLOTS = 1024;

    static void service(void* self, RealModeRegs& regs);
    static void poll_device(void* self, uint64_t now);
    bool push(const Event& event);
    void reset();
    void apply_motion(int dx, int dy);
    void clamp();
    void publish_position();
    void call_handler(uint16_t condition);

    Machine& machine_;
    MouseKind kind_;

    std::mutex producers_;
    Event events_[EVENT_SLOTS] = {};
    std::atomic<uint32_t> write_{0};
    std::atomic<uint32_t> read_{0};
    std::atomic<int> button_state_{0};
    std::atomic<int> pixel_x_{0}, pixel_y_{0};
    std::atomic<int> ratio_x_{8}, ratio_y_{16};

    // Main thread.
    bool raised_ = false;
    int x_ = 0, y_ = 0;  // 1/8 pixel
    int rest_x_ = 0, rest_y_ = 0;  // motion not yet worth 1/8 pixel, in mickeys * 64
    int min_x_ = 0, max_x_ = 0, min_y_ = 0, max_y_ = 0;
    int buttons_ = 0;
    int16_t count_x_ = 0, count_y_ = 0;
    uint16_t event_mask_ = 0;
    uint16_t handler_segment_ = 0, handler_offset_ = 0;
    int calls_ = 0;
};

// The power-on handler of IRQ 4 (the current machine's mouse driver).
void mouse_driver_interrupt();

}  // namespace vintrel::pc
