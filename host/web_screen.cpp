// Publishing the machine's frames to the page.
#include "host/web_screen.h"

#include <emscripten/emscripten.h>
#include <emscripten/threading.h>
#include <time.h>

#include <algorithm>
#include <cstdio>

#include "host/frame_pacing.h"
#include "host/frame_rgba.h"
#include "host/window_title.h"
#include "platform/interrupts.h"
#include "platform/machine.h"
#include "platform/pit.h"
#include "platform/renderer.h"
#include "platform/vga.h"

namespace vintrel::pc {

namespace {

// Publishes the machine's picture and counters in one static WebScreen that the page reads from
// shared memory. The thread started by start() renders a frame, publishes it, updates the counters
// and the title, then sleeps until the next picture is due. No lock is used: data is written first
// and the counter that announces it is raised afterwards.
WebScreen screen;

void sleep_ns(uint64_t ns) {
    timespec ts{time_t(ns / 1000000000u), long(ns % 1000000000u)};
    nanosleep(&ts, nullptr);
}

}  // namespace

WebScreen& web_screen() { return screen; }

void WebScreenPublisher::start(Machine& machine) {
    if (thread_.joinable()) return;
    machine_ = &machine;
    stop_ = false;
    // Retraces are counted from this moment, not from the machine's start.
    counted_to_ = machine.clock().now();
    thread_ = std::thread([this] { run(); });
}

void WebScreenPublisher::stop() {
    if (!thread_.joinable()) return;
    stop_ = true;
    // The page's thread cannot wait (the runtime ends every thread after the
    // exit functions it runs there anyway).
    if (thread_.get_id() == std::this_thread::get_id() || emscripten_is_main_browser_thread()) thread_.detach();
    else thread_.join();
}

void WebScreenPublisher::publish(const Frame& frame) {
    // This thread alone advances the count, so a relaxed load is enough. Numbers start at 1: frame
    // 1 goes to slot 1, frame 2 to slot 2 and frame 3 to slot 0.
    const uint32_t next = screen.frames.load(std::memory_order_relaxed) + 1;
    const uint32_t index = next % WebScreen::SLOTS;
    std::vector<uint8_t>& pixels = pixels_[index];
    pixels.resize(size_t(frame.width) * size_t(frame.height) * 4);
    frame_to_rgba(frame, pixels.data());
    WebFrameSlot& slot = screen.slot[index];
    // The resize above may have moved the buffer, so the address is stored anew for each frame.
    slot.pixels = uint32_t(reinterpret_cast<uintptr_t>(pixels.data()));
    slot.width = frame.width;
    slot.height = frame.height;
    slot.dot_width = frame.dot_width;
    slot.line_height = frame.line_height;
    slot.bits_per_pixel = frame.bits_per_pixel;
    // The 0.5 rounds to the nearest mHz: 59.9406 Hz becomes 59941.
    slot.refresh_mhz = uint32_t(frame.refresh_hz * 1000.0 + 0.5);
    slot.frame = next;
    // The release store comes last, so a reader that acquires the new count also sees the finished
    // pixels and slot.
    screen.frames.store(next, std::memory_order_release);
}

// The retraces and timer interrupts up to `now`, and the title.
void WebScreenPublisher::count(uint64_t now) {
    const VgaRegisters regs = machine_->vga().snapshot();
    // Subtracting the two totals, both taken with the current registers, leaves the retraces since
    // the last call. The test keeps the unsigned difference from wrapping.
    if (now > counted_to_) retraces_ += vga_retraces_begun(regs, now) - vga_retraces_begun(regs, counted_to_);
    counted_to_ = std::max(counted_to_, now);
    screen.retraces.store(uint32_t(retraces_), std::memory_order_relaxed);
    screen.timer_interrupts.store(uint32_t(machine_->interrupts().delivered(0)), std::memory_order_relaxed);
    // The minimum of 1 prevents a division by zero.
    const uint32_t reload = std::max<uint32_t>(machine_->pit().reload(), 1);
    screen.timer_mhz.store(uint32_t(uint64_t(PIT_HZ) * 1000 / reload), std::memory_order_relaxed);
}

void WebScreenPublisher::run() {
    Frame frame;
    const std::string name = program_name();
    while (!stop_.load()) {
        render_frame(*machine_, frame);
        publish(frame);
        const uint64_t ticks_now = machine_->clock().now();
        count(ticks_now);
        const std::string title = window_title(name, frame.width, frame.height, frame.bits_per_pixel,
                                               keyboard_led_text(*machine_));
        if (title != title_) {
            title_ = title;
            // The text is in place before its change count rises; a title over 255 bytes is cut.
            std::snprintf(screen.title, sizeof screen.title, "%s", title.c_str());
            screen.title_changes.fetch_add(1, std::memory_order_release);
        }

        sleep_ns(ns_until_next_picture(*machine_, ticks_now, frame.refresh_hz));
    }
}

}  // namespace vintrel::pc

// What the page calls (on its own thread) to find the screen.
extern "C" EMSCRIPTEN_KEEPALIVE void* vintrel_web_screen() { return &vintrel::pc::web_screen(); }
