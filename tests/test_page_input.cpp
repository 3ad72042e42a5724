// The browser page's input on its way to the simulated PC: the one-word
// event encoding both sides write, the shared ring between the page and the
// program, and the events reaching the devices as the window's do: key
// positions as make and break codes (E0 and Pause sequences included), mouse
// motion as mickeys and buttons, gamepads in the standard layout and in any
// other, focus loss and the quit key.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "host/dom_key_codes.h"
#include "host/frame_rgba.h"
#include "host/input_events.h"
#include "host/input_ring.h"
#include "host/page_input.h"
#include "host/sdl_keyboard.h"
#include "platform/game_port.h"
#include "platform/interrupts.h"
#include "platform/keyboard_controller.h"
#include "platform/mouse_driver.h"
#include "support/fresh_machine.h"
#include "support/joystick_fixture.h"
#include "support/mouse_fixture.h"
#include "vintrel/platform.h"

using namespace vintrel;
using pc::InputEvent;
using pc::InputKind;
using pc::PcKey;

namespace {

// Follows input words from the encoders to the simulated devices. The encoding is checked first,
// by decoding it again and by comparing it with the page script's output, then the ring that
// carries the words. The device tests push words into an InputRing, let PageInput::drain decode
// them and hand them to the machine, and read the result where a DOS program would: the keyboard
// ports, interrupt 33h or the game port. The remaining tests cover the browser's key table and the
// conversion of a frame to RGBA bytes.
constexpr PcKey E = pc::PC_KEY_EXTENDED;

// Each word is made by an encoder and decoded again, then compared with an event built by hand, so
// an error made alike in packing and unpacking a field still shows. Values beyond a field's range
// must be clamped, not wrapped: a motion of 5000 comes back as 2047 and an axis value of 40000 as
// 32767.
TEST(PageInputEncoding, EveryFieldSurvivesTheWord) {
    struct Case {
        const char* what;
        uint32_t word;
        InputEvent expected;
    };
    auto ev = [](InputKind kind) {
        InputEvent e;
        e.kind = kind;
        return e;
    };
    auto key = [&](PcKey k, bool down) {
        InputEvent e = ev(InputKind::Key);
        e.key = k;
        e.down = down;
        return e;
    };
    auto move = [&](int dx, int dy) {
        InputEvent e = ev(InputKind::MouseMove);
        e.dx = dx;
        e.dy = dy;
        return e;
    };
    // The two flags default to false because most rows need neither: `down` matters for buttons,
    // `standard` for plugging in.
    auto pad = [&](InputKind kind, int p, int index, int value, bool down = false, bool standard = false) {
        InputEvent e = ev(kind);
        e.pad = p;
        e.index = index;
        e.value = value;
        e.down = down;
        e.standard = standard;
        return e;
    };
    InputEvent buttons = ev(InputKind::MouseButtons);
    buttons.buttons = 5;
    const Case cases[] = {
        {"plain key down", pc::encode_key(0x1E, true), key(0x1E, true)},
        {"extended key up", pc::encode_key(E | 0x48, false), key(E | 0x48, false)},
        {"Pause", pc::encode_key(pc::PC_KEY_PAUSE, true), key(pc::PC_KEY_PAUSE, true)},
        {"motion left and down", pc::encode_mouse_move(-3, 7), move(-3, 7)},
        {"motion at the limits", pc::encode_mouse_move(-2047, 2047), move(-2047, 2047)},
        {"motion beyond the limits is clamped", pc::encode_mouse_move(5000, -5000), move(2047, -2047)},
        {"buttons", pc::encode_mouse_buttons(5), buttons},
        {"standard pad plugged in", pc::encode_pad_connect(3, true), pad(InputKind::PadConnect, 3, 0, 0, false, true)},
        {"other pad plugged in", pc::encode_pad_connect(1, false), pad(InputKind::PadConnect, 1, 0, 0)},
        {"pad unplugged", pc::encode_pad_disconnect(2), pad(InputKind::PadDisconnect, 2, 0, 0)},
        {"axis full left", pc::encode_pad_axis(1, 5, -32767), pad(InputKind::PadAxis, 1, 5, -32767)},
        {"axis beyond the range", pc::encode_pad_axis(0, 63, 40000), pad(InputKind::PadAxis, 0, 63, 32767)},
        {"trigger half pressed", pc::encode_pad_button(2, 7, 50, true), pad(InputKind::PadButton, 2, 7, 50, true)},
        {"button let go", pc::encode_pad_button(0, 16, 0, false), pad(InputKind::PadButton, 0, 16, 0, false)},
        {"focus lost", pc::encode_focus_lost(), ev(InputKind::FocusLost)},
        {"quit", pc::encode_quit(), ev(InputKind::Quit)},
        {"unknown kind", 0x7F000000u, ev(InputKind::None)},
    };
    // Just the fields that belong to the decoded kind are compared; a key event, say, makes no
    // promise about its pad number.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const InputEvent got = pc::decode_input(c.word);
        EXPECT_EQ(int(got.kind), int(c.expected.kind));
        if (got.kind == InputKind::Key) {
            EXPECT_EQ(got.key, c.expected.key);
            EXPECT_EQ(got.down, c.expected.down);
        }
        if (got.kind == InputKind::MouseMove) {
            EXPECT_EQ(got.dx, c.expected.dx);
            EXPECT_EQ(got.dy, c.expected.dy);
        }
        if (got.kind == InputKind::MouseButtons) {
            EXPECT_EQ(got.buttons, c.expected.buttons);
        }
        // The range test relies on the pad kinds standing together in the enum, from PadConnect to
        // PadButton.
        if (got.kind >= InputKind::PadConnect && got.kind <= InputKind::PadButton) {
            EXPECT_EQ(got.pad, c.expected.pad);
            EXPECT_EQ(got.standard, c.expected.standard);
            // Index, value and down mean something for axes and buttons alone. Plugging in or out
            // carries no more than the pad and its layout.
            if (got.kind == InputKind::PadAxis || got.kind == InputKind::PadButton) {
                EXPECT_EQ(got.index, c.expected.index);
                EXPECT_EQ(got.value, c.expected.value);
                EXPECT_EQ(got.down, c.expected.down);
            }
        }
    }
}

// The page's script (web/vintrel-input.js, run by Node) writes the very
// words the program decodes.
TEST(PageInputEncoding, ThePageScriptWritesTheSameWords) {
    // The left column is a call into the script's module, without its "w." prefix, and the right
    // one the word the C++ encoder gives for the same event. -0.4 * 32767 is -13106.8 and must
    // come out as -13107, so the script has to round to the nearest integer rather than cut the
    // fraction off.
    const struct {
        const char* js;
        uint32_t word;
    } cases[] = {
        {"key(0x1E, true)", pc::encode_key(0x1E, true)},
        {"key(0x148, false)", pc::encode_key(E | 0x48, false)},
        {"key(0x245, true)", pc::encode_key(pc::PC_KEY_PAUSE, true)},
        {"mouseMove(-3, 7)", pc::encode_mouse_move(-3, 7)},
        {"mouseMove(5000, -5000)", pc::encode_mouse_move(5000, -5000)},
        {"mouseButtons(5)", pc::encode_mouse_buttons(5)},
        {"padConnect(3, true)", pc::encode_pad_connect(3, true)},
        {"padConnect(1, false)", pc::encode_pad_connect(1, false)},
        {"padDisconnect(2)", pc::encode_pad_disconnect(2)},
        {"padAxis(1, 5, -32767)", pc::encode_pad_axis(1, 5, -32767)},
        {"padAxis(0, 63, 40000)", pc::encode_pad_axis(0, 63, 40000)},
        {"padAxis(2, 1, -0.4 * 32767)", pc::encode_pad_axis(2, 1, -13107)},
        {"padButton(2, 7, 50, true)", pc::encode_pad_button(2, 7, 50, true)},
        {"padButton(0, 16, 0, false)", pc::encode_pad_button(0, 16, 0, false)},
        {"focusLost()", pc::encode_focus_lost()},
        {"quit()", pc::encode_quit()},
    };
    // Builds a single JavaScript expression that prints the words separated by spaces. The comma
    // after the last call does no harm, as JavaScript ignores one at the end of an array. The text
    // uses single quotes throughout because the shell command wraps it in double quotes.
    std::string program = "const w = require('" VINTREL_SOURCE_DIR "/web/vintrel-input.js'); console.log([";
    for (const auto& c : cases) program += std::string("w.") + c.js + ",";
    program += "].join(' '))";
    const std::string command = "node -e \"" + program + "\" 2>&1";
    FILE* node = popen(command.c_str(), "r");
    ASSERT_NE(node, nullptr);
    std::string out;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, node)) out += buffer;
    const int status = pclose(node);
    // With standard error merged into the output, a shell that cannot find node leaves "not found"
    // there. That skips the test, while another failure of the script fails it below.
    if (status != 0 && out.find("not found") != std::string::npos) GTEST_SKIP() << "no node: " << out;
    ASSERT_EQ(status, 0) << out;
    std::istringstream words(out);
    for (const auto& c : cases) {
        uint32_t word = 0;
        // The words arrive in the order of the table, so reading them one by one pairs each with
        // its row. A missing word stops the test, as the rows after it could not be matched.
        ASSERT_TRUE(words >> word) << "no word for " << c.js << " in: " << out;
        EXPECT_EQ(word, c.word) << c.js;
    }
}

TEST(PageInputRing, KeepsOrderRefusesWhenFullAndWrapsItsCounters) {
    // The second start lies 256 below 2^32, so the counters run over to zero after 256 words. Full
    // and empty must be told apart from the difference of the counters, which unsigned arithmetic
    // keeps right across that point.
    for (uint32_t start : {0u, 0xFFFFFF00u}) {
        SCOPED_TRACE(start);
        auto ring = std::make_unique<pc::InputRing>();
        ring->write = start;
        ring->read = start;
        uint32_t word = 0;
        EXPECT_FALSE(ring->pop(&word));
        // Fills the ring to the last slot: CAPACITY words fit, with no slot given up to tell full
        // from empty.
        for (uint32_t i = 0; i < pc::InputRing::CAPACITY; ++i) ASSERT_TRUE(ring->push(i + 100));
        EXPECT_FALSE(ring->push(1)) << "a full ring drops the event, never an unread one";
        for (uint32_t i = 0; i < pc::InputRing::CAPACITY / 2; ++i) {
            ASSERT_TRUE(ring->pop(&word));
            EXPECT_EQ(word, i + 100);
        }
        // The new words take the slots just freed, in front of the unread half in storage. The two
        // loops below check that the older half still comes out first, then these.
        for (uint32_t i = 0; i < pc::InputRing::CAPACITY / 2; ++i) ASSERT_TRUE(ring->push(i + 5000));
        for (uint32_t i = pc::InputRing::CAPACITY / 2; i < pc::InputRing::CAPACITY; ++i) {
            ASSERT_TRUE(ring->pop(&word));
            EXPECT_EQ(word, i + 100);
        }
        for (uint32_t i = 0; i < pc::InputRing::CAPACITY / 2; ++i) {
            ASSERT_TRUE(ring->pop(&word));
            EXPECT_EQ(word, i + 5000);
        }
        EXPECT_FALSE(ring->pop(&word));
    }
}

class PageKeys : public ::testing::Test {
protected:
    // With interrupts off, no keyboard handler can take a byte from the controller before bytes()
    // reads it. The destructor turns them on again for the tests that follow.
    PageKeys() { disable(); }  // the bytes are read here, by polling
    ~PageKeys() override { enable(); }

    // Every byte the keyboard sends within 50 ms of machine time.
    std::vector<int> bytes() {
        std::vector<int> out;
        for (int t = 0; t < 200; ++t) {
            // 200 steps of 1/4000 second make the 50 ms. The ports are polled after each step
            // because the controller holds back further bytes until the waiting one is read.
            m->interrupts().run_for(pc::PIT_HZ / 4000);
            while (port_in8(0x64) & 1) out.push_back(port_in8(0x60));
        }
        return out;
    }
    // Plays both sides in turn: the words are pushed as the page would, drained as the program
    // would, and the resulting keyboard bytes collected. Keys left down stay held for the next
    // call, which the focus test depends on.
    std::vector<int> send(std::initializer_list<uint32_t> words) {
        for (uint32_t w : words) ring->push(w);
        input.drain(*ring);
        return bytes();
    }

    test::FreshMachine m;
    std::unique_ptr<pc::InputRing> ring = std::make_unique<pc::InputRing>();
    // Refers to the machine, so it must be declared after `m`: it is then built later and
    // destroyed earlier.
    pc::PageInput input{*m};
};

TEST_F(PageKeys, KeysArriveAsMakeAndBreakCodes) {
    const PcKey a = pc::pc_key_for_dom_code("KeyA"), up = pc::pc_key_for_dom_code("ArrowUp");
    // A break code is the make code with bit 7 set: 0x1E gives 0x9E. An extended key such as
    // ArrowUp puts E0 before both, and Pause sends its whole six-byte sequence when pressed.
    EXPECT_EQ(send({pc::encode_key(a, true), pc::encode_key(a, false)}), (std::vector<int>{0x1E, 0x9E}));
    EXPECT_EQ(send({pc::encode_key(up, true), pc::encode_key(up, false)}),
              (std::vector<int>{0xE0, 0x48, 0xE0, 0xC8}));
    EXPECT_EQ(send({pc::encode_key(pc::pc_key_for_dom_code("Pause"), true)}),
              (std::vector<int>{0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}));
}

TEST_F(PageKeys, LosingTheFocusLetsHeldKeysGo) {
    const PcKey shift = pc::pc_key_for_dom_code("ShiftLeft"), ctrl = pc::pc_key_for_dom_code("ControlRight");
    EXPECT_EQ(send({pc::encode_key(shift, true), pc::encode_key(ctrl, true)}),
              (std::vector<int>{0x2A, 0xE0, 0x1D}));
    std::vector<int> got = send({pc::encode_focus_lost()});
    // The order in which held keys are let go is left open, so the bytes are sorted. Left Shift
    // gives AA and right Ctrl E0 9D, which sort to 9D, AA, E0.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<int>{0x9D, 0xAA, 0xE0}));
    EXPECT_EQ(send({pc::encode_focus_lost()}), std::vector<int>{}) << "nothing is held any more";
}

TEST_F(PageKeys, TheQuitKeyAsksTheProgramToEnd) {
    EXPECT_FALSE(m->quit_requested());
    send({pc::encode_quit()});
    EXPECT_TRUE(m->quit_requested());
    EXPECT_EQ(m->quit_status(), 0);
}

TEST(PageKeyCodes, ThePageReachesEveryKeyTheWindowDoes) {
    // Every PC key the window can send has a position the browser names.
    std::vector<PcKey> page;
    // The table ends with an entry whose code is null. Each entry before it must name a real PC
    // key, and its key is collected for the comparison with SDL below.
    for (const pc::DomKeyCode* k = pc::dom_key_codes; k->code; ++k) {
        EXPECT_NE(pc::pc_key_name(k->key), nullptr) << k->code << " sends no key of the PC";
        page.push_back(k->key);
    }
    for (int scancode = 0; scancode < SDL_NUM_SCANCODES; ++scancode) {
        const PcKey key = pc::pc_key_for_sdl_scancode(scancode);
        // Many SDL scancodes have no counterpart on the PC keyboard; they are passed over.
        if (key == pc::PC_KEY_NONE) continue;
        EXPECT_NE(std::find(page.begin(), page.end(), key), page.end())
            << pc::pc_key_name(key) << " (SDL scancode " << scancode << ") has no browser key";
    }
    // Spot checks of the mapping. A code the table does not know, an empty one and a null pointer
    // all give PC_KEY_NONE rather than some key.
    const struct {
        const char* code;
        PcKey key;
    } rows[] = {{"KeyQ", 0x10},        {"Digit0", 0x0B},       {"F12", 0x58},         {"Numpad5", 0x4C},
                {"NumpadEnter", E | 0x1C}, {"AltRight", E | 0x38}, {"IntlBackslash", 0x56}, {"Unidentified", 0},
                {"", 0}};
    for (const auto& r : rows) EXPECT_EQ(pc::pc_key_for_dom_code(r.code), r.key) << r.code;
    EXPECT_EQ(pc::pc_key_for_dom_code(nullptr), pc::PC_KEY_NONE);
}

// Calls the mouse driver as a DOS program does, with the function number in AX. The driver answers
// in the same registers, which start at zero so that nothing stale is mistaken for an answer.
RealModeRegs mouse_call(uint16_t function) {
    RealModeRegs r{};
    r.eax = function;
    platform_real_interrupt(0x33, &r);
    return r;
}

TEST(PageMouse, MotionIsMickeysAndButtonsAreHeldUntilLetGo) {
    test::MouseFixture f;
    auto ring = std::make_unique<pc::InputRing>();
    pc::PageInput input(*f.m);
    // Function 0x0B gives the motion since its last call and resets it, so this first call makes
    // the later reading cover just the motion pushed below.
    mouse_call(0x0B);  // counters cleared
    ring->push(pc::encode_mouse_move(12, -5));
    ring->push(pc::encode_mouse_move(-2, -1));
    ring->push(pc::encode_mouse_buttons(1 | 4));
    input.drain(*ring);
    f.settle();
    const RealModeRegs counters = mouse_call(0x0B);
    // The counters are signed 16-bit values in CX and DX, so they are cast before comparing: 12 -
    // 2 = 10 across and -5 - 1 = -6 down. Both motions must add up, not replace one another.
    EXPECT_EQ(int16_t(counters.ecx), 10);
    EXPECT_EQ(int16_t(counters.edx), -6);
    // Function 3 gives the buttons in the low bits of BX. 1 | 4 is 5, the left and the middle
    // button.
    EXPECT_EQ(mouse_call(0x03).ebx & 7, 5u);

    ring->push(pc::encode_focus_lost());
    input.drain(*ring);
    f.settle();
    EXPECT_EQ(mouse_call(0x03).ebx & 7, 0u) << "buttons held when the page lost the focus are let go";
}

TEST(PageGamepads, StandardLayoutDrivesTheGamePortLikeAController) {
    test::JoystickFixture f(test::joystick_config(pc::JoystickModel::Flightstick));
    pc::GamePort& port = f.m->game_port();
    auto ring = std::make_unique<pc::InputRing>();
    pc::PageInput input(*f.m);
    // The browser's pad 2 is the first one connected: joystick 0.
    ring->push(pc::encode_pad_connect(2, true));
    // Full left and full down reach the two ends of the port's range: -32767 becomes 0 and 32767
    // becomes 255.
    ring->push(pc::encode_pad_axis(2, 0, -32767));
    ring->push(pc::encode_pad_axis(2, 1, 32767));
    ring->push(pc::encode_pad_axis(2, 2, 32767));  // the right stick: not wired
    ring->push(pc::encode_pad_button(2, 7, 100, true));  // the right trigger: the throttle
    ring->push(pc::encode_pad_button(2, 1, 100, true));  // B: button 2
    input.drain(*ring);
    EXPECT_EQ(input.joystick_of(2), 0);
    EXPECT_EQ(port.axis(0), 0);
    EXPECT_EQ(port.axis(1), 255);
    EXPECT_EQ(port.axis(3), 255);
    // Button 2 is bit 1, hence 0x2. The trigger moved the throttle, axis 3, and must not count as
    // a button as well.
    EXPECT_EQ(port.buttons(), 0x2u);

    // The D-pad is the Flightstick's hat: lines 1, 2 and 4 held for right.
    ring->push(pc::encode_pad_button(2, 1, 0, false));
    ring->push(pc::encode_pad_button(2, 15, 100, true));
    input.drain(*ring);
    EXPECT_EQ(port.buttons(), 0xBu);

    ring->push(pc::encode_pad_disconnect(2));
    input.drain(*ring);
    // An unplugged pad gives up its joystick, and the port goes back to rest: the axis to 127, the
    // middle of 0 to 255, and the buttons to none.
    EXPECT_EQ(input.joystick_of(2), -1);
    EXPECT_EQ(port.axis(0), 127);
    EXPECT_EQ(port.buttons(), 0u);
}

TEST(PageGamepads, OtherPadsGiveTheirFirstAxesAndButtonsAndEachTakesTheNextJoystick) {
    test::JoystickFixture f(test::joystick_config(pc::JoystickModel::Flightstick));
    pc::GamePort& port = f.m->game_port();
    auto ring = std::make_unique<pc::InputRing>();
    pc::PageInput input(*f.m);
    ring->push(pc::encode_pad_connect(0, true));
    ring->push(pc::encode_pad_connect(1, false));
    input.drain(*ring);
    EXPECT_EQ(input.joystick_of(0), 0);
    EXPECT_EQ(input.joystick_of(1), 1);

    // Joystick 0 is what the game port shows: plug the first pad out and in
    // again as a plain one.
    ring->push(pc::encode_pad_disconnect(0));
    ring->push(pc::encode_pad_connect(0, false));
    // In a plain pad the throttle is axis 2, not the trigger as in the standard layout. Full
    // negative gives 0, and button index 3 gives bit 3, 0x8.
    ring->push(pc::encode_pad_axis(0, 2, -32767));       // axis 2: the throttle
    ring->push(pc::encode_pad_button(0, 3, 100, true));  // button 4
    input.drain(*ring);
    EXPECT_EQ(input.joystick_of(0), 0);
    EXPECT_EQ(port.axis(3), 0);
    EXPECT_EQ(port.buttons(), 0x8u);
}

TEST(PageGamepads, IgnoredWhenNoJoystickIsPluggedIn) {
    test::FreshMachine m;
    auto ring = std::make_unique<pc::InputRing>();
    pc::PageInput input(*m);
    ring->push(pc::encode_pad_connect(0, true));
    ring->push(pc::encode_pad_axis(0, 0, 32767));
    // drain counts the words it takes from the ring, not the ones that had an effect. Ignored
    // events must be taken too, or they would fill the ring.
    EXPECT_EQ(input.drain(*ring), 2);
    EXPECT_EQ(input.joystick_of(0), -1);
}

TEST(PageFrames, PixelsBecomeRgbaBytes) {
    pc::Frame frame;
    frame.width = 2;
    frame.height = 1;
    // A pixel is 0x00RRGGBB, while the page wants the bytes in the order red, green, blue, alpha.
    // 0x00123456 thus becomes 12 34 56 and 255, the alpha always being opaque because the frame's
    // top byte is zero.
    frame.pixels = {0x00123456u, 0x00FF0080u};
    uint8_t rgba[8] = {};
    pc::frame_to_rgba(frame, rgba);
    EXPECT_EQ(std::vector<uint8_t>(rgba, rgba + 8), (std::vector<uint8_t>{0x12, 0x34, 0x56, 255, 0xFF, 0x00, 0x80, 255}));
}

}  // namespace
