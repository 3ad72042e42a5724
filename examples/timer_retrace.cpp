// A ball bouncing in the 320x200 VGA mode, moved by a 10 ms timer callback
// and drawn once per vertical retrace: the frame is built in a memory bitmap
// and copied to the screen right after wait_for_retrace, so the window never
// shows half a frame. The status line counts timer ticks and retraces and
// shows the retrace rate measured from them: the frames the loop waited for
// over the time the 100 Hz timer counted. The rate is printed at the end.
// In a window it runs until the window is closed; headless
// (VINTREL_DISPLAY=headless) it runs for two seconds, saves
// timer_retrace.png in $VINTREL_SCREENSHOT_DIR and ends.
#include <cstdio>

#include "vintrel/blit.h"
#include "vintrel/display.h"
#include "vintrel/font.h"
#include "vintrel/gfx.h"
#include "vintrel/shapes.h"
#include "vintrel/timer.h"
#include "vintrel/vintrel.h"

using namespace vintrel;

namespace {

// Moved at interrupt time, read by the drawing loop.
volatile int ball_x = 40 << 8, ball_y = 30 << 8;
volatile int speed_x = 3 << 7, speed_y = 5 << 7;
volatile int ticks = 0;

// 100 times a second: plain arithmetic on plain variables.
void move_ball() {
    int x = ball_x + speed_x, y = ball_y + speed_y;
    if (x < (10 << 8) || x > (310 << 8)) speed_x = -speed_x;
    if (y < (20 << 8) || y > (190 << 8)) speed_y = -speed_y;
    ball_x = x;
    ball_y = y;
    ticks = ticks + 1;
}

// Retraces per second in tenths of a hertz: `frames` waited for while the
// timer counted `elapsed` ticks of 10 ms.
int rate_tenths(int frames, int elapsed) { return elapsed > 0 ? int((frames * 1000LL + elapsed / 2) / elapsed) : 0; }

void draw_frame(Bitmap* frame, int rate) {
    clear(frame);
    rectfill(frame, 0, 0, 319, 11, 1);
    text_mode(-1);
    if (rate > 0)
        textout_format(frame, text_font, 4, 2, 15, "ticks %5d  retraces %5d  %d.%d Hz", ticks, retrace_counter,
                       rate / 10, rate % 10);
    else
        textout_format(frame, text_font, 4, 2, 15, "ticks %5d  retraces %5d  measuring", ticks, retrace_counter);
    circlefill(frame, ball_x >> 8, ball_y >> 8, 9, 14);
}

}  // namespace

int main() {
    if (lib_init() != 0) {
        std::fprintf(stderr, "timer_retrace: library start-up failed\n");
        return 1;
    }
    if (display_start() != 0) return 1;
    if (timer_install() != 0) {
        std::fprintf(stderr, "timer_retrace: cannot install the timer\n");
        return 1;
    }
    if (gfx_set_mode(int(GFX_VGA), 320, 200, 0, 0) != 0) {
        std::fprintf(stderr, "timer_retrace: %s\n", lib_error_text);
        return 1;
    }
    // Lock the retrace counter to the display (the mode switch may already
    // have done so).
    timer_set_retrace_simulation(1);
    timer_add_callback(move_ball, 10);

    Bitmap* frame = bitmap_create(320, 200);
    if (!frame) {
        std::fprintf(stderr, "timer_retrace: out of memory\n");
        return 1;
    }
    const bool window = display_has_window();
    // Measured over the last second or so: frames since `since_tick`.
    int frames = 0, since_tick = ticks, rate = 0;
    int all_frames = 0;
    const int first_tick = ticks, first_retrace = retrace_counter;
    while (window || ticks < 200) {
        draw_frame(frame, rate);
        wait_for_retrace();
        blit(frame, screen_bitmap, 0, 0, 0, 0, 320, 200);
        ++frames;
        ++all_frames;
        const int elapsed = ticks - since_tick;
        if (elapsed >= 100) {
            rate = rate_tenths(frames, elapsed);
            frames = 0;
            since_tick = ticks;
        }
    }
    const int elapsed = ticks - first_tick, retraces = retrace_counter - first_retrace;
    rate = rate_tenths(retraces, elapsed);
    const int drawn = rate_tenths(all_frames, elapsed);
    std::printf("measured retrace rate: %d.%d Hz (%d retraces in %d.%02d s; %d frames drawn, %d.%d per second)\n",
                rate / 10, rate % 10, retraces, elapsed / 100, elapsed % 100, all_frames, drawn / 10, drawn % 10);
    int result = 0;
    if (display_screenshot_named("timer_retrace.png") != 0) {
        std::fprintf(stderr, "timer_retrace: cannot write timer_retrace.png\n");
        result = 1;
    }
    bitmap_destroy(frame);
    return result;
}
