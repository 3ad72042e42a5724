// The mouse driver (interrupt 0x33) and its serial mouse on IRQ 4.
#include "platform/mouse_driver.h"

#include <algorithm>

#include "platform/dpmi_host.h"
#include "platform/interrupts.h"
#include "platform/machine.h"
#include "platform/pic.h"

namespace vintrel::pc {

namespace {

// Condition bits go in pairs per button, shifted up from here: press then release is 0x02/0x04 for
// button 0, 0x08/0x10 for button 1 and 0x20/0x40 for button 2.
constexpr uint16_t LEFT_DOWN = 0x02;
constexpr int SCREEN_W = 640, SCREEN_H = 480;
// Far enough to reach the corner of any range from anywhere in it.
constexpr int CORNER_MICKEYS = 16000;

uint16_t low16(uint32_t r) { return uint16_t(r); }
// Replaces only the low half, so a caller's upper 16 register bits survive.
void set16(uint32_t& r, uint16_t v) { r = (r & 0xFFFF0000u) | v; }

}  // namespace

// The vector entry takes no argument, so it finds the driver through the current machine.
void mouse_driver_interrupt() { machine().mouse().interrupt(); }

// State is reset even when there is no mouse, so the position stays readable; the interrupt 0x33
// hook, the IRQ vector and the poller are installed only for a real kind.
MouseDriver::MouseDriver(Machine& machine, MouseKind kind) : machine_(machine), kind_(kind) {
    reset();
    if (kind_ == MouseKind::None) return;
    machine_.hook_real_interrupt(0x33, RealService{&MouseDriver::service, this});
    machine_.interrupts().set_power_on_vector(
        machine_.pic().vector_base() + IRQ,
        FarPtr{SELECTOR_CODE, reinterpret_cast<uintptr_t>(&mouse_driver_interrupt)});
    machine_.interrupts().add_poller(this, &MouseDriver::poll_device);
}

bool MouseDriver::set_buttons(int buttons) {
    // Stored before queueing, so this holds the latest buttons even when the event is refused.
    button_state_.store(buttons & 7);
    return push(Event{Event::Buttons, 0, 0, buttons & 7});
}

// Queues a sweep into the top left corner and then the placement, so a program that adds up
// mickeys and one that reads the position both follow. False when two slots are not free.
bool MouseDriver::move_to(int x, int y) {
    if (kind_ == MouseKind::None) return false;
    std::lock_guard<std::mutex> lock(producers_);
    const uint32_t w = write_.load(std::memory_order_relaxed);
    if (w + 2 - read_.load(std::memory_order_acquire) > EVENT_SLOTS) return false;
    events_[w % EVENT_SLOTS] = Event{Event::Motion, -CORNER_MICKEYS, -CORNER_MICKEYS, 0};
    events_[(w + 1) % EVENT_SLOTS] = Event{Event::Place, x, y, 0};
    // One store publishes both events, so the consumer can't see the sweep without its placement.
    write_.store(w + 2, std::memory_order_release);
    machine_.interrupts().kick();
    return true;
}

bool MouseDriver::push(const Event& event) {
    // No driver: nobody takes what the mouse does.
    if (kind_ == MouseKind::None) return false;
    {
        std::lock_guard<std::mutex> lock(producers_);
        const uint32_t w = write_.load(std::memory_order_relaxed);
        // The counters run freely and only the index is reduced, so the unsigned difference is the
        // fill level even after they wrap. A full queue refuses the event.
        if (w - read_.load(std::memory_order_acquire) >= EVENT_SLOTS) return false;
        events_[w % EVENT_SLOTS] = event;
        write_.store(w + 1, std::memory_order_release);
    }
    machine_.interrupts().kick();
    return true;
}

void MouseDriver::poll_device(void* self, uint64_t) {
    auto* mouse = static_cast<MouseDriver*>(self);
    // One interrupt at a time: raised_ stays set until interrupt() clears it, and that one
    // interrupt drains whatever has been queued by then.
    if (mouse->raised_ || mouse->idle()) return;
    mouse->raised_ = true;
    mouse->machine_.pic().raise(IRQ);
    mouse->machine_.interrupts().note_pending();
}

void MouseDriver::reset() {
    // Positions are in 1/8 pixel: x runs from 0 to 5112 and starts at 2560, which is pixel 320.
    min_x_ = 0;
    max_x_ = (SCREEN_W - 1) * 8;
    min_y_ = 0;
    max_y_ = (SCREEN_H - 1) * 8;
    x_ = SCREEN_W / 2 * 8;
    y_ = SCREEN_H / 2 * 8;
    rest_x_ = rest_y_ = 0;
    ratio_x_.store(8);
    ratio_y_.store(16);
    count_x_ = count_y_ = 0;
    event_mask_ = 0;
    handler_segment_ = handler_offset_ = 0;
    publish_position();
}

void MouseDriver::publish_position() {
    pixel_x_.store(x_ >> 3, std::memory_order_relaxed);
    pixel_y_.store(y_ >> 3, std::memory_order_relaxed);
}

// Needs min <= max on both axes, which reset() and the sorted limits of functions 7 and 8 keep.
void MouseDriver::clamp() {
    x_ = std::clamp(x_, min_x_, max_x_);
    y_ = std::clamp(y_, min_y_, max_y_);
    publish_position();
}

void MouseDriver::apply_motion(int dx, int dy) {
    // Added as unsigned 16-bit values, so the counters wrap instead of overflowing.
    count_x_ = int16_t(uint16_t(count_x_) + uint16_t(dx));
    // With ratio 16, 3 mickeys give 192 / 16 = 12, or 1.5 pixels. With ratio 100, 1 mickey moves
    // nothing and leaves 64; the next makes 128, moves 1 and leaves 28.
    count_y_ = int16_t(uint16_t(count_y_) + uint16_t(dy));
    // mickeys * 8 / ratio pixels, in 1/8 pixel, keeping what is left over.
    const int64_t tx = int64_t(dx) * 64 + rest_x_, ty = int64_t(dy) * 64 + rest_y_;
    const int rx = std::max(1, ratio_x_.load()), ry = std::max(1, ratio_y_.load());
    x_ += int(tx / rx);
    y_ += int(ty / ry);
    rest_x_ = int(tx % rx);
    rest_y_ = int(ty % ry);
    clamp();
}

void MouseDriver::interrupt() {
    {
        PlatformCall call(machine_.interrupts());
        // Cleared before the queue is drained, so an event arriving after the last look at it can
        // raise the interrupt again.
        raised_ = false;
        machine_.pic().end_of_interrupt();
    }
    // Each round gathers one condition and calls the handler after the PlatformCall scope has
    // closed. Two motions and then a press give two calls, first MOVED, then 0x02. A round that
    // gathers nothing has emptied the queue it saw.
    for (;;) {
        uint16_t condition = 0;
        {
            PlatformCall call(machine_.interrupts());
            // Movements in a row make one event; a button change or a placed
            // position ends it, so every press and release is seen.
            uint32_t r = read_.load(std::memory_order_relaxed);
            const uint32_t w = write_.load(std::memory_order_acquire);
            while (r != w) {
                const Event e = events_[r % EVENT_SLOTS];
                // The event is left unread and opens the next round.
                if (e.kind != Event::Motion && condition) break;
                ++r;
                if (e.kind == Event::Motion) {
                    apply_motion(e.a, e.b);
                    condition |= MOVED;
                    continue;
                }
                if (e.kind == Event::Place) {
                    // Only the mickey counters matter here: 2 per pixel from the corner. The
                    // position this computes is overwritten next.
                    apply_motion(2 * e.a, 2 * e.b);
                    x_ = e.a * 8;
                    y_ = e.b * 8;
                    rest_x_ = rest_y_ = 0;
                    clamp();
                    condition |= MOVED;
                    break;
                }
                const int buttons = kind_ == MouseKind::ThreeButtons ? e.buttons : e.buttons & 3;
                for (int b = 0; b < 3; ++b) {
                    const int bit = 1 << b;
                    if ((buttons & bit) && !(buttons_ & bit)) condition |= uint16_t(LEFT_DOWN << (2 * b));
                    if (!(buttons & bit) && (buttons_ & bit)) condition |= uint16_t(LEFT_DOWN << (2 * b + 1));
                }
                buttons_ = buttons;
                // An event that changes no button reports nothing, so the draining goes on.
                if (condition) break;
            }
            // Frees the slots for the producers only after their events have been copied out.
            read_.store(r, std::memory_order_release);
        }
        if (!condition) return;
        call_handler(condition);
    }
}

void MouseDriver::call_handler(uint16_t condition) {
    // The mask decides whether the handler is called; the handler then gets the whole condition,
    // unmasked bits included.
    if (!(condition & event_mask_) || (!handler_segment_ && !handler_offset_)) return;
    RealModeRegs regs{};
    regs.eax = condition;
    regs.ebx = uint32_t(buttons_);
    regs.ecx = uint16_t(x_);
    regs.edx = uint16_t(y_);
    regs.esi = uint16_t(count_x_);
    regs.edi = uint16_t(count_y_);
    ++calls_;
    // With interrupts off (as the interrupt runs) and nothing held: the
    // handler may call interrupt 0x33 again.
    machine_.dpmi().invoke_real_callback(handler_segment_, handler_offset_, regs);
}

void MouseDriver::service(void* self_pointer, RealModeRegs& regs) {
    auto* self = static_cast<MouseDriver*>(self_pointer);
    const uint16_t cx = low16(regs.ecx), dx = low16(regs.edx);
    switch (low16(regs.eax)) {
    case 0x00:
        self->reset();
        set16(regs.eax, 0xFFFF);
        set16(regs.ebx, self->kind_ == MouseKind::ThreeButtons ? 3 : self->kind_ == MouseKind::TwoButtons ? 2 : 0xFFFF);
        break;
    case 0x01:
    case 0x02: break;
    case 0x03:
        set16(regs.ebx, uint16_t(self->buttons_));
        set16(regs.ecx, uint16_t(self->x_));
        set16(regs.edx, uint16_t(self->y_));
        break;
    case 0x04:
        // Taken as signed 1/8 pixels, like the values function 3 returns, then held to the current
        // range.
        self->x_ = int16_t(cx);
        self->y_ = int16_t(dx);
        self->rest_x_ = self->rest_y_ = 0;
        self->clamp();
        break;
    case 0x07:
    case 0x08: {
        // The limits may come in either order.
        const int lo = std::min<int>(int16_t(cx), int16_t(dx)), hi = std::max<int>(int16_t(cx), int16_t(dx));
        if (low16(regs.eax) == 0x07) {
            self->min_x_ = lo;
            self->max_x_ = hi;
        } else {
            self->min_y_ = lo;
            self->max_y_ = hi;
        }
        self->clamp();
        break;
    }
    case 0x0B:
        set16(regs.ecx, uint16_t(self->count_x_));
        set16(regs.edx, uint16_t(self->count_y_));
        // Reading restarts the count, so each call returns the movement since the previous one.
        self->count_x_ = self->count_y_ = 0;
        break;
    case 0x0C:
        self->event_mask_ = cx;
        self->handler_segment_ = regs.es;
        self->handler_offset_ = dx;
        // From now on the program expects its handler to be called as the
        // mouse moves.
        if (cx) self->machine_.interrupts().arm();
        break;
    case 0x0F:
        // Zero or negative ratios become 1, as apply_motion() divides by them. The remainders
        // belong to the old ratio and are dropped.
        self->ratio_x_.store(std::max<int>(1, int16_t(cx)));
        self->ratio_y_.store(std::max<int>(1, int16_t(dx)));
        self->rest_x_ = self->rest_y_ = 0;
        break;
    default: break;
    }
}

}  // namespace vintrel::pc
