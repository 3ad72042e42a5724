// The simulated screen shared with the page. The program's memory is a
// SharedArrayBuffer, so the page reads the frames where a thread of ours
// writes them: each time the simulated VGA starts scanning out a new frame,
// the frame is rendered as RGBA bytes into the next of three slots and the
// frame count is raised. The page paints the newest slot on its refresh and
// checks the count again after copying: two more frames published means the
// slot may have been overwritten meanwhile.
//
// Word offsets in WebScreen the page relies on: 0 version, 1 frames
// published, 2 retraces, 3 timer interrupts, 4 the timer rate in mHz, 5 the
// title's change count, 6 slot count, 8 the first slot (8 words each: pixel
// address, width, height, dot width, line height, bits per pixel, refresh in
// mHz, frame number), 32 the title (UTF-8, terminated).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace vintrel::pc {

class Machine;
struct Frame;

struct WebFrameSlot {
    uint32_t pixels = 0;  // address of width * height RGBA pixels
    int32_t width = 0, height = 0, dot_width = 1, line_height = 1, bits_per_pixel = 8;
    uint32_t refresh_mhz = 0;
    uint32_t frame = 0;
};

struct WebScreen {
    static constexpr uint32_t VERSION = 1;
    static constexpr uint32_t SLOTS = 3;

    uint32_t version = VERSION;
    std::atomic<uint32_t> frames{0};
    std::atomic<uint32_t> retraces{0};
    std::atomic<uint32_t> timer_interrupts{0};
    std::atomic<uint32_t> timer_mhz{0};
    std::atomic<uint32_t> title_changes{0};
    uint32_t slots = SLOTS;
    uint32_t reserved = 0;
    WebFrameSlot slot[SLOTS];
    char title[256] = {};
};

static_assert(offsetof(WebScreen, frames) == 4 && offsetof(WebScreen, slot) == 32 &&
              offsetof(WebScreen, title) == 128 && sizeof(WebFrameSlot) == 32);

// The page's screen.
WebScreen& web_screen();

// The thread that publishes the machine's frames to web_screen().
class WebScreenPublisher {
public:
    WebScreenPublisher() = default;
    ~WebScreenPublisher() { stop(); }
    WebScreenPublisher(const WebScreenPublisher&) = delete;
    WebScreenPublisher& operator=(const WebScreenPublisher&) = delete;

    void start(Machine& machine);
    void stop();

private:
    void run();
    void publish(const Frame& frame);
    void count(uint64_t now);

    Machine* machine_ = nullptr;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::vector<uint8_t> pixels_[WebScreen::SLOTS];
    uint64_t counted_to_ = 0;
    uint64_t retraces_ = 0;
    std::string title_;
};

}  // namespace vintrel::pc
