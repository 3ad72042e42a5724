// The game port device: one-shots timed in bus cycles (so the same on any
// host speed), axes with nothing behind them that never clear, active-low
// buttons, and a port that answers nothing when no joystick is plugged in.
#include <gtest/gtest.h>

#include "platform/game_port.h"
#include "support/joystick_fixture.h"
#include "vintrel/platform.h"

using namespace vintrel;

namespace {

// Reads after the trigger until axis `a`'s bit clears (at most `limit`).
int one_shot_reads(int a, int limit = 5000) {
    port_out8(0x201, 0);
    for (int n = 0; n < limit; ++n)
        if (!(port_in8(0x201) & (1 << a))) return n;
    return limit;
}

}  // namespace

TEST(GamePort, OneShotsInBusCycles) {
    for (auto clock : {pc::ClockMode::Manual, pc::ClockMode::Realtime}) {
        pc::MachineConfig config = test::joystick_config(pc::JoystickModel::Dual);
        config.clock = clock;
        test::JoystickFixture f(config);
        pc::GamePort& port = f.m->game_port();
        const int positions[] = {0, 64, 128, 255};
        for (int a = 0; a < 4; ++a) port.set_axis(a, positions[a]);
        for (int a = 0; a < 4; ++a) {
            const int expected = int(pc::GamePort::ONE_SHOT_BASE + pc::GamePort::ONE_SHOT_RANGE * positions[a] / 255);
            EXPECT_NEAR(one_shot_reads(a), expected, 2) << "axis " << a;
        }
    }
}

TEST(GamePort, DisconnectedAxesAndButtons) {
    test::JoystickFixture f(test::joystick_config(pc::JoystickModel::Standard));
    pc::GamePort& port = f.m->game_port();
    EXPECT_EQ(one_shot_reads(2), 5000);
    EXPECT_EQ(one_shot_reads(3), 5000);
    EXPECT_EQ(port_in8(0x201) & 0xF0, 0xF0);
    port.set_buttons(0x5);  // lines 1 and 3 held
    EXPECT_EQ(port_in8(0x201) & 0xF0, 0xA0);
    EXPECT_EQ(port_in8(0x204) & 0xF0, 0xA0);  // 0x200-0x207 are one register
}

TEST(GamePort, NothingPluggedIn) {
    test::JoystickFixture f(test::joystick_config(pc::JoystickModel::None));
    port_out8(0x201, 0);
    EXPECT_EQ(port_in8(0x201), 0xFF);
}

TEST(GamePort, SidewinderWordsHaveOddParity) {
    for (uint16_t word : {0x0000, 0x0002, 0x7FFE, 0x1234 & 0x7FFE}) {
        const uint16_t sent = pc::GamePort::with_parity(word);
        EXPECT_EQ(sent & 0x7FFE, word);
        EXPECT_EQ(__builtin_popcount(sent) & 1, 1) << word;
    }
}
