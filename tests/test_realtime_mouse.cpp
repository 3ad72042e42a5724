// The mouse in real time: motion from another thread (as the window's) is
// taken by the driver's interrupt, delivered as a signal to the main thread,
// and tracked by the mouse module while the program spins, with the pointer
// redrawn from the timer interrupt.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>

#include "platform/mouse_driver.h"
#include "support/mouse_fixture.h"
#include "vintrel/mouse.h"
#include "vintrel/timer.h"

using namespace vintrel;

TEST(RealtimeMouse, MotionFromAnotherThreadReachesTheProgram) {
    pc::MachineConfig config = test::realtime();
    config.mouse_buttons = 3;
    test::MouseFixture f(config);
    ASSERT_EQ(timer_install(), 0);
    ASSERT_EQ(mouse_install(), 3);
    test::FakeScreen screen(8);
    mouse_reset();
    mouse_show(screen.bitmap);
    std::atomic<bool> stop{false};
    // 100 moves of 2 mickeys right (one pixel each at speed 2), then a press.
    std::thread hand([&] {
        for (int i = 0; i < 100 && !stop.load(); ++i) {
            f.mouse().move(2, 0);
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        f.mouse().press(1);
    });
    const double start = test::host_ms();
    // A plain loop on memory: the interrupts preempt it.
    while ((mouse_state.x != 260 || mouse_state.buttons != 1) && test::host_ms() - start < 5000) {
    }
    stop.store(true);
    hand.join();
    EXPECT_EQ(mouse_state.x, 260);
    EXPECT_EQ(mouse_state.buttons, 1);
    // The timer's 20 ms poll draws the pointer there (its hot spot 1, 1:
    // the outline's corner at x - 1, y - 1), and hiding it leaves the
    // screen as it was.
    const double drawn = test::host_ms();
    while (screen.bitmap->rows[99][259] != 16 && test::host_ms() - drawn < 2000) {
    }
    EXPECT_EQ(screen.bitmap->rows[99][259], 16);
    mouse_show(nullptr);
    for (uint8_t byte : screen.memory) ASSERT_EQ(byte, 0);
}
