// The PC keyboard behind the 8042: it turns keys going down and up into the
// set-1 bytes a real keyboard sends (make and break codes, the 0xE0 prefix,
// the fake shifts around the gray keys as Num Lock and Shift require, Print
// Screen and its Alt form, the six bytes of Pause and Ctrl+Break), repeats
// the last key held at the typematic rate (500 ms, 10.9 per second unless
// 0xF3 sets another), and answers the commands the CPU writes to port 0x60:
// 0xED with the LED byte, 0xEE, 0xF2, 0xF3 with the rate byte, 0xF4, 0xF5,
// 0xF6, 0xFF. A reply comes a fixed number of bus cycles after the byte that
// asked for it and goes ahead of any scancode; scancodes follow one another
// about a millisecond apart, as the serial line delivers them.
//
// Keys may go down and up on any thread (the window, the input script);
// everything else runs on the machine's main thread through the controller.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "platform/pc_keys.h"

namespace vintrel::pc {

// Faults a test can make the keyboard show.
enum class KeyboardFault {
    None,
    NoReply,  // bytes from the CPU go unanswered (and unheard)
    Resend,   // bytes from the CPU are answered 0xFE and not taken
};

class PcKeyboard {
public:
    static constexpr uint8_t ACK = 0xFA;
    static constexpr uint8_t RESEND = 0xFE;
    // Bus cycles from a byte written to its reply (far below the 4096 polls
    // a driver waits).
    static constexpr uint64_t REPLY_CYCLES = 24;
    // Clock ticks between two scancode bytes (about 1 ms).
    static constexpr uint64_t BYTE_TICKS = 1193;
    // How long the keyboard waits for the byte after 0xED or 0xF3.
    static constexpr uint64_t PARAMETER_TICKS = 20 * 1193;

    PcKeyboard();

    // ---------------------------------------------------- any thread
    // Queues a key going down or up; false when the queue is full.
    bool press(PcKey key) { return push_event(key, true); }
    bool release(PcKey key) { return push_event(key, false); }
    // Releases every key held (the window lost the focus).
    void release_all();
    // Nothing queued or being sent: every key event so far has been turned
    // into bytes and those have been taken by the controller.
    bool idle() const { return events_pending() == 0 && bytes_pending_.load(std::memory_order_acquire) == 0; }
    // LED byte as last set by 0xED: bit 0 Scroll, 1 Num, 2 Caps Lock.
    uint8_t leds() const { return leds_.load(std::memory_order_relaxed); }
    // Counts the LED bytes received (the window watches it).
    uint32_t led_changes() const { return led_changes_.load(std::memory_order_relaxed); }

    // ---------------------------------------------------- main thread
    // Turns queued key events into bytes and sends the repeats that are due.
    void poll(uint64_t now);
    // The next byte for the controller when one is ready: a reply once its
    // bus cycles have passed, else a scancode byte once its gap has passed.
    bool take_byte(uint64_t now, uint64_t cycles, uint8_t* byte);
    // The tick at which poll or take_byte will have something (CLOCK_NEVER:
    // nothing planned; a reply waits for bus cycles, not ticks).
    uint64_t next_due() const;
    // A byte the CPU wrote to port 0x60.
    void receive(uint8_t byte, uint64_t now, uint64_t cycles);
    // Raw bytes as if the keyboard sent them (tests).
    void send_bytes(const uint8_t* bytes, size_t count);

    void set_fault(KeyboardFault fault, int count = -1);
    bool scanning() const { return scanning_; }
    uint64_t typematic_delay_ticks() const { return repeat_delay_; }
    uint64_t typematic_period_ticks() const { return repeat_period_; }

private:
    struct Event {
        PcKey key;
        bool down;
    };
    static constexpr int EVENT_SLOTS = 256;
    static constexpr int BYTE_SLOTS = 512;
    static constexpr int REPLY_SLOTS = 8;

    bool push_event(PcKey key, bool down);
    int events_pending() const {
        return int(event_write_.load(std::memory_order_acquire) - event_read_.load(std::memory_order_acquire));
    }
    void key_event(PcKey key, bool down, uint64_t now);
    void send_make(PcKey key, bool repeat);
    void send_break(PcKey key);
    bool queue(std::initializer_list<uint8_t> bytes);
    void reply(uint8_t byte, uint64_t cycles);
    void set_defaults();
    void set_typematic(uint8_t rate);
    bool held(PcKey key) const;
    bool shift_held() const { return held(PC_KEY_LSHIFT) || held(PC_KEY_RSHIFT); }
    bool holding_scancodes(uint64_t now) const;

    // Key events from any thread: producers take the lock, the main thread
    // reads without it.
    std::mutex producers_;
    Event events_[EVENT_SLOTS] = {};
    std::atomic<uint32_t> event_write_{0};
    std::atomic<uint32_t> event_read_{0};
    std::atomic<int> bytes_pending_{0};
    std::atomic<uint8_t> leds_{0};
    std::atomic<uint32_t> led_changes_{0};
    std::atomic<bool> release_all_{false};

    // Main thread.
    bool down_[0x300] = {};
    uint8_t bytes_[BYTE_SLOTS] = {};
    int byte_head_ = 0, byte_count_ = 0;
    uint8_t replies_[REPLY_SLOTS] = {};
    int reply_head_ = 0, reply_count_ = 0;
    uint64_t reply_ready_cycle_ = 0;
    uint64_t next_byte_tick_ = 0;  // no scancode byte before this
    uint8_t awaiting_ = 0;          // 0xED or 0xF3 while its byte is awaited
    uint64_t awaiting_until_ = 0;
    bool scanning_ = true;
    PcKey repeating_ = PC_KEY_NONE;
    uint64_t next_repeat_ = ~uint64_t(0);
    uint64_t repeat_delay_ = 0, repeat_period_ = 0;
    KeyboardFault fault_ = KeyboardFault::None;
    int fault_count_ = -1;
};

}  // namespace vintrel::pc
