// The display choice: probing the named display so that a server that is not
// there never holds the program, the window's own keys, the picture's place
// in the window and the screenshot directory.
#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <algorithm>
#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "host/display_probe.h"
#include "host/host_keys.h"
#include "host/picture_fit.h"
#include "host/screenshot_dir.h"
#include "support/environment.h"
#include "support/fresh_machine.h"
#include "support/stderr_capture.h"
#include "support/temp_dir.h"
#include "vintrel/display.h"

using namespace vintrel;
using vintrel::test::Environment;
using vintrel::test::FreshMachine;
using vintrel::test::StderrCapture;
using vintrel::test::host_ms;
using vintrel::test::read_text;
using vintrel::test::TempDir;
using vintrel::test::write_file;

// The result depends on how the display was asked for. With VINTREL_DISPLAY set to sdl a window is
// demanded, so a display that cannot be reached gives -1; with the variable unset or not
// understood the start still gives 0, with a message and without a window.
TEST(DisplayProbe, UnreachableDisplaysAreToldAndNeverWaitedFor) {
    // Port 6099 on the loopback: nothing listens there in the test machines
    // (a display :99 would have its socket below /tmp/.X11-unix instead).
    const struct {
        const char* display_choice;  // VINTREL_DISPLAY
        const char* x_display;       // DISPLAY
        int result;                  // of display_start
        const char* message;
    } cases[] = {
        {nullptr, "127.0.0.1:99", 0, "cannot reach the display DISPLAY=127.0.0.1:99"},
        {"sdl", "127.0.0.1:99", -1, "cannot reach the display DISPLAY=127.0.0.1:99"},
        {"sdl", nullptr, -1, "no display to open a window on"},
        {nullptr, "not-a-display", 0, "not a display name"},
        {"bogus", nullptr, 0, "VINTREL_DISPLAY=\"bogus\" is neither sdl nor headless"},
    };
    for (const auto& c : cases) {
        FreshMachine m;
        Environment env;
        env.set("VINTREL_DISPLAY", c.display_choice);
        env.set("DISPLAY", c.x_display);
        // Wayland and a forced SDL driver are taken out of the environment, or the host's own
        // settings could lead SDL to another display than the one in the row.
        env.set("WAYLAND_DISPLAY", nullptr);
        env.set("SDL_VIDEODRIVER", nullptr);
        // The clock starts before the capture and is read after display_stop, so the limit of 5000
        // ms covers a slow stop as well as a slow start.
        const double start = host_ms();
        StderrCapture err;
        const int result = display_start();
        const bool window = display_has_window();
        display_stop();
        const std::string message = err.text();
        EXPECT_LT(host_ms() - start, 5000.0) << message;
        EXPECT_EQ(result, c.result) << message;
        EXPECT_FALSE(window);
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        // One line, so that a person reads it.
        EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
    }
}

// An accepted name is an optional host, a colon, a number and an optional screen. The screen is
// dropped, so ":12.1" gives 12, and the brackets round an IPv6 address go, so "[::1]:2" gives the
// host ::1. Anything but digits in the number refuses the name, as in ":1x".
TEST(DisplayProbe, XDisplayNames) {
    const struct {
        const char* name;
        bool ok;
        const char* host;
        int number;
    } cases[] = {
        {":0", true, "", 0},           {":12.1", true, "", 12},         {"unix:3", true, "unix", 3},
        {"localhost:10.0", true, "localhost", 10}, {"[::1]:2", true, "::1", 2}, {"host::0", false, "", 0},
        {"nocolon", false, "", 0},     {":", false, "", 0},             {":x", false, "", 0},
        {":1x", false, "", 0},
    };
    for (const auto& c : cases) {
        std::string host;
        // No row expects -1, so a parse that reports success without storing a number fails the
        // check below.
        int number = -1;
        EXPECT_EQ(pc::parse_x_display(c.name, &host, &number), c.ok) << c.name;
        // For a refused name the host and number in the table are fillers; what the parser leaves
        // in its outputs is not checked.
        if (!c.ok) continue;
        EXPECT_EQ(host, c.host) << c.name;
        EXPECT_EQ(number, c.number) << c.name;
    }
}

// One filter sees all the steps in order, because it must remember which presses it took. The
// release of S with no modifiers left is taken since its press was; a second release, with no
// press before it, goes to the program.
TEST(HostKeys, CtrlAltLettersAreTakenWithAllTheirEvents) {
    auto key = [](Uint32 type, SDL_Scancode code, Uint16 mod, Uint8 repeat = 0) {
        SDL_Event e{};
        e.type = type;
        e.key.keysym.scancode = code;
        e.key.keysym.mod = mod;
        e.key.repeat = repeat;
        return e;
    };
    const Uint16 ctrl_alt = KMOD_LCTRL | KMOD_LALT;
    pc::HostKeyFilter filter;
    // Shared by all steps, so take must write it each time: the auto-repeat of S expects None and
    // would otherwise still show Screenshot from the step before.
    pc::HostKey action;
    const struct {
        SDL_Event event;
        bool taken;
        pc::HostKey action;
    } steps[] = {
        {key(SDL_KEYDOWN, SDL_SCANCODE_S, KMOD_LCTRL), false, pc::HostKey::None},   // Ctrl+S is the program's
        {key(SDL_KEYUP, SDL_SCANCODE_S, KMOD_LCTRL), false, pc::HostKey::None},
        {key(SDL_KEYDOWN, SDL_SCANCODE_LCTRL, KMOD_LCTRL), false, pc::HostKey::None},
        {key(SDL_KEYDOWN, SDL_SCANCODE_S, ctrl_alt), true, pc::HostKey::Screenshot},
        {key(SDL_KEYDOWN, SDL_SCANCODE_S, ctrl_alt, 1), true, pc::HostKey::None},  // auto-repeat
        {key(SDL_KEYUP, SDL_SCANCODE_S, 0), true, pc::HostKey::None},              // released after Ctrl+Alt
        {key(SDL_KEYUP, SDL_SCANCODE_S, 0), false, pc::HostKey::None},
        {key(SDL_KEYDOWN, SDL_SCANCODE_F, KMOD_RCTRL | KMOD_RALT), true, pc::HostKey::FullScreen},
        {key(SDL_KEYDOWN, SDL_SCANCODE_M, ctrl_alt), true, pc::HostKey::ReleaseMouse},
        {key(SDL_KEYUP, SDL_SCANCODE_M, ctrl_alt), true, pc::HostKey::None},
        {key(SDL_KEYDOWN, SDL_SCANCODE_Q, ctrl_alt), true, pc::HostKey::Quit},
        {key(SDL_KEYUP, SDL_SCANCODE_Q, ctrl_alt), true, pc::HostKey::None},
        {key(SDL_KEYDOWN, SDL_SCANCODE_DELETE, ctrl_alt), false, pc::HostKey::None},  // the PC's own
        {key(SDL_KEYDOWN, SDL_SCANCODE_F1, ctrl_alt), false, pc::HostKey::None},
        {key(SDL_KEYDOWN, SDL_SCANCODE_X, ctrl_alt), false, pc::HostKey::None},
        {key(SDL_KEYDOWN, SDL_SCANCODE_Q, ctrl_alt | KMOD_LSHIFT), false, pc::HostKey::None},
    };
    int n = 0;
    for (const auto& s : steps) {
        EXPECT_EQ(filter.take(s.event, &action), s.taken) << "step " << n;
        EXPECT_EQ(action, s.action) << "step " << n;
        ++n;
    }
}

// The tighter side limits the scale and the spare space is split evenly. At 1920x1080 the height
// limits a 640x400 picture: 1080 * 640 / 400 = 1728 wide, leaving (1920 - 1728) / 2 = 96 at each
// side. At 1300x820 the factor would be about 2.03, so 2 is used and 20 spare pixels each way give
// margins of 10.
TEST(PictureFit, WholeStepsWhenTheyNearlyFillOtherwiseFitted) {
    const struct {
        int out_w, out_h, w, h;
        pc::PictureRect expected;
    } cases[] = {
        {640, 400, 640, 400, {0, 0, 640, 400}},
        {1280, 800, 640, 400, {0, 0, 1280, 800}},
        {1300, 820, 640, 400, {10, 10, 1280, 800}},     // a whole step nearly fills
        {1920, 1080, 640, 400, {96, 0, 1728, 1080}},    // 2x would leave a quarter: fitted
        {320, 400, 640, 400, {0, 100, 320, 200}},       // smaller than the picture
        {1000, 400, 640, 400, {180, 0, 640, 400}},      // aspect kept, centred
    };
    for (const auto& c : cases) {
        const pc::PictureRect r = pc::fit_picture(c.out_w, c.out_h, c.w, c.h);
        EXPECT_EQ(r.x, c.expected.x) << c.out_w << "x" << c.out_h;
        EXPECT_EQ(r.y, c.expected.y) << c.out_w << "x" << c.out_h;
        EXPECT_EQ(r.w, c.expected.w) << c.out_w << "x" << c.out_h;
        EXPECT_EQ(r.h, c.expected.h) << c.out_w << "x" << c.out_h;
    }
}

// A usable directory comes back with exactly one slash at its end, so a file name can be appended
// directly; the empty string stands for the current directory, where the same appending works.
TEST(ScreenshotDir, AnUnusableDirectoryIsToldOnceAndTheCurrentOneUsed) {
    TempDir dir;
    Environment env;
    write_file(dir.file("plain"), std::string("x"));
    const struct {
        std::string value;
        std::string expected;
        const char* message;
    } cases[] = {
        {dir.path(), dir.path() + "/", nullptr},
        {dir.path() + "/", dir.path() + "/", nullptr},
        {dir.file("missing"), "", "no such directory"},
        {dir.file("plain"), "", "not a directory"},
    };
    for (const auto& c : cases) {
        env.set("VINTREL_SCREENSHOT_DIR", c.value.c_str());
        StderrCapture err;
        EXPECT_EQ(pc::screenshot_dir(), c.expected);
        // The second call must return the same but print nothing: the message is compared whole
        // below, so a repeated one would fail.
        EXPECT_EQ(pc::screenshot_dir(), c.expected);
        const std::string message = err.text();
        if (!c.message) {
            EXPECT_EQ(message, "");
            continue;
        }
        EXPECT_EQ(message, "vintrel: VINTREL_SCREENSHOT_DIR=\"" + c.value + "\": " + c.message +
                               "; screenshots go to the current directory\n");
    }
    // The last row left an unusable value behind, so the good directory is set again before a path
    // is asked for.
    env.set("VINTREL_SCREENSHOT_DIR", dir.path().c_str());
    // With 001 taken, the next free number is 002.
    write_file(dir.file("shot-001.png"), std::string("taken"));
    EXPECT_EQ(pc::unused_screenshot_path("shot"), dir.file("shot-002.png"));
}
