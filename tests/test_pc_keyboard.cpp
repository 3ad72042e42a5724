// The PC keyboard and its 8042 as the CPU sees them through ports 0x60 and
// 0x64: the byte sequences of keys going down and up (fake shifts, Print
// Screen, Pause, Ctrl+Break), typematic repeat at the PC rate, command
// replies and their timing, the IRQ 1 level, and the window's key positions.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <vector>

#include "host/sdl_keyboard.h"
#include "platform/interrupts.h"
#include "platform/keyboard_controller.h"
#include "platform/pic.h"
#include "support/fresh_machine.h"
#include "vintrel/platform.h"

using namespace vintrel;
using vintrel::pc::PcKey;
using vintrel::test::FreshMachine;

namespace {

// Flag combined with a scancode for keys that send an 0xE0 prefix: E | 0x1D is right Ctrl, plain
// 0x1D the left one.
constexpr PcKey E = pc::PC_KEY_EXTENDED;

class PcKeyboardTest : public ::testing::Test {
protected:
    // With interrupts on, the IRQ 1 handler would take the bytes first. The destructor body turns
    // them on again while `m` still exists, because members are destroyed after it.
    PcKeyboardTest() { disable(); }  // the bytes are read here, by polling
    ~PcKeyboardTest() override { enable(); }

    pc::PcKeyboard& keyboard() { return m->keyboard().keyboard(); }
    // Sends the command and its parameter, reading the 0xFA for each, so that no reply is left to
    // mix with the scancodes a test collects. Bit value 2 is Num Lock.
    void set_leds(uint8_t leds) {
        port_out8(0x60, 0xED);
        EXPECT_EQ(reply(), 0xFA);
        port_out8(0x60, leds);
        EXPECT_EQ(reply(), 0xFA);
    }
    int reply() {
        // A bounded wait, so a missing reply ends as -1, which equals no byte, instead of hanging
        // the test.
        for (int i = 0; i < 4096; ++i)
            if (port_in8(0x64) & 1) return port_in8(0x60);
        return -1;
    }
    // Every byte the keyboard sends within `ms` milliseconds of machine time.
    std::vector<int> bytes(int ms = 50) {
        std::vector<int> out;
        // Time moves in quarter milliseconds, 200 steps for the default 50 ms, and the output is
        // emptied after each. A byte left unread would hold up the ones behind it.
        for (int t = 0; t < ms * 4; ++t) {
            m->interrupts().run_for(pc::PIT_HZ / 4000);
            while (port_in8(0x64) & 1) out.push_back(port_in8(0x60));
        }
        return out;
    }
    std::vector<int> press(std::initializer_list<PcKey> keys) {
        for (PcKey k : keys) keyboard().press(k);
        // Keys go straight into the keyboard model, so the controller has to be told that there
        // may be something to fetch.
        m->keyboard().notify();
        return bytes();
    }
    std::vector<int> release(std::initializer_list<PcKey> keys) {
        for (PcKey k : keys) keyboard().release(k);
        return bytes();
    }

    FreshMachine m;
};

}  // namespace

TEST_F(PcKeyboardTest, MakeAndBreakSequences) {
    struct Case {
        const char* name;
        std::vector<PcKey> held;  // pressed first, released last
        PcKey key;
        uint8_t leds;
        std::vector<int> make, brk;
    };
    // Gray keys adapt to the shift state. Num Lock alone wraps them in a fake left Shift press and
    // release; a held Shift is faked up before the key and down again after it, with 0xAA for the
    // left and 0xB6 for the right one. Both together cancel out. The keypad slash reacts to Shift
    // but not to Num Lock, and Print Screen drops its fake Shift when Ctrl is held.
    const Case cases[] = {
        {"letter", {}, 0x1E, 0, {0x1E}, {0x9E}},
        {"right Ctrl", {}, E | 0x1D, 0, {0xE0, 0x1D}, {0xE0, 0x9D}},
        {"keypad Enter", {}, E | 0x1C, 0, {0xE0, 0x1C}, {0xE0, 0x9C}},
        {"gray Home", {}, E | 0x47, 0, {0xE0, 0x47}, {0xE0, 0xC7}},
        {"gray Home, Num Lock", {}, E | 0x47, 2, {0xE0, 0x2A, 0xE0, 0x47}, {0xE0, 0xC7, 0xE0, 0xAA}},
        {"gray Del, left Shift", {pc::PC_KEY_LSHIFT}, E | 0x53, 0, {0xE0, 0xAA, 0xE0, 0x53}, {0xE0, 0xD3, 0xE0, 0x2A}},
        {"gray Up, right Shift", {pc::PC_KEY_RSHIFT}, E | 0x48, 0, {0xE0, 0xB6, 0xE0, 0x48}, {0xE0, 0xC8, 0xE0, 0x36}},
        {"gray End, Shift and Num Lock", {pc::PC_KEY_LSHIFT}, E | 0x4F, 2, {0xE0, 0x4F}, {0xE0, 0xCF}},
        {"keypad slash, Shift", {pc::PC_KEY_LSHIFT}, E | 0x35, 0, {0xE0, 0xAA, 0xE0, 0x35}, {0xE0, 0xB5, 0xE0, 0x2A}},
        {"keypad slash, Num Lock", {}, E | 0x35, 2, {0xE0, 0x35}, {0xE0, 0xB5}},
        {"Print Screen", {}, E | 0x37, 0, {0xE0, 0x2A, 0xE0, 0x37}, {0xE0, 0xB7, 0xE0, 0xAA}},
        {"Print Screen, Ctrl", {pc::PC_KEY_LCTRL}, E | 0x37, 0, {0xE0, 0x37}, {0xE0, 0xB7}},
        {"SysRq (Alt+Print Screen)", {pc::PC_KEY_LALT}, E | 0x37, 0, {0x54}, {0xD4}},
        {"Pause", {}, pc::PC_KEY_PAUSE, 0, {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}, {}},
        {"Ctrl+Break", {pc::PC_KEY_LCTRL}, pc::PC_KEY_PAUSE, 0, {0xE0, 0x46, 0xE0, 0xC6}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        set_leds(c.leds);
        for (PcKey k : c.held) keyboard().press(k);
        // Drains the bytes of the held keys, so that press returns the sequence of the tested key
        // alone.
        bytes();
        EXPECT_EQ(press({c.key}), c.make);
        EXPECT_EQ(release({c.key}), c.brk);
        // Held keys go up last because the break sequence depends on them as well.
        for (PcKey k : c.held) keyboard().release(k);
        bytes();
    }
}

TEST_F(PcKeyboardTest, HeldKeyRepeatsAtTheTypematicRate) {
    keyboard().press(0x1E);
    m->keyboard().notify();
    // Default: the first repeat after 500 ms, then 10.9 a second.
    std::vector<int> got = bytes(1000);
    // The bytes come at 0, 500, 592, 683, 775, 867 and 959 ms, seven in all.
    EXPECT_EQ(got, std::vector<int>(7, 0x1E)) << "the press and six repeats in a second";
    keyboard().press(0x30);  // the key pressed last is the one that repeats
    got = bytes(600);
    EXPECT_EQ(got.front(), 0x30);
    EXPECT_EQ(std::count(got.begin(), got.end(), 0x30), 3) << "at 0, 500 and 592 ms";
    EXPECT_EQ(std::count(got.begin(), got.end(), 0x1E), 0);
    // 0x1E stopped repeating when 0x30 went down, but it was still held, so it sends its break
    // code too.
    EXPECT_EQ(release({0x30, 0x1E}), (std::vector<int>{0xB0, 0x9E}));
    EXPECT_EQ(bytes(1000), std::vector<int>{}) << "released keys are quiet";

    // 0xF3 0x00: 250 ms, 30 a second.
    port_out8(0x60, 0xF3);
    EXPECT_EQ(reply(), 0xFA);
    port_out8(0x60, 0x00);
    EXPECT_EQ(reply(), 0xFA);
    keyboard().press(0x1E);
    got = bytes(1000);
    // After the 250 ms delay 750 ms remain, enough for about 22 repeats at 33.4 ms each, plus the
    // press itself. The tolerance of 1 allows for a repeat at the edge.
    EXPECT_NEAR(double(got.size()), 1 + 750 / 33.4, 1.0);
    // The delay is kept in timer ticks: 250 ms comes to 298295 after truncation.
    EXPECT_EQ(keyboard().typematic_delay_ticks(), 250u * 1193182 / 1000);
}

TEST_F(PcKeyboardTest, RepliesComeAheadOfScancodesWithinAFewPolls) {
    keyboard().press(0x1E);
    keyboard().press(0x30);
    m->keyboard().notify();
    // One tick moves 0x1E to the output buffer while 0x30 stays queued, which sets up the race
    // between a scancode and a reply.
    m->interrupts().run_for(1);  // the first byte is in the output buffer
    ASSERT_EQ(port_in8(0x64) & 1, 1);
    EXPECT_EQ(port_in8(0x60), 0x1E);

    port_out8(0x60, 0xED);
    EXPECT_EQ(port_in8(0x64) & 2, 2) << "input buffer busy just after the write";
    const uint64_t before = m->clock().bus_cycles();
    EXPECT_EQ(reply(), 0xFA) << "the reply, not the next scancode";
    const uint64_t polls = m->clock().bus_cycles() - before;
    // The lower bound shows that the reply takes some time, the upper one that a short polling
    // loop is enough to get it.
    EXPECT_GT(polls, 4u);
    EXPECT_LT(polls, 100u);
    port_out8(0x60, 0x07);
    EXPECT_EQ(reply(), 0xFA);
    EXPECT_EQ(keyboard().leds(), 7);
    EXPECT_EQ(bytes(), (std::vector<int>{0x30})) << "then the scancodes go on";

    // 0xEE echoes itself, 0xF2 acknowledges and sends two identification bytes, 0xFF acknowledges
    // and then reports 0xAA, and the unknown 0x42 is answered with 0xFE.
    const struct {
        uint8_t command;
        std::vector<int> replies;
    } commands[] = {
        {0xEE, {0xEE}}, {0xF2, {0xFA, 0xAB, 0x83}}, {0xF4, {0xFA}}, {0xFF, {0xFA, 0xAA}}, {0x42, {0xFE}},
    };
    for (const auto& c : commands) {
        SCOPED_TRACE(int(c.command));
        port_out8(0x60, c.command);
        std::vector<int> got;
        // Reads as many bytes as are expected; a missing one appears as -1 in the comparison.
        for (size_t i = 0; i < c.replies.size(); ++i) got.push_back(reply());
        EXPECT_EQ(got, c.replies);
    }
    EXPECT_EQ(keyboard().leds(), 0) << "reset turns the LEDs off";
}

TEST_F(PcKeyboardTest, InterruptRequestFollowsTheOutputBuffer) {
    keyboard().press(0x1E);
    m->keyboard().notify();
    m->interrupts().run_for(1);
    // Bit 1 of the request register is IRQ 1. It stays visible because the fixture has interrupts
    // disabled.
    EXPECT_EQ(m->pic().irr() & 2, 2);
    port_in8(0x60);
    EXPECT_EQ(m->pic().irr() & 2, 0) << "read by polling: no request is left for later";
    // Disabled interface: nothing comes.
    port_out8(0x64, 0xAD);
    keyboard().release(0x1E);
    m->keyboard().notify();
    m->interrupts().run_for(10000);
    EXPECT_EQ(port_in8(0x64) & 1, 0);
    port_out8(0x64, 0xAE);
    EXPECT_EQ(bytes(), (std::vector<int>{0x9E}));
    port_out8(0x64, 0xAA);
    EXPECT_EQ(reply(), 0x55);
}

TEST(WindowKeys, KeysAreTakenByPosition) {
    // Matching by position keeps the host's layout out of it. Keys with no PC counterpart, such as
    // volume up, give PC_KEY_NONE.
    const struct {
        SDL_Scancode sdl;
        PcKey pc;
    } cases[] = {
        {SDL_SCANCODE_A, 0x1E},           {SDL_SCANCODE_Z, 0x2C},
        {SDL_SCANCODE_Y, 0x15},           {SDL_SCANCODE_1, 0x02},
        {SDL_SCANCODE_0, 0x0B},           {SDL_SCANCODE_F1, 0x3B},
        {SDL_SCANCODE_F12, 0x58},         {SDL_SCANCODE_NONUSBACKSLASH, 0x56},
        {SDL_SCANCODE_NONUSHASH, 0x2B},   {SDL_SCANCODE_GRAVE, 0x29},
        {SDL_SCANCODE_KP_5, 0x4C},        {SDL_SCANCODE_KP_ENTER, E | 0x1C},
        {SDL_SCANCODE_RALT, E | 0x38},    {SDL_SCANCODE_RCTRL, E | 0x1D},
        {SDL_SCANCODE_LEFT, E | 0x4B},    {SDL_SCANCODE_PRINTSCREEN, E | 0x37},
        {SDL_SCANCODE_PAUSE, pc::PC_KEY_PAUSE}, {SDL_SCANCODE_APPLICATION, E | 0x5D},
        {SDL_SCANCODE_VOLUMEUP, pc::PC_KEY_NONE},
    };
    for (const auto& c : cases) EXPECT_EQ(pc::pc_key_for_sdl_scancode(c.sdl), c.pc) << SDL_GetScancodeName(c.sdl);
}
