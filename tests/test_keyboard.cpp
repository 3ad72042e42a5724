// The keyboard driver fed with set-1 byte streams through the 8042 and IRQ 1:
// key codes, key states and flags for the remapped and gray keys, Num Lock,
// Alt+keypad codes, dead keys, Pause, the buffer's overflow, the LED
// handshake (acknowledged, unanswered, resent), installation and removal
// with the BIOS flags, the abort combination, hooks and layouts.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <unistd.h>
#include <cstring>
#include <string>
#include <vector>

#include "platform/pic.h"
#include "support/keyboard_fixture.h"
#include "vintrel/core.h"
#include "vintrel/datafile.h"
#include "vintrel/platform.h"

using namespace vintrel;
using vintrel::test::KeyboardFixture;
using vintrel::test::write_file;

namespace {

const std::string german_layout = std::string(VINTREL_SOURCE_DIR) + "/layouts/de.cfg";

class Keyboard : public KeyboardFixture {
protected:
    void install() { ASSERT_EQ(keyboard_install(), 0); }
    void use_german() {
        ASSERT_EQ(keyboard_read_layout(german_layout.c_str()), 0) << lib_error_text;
    }
};

// A key code normally holds the scancode in its high byte and the character in its low one: 0x1E41
// is key 0x1E giving 'A'. Gray cursor keys have no character, so their low byte carries the
// modifiers, 1 for Shift, 2 for Ctrl and 4 for Alt: 0x4701 is Home with Shift.
struct StreamCase {
    const char* name;
    std::vector<uint8_t> bytes;
    std::vector<int> codes;
    int state_scancode;  // key_state entry to check afterwards (-1: none)
    uint8_t state;
    int32_t flags;       // key_shift_flags afterwards, lock bits included
};

}  // namespace

TEST_F(Keyboard, ExtendedAndGrayKeys) {
    // The E0 prefix separates keys that share a scancode. Right Ctrl, AltGr and the keypad slash
    // get key_state entries of their own at 0x78, 0x79 and 0x7A, while the gray cursor keys keep
    // the keypad's numbers.
    const StreamCase cases[] = {
        {"right Ctrl held", {0xE0, 0x1D}, {}, 0x78, 2, KEYMOD_CTRL},
        {"right Ctrl released", {0xE0, 0x1D, 0xE0, 0x9D}, {}, 0x78, 0, 0},
        {"keypad slash", {0xE0, 0x35, 0xE0, 0xB5}, {0x7A2F}, 0x7A, 0, 0},
        {"Print Screen", {0xE0, 0x2A, 0xE0, 0x37}, {0x5400}, 0x54, 2, 0},
        {"AltGr held", {0xE0, 0x38}, {}, 0x79, 2, KEYMOD_ALT},
        {"Ctrl+Break", {0x1D, 0xE0, 0x46, 0xE0, 0xC6, 0x9D}, {0x7B00}, 0x7B, 2, 0},
        {"fake shifts change nothing", {0xE0, 0x2A, 0xE0, 0xAA, 0xE0, 0x36, 0xE0, 0xB6}, {}, 0x2A, 0, 0},
        {"gray Home with Shift", {0x2A, 0xE0, 0x47}, {0x4701}, 0x47, 2, KEYMOD_SHIFT},
        {"gray Up released", {0xE0, 0x48, 0xE0, 0xC8}, {0x4800}, 0x48, 0, 0},
        {"gray Del with Ctrl", {0x1D, 0xE0, 0x53}, {0x5302}, 0x53, 2, KEYMOD_CTRL},
        {"gray PgDn with right Alt", {0xE0, 0x38, 0xE0, 0x51}, {0x5104}, 0x51, 2, KEYMOD_ALT},
        {"keypad Enter", {0xE0, 0x1C}, {0x1C0D}, 0x1C, 2, 0},
        {"left Windows key", {0xE0, 0x5B}, {}, 0x5B, 2, KEYMOD_LWIN},
        {"menu key", {0xE0, 0x5D, 0xE0, 0xDD}, {}, 0x5D, 0, 0},
        {"left Shift alone buffers nothing", {0x2A, 0xAA}, {}, 0x2A, 0, 0},
        {"Shift+A", {0x2A, 0x1E, 0x9E, 0xAA}, {0x1E41}, 0x1E, 0, 0},
    };
    install();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        feed(c.bytes);
        EXPECT_EQ(codes(), c.codes);
        if (c.state_scancode >= 0) {
            // The rows show 2 for a key still down and 0 after its release; Ctrl+Break keeps 2
            // although its release bytes are fed. Bits above the low two aren't compared.
            EXPECT_EQ(key_state[c.state_scancode] & 3, c.state);
        }
        EXPECT_EQ(key_shift_flags & 0xFFFF, c.flags);
        // Several rows end with Shift, Ctrl or Alt still down, so the buffer and flags are emptied
        // by hand, or the next row would inherit the modifier. key_state isn't reset.
        key_clear_buffer();
        key_shift_flags = 0;
    }
}

TEST_F(Keyboard, CapsLockShiftAndNumLockKeypad) {
    install();
    feed({0x3A, 0xBA});  // Caps Lock on
    EXPECT_EQ(key_shift_flags, KEYMOD_CAPS_LOCK);
    EXPECT_EQ(keyboard().leds(), 4) << "the LEDs follow";
    // Shift cancels Caps Lock for letters, so Shift+A gives 'a' (0x61). Caps Lock leaves digits
    // alone, so Shift+1 is still '!' (0x21). With Shift up again, A gives 'A'.
    feed({0x2A, 0x1E, 0x9E, 0x02, 0x82, 0xAA, 0x1E, 0x9E});
    EXPECT_EQ(codes(), (std::vector<int>{0x1E61, 0x0221, 0x1E41}));

    feed({0x3A, 0xBA, 0x45, 0xC5});  // Caps off, Num Lock on
    EXPECT_EQ(key_shift_flags, KEYMOD_NUM_LOCK);
    EXPECT_EQ(keyboard().leds(), 2);
    // With Num Lock the keypad 7 and point get 0x64 as their scancode byte, next to '7' and '.',
    // while minus keeps its own 0x4A.
    feed({0x47, 0xC7, 0x53, 0xD3, 0x4A, 0xCA, 0xE0, 0x47, 0xE0, 0xC7});
    EXPECT_EQ(codes(), (std::vector<int>{0x6437, 0x642E, 0x4A2D, 0x4700}))
        << "keypad keys with Num Lock; the gray Home stays a cursor key";

    feed({0x45, 0xC5, 0x47, 0xC7});
    EXPECT_EQ(codes(), (std::vector<int>{0x4700}));
}

TEST_F(Keyboard, AltKeypadNumbersModulo256) {
    install();
    // Digits typed while Alt is down build a number, which is buffered as one code with scancode
    // byte 0 when Alt goes up: 6 * 10 + 5 = 65. Going past 255 wraps: 300 becomes 44. Alt+A is
    // buffered as 0x1E00, and its Alt release adds nothing.
    feed({0x38, 0x4D, 0xCD, 0x4C, 0xCC, 0xB8});  // Alt + 6 5
    feed({0x38, 0x51, 0xD1, 0x52, 0xD2, 0x52, 0xD2, 0xB8});  // Alt + 3 0 0
    feed({0x38, 0x1E, 0x9E, 0xB8});  // Alt+A: no number
    EXPECT_EQ(codes(), (std::vector<int>{65, 300 & 0xFF, 0x1E00}));
    EXPECT_EQ(key_shift_flags, 0);
}

TEST_F(Keyboard, DeadKeysWithAndWithoutShift) {
    install();
    use_german();
    // A dead key buffers nothing by itself; the next code has the second key's scancode and the
    // combined character, so ^ then e is 0x12EA. If the pair has no combined character, both are
    // buffered: acute then x gives 0x0DB4 and 0x2D78. A space yields the bare accent under the
    // space's scancode.
    const StreamCase cases[] = {
        {"^ then e", {0x29, 0xA9, 0x12, 0x92}, {0x12EA}, -1, 0, 0},
        {"^ then Shift+e", {0x29, 0xA9, 0x2A, 0x12, 0x92, 0xAA}, {0x12CA}, -1, 0, 0},
        {"^ then space", {0x29, 0xA9, 0x39, 0xB9}, {0x395E}, -1, 0, 0},
        {"acute then e", {0x0D, 0x8D, 0x12, 0x92}, {0x12E9}, -1, 0, 0},
        {"acute then Shift+y", {0x0D, 0x8D, 0x2A, 0x2C, 0xAC, 0xAA}, {0x2CDD}, -1, 0, 0},
        {"Shift+acute (grave) then a", {0x2A, 0x0D, 0x8D, 0xAA, 0x1E, 0x9E}, {0x1EE0}, -1, 0, 0},
        {"Shift+acute then Shift+u", {0x2A, 0x0D, 0x8D, 0x16, 0x96, 0xAA}, {0x16D9}, -1, 0, 0},
        {"acute then x: the accent, then x", {0x0D, 0x8D, 0x2D, 0xAD}, {0x0DB4, 0x2D78}, -1, 0, 0},
        {"Shift+^ then a: the degree sign, then a", {0x2A, 0x29, 0xA9, 0xAA, 0x1E, 0x9E}, {0x29B0, 0x1E61}, -1, 0, 0},
        {"AltGr+q", {0xE0, 0x38, 0x10, 0x90, 0xE0, 0xB8}, {0x1040}, -1, 0, 0},
        {"z and y trade places", {0x15, 0x95, 0x2C, 0xAC}, {0x157A, 0x2C79}, -1, 0, 0},
        {"umlauts with Caps Lock", {0x3A, 0xBA, 0x27, 0xA7, 0x3A, 0xBA}, {0x27D6}, -1, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        feed(c.bytes);
        EXPECT_EQ(codes(), c.codes);
        // Nothing resets the flags between rows, so a row has to end with them at 0; the Caps Lock
        // row therefore presses that key twice.
        EXPECT_EQ(key_shift_flags, 0) << "no accent left waiting";
    }
    // The standard layout knows no dead keys: the same key is a plain key.
    keyboard_use_standard_layout();
    feed({0x29, 0xA9, 0x12, 0x92});
    EXPECT_EQ(codes(), (std::vector<int>{0x2960, 0x1265}));
}

TEST_F(Keyboard, PauseBuffersExactlyOneCode) {
    install();
    std::vector<int> raw;
    static std::vector<int>* seen;
    seen = &raw;
    key_raw_hook = [](int b) { seen->push_back(b); };
    feed({0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5});
    EXPECT_EQ(codes(), (std::vector<int>{KEY_CODE_PAUSE}));
    EXPECT_EQ(key_state[KEY_SCAN_PAUSE], 2);
    EXPECT_EQ(raw, (std::vector<int>{KEY_SCAN_PAUSE}));
    EXPECT_EQ(key_shift_flags, 0) << "the Ctrl and Num Lock bytes inside are skipped";
    // The A right after the sequence shows where the skipping ends: one byte too many would
    // swallow the 0x1E. Pause sends no release, so its state changes by toggling: 2 after the
    // first press, 0 after this one.
    feed({0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5, 0x1E, 0x9E});
    EXPECT_EQ(codes(), (std::vector<int>{KEY_CODE_PAUSE, 0x1E61}));
    EXPECT_EQ(key_state[KEY_SCAN_PAUSE], 0) << "bit 1 toggles on every press";
}

TEST_F(Keyboard, FullBufferKeepsTheLast255Codes) {
    install();
    std::vector<uint8_t> bytes;
    const uint8_t letters[] = {0x1E, 0x30, 0x2E, 0x20};  // a b c d
    for (int i = 0; i < 256; ++i) {
        bytes.push_back(letters[i % 4]);
        bytes.push_back(uint8_t(letters[i % 4] | 0x80));
        // 256 keys are typed, 128 per batch, with a press and a release byte for each.
        if (bytes.size() == 256 || i == 255) {
            feed(bytes);
            bytes.clear();
        }
    }
    std::vector<int> got = codes();
    ASSERT_EQ(got.size(), 255u);
    // The oldest code makes room for the newest. Key 0 ('a') is gone, so the list starts with 'b'
    // (0x3062); key 255 is 255 % 4 = 3, a 'd' (0x2064).
    EXPECT_EQ(got.front(), 0x3062) << "the first code was dropped";
    EXPECT_EQ(got.back(), 0x2064);
}

TEST_F(Keyboard, LedHandshake) {
    struct Case {
        const char* name;
        pc::KeyboardFault fault;
        int count;
        int usable;
        bool enable_sent;
    };
    // Two resend requests are still worked through; five make the driver give up, as silence does.
    // Giving up leaves key_leds_usable at 0 and sends 0xF4, the keyboard's enable command, last.
    const Case cases[] = {
        {"acknowledged", pc::KeyboardFault::None, 0, 1, false},
        {"two resends, then acknowledged", pc::KeyboardFault::Resend, 2, 1, false},
        {"resent five times", pc::KeyboardFault::Resend, 5, 0, true},
        {"no reply", pc::KeyboardFault::NoReply, -1, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::reset_keyboard_library();
        keyboard().set_fault(c.fault, c.count);
        *platform_conventional(0x417) = 0x20;  // Num Lock on in the BIOS
        m->bus().clear_trace();
        m->bus().set_trace(true);
        const uint64_t cycles = m->clock().bus_cycles();
        install();
        m->bus().set_trace(false);
        EXPECT_EQ(key_leds_usable, c.usable);
        std::vector<int> sent;
        for (const auto& w : m->bus().trace())
            if (w.port == 0x60) sent.push_back(w.value);
        bool enable_sent = !sent.empty() && sent.back() == 0xF4;
        EXPECT_EQ(enable_sent, c.enable_sent);
        if (c.usable) {
            EXPECT_EQ(keyboard().leds(), 2);
            EXPECT_LT(m->clock().bus_cycles() - cycles, 4096u) << "the replies came within a few polls";
        }
        // Lock keys try the LEDs only while they are usable.
        keyboard().set_fault(pc::KeyboardFault::None);
        // The fault is gone by now, yet the driver doesn't try again: one Caps Lock press changes
        // the LEDs once or, after a failed handshake, not at all. The flag toggles in both cases.
        const uint32_t changes = keyboard().led_changes();
        feed({0x3A, 0xBA});
        EXPECT_EQ(key_shift_flags, KEYMOD_NUM_LOCK | KEYMOD_CAPS_LOCK);
        EXPECT_EQ(keyboard().led_changes() - changes, c.usable ? 1u : 0u);
        EXPECT_EQ(codes(), std::vector<int>{}) << "no reply reached the interrupt as a key";
        EXPECT_EQ(m->pic().irr() & 2, 0);
    }
}

TEST_F(Keyboard, SetLedsTakesTheLocksAwayAndGivesThemBack) {
    install();
    // The LED bits are 1 for Scroll Lock, 2 for Num Lock and 4 for Caps Lock, hence 5. While the
    // program owns the LEDs, a lock key changes neither them nor the flags; -1 hands them back.
    keyboard_set_leds(KEYMOD_SCROLL_LOCK | KEYMOD_CAPS_LOCK);
    EXPECT_EQ(keyboard().leds(), 5);
    feed({0x3A, 0xBA});
    EXPECT_EQ(key_shift_flags, 0) << "Caps Lock is ignored";
    EXPECT_EQ(keyboard().leds(), 5);
    keyboard_set_leds(-1);
    EXPECT_EQ(keyboard().leds(), 0) << "the LEDs show the flags again";
    feed({0x3A, 0xBA});
    EXPECT_EQ(key_shift_flags, KEYMOD_CAPS_LOCK);
    EXPECT_EQ(keyboard().leds(), 4);
}

TEST_F(Keyboard, InstallTakesTheBiosFlagsAndRemoveWritesThemBack) {
    uint8_t* f1 = platform_conventional(0x417);
    uint8_t* f2 = platform_conventional(0x418);
    uint8_t* f3 = platform_conventional(0x496);
    *f1 = 0x80 | 0x01 | 0x20;  // Insert, right Shift, Num Lock
    *f2 = 0x02 | 0x10;         // left Alt, and a bit the driver keeps
    *f3 = 0x04 | 0x10;         // right Ctrl, and a bit the driver keeps
    install();
    EXPECT_EQ(key_shift_flags, KEYMOD_SHIFT | KEYMOD_ALT | KEYMOD_CTRL | KEYMOD_NUM_LOCK);
    // The driver didn't see these keys go down, so it marks them 0xFF from the BIOS flags. Bit 0
    // of the first byte stands for right Shift, so left Shift (0x2A) stays 0.
    EXPECT_EQ(key_state[0x36], 0xFF);
    EXPECT_EQ(key_state[0x38], 0xFF);
    EXPECT_EQ(key_state[0x78], 0xFF);
    EXPECT_EQ(key_state[0x2A], 0);
    auto registered = [] {
        return std::find(std::begin(lib_exit_functions), std::end(lib_exit_functions), keyboard_remove) !=
               std::end(lib_exit_functions);
    };
    EXPECT_TRUE(registered());

    // Right Shift and left Alt go up, left Ctrl goes down, Caps Lock toggles.
    feed({0xB6, 0xB8, 0x1D, 0x3A, 0xBA});
    keyboard_remove();
    // Insert (0x80) and the 0x10 bits come through unchanged. Left Ctrl went down, so 0x04 appears
    // here and 0x01 in the second byte; Num Lock is joined by Caps Lock (0x40); the bits for right
    // Shift and left Alt are gone.
    EXPECT_EQ(*f1, 0x80 | 0x04 | 0x20 | 0x40);
    EXPECT_EQ(*f2, 0x10 | 0x01);
    EXPECT_EQ(*f3, 0x10 | 0x04);
    EXPECT_FALSE(registered());
    EXPECT_EQ(key_state[0x1D], 0) << "the states are cleared";
    EXPECT_EQ(keyboard_install(), 0) << "and it installs again";
    EXPECT_EQ(keyboard_install(), -1) << "but not twice";
}

TEST_F(Keyboard, TheBiosTakesKeysBeforeInstallation) {
    // a, F1, gray Up, Shift+B, then right Ctrl and left Shift held, Num Lock.
    feed({0x1E, 0x9E, 0x3B, 0xBB, 0xE0, 0x48, 0xE0, 0xC8, 0x2A, 0x30, 0xB0, 0xE0, 0x1D, 0x45, 0xC5});
    EXPECT_EQ(*platform_conventional(0x417), 0x02 | 0x04 | 0x20);
    EXPECT_EQ(*platform_conventional(0x496) & 0x04, 0x04);
    install();
    EXPECT_EQ(key_shift_flags, KEYMOD_SHIFT | KEYMOD_CTRL | KEYMOD_NUM_LOCK);
    EXPECT_EQ(key_state[0x2A], 0xFF);
    EXPECT_EQ(key_state[KEY_SCAN_RIGHT_CTRL], 0xFF);
    feed({0xAA, 0xE0, 0x9D, 0x2E, 0xAE});
    // Keys the BIOS took come out first, in its own form: 'a' alone, F1 as 0 and 0x3B, gray Up as
    // 0xE0 and 0x48. The C typed after the install, with Shift and Ctrl let go, is a normal driver
    // code.
    EXPECT_EQ(codes(), (std::vector<int>{'a', 0, 0x3B, 0xE0, 0x48, 'B', 0x2E63}));
}

namespace {
volatile sig_atomic_t interrupts_seen = 0;
void count_interrupt(int) { interrupts_seen = interrupts_seen + 1; }
}  // namespace

TEST_F(Keyboard, AbortCombinationRaisesTheBreakSignalInTheMainProgram) {
    install();
    interrupts_seen = 0;
    SignalHandler previous = platform_signal(SIGINT, count_interrupt);
    // Ctrl, Alt and gray Del. The interrupt just notes the abort; the signal is raised from
    // platform_idle, so the handler runs in the main program.
    feed({0x1D, 0x38, 0xE0, 0x53});
    EXPECT_EQ(interrupts_seen, 0) << "not at interrupt time";
    platform_idle();
    EXPECT_EQ(interrupts_seen, 1);
    EXPECT_EQ(codes(), std::vector<int>{}) << "nothing buffered for the Del";

    key_abort_enabled = 0;
    // Ctrl and Alt are still down from the first stream, so End carries 2 + 4 = 6 in its low byte.
    feed({0xE0, 0xD3, 0xE0, 0x4F});
    platform_idle();
    EXPECT_EQ(interrupts_seen, 1);
    EXPECT_EQ(codes(), (std::vector<int>{0x4F06})) << "disabled: gray End with Ctrl+Alt";
    platform_signal(SIGINT, previous);
}

TEST_F(Keyboard, HooksFilterRawBytesAndTheInputSource) {
    // Without the driver the readers use the input hooks.
    EXPECT_EQ(key_read(), 0);
    static int supply;
    supply = 3;
    // The first hook tells whether a key waits, the second takes one: 0x100 + 3 = 0x103 is read,
    // and clearing then consumes the other two.
    keyboard_set_input_hooks([] { return supply > 0 ? -1 : 0; }, [] { return 0x100 + supply--; });
    EXPECT_EQ(key_pressed(), -1);
    EXPECT_EQ(key_read(), 0x103);
    key_clear_buffer();
    EXPECT_EQ(supply, 0) << "clearing drains the source";
    EXPECT_EQ(key_pressed(), 0);
    keyboard_set_input_hooks(nullptr, nullptr);

    install();
    // Returning 0 drops the code; another value is buffered in its place, here marked with
    // 0x10000. key_simulate passes through the filter as well, so its 'b' is lost too. The raw
    // hook sees B's bytes nonetheless, but no E0 prefix and no simulated keys.
    key_filter_hook = [](int code) { return (code & 0xFF) == 'b' ? 0 : code | 0x10000; };
    static std::vector<int> raw;
    raw.clear();
    key_raw_hook = [](int b) { raw.push_back(b); };
    feed({0x1E, 0x9E, 0x30, 0xB0, 0xE0, 0x48, 0xE0, 0xC8});
    key_simulate(0x2E63);
    key_simulate('b');
    EXPECT_EQ(codes(), (std::vector<int>{0x11E61, 0x14800, 0x12E63}));
    EXPECT_EQ(raw, (std::vector<int>{0x1E, 0x9E, 0x30, 0xB0, 0x48, 0xC8}));
}

TEST_F(Keyboard, LayoutSwitchKeys) {
    install();
    use_german();
    feed({0x15, 0x95});
    // Key 0x15 is z in the German layout and y in the standard one, which tells the active layout.
    // The switch keys themselves buffer nothing.
    feed({0x1D, 0x38, 0x3B, 0xBB, 0xB8, 0x9D, 0x15, 0x95});  // Ctrl+Alt+F1: standard
    feed({0x1D, 0x38, 0x3C, 0xBC, 0xB8, 0x9D, 0x15, 0x95});  // Ctrl+Alt+F2: custom
    EXPECT_EQ(codes(), (std::vector<int>{0x157A, 0x1579, 0x157A}));
}

TEST_F(Keyboard, LayoutSettingFindsTheFileThenTheDatafileObject) {
    config_set_data("keyboard = de\n", 14);
    // The datafile object beside the program...
    PackFile* f = packfile_open(dir_.file("keyboard.dat").c_str(), "wp");
    ASSERT_NE(f, nullptr);
    // key30 is the A key, 0x1E in decimal, and 66 is 'B'. The file below maps it to 67, 'C', so
    // the typed letter tells which source was loaded.
    std::string text = "[key_ascii]\nkey30 = 66\n";
    datafile_write_header(f, 1);
    datafile_write_property(f, DATAFILE_NAME, "de_cfg", 6);
    datafile_write_object(f, DATAFILE_TYPE_DATA, text.data(), int(text.size()), 0);
    packfile_close(f);
    install();
    feed({0x1E, 0x9E});
    EXPECT_EQ(codes(), (std::vector<int>{0x1E42}));
    keyboard_remove();

    // ... comes after the file itself.
    write_file(dir_.file("de.cfg"), std::string("[key_ascii]\nkey30 = 67\n"));
    install();
    feed({0x1E, 0x9E});
    EXPECT_EQ(codes(), (std::vector<int>{0x1E43}));
}

TEST_F(Keyboard, BadLayoutFilesAreRefusedAndChangeNothing) {
    struct Case {
        const char* name;
        std::string text;
        const char* reason;
    };
    const Case cases[] = {
        {"value out of range", "[key_ascii]\nkey30 = 300\n", "line 2: [key_ascii] key30: character code 300 outside 0..255"},
        {"negative value", "[key_shift]\n\nkey30 = -1\n", "line 3"},
        {"not a number", "[key_ascii]\nkey30 = a\n", "expected a character code"},
        {"number with a tail", "[key_ascii]\nkey30 = 65x\n", "expected a character code"},
        {"empty value", "[key_ascii]\nkey30 =\n", "expected a character code"},
        {"scancode out of range", "[key_ascii]\nkey128 = 65\n", "scancode outside 0..127"},
        {"not a key name", "[key_altgr]\nfoo = 1\n", "expected a name key0 .. key127"},
        {"accent out of range", "[key_escape]\naccent1 = 200\n", "outside 0..127"},
        {"unknown escape setting", "[key_escape]\naccent3 = 5\n", "expected accent1 or accent2"},
        {"cut off in the middle", "[key_ascii]\nkey30 = 65\nkey31 = 0x", "line 3"},
        {"too large", "[key_ascii]\n" + std::string(KEY_LAYOUT_MAX_BYTES, '#'), "larger than"},
    };
    install();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir_.file("bad.cfg");
        write_file(path, c.text);
        EXPECT_EQ(keyboard_read_layout(path.c_str()), -1);
        EXPECT_NE(std::strstr(lib_error_text, c.reason), nullptr) << lib_error_text;
        EXPECT_NE(std::strstr(lib_error_text, "bad.cfg"), nullptr) << lib_error_text;
        EXPECT_EQ(key_custom_active, 0) << "the US layout stays";
        feed({0x1E, 0x9E});
        // The A key must still give 'a'. The cut-off file sets key30 to 65 before its bad line, so
        // a loader that stored values as it read them would show 'A' here.
        EXPECT_EQ(codes(), (std::vector<int>{0x1E61}));
    }
    EXPECT_EQ(keyboard_read_layout(dir_.file("missing.cfg").c_str()), -1);

    // A good layout after a bad one: the bad file left nothing behind.
    use_german();
    write_file(dir_.file("bad.cfg"), std::string("[key_escape]\naccent1 = 30\n[key_ascii]\nkey31 = 999\n"));
    EXPECT_EQ(keyboard_read_layout(dir_.file("bad.cfg").c_str()), -1);
    // The bad file's accent1 = 30 is valid and comes before the error, yet it isn't applied, and
    // the German accent on key 0x29 survives: a layout is taken whole or not at all.
    EXPECT_EQ(key_modifier_table[30], 0);
    EXPECT_EQ(key_modifier_table[0x29], KEYMOD_ACCENT1);
}

TEST_F(Keyboard, VpackBuildsKeyboardDatFromCheckedLayouts) {
    const std::string tool = std::string(VINTREL_BINARY_DIR) + "/tools/vpack";
    const std::string dat = dir_.file("keyboard.dat");
    const std::string log = dir_.file("vpack.log");
    auto run = [&](const std::string& arguments) {
        std::string command = "'" + tool + "' keyboard '" + dat + "' " + arguments + " >'" + log + "' 2>&1";
        return std::system(command.c_str());
    };
    ASSERT_EQ(run("'" + german_layout + "'"), 0) << test::read_text(log);
    config_set_data("keyboard = de\n", 14);
    install();
    EXPECT_EQ(key_custom_active, -1) << "keyboard.dat#de_cfg found beside the program";
    feed({0x15, 0x95});
    EXPECT_EQ(codes(), (std::vector<int>{0x157A}));

    // A bad layout stops the tool before anything is written.
    std::remove(dat.c_str());
    write_file(dir_.file("broken.cfg"), std::string("[key_shift]\nkey2 = 256\n"));
    EXPECT_NE(run("'" + german_layout + "' '" + dir_.file("broken.cfg") + "'"), 0);
    EXPECT_NE(test::read_text(log).find("broken.cfg, line 2: [key_shift] key2: character code 256 outside 0..255"),
              std::string::npos)
        << test::read_text(log);
    EXPECT_NE(access(dat.c_str(), F_OK), 0);
}
