// The page's input ring and its reader.
#include "host/web_input.h"

#include <emscripten/emscripten.h>

#include <atomic>

#include "host/dom_key_codes.h"
#include "host/input_ring.h"
#include "host/page_input.h"
#include "host/picture_fit.h"

namespace vintrel::pc {

namespace {

InputRing ring;
std::atomic<PageInput*> input{nullptr};

}  // namespace

void connect_page_input(Machine& machine) {
    if (input.load()) return;
    // Events the page sent before the program took its input are dropped:
    // the devices start as a fresh machine's.
    ring.read.store(ring.write.load());
    input.store(new PageInput(machine));
}

void take_page_input() {
    if (PageInput* p = input.load()) p->drain(ring);
}

}  // namespace vintrel::pc

// What the page calls (on its own thread) to find the shared blocks.
extern "C" {

EMSCRIPTEN_KEEPALIVE void* vintrel_web_input_ring() { return &vintrel::pc::ring; }

EMSCRIPTEN_KEEPALIVE const void* vintrel_web_key_codes() { return vintrel::pc::dom_key_codes; }

// The canvas's place in an `out_w` x `out_h` area for a picture of `w` x `h`
// (x, y, w, h); the page is the only caller.
EMSCRIPTEN_KEEPALIVE const int* vintrel_web_fit_picture(int out_w, int out_h, int w, int h) {
    static int rect[4];
    const vintrel::pc::PictureRect r = vintrel::pc::fit_picture(out_w, out_h, w, h);
    rect[0] = r.x;
    rect[1] = r.y;
    rect[2] = r.w;
    rect[3] = r.h;
    return rect;
}

}
