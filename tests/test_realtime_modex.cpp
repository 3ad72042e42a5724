// Mode-X scrolling with the timer's retrace simulation on host time: the
// panning reaches the VGA only through the timer interrupt at the retrace,
// and a queued scroll's panning follows at a retrace.
#include <gtest/gtest.h>

#include "platform/machine.h"
#include "platform/vga.h"
#include "support/fresh_machine.h"
#include "vintrel/gfx.h"
#include "vintrel/modex.h"
#include "vintrel/platform.h"
#include "vintrel/timer.h"

using namespace vintrel;
using vintrel::test::FreshMachine;
using vintrel::test::host_ms;
using vintrel::test::realtime;

TEST(RealtimeModex, ScrollsPanAtTheRetraceThroughTheTimer) {
    FreshMachine m(realtime());
    ASSERT_EQ(timer_install(), 0);
    ASSERT_EQ(gfx_set_mode(int(GFX_MODEX), 320, 240, 640, 400), 0);
    timer_set_retrace_simulation(1);
    ASSERT_NE(timer_retrace_simulation, 0);

    // modex_scroll returns once the timer has written the panning.
    EXPECT_EQ(modex_scroll(5, 0), 0);
    EXPECT_EQ(pending_pel_pan, -1);
    EXPECT_EQ(m->vga().attr(0x13), 2);
    EXPECT_EQ(m->vga().crtc(0x0D), 1);

    // A queued scroll returns at once; the panning follows at a retrace.
    EXPECT_EQ(modex_queue_scroll(7, 0), 0);
    const double start = host_ms();
    while (modex_scroll_pending() && host_ms() - start < 500) platform_idle();
    EXPECT_EQ(modex_scroll_pending(), 0);
    EXPECT_EQ(m->vga().attr(0x13), 6);
    gfx_set_mode(GFX_CARD_TEXT, 0, 0, 0, 0);
    timer_remove();
}
