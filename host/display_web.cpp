// The display the program sees in the browser (include/vintrel/display.h):
// the page's canvas. The program runs on a worker of its own; its frames
// reach the page through shared memory (host/web_screen.h) and the page's
// keys, mouse and gamepads come back through a shared ring read at every
// platform call (host/web_input.h). The page counts as a window: it stays
// after a script ends, until the user quits (Ctrl+Alt+Q) or leaves.
#include <cstdlib>
#include <mutex>

#include "host/web_input.h"
#include "host/web_screen.h"
#include "platform/host_poll.h"
#include "platform/machine.h"
#include "vintrel/display.h"

namespace vintrel {

namespace {

struct DisplayState {
    std::mutex mutex;
    bool started = false;
    bool exit_hooked = false;
    pc::WebScreenPublisher* publisher = nullptr;
};

DisplayState& state() {
    // Never destroyed: the publisher is stopped by the exit hook.
    static DisplayState* s = new DisplayState;
    return *s;
}

}  // namespace

int display_start() {
    DisplayState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.started) return 0;
    s.started = true;
    if (!s.exit_hooked) {
        s.exit_hooked = true;
        std::atexit(display_stop);
    }
    pc::Machine& machine = pc::machine();
    if (!s.publisher) s.publisher = new pc::WebScreenPublisher;
    s.publisher->start(machine);
    pc::connect_page_input(machine);
    pc::set_host_poll(pc::take_page_input);
    return 0;
}

bool display_has_window() {
    DisplayState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.started;
}

void display_stop() {
    DisplayState& s = state();
    pc::WebScreenPublisher* publisher;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        publisher = s.publisher;
        s.started = false;
    }
    pc::set_host_poll(nullptr);
    if (publisher) publisher->stop();
}

}  // namespace vintrel
