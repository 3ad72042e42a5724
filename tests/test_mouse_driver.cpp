// The machine's mouse driver seen through interrupt 0x33: detection, the
// position in 1/8 pixel moved by the mickey ratio and clamped to the ranges,
// the cumulative 16-bit counters that 0x0B returns and clears, the event
// handler called through a real-mode callback with interrupts off, after
// the driver's state is updated, and able to call the driver again.
#include <gtest/gtest.h>

#include <vector>

#include "platform/mouse_driver.h"
#include "support/mouse_fixture.h"
#include "vintrel/platform.h"

using namespace vintrel;

namespace {

RealModeRegs call(uint16_t function, uint16_t cx = 0, uint16_t dx = 0, uint16_t es = 0) {
    RealModeRegs r{};
    r.eax = function;
    r.ecx = cx;
    r.edx = dx;
    r.es = es;
    platform_real_interrupt(0x33, &r);
    return r;
}

struct Seen {
    uint16_t ax, bx, cx, dx, si, di;
    uint16_t counter_x_inside;  // 0x0B called from inside the handler
    bool interrupts_on;
};
std::vector<Seen> seen;
RealModeRegs callback_regs;

void handler(RealModeRegs* r) {
    Seen s{uint16_t(r->eax), uint16_t(r->ebx), uint16_t(r->ecx), uint16_t(r->edx),
           uint16_t(r->esi), uint16_t(r->edi), 0, interrupts_enabled()};
    // Re-entering the driver from its own handler.
    const RealModeRegs position = call(0x03);
    EXPECT_EQ(uint16_t(position.ecx), s.cx);
    s.counter_x_inside = uint16_t(call(0x0B).ecx);
    seen.push_back(s);
}

class MouseDriverTest : public ::testing::Test, public test::MouseFixture {
protected:
    MouseDriverTest() { seen.clear(); }
    void install_handler(uint16_t mask) {
        uint16_t segment = 0, offset = 0;
        ASSERT_EQ(dpmi_alloc_real_callback(handler, &callback_regs, &segment, &offset), 0);
        call(0x0C, mask, offset, segment);
    }
};

}  // namespace

TEST(MouseDriverDetect, ResetReportsTheButtonsOrNoDriver) {
    const struct {
        int config;
        uint16_t ax, bx;
    } cases[] = {{3, 0xFFFF, 3}, {2, 0xFFFF, 2}, {0xFFFF, 0xFFFF, 0xFFFF}, {0, 0, 0x1234}};
    for (const auto& c : cases) {
        test::MouseFixture f(test::mouse_config(c.config));
        RealModeRegs r{};
        r.ebx = 0x1234;
        platform_real_interrupt(0x33, &r);
        EXPECT_EQ(uint16_t(r.eax), c.ax) << c.config;
        EXPECT_EQ(uint16_t(r.ebx), c.bx) << c.config;
    }
}

TEST_F(MouseDriverTest, PositionFollowsTheRatioAndRanges) {
    call(0x00);
    call(0x04, 100 * 8, 50 * 8);
    // Default ratio: 8 mickeys per 8 pixels across, 16 down.
    move(16, 16);
    RealModeRegs r = call(0x03);
    EXPECT_EQ(uint16_t(r.ecx), 116 * 8);
    EXPECT_EQ(uint16_t(r.edx), 58 * 8);
    // 2 mickeys per 8 pixels: every mickey is four pixels; odd mickeys at
    // 3 per 8 pixels keep their remainder.
    call(0x0F, 2, 3);
    move(1, 3);
    move(0, 1);
    r = call(0x03);
    EXPECT_EQ(uint16_t(r.ecx), 120 * 8);
    EXPECT_EQ(uint16_t(r.edx), 58 * 8 + 8 * 8 * 4 / 3);
    // Ranges clamp, given either way round.
    call(0x07, 200 * 8, 10 * 8);
    call(0x08, 20 * 8, 30 * 8);
    r = call(0x03);
    EXPECT_EQ(uint16_t(r.ecx), 120 * 8);
    EXPECT_EQ(uint16_t(r.edx), 30 * 8);
    move(-1000, -1000);
    r = call(0x03);
    EXPECT_EQ(uint16_t(r.ecx), 10 * 8);
    EXPECT_EQ(uint16_t(r.edx), 20 * 8);
    call(0x04, 0, 0);
    EXPECT_EQ(uint16_t(call(0x03).ecx), 10 * 8);
}

TEST_F(MouseDriverTest, CountersAreCumulativeWrapAndClearOnRead) {
    call(0x00);
    move(30000, -5);
    move(10000, -7);
    EXPECT_EQ(mouse().counter_x(), uint16_t(40000));
    RealModeRegs r = call(0x0B);
    EXPECT_EQ(int16_t(r.ecx), int16_t(uint16_t(40000)));
    EXPECT_EQ(int16_t(r.edx), -12);
    r = call(0x0B);
    EXPECT_EQ(uint16_t(r.ecx), 0);
    EXPECT_EQ(uint16_t(r.edx), 0);
}

TEST_F(MouseDriverTest, HandlerSeesUpdatedStateAndMayCallTheDriver) {
    call(0x00);
    install_handler(0x7F);
    move(4, 8);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].ax, pc::MouseDriver::MOVED);
    EXPECT_EQ(seen[0].si, 4);
    EXPECT_EQ(seen[0].di, 8);
    EXPECT_EQ(seen[0].counter_x_inside, 4);  // 0x0B inside cleared it
    EXPECT_FALSE(seen[0].interrupts_on);
    EXPECT_TRUE(interrupts_enabled());
    EXPECT_EQ(mouse().counter_x(), 0);

    // Every press and release gets its own call, in order, with the
    // buttons as they are after it.
    seen.clear();
    mouse().press(1);
    mouse().move(2, 0);
    mouse().release(1);
    mouse().press(4);
    settle();
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].ax, 0x02);
    EXPECT_EQ(seen[0].bx, 1);
    EXPECT_EQ(seen[1].ax, 0x01);
    EXPECT_EQ(seen[1].bx, 1);
    EXPECT_EQ(seen[2].ax, 0x04);
    EXPECT_EQ(seen[2].bx, 0);
    EXPECT_EQ(seen[3].ax, 0x20);
    EXPECT_EQ(seen[3].bx, 4);
}

TEST_F(MouseDriverTest, MaskFiltersAndInterruptsOffDefer) {
    call(0x00);
    install_handler(0x02);  // left press only
    move(5, 5);
    EXPECT_TRUE(seen.empty());
    const int was = disable();
    mouse().press(1);
    m->interrupts().run_for(1000);
    EXPECT_TRUE(seen.empty());
    interrupts_restore(was);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].ax, 0x02);
    // Reset forgets the handler.
    call(0x00);
    buttons(0);
    buttons(1);
    EXPECT_EQ(seen.size(), 1u);
}

TEST(MouseDriverTwoButtons, MiddleButtonIsNotThere) {
    test::MouseFixture f(test::mouse_config(2));
    call(0x00);
    f.buttons(7);
    EXPECT_EQ(uint16_t(call(0x03).ebx), 3);
}

TEST_F(MouseDriverTest, PlacedPositionIsExactAfterTheCorner) {
    call(0x00);
    install_handler(0x01);
    call(0x0F, 2, 2);
    mouse().move_to(123, 45);
    settle();
    RealModeRegs r = call(0x03);
    EXPECT_EQ(uint16_t(r.ecx), 123 * 8);
    EXPECT_EQ(uint16_t(r.edx), 45 * 8);
    // The handler saw the corner first, then the place, with two mickeys
    // a pixel counted from the corner (0x0B inside restarted the counts).
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].cx, 0);
    EXPECT_EQ(seen[1].si, 246);
    EXPECT_EQ(seen[1].di, 90);
    EXPECT_EQ(mouse().pixel_x(), 123);
}
