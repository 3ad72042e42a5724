// Digital pads: the Sidewinder's and GamePad Pro's serial streams on the
// game port and SNES pads on the parallel ports, decoded from the machine's
// devices for every pad count and layout, and broken streams refused.
#include <gtest/gtest.h>

#include <vector>

#include "platform/game_port.h"
#include "platform/port_bus.h"
#include "support/joystick_fixture.h"
#include "vintrel/joystick.h"

using namespace vintrel;
using pc::JoystickModel;
using test::joystick_config;
using test::JoystickFixture;

namespace {

struct Hands {
    int x, y;
    std::vector<int> buttons;
};

// Puts the hands on pad `pad`, polls, and checks the axes and that exactly
// the listed buttons read pressed.
void expect_pad(JoystickFixture& f, int pad, const Hands& h, int button_count) {
    f.stick(pad, h.x, h.y);
    for (int b = 1; b <= button_count; ++b) f.hands().set_button(pad, b, false);
    for (int b : h.buttons) f.hands().set_button(pad, b, true);
    ASSERT_EQ(joystick_poll(), 0);
    EXPECT_EQ(f.axis(pad, 0, 0).position, h.x < 0 ? -128 : h.x > 0 ? 128 : 0) << "pad " << pad;
    EXPECT_EQ(f.axis(pad, 0, 1).position, h.y < 0 ? -128 : h.y > 0 ? 128 : 0) << "pad " << pad;
    EXPECT_EQ(f.axis(pad, 0, 0).low != 0, h.x < 0);
    EXPECT_EQ(f.axis(pad, 0, 1).high != 0, h.y > 0);
    for (int b = 1; b <= button_count; ++b) {
        bool want = false;
        for (int p : h.buttons) want |= p == b;
        EXPECT_EQ(f.button(pad, b - 1), want ? 1 : 0) << "pad " << pad << " button " << b;
    }
}

const Hands hand_cases[] = {
    {0, 0, {}}, {-100, 0, {1}}, {100, 100, {2, 10}}, {0, -100, {3, 4, 5, 6, 7, 8, 9}}, {-100, -100, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
};

}  // namespace

TEST(JoystickSidewinder, EveryPadCountInBothLayouts) {
    for (bool one_bit : {false, true})
        for (int pads : {1, 2, 3, 4}) {
            if (!one_bit && pads == 3) continue;  // three-bit packets carry 1, 2 or 4 pads
            JoystickFixture f(joystick_config(JoystickModel::Sidewinder, pads));
            f.m->game_port().set_one_bit_mode(one_bit);
            ASSERT_EQ(joystick_install(JOY_TYPE_SIDEWINDER), 0) << pads << " one-bit " << one_bit;
            EXPECT_EQ(joystick_count, 4);
            EXPECT_STREQ(joystick_state[0].buttons[9].name, "M");
            for (int pad = 0; pad < pads; ++pad)
                for (const Hands& h : hand_cases) expect_pad(f, pad, h, 10);
        }
}

TEST(JoystickSidewinder, WordWithEvenParityIsRefused) {
    JoystickFixture f(joystick_config(JoystickModel::Sidewinder, 2));
    ASSERT_EQ(joystick_install(JOY_TYPE_SIDEWINDER), 0);
    expect_pad(f, 1, Hands{100, 0, {3}}, 10);
    f.m->game_port().set_bad_parity_pad(1);
    f.stick(1, -100, 0);
    f.stick(0, 0, 100);
    ASSERT_EQ(joystick_poll(), 0);
    // Pad 1 keeps its last good word; pad 0 is read.
    EXPECT_EQ(f.axis(1, 0, 0).position, 128);
    EXPECT_EQ(f.button(1, 2), 1);
    EXPECT_EQ(f.axis(0, 0, 1).position, 128);
    f.m->game_port().set_bad_parity_pad(-1);
    ASSERT_EQ(joystick_poll(), 0);
    EXPECT_EQ(f.axis(1, 0, 0).position, -128);
}

namespace {

// A game port that plays back fixed samples, one per read, from the first
// write after it is armed (a pad sending a broken packet); all lines high
// after them.
struct ScriptedPort {
    std::vector<uint8_t> samples;
    size_t next = 0;
    bool armed = false;
    void play(std::vector<uint8_t> s) {
        samples = std::move(s);
        armed = true;
    }
    static uint8_t read(void* self, uint16_t) {
        auto* p = static_cast<ScriptedPort*>(self);
        return p->next < p->samples.size() ? p->samples[p->next++] : 0xFF;
    }
    static void write(void* self, uint16_t, uint8_t) {
        auto* p = static_cast<ScriptedPort*>(self);
        if (!p->armed) return;
        p->armed = false;
        p->next = 0;
    }
};

// A Sidewinder packet of `data` samples (bits 5-7 as given) after a sync,
// or with a sync `sync` samples long.
std::vector<uint8_t> packet(const std::vector<uint8_t>& data, int sync = 15, int end = 15) {
    std::vector<uint8_t> s(sync, 0x1F);
    for (uint8_t d : data) {
        s.push_back(0x0F);
        s.push_back(uint8_t(0x1F | d));
    }
    for (int i = 0; i < end; ++i) s.push_back(0x0F);
    return s;
}

}  // namespace

TEST(JoystickSidewinder, BrokenPacketsFail) {
    const struct {
        const char* what;
        std::vector<uint8_t> samples;
    } broken[] = {
        {"seven data samples", packet(std::vector<uint8_t>(7, 0))},
        {"sync too short", packet(std::vector<uint8_t>(5, 0), 14)},
        {"no end", packet(std::vector<uint8_t>(5, 0), 15, 10)},
        {"clock never set", std::vector<uint8_t>(200, 0x0F)},
        {"clock always set", std::vector<uint8_t>(200, 0xFF)},
    };
    JoystickFixture f(joystick_config(JoystickModel::None));
    ScriptedPort port;
    port.next = 1;  // nothing to play yet
    pc::PortHandlers h;
    h.device = &port;
    h.read8 = &ScriptedPort::read;
    h.write8 = &ScriptedPort::write;
    f.m->bus().map(0x200, 0x207, h);
    // Word 0x0010 (left) has odd parity: sample 1 carries word bits 4-6 on
    // bits 5-7, so bit 4 is its bit 5.
    port.play(packet({0, 0x20, 0, 0, 0}));
    ASSERT_EQ(joystick_install(JOY_TYPE_SIDEWINDER), 0);
    port.play(packet({0, 0x20, 0, 0, 0}));
    ASSERT_EQ(joystick_poll(), 0);
    EXPECT_EQ(f.axis(0, 0, 0).position, -128);
    for (const auto& b : broken) {
        port.play(b.samples);
        EXPECT_EQ(joystick_poll(), -1) << b.what;
        EXPECT_EQ(f.axis(0, 0, 0).position, -128) << b.what;
    }
    joystick_remove();
    port.play(packet(std::vector<uint8_t>(7, 0)));
    EXPECT_EQ(joystick_install(JOY_TYPE_SIDEWINDER), -1);
    EXPECT_STREQ(lib_error_text, "Sidewinder not found");
}

TEST(JoystickGamepadPro, OneOrTwoPads) {
    for (int pads : {1, 2}) {
        JoystickFixture f(joystick_config(JoystickModel::GamepadPro, pads));
        ASSERT_EQ(joystick_install(JOY_TYPE_GAMEPAD_PRO), 0) << pads;
        EXPECT_EQ(joystick_count, pads);
        EXPECT_STREQ(joystick_state[0].buttons[0].name, "R1");
        EXPECT_STREQ(joystick_state[0].buttons[9].name, "Select");
        for (int pad = 0; pad < pads; ++pad)
            for (const Hands& h : hand_cases) expect_pad(f, pad, h, 10);
    }
}

TEST(JoystickGamepadPro, QuietPortFails) {
    JoystickFixture f(joystick_config(JoystickModel::Standard));
    EXPECT_EQ(joystick_install(JOY_TYPE_GAMEPAD_PRO), -1);
    EXPECT_STREQ(lib_error_text, "GamePad Pro not found");
}

TEST(JoystickSnes, EachPortAndPad) {
    const int32_t types[3] = {JOY_TYPE_SNESPAD_LPT1, JOY_TYPE_SNESPAD_LPT2, JOY_TYPE_SNESPAD_LPT3};
    for (int port = 0; port < 3; ++port) {
        JoystickFixture f(joystick_config(JoystickModel::Snes, 4, port));
        ASSERT_EQ(joystick_install(types[port]), 0);
        EXPECT_EQ(joystick_count, 4);
        EXPECT_STREQ(joystick_state[3].buttons[4].name, "Select");
        for (int pad = 0; pad < 4; ++pad)
            for (const Hands& h : hand_cases) {
                Hands eight = h;
                std::erase_if(eight.buttons, [](int b) { return b > 8; });
                expect_pad(f, pad, eight, 8);
            }
        // Another port has no adapter: init still succeeds, nothing pressed.
        joystick_remove();
        f.hands().set_button(0, 1, true);
        ASSERT_EQ(joystick_install(types[(port + 1) % 3]), 0);
        ASSERT_EQ(joystick_poll(), 0);
        EXPECT_EQ(f.button(0, 0), 0);
    }
}

TEST(JoystickSnes, FewerPadsLeaveTheRestUnpressed) {
    JoystickFixture f(joystick_config(JoystickModel::Snes, 2, 0));
    ASSERT_EQ(joystick_install(JOY_TYPE_SNESPAD_LPT1), 0);
    f.hands().set_button(3, 1, true);
    f.hands().set_button(1, 1, true);
    ASSERT_EQ(joystick_poll(), 0);
    EXPECT_EQ(f.button(1, 0), 1);
    EXPECT_EQ(f.button(3, 0), 0);
}
