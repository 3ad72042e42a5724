// Mouse tracking: installation and removal, the driver's event callback and
// the 20 ms poll, publishing with the event hook, range, speed, position
// and mickeys. Positions come either from the driver's cumulative mickey
// counts (the library's own arithmetic and clamping), from the driver's
// position in its callback, or from polling the driver.
#include <strings.h>

#include <initializer_list>

#include "drivers/irq_section.h"
#include "drivers/mouse_internal.h"
#include "vintrel/config.h"
#include "vintrel/core.h"
#include "vintrel/gfx.h"
#include "vintrel/mouse.h"
#include "vintrel/platform.h"
#include "vintrel/timer.h"

namespace vintrel {

// Mouse positions and buttons arrive in the pending_* variables and become visible to the program
// in mouse_state through update(). One of two sources fills them: mouse_driver_callback, called by
// the driver on events, or mouse_poll_callback, asking the driver on a timer. While a pointer is
// shown the callback leaves publishing to the poll, which then moves the pointer as well. The
// setters hide the pointer, change state with interrupts off where the callback shares it, and
// show it again. mouse_install must come first for range and speed, which do nothing without it.
volatile MouseState mouse_state = {0, 0, 0, 0};
volatile int32_t mouse_freeze = 0;
MouseEventHook volatile mouse_event_hook = nullptr;

namespace mouse_detail {

volatile int32_t pending_x = 0, pending_y = 0, pending_buttons = 0;
volatile int32_t installed = 0;
// At most one of the two is set. With both at 0 the driver calls back and its own position is
// used.
volatile int32_t mickey_mode = 0, polling = 0;
// Mickeys per pixel, so a larger value makes a slower pointer. Never below 1, since the callback
// divides by them.
volatile int32_t speed_x = 2, speed_y = 2;
volatile int32_t range_x1 = 0, range_y1 = 0, range_x2 = 319, range_y2 = 199;

namespace {

constexpr int MOUSE_INT = 0x33;
constexpr int POLL_MS = 20;

// Offset in mickeys that turns a driver count into a position: x = (count + accumulated_x) /
// speed_x. At speed 2 an offset of 320 and a count of 10 give 165.
volatile int32_t accumulated_x = 0, accumulated_y = 0;
volatile int32_t last_count_x = 0, last_count_y = 0;
volatile int32_t motion_x = 0, motion_y = 0;
volatile int32_t poll_busy = 0;
// Handed to the driver's callback at installation, so it needs static storage that lives as long
// as the callback does.
RealModeRegs callback_regs = {};
uint16_t callback_segment = 0, callback_offset = 0;

VINTREL_IRQ_CODE void call_driver(RealModeRegs& regs, uint16_t function) {
    regs.eax = function;
    platform_real_interrupt(MOUSE_INT, &regs);
}

VINTREL_IRQ_CODE void call_driver(uint16_t function, uint16_t cx = 0, uint16_t dx = 0) {
    RealModeRegs regs{};
    regs.ecx = cx;
    regs.edx = dx;
    call_driver(regs, function);
}

// Restarts the driver's counters at 0 (mickey mode).
VINTREL_IRQ_CODE void restart_counts() {
    // Function 0x0B returns the motion counts and zeroes them as it does so; only the zeroing is
    // wanted. The last counts must follow, or the next callback would book the drop to 0 as
    // motion.
    call_driver(0x0B);
    last_count_x = 0;
    last_count_y = 0;
}

// x in the high half, y in the low half: (160, 100) gives 0x00A00064. The mask keeps a negative y
// from spilling into x.
VINTREL_IRQ_CODE int32_t packed_of(int32_t x, int32_t y) { return int32_t(uint32_t(x) << 16 | (uint32_t(y) & 0xFFFF)); }

// Publishes the position without calling the event hook and leaves the buttons alone. Callers have
// interrupts off, so the three fields change together.
void publish_pending() {
    mouse_state.x = pending_x;
    mouse_state.y = pending_y;
    mouse_state.packed = packed_of(pending_x, pending_y);
}

void lock_state() {
    platform_pin(const_cast<MouseState*>(&mouse_state), sizeof mouse_state);
    platform_pin(const_cast<int32_t*>(&mouse_freeze), sizeof mouse_freeze);
    platform_pin(const_cast<MouseEventHook*>(&mouse_event_hook), sizeof mouse_event_hook);
    // A new variable used by the callback or the poll belongs in this list too.
    for (volatile int32_t* v : {&pending_x, &pending_y, &pending_buttons, &installed, &mickey_mode, &polling, &speed_x,
                                &speed_y, &range_x1, &range_y1, &range_x2, &range_y2, &accumulated_x, &accumulated_y,
                                &last_count_x, &last_count_y, &motion_x, &motion_y, &poll_busy})
        platform_pin(const_cast<int32_t*>(v), sizeof *v);
    platform_pin(&callback_regs, sizeof callback_regs);
    pin_pointer();
    pin_interrupt_code();
}

}  // namespace

VINTREL_IRQ_CODE void update() {
    // One copy of each value, so that the flags and the published state describe the same event
    // even if the callback runs meanwhile.
    const int32_t x = pending_x, y = pending_y, b = pending_buttons;
    if (x == mouse_state.x && y == mouse_state.y && b == mouse_state.buttons) return;
    int flags = 0;
    if (MouseEventHook hook = mouse_event_hook) {
        if (x != mouse_state.x || y != mouse_state.y) flags |= MOUSE_EVT_MOVE;
        const int32_t old = mouse_state.buttons;
        for (int i = 0; i < 3; ++i) {
            const int32_t bit = 1 << i;
            // Each button has a down and an up flag side by side, hence the shift by two per
            // button: bit 1 going from 0 to 1 gives MOUSE_EVT_LEFT_DOWN << 2.
            if ((b & bit) && !(old & bit)) flags |= MOUSE_EVT_LEFT_DOWN << (2 * i);
            if (!(b & bit) && (old & bit)) flags |= MOUSE_EVT_LEFT_UP << (2 * i);
        }
        mouse_state.x = x;
        mouse_state.y = y;
        mouse_state.buttons = b;
        mouse_state.packed = packed_of(x, y);
        // The hook runs after the state is stored, so it sees the new position and buttons.
        hook(flags);
        return;
    }
    mouse_state.x = x;
    mouse_state.y = y;
    mouse_state.buttons = b;
    mouse_state.packed = packed_of(x, y);
}

}  // namespace mouse_detail

using namespace mouse_detail;

VINTREL_IRQ_CODE void mouse_driver_callback(RealModeRegs* regs) {
    pending_buttons = int32_t(regs->ebx & 0xFFFF);
    if (mickey_mode) {
        const int32_t s = int16_t(regs->esi), d = int16_t(regs->edi);
        // Motion is summed before any clamping below, so mickeys still count when the pointer is
        // held at an edge.
        motion_x = motion_x + (s - last_count_x);
        motion_y = motion_y + (d - last_count_y);
        last_count_x = s;
        last_count_y = d;
        int32_t x = (s + accumulated_x) / speed_x;
        int32_t y = (d + accumulated_y) / speed_y;
        if (x < range_x1 || x > range_x2 || y < range_y1 || y > range_y2) {
            if (x > range_x2) x = range_x2;
            if (x < range_x1) x = range_x1;
            if (y > range_y2) y = range_y2;
            if (y < range_y1) y = range_y1;
            // Rebases the offset to the edge so that excess travel is forgotten. At speed 2 and
            // limit 319, a sum of 650 gives 325, clamped to 319 with offset 638; a count of -2
            // then gives 318 at once.
            accumulated_x = x * speed_x;
            accumulated_y = y * speed_y;
            restart_counts();
        }
        pending_x = x;
        pending_y = y;
    } else {
        // The driver's coordinates are eight to a pixel here: 1280 becomes 160. The setters
        // multiply by 8 in turn.
        pending_x = int32_t((uint16_t(regs->ecx) >> 3) & 0x1FFF);
        pending_y = int32_t((uint16_t(regs->edx) >> 3) & 0x1FFF);
    }
    if (!mouse_target) update();
}

VINTREL_IRQ_CODE void mouse_poll_callback() {
    // A tick that arrives while an earlier one is still drawing is dropped.
    if (poll_busy) return;
    poll_busy = -1;
    if (polling) {
        RealModeRegs regs{};
        call_driver(regs, 0x03);
        pending_buttons = int32_t(regs.ebx & 0xFFFF);
        pending_x = int32_t((uint16_t(regs.ecx) >> 3) & 0x1FFF);
        pending_y = int32_t((uint16_t(regs.edx) >> 3) & 0x1FFF);
    }
    // Freezing holds back publishing and drawing only; the pending values go on being updated.
    if (!mouse_freeze) {
        update();
        if (mouse_target && moved_since_drawn()) {
            if (gfx_caps & GFX_HW_CURSOR) {
                // The hardware path does not pass through draw_pointer, so the position is
                // recorded here; otherwise each later tick would see a move.
                record_drawn_at_current();
                if (gfx_current_driver && gfx_current_driver->hook_move_pointer)
                    gfx_current_driver->hook_move_pointer(mouse_state.x, mouse_state.y);
            } else {
                draw_pointer(true, true);
            }
        }
    }
    poll_busy = 0;
}

// Returns the number of buttons, or -1 when already installed, when no driver answers the reset or
// when no real-mode callback can be had. An unrecognised setting selects mickey mode, except on an
// NT host, which is polled.
int mouse_install() {
    if (installed) return -1;
    const char* setting = config_get_string(nullptr, "mouse", "");
    if (!strcasecmp(setting, "ms") || !strcasecmp(setting, "microsoft")) {
        mickey_mode = 0;
        polling = 0;
    } else if (!strcasecmp(setting, "logitech")) {
        mickey_mode = -1;
        polling = 0;
    } else if (!strcasecmp(setting, "nt") || host_kind == HOST_NT) {
        mickey_mode = 0;
        polling = -1;
    } else {
        mickey_mode = -1;
        polling = 0;
    }
    RealModeRegs regs{};
    call_driver(regs, 0x00);
    if (uint16_t(regs.eax) == 0) {
        mickey_mode = 0;
        polling = 0;
        return -1;
    }
    const int buttons = uint16_t(regs.ebx) == 0xFFFF ? 2 : int(uint16_t(regs.ebx));
    // Pinning comes before the driver or timer can call in, as both touch this state at interrupt
    // time. Pointer bitmaps made later are pinned by mouse_set_pointer.
    lock_state();
    if (!polling) {
        if (dpmi_alloc_real_callback(mouse_driver_callback, &callback_regs, &callback_segment, &callback_offset) != 0) {
            mickey_mode = 0;
            return -1;
        }
        RealModeRegs install{};
        // The event mask asks for movement and for press and release of three buttons; ES:DX
        // carries the callback's real-mode address.
        install.ecx = 0x7F;
        install.edx = callback_offset;
        install.es = callback_segment;
        call_driver(install, 0x0C);
    }
    // Set before mouse_reset, whose range and speed calls return at once while this is 0.
    installed = -1;
    mouse_reset();
    lib_add_exit_function(mouse_remove);
    if (polling) timer_add_callback(mouse_poll_callback, POLL_MS);
    return buttons;
}

void mouse_remove() {
    if (!installed) return;
    mouse_show(nullptr);
    // Must follow mouse_show(nullptr), which adds the poll again in polling mode.
    if (polling) timer_remove_callback(mouse_poll_callback);
    RealModeRegs none{};
    // An empty event mask stops the driver calling in. This has to happen before the callback is
    // freed below.
    call_driver(none, 0x0C);
    // Puts back the driver's default mickey ratio. Mickey mode never changes it, since its speed
    // is applied in the callback.
    if (!mickey_mode) call_driver(0x0F, 8, 16);
    const int was = disable();
    pending_x = 0;
    pending_y = 0;
    pending_buttons = 0;
    mouse_state.x = 0;
    mouse_state.y = 0;
    mouse_state.buttons = 0;
    mouse_state.packed = 0;
    interrupts_restore(was);
    mouse_target = nullptr;
    if (!polling) dpmi_free_real_callback(callback_segment, callback_offset);
    free_pointer_bitmaps();
    lib_remove_exit_function(mouse_remove);
    installed = 0;
}

// Both corners are inclusive. The position is brought into the new range at once and published
// without an event.
void mouse_set_range(int x1, int y1, int x2, int y2) {
    if (!installed) return;
    Bitmap* target = mouse_target;
    mouse_show(nullptr);
    if (mickey_mode) {
        const int was = disable();
        range_x1 = x1;
        range_y1 = y1;
        range_x2 = x2;
        range_y2 = y2;
        int32_t x = pending_x, y = pending_y;
        // The lower limit is applied last, so it wins if the limits are crossed.
        if (x > x2) x = x2;
        if (x < x1) x = x1;
        if (y > y2) y = y2;
        if (y < y1) y = y1;
        pending_x = x;
        pending_y = y;
        publish_pending();
        accumulated_x = x * speed_x;
        accumulated_y = y * speed_y;
        restart_counts();
        interrupts_restore(was);
    } else {
        call_driver(0x07, uint16_t(x1 * 8), uint16_t(x2 * 8));
        call_driver(0x08, uint16_t(y1 * 8), uint16_t(y2 * 8));
        // The driver may have moved its position into the new range, so it is read back instead of
        // computed.
        RealModeRegs regs{};
        call_driver(regs, 0x03);
        const int was = disable();
        pending_x = int32_t(uint16_t(regs.ecx) >> 3);
        pending_y = int32_t(uint16_t(regs.edx) >> 3);
        publish_pending();
        interrupts_restore(was);
    }
    mouse_show(target);
}

void mouse_set_speed(int xspeed, int yspeed) {
    if (!installed) return;
    if (mickey_mode) {
        const int was = disable();
        speed_x = xspeed < 1 ? 1 : xspeed;
        speed_y = yspeed < 1 ? 1 : yspeed;
        // Expresses the current position in the new scale so the pointer stays put. Going from
        // speed 2 to 4 at x = 100, the offset becomes 400; the old 200 would put it at 50.
        accumulated_x = pending_x * speed_x;
        accumulated_y = pending_y * speed_y;
        restart_counts();
        interrupts_restore(was);
    } else {
        call_driver(0x0F, uint16_t(xspeed), uint16_t(yspeed));
    }
}

// Also works when not installed: the position is then just stored and published.
void mouse_set_position(int x, int y) {
    Bitmap* target = mouse_target;
    mouse_show(nullptr);
    const int was = disable();
    if (installed && mickey_mode) {
        accumulated_x = x * speed_x;
        accumulated_y = y * speed_y;
        restart_counts();
    } else if (installed) {
        call_driver(0x04, uint16_t(x * 8), uint16_t(y * 8));
    }
    pending_x = x;
    pending_y = y;
    publish_pending();
    // Mickeys gathered before the jump are dropped.
    motion_x = 0;
    motion_y = 0;
    interrupts_restore(was);
    mouse_show(target);
}

// Gives the motion since the previous call. In mickey mode it comes from the callback's sums,
// because reading the driver's counts would zero them and upset the position.
void mouse_get_mickeys(int* x, int* y) {
    if (!installed) {
        *x = *y = 0;
    } else if (mickey_mode) {
        // A callback between the reading and the zeroing would have its motion lost.
        const int was = disable();
        *x = motion_x;
        *y = motion_y;
        motion_x = 0;
        motion_y = 0;
        interrupts_restore(was);
    } else {
        RealModeRegs regs{};
        call_driver(regs, 0x0B);
        *x = int16_t(regs.ecx);
        *y = int16_t(regs.edx);
    }
}

}  // namespace vintrel
