// The examples in a real SDL window under a private X server, driven by real
// X key and mouse events (xdotool) and seen through the server's own
// screenshots: the window, the key translation, the mouse capture and the
// host keys as a person uses them.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/x_session.h"
#include "support/example_run.h"
#include "support/image.h"
#include "support/temp_dir.h"

using namespace vintrel::test;
using namespace std::chrono_literals;

namespace {

constexpr auto WINDOW_LIMIT = 90s;  // a loaded machine starts SDL slowly
constexpr auto EVENT_LIMIT = 30s;

struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
};

::testing::AssertionResult window_shows(const Image& window, const Image& frame, int rows = -1);

class XWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string why = x.start();
        if (!why.empty()) GTEST_SKIP() << "no X server for the window tests: " << why;
    }

    Geometry geometry(const std::string& window) const {
        std::istringstream lines(x.output("xdotool getwindowgeometry --shell " + window));
        Geometry g;
        for (std::string line; std::getline(lines, line);) {
            const auto eq = line.find('=');
            if (eq == std::string::npos) continue;
            const std::string key = line.substr(0, eq);
            const int value = std::atoi(line.c_str() + eq + 1);
            if (key == "X") g.x = value;
            if (key == "Y") g.y = value;
            if (key == "WIDTH") g.width = value;
            if (key == "HEIGHT") g.height = value;
        }
        return g;
    }

    // Gives the window the keyboard focus, as a click on it would.
    void focus(const std::string& window) const {
        ASSERT_TRUE(wait_until(
            [&] {
                x.run("xdotool windowfocus " + window);
                return x.output("xdotool getwindowfocus") == window;
            },
            EVENT_LIMIT))
            << "the window never took the keyboard focus";
    }

    // The window as the X server shows it.
    Image window_picture(const Geometry& g) const {
        Image root;
        EXPECT_TRUE(x.screenshot(&root)) << "xwd could not read the screen";
        Image picture(g.width, g.height);
        if (root.width < g.x + g.width || root.height < g.y + g.height) return picture;
        for (int y = 0; y < g.height; ++y)
            for (int x0 = 0; x0 < g.width; ++x0) picture.at(x0, y) = root.at(g.x + x0, g.y + y);
        return picture;
    }

    // Waits until the window shows the top `rows` rows of the first picture
    // `example` draws (as a headless run draws them). The example installs
    // its keyboard and mouse before it draws: what is typed or clicked
    // earlier reaches a program not yet listening, as a person's keys would.
    void wait_for_first_picture(const std::string& window, const std::string& example, int rows) const {
        TempDir dir;
        const ExampleRun first = run_example(dir, example, "wait 1000\nshot first.png\nquit\n");
        ASSERT_EQ(first.status, 0) << first.err;
        Image frame;
        ASSERT_TRUE(read_png(dir.file("first.png"), &frame));
        const Geometry g = geometry(window);
        ASSERT_TRUE(wait_until([&] { return bool(window_shows(window_picture(g), frame, rows)); }, EVENT_LIMIT))
            << window_shows(window_picture(g), frame, rows).message();
    }

    // Waits for the screenshot key's file `name` and reads it.
    bool read_screenshot(const TempDir& dir, const std::string& name, Image* image) const {
        return wait_until([&] { return read_png(dir.file(name), image); }, EVENT_LIMIT);
    }

    XSession x;
};

// The PC's frame drawn into the window at a whole multiple of its size;
// only its first `rows` rows when given.
::testing::AssertionResult window_shows(const Image& window, const Image& frame, int rows) {
    const int scale = frame.width ? window.width / frame.width : 0;
    if (scale < 1 || window.width != frame.width * scale || window.height != frame.height * scale)
        return ::testing::AssertionFailure() << "the window is " << window.width << "x" << window.height
                                             << " for a " << frame.width << "x" << frame.height << " frame";
    for (int y = 0; y < (rows < 0 ? frame.height : rows); ++y)
        for (int x = 0; x < frame.width; ++x)
            if (window.at(scale * x, scale * y) != frame.at(x, y))
                return ::testing::AssertionFailure()
                       << "window pixel (" << scale * x << "," << scale * y << ") is " << std::hex
                       << window.at(scale * x, scale * y) << ", the frame's (" << std::dec << x << "," << y << ") "
                       << std::hex << frame.at(x, y);
    return ::testing::AssertionSuccess();
}

std::vector<std::string> lines_starting(const std::string& text, const std::string& prefix) {
    std::vector<std::string> found;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0) found.push_back(line);
    return found;
}

// Saturated colours: the drawn lines, never the grey bars, the black canvas
// or the black and white pointer.
int coloured_pixels(const Image& picture, int top, int bottom) {
    int count = 0;
    for (int y = top; y < bottom && y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const uint32_t p = picture.at(x, y);
            const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
            if (std::max({r, g, b}) - std::min({r, g, b}) > 60) ++count;
        }
    return count;
}

TEST_F(XWindowTest, KeysTypedInTheWindowArriveAsThePcsKeyCodesAndTheHostKeysStayOutside) {
    TempDir dir;
    WindowProgram program(x, example_path("echo_keys"), dir.path());
    const std::string window = program.wait_window(WINDOW_LIMIT);
    ASSERT_FALSE(window.empty()) << "no window appeared; the program said:\n" << program.err();
    const Geometry g = geometry(window);
    EXPECT_EQ(g.width, 640);
    EXPECT_EQ(g.height, 400);
    wait_for_first_picture(window, "echo_keys", 12);  // its title bar
    focus(window);

    // Keys by their X names, as a US keyboard sends them.
    ASSERT_EQ(x.run("xdotool key --delay 40 a shift+a Return Left 1 space"), 0);
    const std::vector<std::string> typed = {"key 0x1E61", "key 0x1E41", "key 0x1C0D",
                                            "key 0x4B00", "key 0x0231", "key 0x3920"};
    EXPECT_TRUE(wait_until([&] { return lines_starting(program.out(), "key ").size() >= typed.size(); }, EVENT_LIMIT));
    EXPECT_EQ(lines_starting(program.out(), "key "), typed);

    // The window comes to show the frame the same keys give headless from a
    // script, and Ctrl+Alt+S saves that frame as a PNG.
    TempDir headless_dir;
    const ExampleRun headless = run_example(
        headless_dir, "echo_keys", "key A\nkey LSHIFT+A\nkey ENTER\nkey LEFT\nkey 1\nkey SPACE\nframes 2\nshot typed.png\nquit\n");
    ASSERT_EQ(headless.status, 0) << headless.err;
    Image typed_headless;
    ASSERT_TRUE(read_png(headless_dir.file("typed.png"), &typed_headless));
    EXPECT_TRUE(wait_until([&] { return bool(window_shows(window_picture(g), typed_headless)); }, EVENT_LIMIT))
        << window_shows(window_picture(g), typed_headless).message();
    ASSERT_EQ(x.run("xdotool key ctrl+alt+s"), 0);
    Image shot;
    ASSERT_TRUE(read_screenshot(dir, "echo_keys-001.png", &shot)) << program.err();
    EXPECT_NE(program.err().find("echo_keys-001.png"), std::string::npos) << program.err();
    EXPECT_TRUE(images_equal(shot, typed_headless, "xwindow_echo_keys"));

    // Ctrl+Alt+Q ends the program through its normal exit; no host key
    // reached the PC as a key.
    ASSERT_EQ(x.run("xdotool key ctrl+alt+q"), 0);
    EXPECT_EQ(program.wait_exit(EVENT_LIMIT), 0) << program.err();
    EXPECT_EQ(lines_starting(program.out(), "key "), typed);
}

TEST_F(XWindowTest, AClickCapturesTheMouseForThePcAndCtrlAltMGivesItBack) {
    TempDir dir;
    WindowProgram program(x, example_path("mouse_draw"), dir.path());
    const std::string window = program.wait_window(WINDOW_LIMIT);
    ASSERT_FALSE(window.empty()) << "no window appeared; the program said:\n" << program.err();
    const Geometry g = geometry(window);
    wait_for_first_picture(window, "mouse_draw", 12);  // the bar above the canvas
    focus(window);
    const int canvas_top = 2 * 12, canvas_bottom = 2 * 188;
    auto drawn = [&] { return coloured_pixels(window_picture(g), canvas_top, canvas_bottom); };
    ASSERT_EQ(drawn(), 0);

    // The first click only captures the pointer; then a drag draws a line.
    ASSERT_EQ(x.run("xdotool mousemove --window " + window + " 320 200 click 1"), 0);
    ASSERT_EQ(x.run("xdotool sleep 0.3 mousedown 1"), 0);
    for (int i = 0; i < 8; ++i) ASSERT_EQ(x.run("xdotool mousemove_relative 8 6 sleep 0.05"), 0);
    ASSERT_EQ(x.run("xdotool sleep 0.3 mouseup 1"), 0);
    EXPECT_TRUE(wait_until([&] { return drawn() > 20; }, EVENT_LIMIT)) << "the drag drew nothing";

    // Released by Ctrl+Alt+M, a right button press captures the pointer
    // again and does not reach the PC: the picture stays.
    ASSERT_EQ(x.run("xdotool key ctrl+alt+m"), 0);
    ASSERT_EQ(x.run("xdotool mousedown 3 sleep 0.5 key ctrl+alt+s"), 0);
    Image shot;
    ASSERT_TRUE(read_screenshot(dir, "mouse_draw-001.png", &shot)) << program.err();
    ASSERT_EQ(x.run("xdotool mouseup 3"), 0);
    EXPECT_GT(coloured_pixels(shot, 12, 188), 10) << "a press while the pointer was free reached the PC";

    // Captured, the right button reaches the PC and clears the picture.
    ASSERT_EQ(x.run("xdotool mousedown 3"), 0);
    EXPECT_TRUE(wait_until([&] { return drawn() == 0; }, EVENT_LIMIT)) << "the right button did not clear";
    ASSERT_EQ(x.run("xdotool mouseup 3"), 0);

    ASSERT_EQ(x.run("xdotool key Escape"), 0);
    EXPECT_EQ(program.wait_exit(EVENT_LIMIT), 0) << program.err();
}

// The test program in its window: the mode selector, the main dialog and
// the Test menu appear as a headless run of the same keys shows them, and
// its Quit entry ends it.
TEST_F(XWindowTest, TheTestProgramInAWindowAnswersRealKeysAsItsScriptedRunDoes) {
    TempDir headless_dir;
    write_file(headless_dir.file("run.script"),
               "wait 300\nshot selector.png\nkey ENTER\nwait 300\nshot main.png\nkey LALT+T\nwait 100\n"
               "shot menu.png\nkey Q\nwait 300\n");
    const std::string program = std::string(VINTREL_BINARY_DIR) + "/vintrel-test";
    const std::string command = "env -u VINTREL VINTREL_DISPLAY=headless VINTREL_CLOCK=manual VINTREL_CPU=pentium-mmx "
                                "VINTREL_SCRIPT='" + headless_dir.file("run.script") + "' VINTREL_SCREENSHOT_DIR='" +
                                headless_dir.path() + "' '" + program + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    Image selector, main_dialog, menu;
    ASSERT_TRUE(read_png(headless_dir.file("selector.png"), &selector));
    ASSERT_TRUE(read_png(headless_dir.file("main.png"), &main_dialog));
    ASSERT_TRUE(read_png(headless_dir.file("menu.png"), &menu));

    TempDir dir;
    WindowProgram test_program(x, program, dir.path(), {"VINTREL_CPU=pentium-mmx"});
    const std::string window = test_program.wait_window(WINDOW_LIMIT);
    ASSERT_FALSE(window.empty()) << "no window appeared; the program said:\n" << test_program.err();
    focus(window);
    // The pointer is drawn by the program's own clock, which differs between
    // the two runs: the menu is compared above it.
    auto shows = [&](const Image& frame, int rows = -1) {
        return wait_until([&] { return bool(window_shows(window_picture(geometry(window)), frame, rows)); },
                          EVENT_LIMIT);
    };
    ASSERT_TRUE(shows(selector)) << window_shows(window_picture(geometry(window)), selector).message();
    ASSERT_EQ(x.run("xdotool key Return"), 0);
    ASSERT_TRUE(shows(main_dialog)) << window_shows(window_picture(geometry(window)), main_dialog).message();
    ASSERT_EQ(x.run("xdotool key alt+t"), 0);
    ASSERT_TRUE(shows(menu, 200)) << window_shows(window_picture(geometry(window)), menu, 200).message();
    ASSERT_EQ(x.run("xdotool key q"), 0);
    EXPECT_EQ(test_program.wait_exit(EVENT_LIMIT), 0) << test_program.err();
}

}  // namespace
