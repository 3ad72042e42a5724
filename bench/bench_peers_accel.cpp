// The accelerated driver's slots beside the linear routines on the same
// 640x480 screen of the simulated accelerator card: a whole-screen rectangle
// fill, 64 lines across the screen and a 320x240 copy within video memory.
// "vintrel" is the accelerated slot (the card's 2D engine), "peer" the linear
// routine the slot replaced, run on the same screen bitmap.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <unistd.h>

#include "bench/peers/peers.h"
#include "platform/accel_driver_file.h"
#include "vintrel/vintrel.h"

using namespace vintrel;
using peers::Work;

namespace {

constexpr int W = 640, H = 480;

const std::string& driver_file() {
    // In the current directory, which is the machine's C: (removed at exit).
    static const std::string path = [] {
        std::string p = "vintrel-bench-" + std::to_string(getpid()) + ".drv";
        const std::vector<uint8_t> bytes = pc::build_accel_driver_file(pc::AccelDriverOptions{});
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 std::streamsize(bytes.size()));
        std::atexit([] { std::remove(driver_file().c_str()); });
        return p;
    }();
    return path;
}

// The card's screen at `depth`; false (and the case skipped) if it cannot be set.
bool screen_at(benchmark::State& state, int depth) {
    if (screen_bitmap && gfx_current_driver && gfx_current_driver->tag == GFX_VBEAF &&
        screen_vtable.depth == depth)
        return true;
    config_set_string(nullptr, "vbeaf_driver", driver_file().c_str());
    gfx_set_color_depth(depth);
    if (gfx_set_mode(int(GFX_VBEAF), W, H, 0, 0) != 0) {
        state.SkipWithError(lib_error_text);
        return false;
    }
    return true;
}

// Runs `body` with the screen's table as the linear one of its depth (the
// routines the accelerated slots replaced), then puts the patched table back.
template <class Body>
void with_linear_slots(Body body) {
    const BitmapVtable patched = screen_vtable;
    screen_vtable = *gfx_vtable_for_depth(patched.depth);
    body();
    screen_vtable = patched;
}

uint32_t colour(int depth, int i) { return uint32_t(i * 0x9E3779B1u >> 5) & (depth == 8 ? 0xFF : depth == 16 ? 0xFFFF : 0xFFFFFF); }

void fill(Bitmap* b, int depth, int& i) {
    rectfill(b, 0, 0, W - 1, H - 1, int(colour(depth, ++i)));
}

void lines(Bitmap* b, int depth, int& i) {
    ++i;
    for (int k = 0; k < 64; ++k) line(b, k * 10, 0, W - 1 - k * 10, H - 1, int(colour(depth, i + k)));
}

void copy(Bitmap* b, int, int& i) {
    ++i;
    blit(b, b, (i & 1) * 8, 0, 160 + (i & 2) * 4, 120, 320, 240);
}

struct Case {
    const char* family;
    const char* routine;
    void (*draw)(Bitmap*, int, int&);
    int64_t calls, pixels;
};

void register_accel() {
    const Case cases[] = {
        {"accel_fill", "rectfill", fill, 1, int64_t(W) * H},
        {"accel_line", "line", lines, 64, 64 * int64_t(H)},
        {"accel_blit", "blit", copy, 1, 320 * 240},
    };
    for (int depth : peers::DEPTHS)
        for (const Case& c : cases) {
            const std::string size = c.draw == copy ? "320x240" : peers::size_name(W, H);
            const std::string group = std::string(c.family) + "/" + peers::depth_name(depth) + "/" + size + "/";
            const Work work{c.calls, c.pixels, c.pixels * bytes_per_pixel(depth)};
            auto draw = c.draw;
            peers::add(group + "vintrel." + c.routine, work, [=](benchmark::State& state) {
                if (!screen_at(state, depth)) return;
                int i = 0;
                for (auto _ : state) {
                    draw(screen_bitmap, depth, i);
                    // The engine's work counts once the processor may look.
                    if (vbeaf_engine_busy) {
                        vbeaf_idle_func();
                        vbeaf_engine_busy = 0;
                    }
                    benchmark::ClobberMemory();
                }
            });
            peers::add(group + "peer.linear_" + c.routine, work, [=](benchmark::State& state) {
                if (!screen_at(state, depth)) return;
                with_linear_slots([&] {
                    int i = 0;
                    for (auto _ : state) {
                        draw(screen_bitmap, depth, i);
                        benchmark::ClobberMemory();
                    }
                });
            });
        }
}

const int registered = (register_accel(), 0);

}  // namespace
