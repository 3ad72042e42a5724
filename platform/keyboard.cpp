// The PC keyboard: key events to set-1 bytes, typematic repeat, commands.
#include "platform/keyboard.h"

#include "platform/clock.h"

namespace vintrel::pc {

namespace {

// Key events cross two rings on the way to the controller. push_event fills the event ring from
// any thread, and poll drains it on the main thread through key_event, whose send_make and
// send_break put scancode bytes in the byte ring. take_byte hands those bytes out one at a time,
// but replies queued by receive go first and hold them back. Events must be drained in order,
// because the bytes of a key depend on the Shift, Ctrl and Alt states that earlier events left in
// down_, and on the Num Lock bit last set through receive.
constexpr uint8_t DEFAULT_TYPEMATIC = 0x2B;  // 500 ms, 10.9 per second
constexpr uint8_t LED_NUM = 0x02;

// The gray cursor block: sent with fake shifts so that a driver that knows
// only the keypad sees the cursor function, whatever Num Lock and Shift say.
bool is_gray(PcKey key) {
    if (!pc_key_extended(key)) return false;
    switch (pc_key_code(key)) {
    case 0x47: case 0x48: case 0x49: case 0x4B: case 0x4D:
    case 0x4F: case 0x50: case 0x51: case 0x52: case 0x53: return true;
    default: return false;
    }
}

}  // namespace

PcKeyboard::PcKeyboard() { set_defaults(); }

bool PcKeyboard::push_event(PcKey key, bool down) {
    // Keys index down_, which has 0x300 entries, so larger values are refused before key_event can
    // use them.
    if (key == PC_KEY_NONE || key >= 0x300) return false;
    std::lock_guard<std::mutex> lock(producers_);
    uint32_t w = event_write_.load(std::memory_order_relaxed);
    // The two indexes run freely and wrap at 2^32; their unsigned difference is still the number
    // of waiting events. With write at 2 and read at 0xFFFFFFFE it is 4.
    if (w - event_read_.load(std::memory_order_acquire) >= uint32_t(EVENT_SLOTS)) return false;
    events_[w % EVENT_SLOTS] = Event{key, down};
    // Stored after the slot is filled; the release pairs with the acquire in poll, which therefore
    // sees a complete event.
    event_write_.store(w + 1, std::memory_order_release);
    return true;
}

// Only sets a flag, because down_ belongs to the main thread; poll makes the releases.
void PcKeyboard::release_all() { release_all_.store(true, std::memory_order_release); }

void PcKeyboard::poll(uint64_t now) {
    if (release_all_.exchange(false, std::memory_order_acq_rel)) {
        for (PcKey key = 1; key < 0x300; ++key)
            if (down_[key]) key_event(key, false, now);
    }
    uint32_t r = event_read_.load(std::memory_order_relaxed);
    const uint32_t w = event_write_.load(std::memory_order_acquire);
    // One event adds at most six bytes (Pause, or a gray key with both Shifts held), so the margin
    // of 16 always takes a whole event.
    for (; r != w; ++r) {
        // Only as many events as there is room for their bytes: the rest
        // wait for the next poll.
        if (byte_count_ > BYTE_SLOTS - 16) break;
        const Event& e = events_[r % EVENT_SLOTS];
        key_event(e.key, e.down, now);
    }
    // The slots are given back only now, since key_event worked from references into them and a
    // producer may overwrite them at once.
    event_read_.store(r, std::memory_order_release);

    if (repeating_ != PC_KEY_NONE && now >= next_repeat_) {
        // A keyboard whose bytes are not being taken keeps no more than a few.
        if (scanning_ && byte_count_ < 8) send_make(repeating_, true);
        // However late the poll, one make is sent and the deadline moves past now in whole
        // periods. Due at 1000 with a period of 400 and polled at 1900: 900 / 400 + 1 = 3 periods,
        // next at 2200.
        uint64_t periods = (now - next_repeat_) / repeat_period_ + 1;
        next_repeat_ += periods * repeat_period_;
    }
}

void PcKeyboard::key_event(PcKey key, bool down, uint64_t now) {
    if (down_[key] == down && !down) return;
    // With scanning off no bytes are made, but down_ is kept up to date so that held() is right
    // when scanning comes back on.
    if (!scanning_) {
        down_[key] = down;
        return;
    }
    if (down) {
        bool first = !down_[key];
        down_[key] = true;
        if (!first) return;  // already down: the typematic repeats it
        send_make(key, false);
        if (key == PC_KEY_PAUSE) {
            repeating_ = PC_KEY_NONE;
        } else {
            // The newest key pressed takes over the repeat; releasing an older one leaves it
            // running.
            repeating_ = key;
            next_repeat_ = now + repeat_delay_;
        }
    } else {
        down_[key] = false;
        send_break(key);
        if (repeating_ == key) {
            repeating_ = PC_KEY_NONE;
            next_repeat_ = ~uint64_t(0);
        }
    }
}

bool PcKeyboard::held(PcKey key) const { return down_[key]; }

// A sequence goes in whole or not at all, so a full ring does not part an 0xE0 prefix from its
// code.
bool PcKeyboard::queue(std::initializer_list<uint8_t> bytes) {
    if (byte_count_ + int(bytes.size()) > BYTE_SLOTS) return false;
    for (uint8_t b : bytes) bytes_[(byte_head_ + byte_count_++) % BYTE_SLOTS] = b;
    // A copy of the count for idle(), which other threads may call.
    bytes_pending_.store(byte_count_, std::memory_order_release);
    return true;
}

void PcKeyboard::send_make(PcKey key, bool repeat) {
    const uint8_t code = pc_key_code(key);
    if (key == PC_KEY_PAUSE) {
        if (held(PC_KEY_LCTRL) || held(PC_KEY_RCTRL)) queue({0xE0, 0x46, 0xE0, 0xC6});  // Ctrl+Break
        else queue({0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5});
        return;
    }
    if (key == PC_KEY_PRINTSCREEN) {
        if (held(PC_KEY_LALT) || held(PC_KEY_RALT)) queue({0x54});  // SysRq
        else if (repeat || shift_held() || held(PC_KEY_LCTRL) || held(PC_KEY_RCTRL)) queue({0xE0, 0x37});
        else queue({0xE0, 0x2A, 0xE0, 0x37});
        return;
    }
    if (!pc_key_extended(key)) {
        queue({code});
        return;
    }
    // With Num Lock on and no Shift held, gray 0x48 goes out as E0 2A E0 48. With Num Lock off and
    // left Shift held it is E0 AA E0 48. Num Lock and Shift together cancel out and need no fake
    // shift. Repeats leave the fakes out, as those of the first make still hold.
    if (!repeat && (is_gray(key) || key == PC_KEY_KPSLASH)) {
        const bool num_lock = (leds() & LED_NUM) != 0;
        if (shift_held() && !(num_lock && is_gray(key))) {
            // The keyboard takes Shift away for the gray key.
            if (held(PC_KEY_LSHIFT)) queue({0xE0, 0xAA});
            if (held(PC_KEY_RSHIFT)) queue({0xE0, 0xB6});
        } else if (num_lock && is_gray(key) && !shift_held()) {
            queue({0xE0, 0x2A});  // and adds one under Num Lock
        }
    }
    queue({0xE0, code});
}

void PcKeyboard::send_break(PcKey key) {
    const uint8_t code = uint8_t(pc_key_code(key) | 0x80);
    if (key == PC_KEY_PAUSE) return;  // Pause sends everything when pressed
    if (key == PC_KEY_PRINTSCREEN) {
        if (held(PC_KEY_LALT) || held(PC_KEY_RALT)) queue({0xD4});
        else if (shift_held() || held(PC_KEY_LCTRL) || held(PC_KEY_RCTRL)) queue({0xE0, 0xB7});
        else queue({0xE0, 0xB7, 0xE0, 0xAA});
        return;
    }
    if (!pc_key_extended(key)) {
        queue({code});
        return;
    }
    // The reverse order of send_make: first the key's break, then the fake shift is undone, as in
    // E0 C8 E0 AA. The modifiers and LEDs are looked at afresh here, as they stand at the release.
    queue({0xE0, code});
    if (is_gray(key) || key == PC_KEY_KPSLASH) {
        const bool num_lock = (leds() & LED_NUM) != 0;
        if (shift_held() && !(num_lock && is_gray(key))) {
            if (held(PC_KEY_LSHIFT)) queue({0xE0, 0x2A});
            if (held(PC_KEY_RSHIFT)) queue({0xE0, 0x36});
        } else if (num_lock && is_gray(key) && !shift_held()) {
            queue({0xE0, 0xAA});
        }
    }
}

bool PcKeyboard::holding_scancodes(uint64_t now) const {
    // While a command is answered, or its parameter awaited, the keyboard
    // sends no scancodes: the replies must reach the driver's polling loop.
    return reply_count_ > 0 || (awaiting_ && now < awaiting_until_);
}

bool PcKeyboard::take_byte(uint64_t now, uint64_t cycles, uint8_t* byte) {
    if (reply_count_ > 0) {
        if (cycles < reply_ready_cycle_) return false;
        *byte = replies_[reply_head_];
        reply_head_ = (reply_head_ + 1) % REPLY_SLOTS;
        --reply_count_;
        reply_ready_cycle_ = cycles + 1;
        return true;
    }
    if (byte_count_ == 0 || holding_scancodes(now) || now < next_byte_tick_) return false;
    *byte = bytes_[byte_head_];
    byte_head_ = (byte_head_ + 1) % BYTE_SLOTS;
    --byte_count_;
    bytes_pending_.store(byte_count_, std::memory_order_release);
    // The gap runs from the moment a byte is taken, not from when it was queued; replies neither
    // wait for it nor restart it.
    next_byte_tick_ = now + BYTE_TICKS;
    return true;
}

uint64_t PcKeyboard::next_due() const {
    uint64_t due = CLOCK_NEVER;
    if (event_write_.load(std::memory_order_acquire) != event_read_.load(std::memory_order_relaxed)) due = 0;
    // Scancodes behind an unread reply get no tick, because replies are timed in bus cycles.
    if (byte_count_ > 0 && reply_count_ == 0) {
        uint64_t at = next_byte_tick_;
        if (awaiting_ && awaiting_until_ > at) at = awaiting_until_;
        if (at < due) due = at;
    }
    if (repeating_ != PC_KEY_NONE && next_repeat_ < due) due = next_repeat_;
    return due;
}

void PcKeyboard::reply(uint8_t byte, uint64_t cycles) {
    if (reply_count_ == REPLY_SLOTS) return;
    // Only the first reply starts the wait; take_byte makes each later one ready a cycle after the
    // one before it was taken.
    if (reply_count_ == 0) reply_ready_cycle_ = cycles + REPLY_CYCLES;
    replies_[(reply_head_ + reply_count_++) % REPLY_SLOTS] = byte;
}

void PcKeyboard::receive(uint8_t byte, uint64_t now, uint64_t cycles) {
    if (fault_ != KeyboardFault::None && fault_count_ != 0) {
        // A negative count never runs down, so the fault lasts until set_fault changes it. A count
        // of 2 spoils two bytes and the third is handled normally.
        if (fault_count_ > 0) --fault_count_;
        if (fault_ == KeyboardFault::Resend) reply(RESEND, cycles);
        return;
    }
    // A new command drops the replies the CPU did not read.
    reply_count_ = 0;
    // Inside the window any byte is the parameter, even one that is also a command code; after it,
    // the same byte is read as a new command.
    if (awaiting_ && now < awaiting_until_) {
        uint8_t command = awaiting_;
        awaiting_ = 0;
        if (command == 0xED) {
            leds_.store(uint8_t(byte & 7), std::memory_order_relaxed);
            led_changes_.fetch_add(1, std::memory_order_relaxed);
        } else {
            set_typematic(byte);
        }
        reply(ACK, cycles);
        return;
    }
    awaiting_ = 0;
    switch (byte) {
    case 0xED:
    case 0xF3:
        awaiting_ = byte;
        awaiting_until_ = now + PARAMETER_TICKS;
        reply(ACK, cycles);
        break;
    case 0xEE: reply(0xEE, cycles); break;  // echo
    case 0xF2:                              // identify: an MF2 keyboard
        reply(ACK, cycles);
        reply(0xAB, cycles);
        reply(0x83, cycles);
        break;
    case 0xF4:
        scanning_ = true;
        reply(ACK, cycles);
        break;
    case 0xF5:
        set_defaults();
        scanning_ = false;
        reply(ACK, cycles);
        break;
    case 0xF6:
        set_defaults();
        reply(ACK, cycles);
        break;
    case 0xFF:
        set_defaults();
        leds_.store(0, std::memory_order_relaxed);
        led_changes_.fetch_add(1, std::memory_order_relaxed);
        scanning_ = true;
        reply(ACK, cycles);
        reply(0xAA, cycles);  // self-test passed
        break;
    default: reply(RESEND, cycles); break;
    }
}

void PcKeyboard::send_bytes(const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count && byte_count_ < BYTE_SLOTS; ++i) bytes_[(byte_head_ + byte_count_++) % BYTE_SLOTS] = bytes[i];
    bytes_pending_.store(byte_count_, std::memory_order_release);
}

void PcKeyboard::set_fault(KeyboardFault fault, int count) {
    fault_ = fault;
    fault_count_ = count;
}

// Drops unsent scancodes and stops the repeat, but leaves down_, the LEDs and scanning_ alone;
// receive changes the last two itself where a command calls for it.
void PcKeyboard::set_defaults() {
    set_typematic(DEFAULT_TYPEMATIC);
    byte_head_ = 0;
    byte_count_ = 0;
    bytes_pending_.store(0, std::memory_order_release);
    repeating_ = PC_KEY_NONE;
    next_repeat_ = ~uint64_t(0);
}

void PcKeyboard::set_typematic(uint8_t rate) {
    // Delay (n + 1) x 250 ms; period (8 + A) x 2^B x 4.17 ms.
    repeat_delay_ = uint64_t(((rate >> 5) & 3) + 1) * 250 * PIT_HZ / 1000;
    repeat_period_ = uint64_t((8 + (rate & 7)) << ((rate >> 3) & 3)) * 417 * PIT_HZ / 100000;
}

}  // namespace vintrel::pc
