// The test program's browser build in headless Chromium (tests/web/
// play-in-browser). On the manual clock the page plays the same input script
// as the native program and every frame its `shot` commands take equals the
// native one; a differing frame is written with the native one and a diff
// image under the test output directory. On the real clock, in mode 13h, the
// retraces and the timer callbacks come at their rates in wall time.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/gui_fixture.h"
#include "support/image.h"
#include "support/temp_dir.h"

using namespace vintrel::test;

namespace {

const std::string HERE = std::string(VINTREL_SOURCE_DIR) + "/tests/web";

// The files a script's `shot` commands write, in order.
std::vector<std::string> shots_of(const std::string& script) {
    std::vector<std::string> shots;
    std::istringstream in(read_text(script));
    for (std::string line; std::getline(in, line);)
        if (line.rfind("shot ", 0) == 0) shots.push_back(line.substr(5));
    return shots;
}

// The numbers called `name` in play-in-browser's JSON summary, in order
// ("watch": {"retraces": 70.1, ...}); null values are left out.
std::vector<double> json_numbers(const std::string& json, const std::string& name) {
    std::vector<double> numbers;
    const std::regex pattern("\"" + name + "\":(-?[0-9.eE+-]+)");
    for (auto it = std::sregex_iterator(json.begin(), json.end(), pattern); it != std::sregex_iterator(); ++it)
        numbers.push_back(std::strtod((*it)[1].str().c_str(), nullptr));
    return numbers;
}

// The first of them; NAN when there is none.
double json_number(const std::string& json, const std::string& name) {
    const std::vector<double> numbers = json_numbers(json, name);
    return numbers.empty() ? NAN : numbers.front();
}

struct BrowserRun {
    int exit = -1;        // play-in-browser's own exit status
    std::string summary;  // its JSON line
    std::string errors;   // its stderr, the page's console included
};

// Plays `script` in the page with the given --set / --watch options.
// The browser's profile goes below `dir` (TMPDIR), so a test can see what
// is left of it.
BrowserRun play_in_browser(const TempDir& dir, const std::string& script, const std::string& options) {
    const std::string command = "TMPDIR='" + dir.path() + "' '" + std::string(VINTREL_NODE) + "' '" + HERE +
                                "/play-in-browser' --verbose " +
                                options + " '" + VINTREL_WEB_DIR + "' '" + script + "' >'" +
                                dir.file("summary.json") + "' 2>'" + dir.file("browser.txt") + "'";
    const int status = std::system(command.c_str());
    BrowserRun run;
    run.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.summary = read_text(dir.file("summary.json"));
    run.errors = read_text(dir.file("browser.txt"));
    return run;
}

// What the page needs before anything can run in it.
void require_page() {
    ASSERT_TRUE(std::filesystem::exists(std::string(VINTREL_WEB_DIR) + "/index.html"))
        << VINTREL_WEB_DIR << "/index.html is missing: `make web` builds it";
}

TEST(WebPage, FramesEqualTheNativeProgramsForTheSameScript) {
    require_page();
    const std::string program = std::string(VINTREL_BINARY_DIR) + "/vintrel-test";
    ASSERT_TRUE(std::filesystem::exists(program)) << program;
    const std::string script = HERE + "/tour.vscript";
    const std::vector<std::string> shots = shots_of(script);
    ASSERT_FALSE(shots.empty());

    TempDir dir;
    std::filesystem::create_directory(dir.file("native"));
    // A fixed processor, so the menus and the information lines are the same
    // on every host and in the browser.
    const std::string native = "env -u VINTREL VINTREL_DISPLAY=headless VINTREL_CLOCK=manual VINTREL_CPU=pentium-mmx "
                               "VINTREL_SCRIPT='" + script + "' VINTREL_SCREENSHOT_DIR='" + dir.file("native") +
                               "' timeout 120 '" + program + "' >/dev/null 2>'" + dir.file("native.txt") + "'";
    const int status = std::system(native.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << read_text(dir.file("native.txt"));

    const BrowserRun run = play_in_browser(
        dir, script, "--set VINTREL_CLOCK=manual --set VINTREL_CPU=pentium-mmx --timeout 180 --shots '" +
                         dir.file("browser") + "'");
    ASSERT_EQ(run.exit, 0) << run.errors;
    // The script ends with Quit: any other end (an abort, the script's end)
    // shows here.
    EXPECT_EQ(json_number(run.summary, "status"), 0) << run.summary << "\n" << run.errors;

    for (const std::string& shot : shots) {
        SCOPED_TRACE(shot);
        const std::string name = "web_" + std::filesystem::path(shot).stem().string();
        // Only this run's differences stay in the output folder.
        for (const char* kind : {".actual.png", ".expected.png", ".diff.png"})
            std::filesystem::remove(test_output_dir() + "/" + name + kind);
        Image browser, expected;
        ASSERT_TRUE(read_png(dir.file("native/" + shot), &expected)) << "the native program did not write " << shot;
        ASSERT_TRUE(read_png(dir.file("browser/" + shot), &browser)) << "the page did not take " << shot << "\n"
                                                                      << run.summary;
        const ::testing::AssertionResult same = images_equal(browser, expected, name);
        if (!same) write_image_diff(browser, expected, name);
        EXPECT_TRUE(same) << "the browser's frame is " << test_output_dir() << "/" << name
                          << ".actual.png, the native one " << name << ".expected.png";
    }
}

// Processes whose command line names `text`.
std::vector<std::string> processes_naming(const std::string& text) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string line = read_text(entry.path().string() + "/cmdline");
        for (char& c : line)
            if (c == '\0') c = ' ';
        if (line.find(text) != std::string::npos) found.push_back(pid + ": " + line.substr(0, 120));
    }
    return found;
}

TEST(WebPage, AProgramThatDoesNotEndTimesOutSayingWhereItStoodAndLeavesNoBrowser) {
    require_page();
    TempDir dir;
    write_file(dir.file("forever.vscript"), std::string("shot first.png\nwait 600000\nshot never.png\n"));
    const BrowserRun run = play_in_browser(dir, dir.file("forever.vscript"), "--set VINTREL_CLOCK=real --timeout 10");
    EXPECT_EQ(run.exit, 1) << run.summary;
    EXPECT_NE(run.errors.find("the program did not end within 10 s (running, shots so far: first.png)"),
              std::string::npos)
        << run.errors;
    EXPECT_EQ(run.summary, "");
    // The browser is gone with its profile.
    for (const std::string& name : list_dir(dir.path())) EXPECT_EQ(name.rfind("vintrel-chromium-", 0), std::string::npos) << name;
    EXPECT_EQ(processes_naming(dir.path() + "/vintrel-chromium-"), std::vector<std::string>{});
}

TEST(RealtimeWebPage, RetracesAndTimerCallbacksComeAtTheirRatesInMode13h) {
    require_page();
    TempDir dir;
    // The timer test's squares (20 pixels wide from x = 110 and 150, clear
    // of where the hidden pointer would be): their colour follows callbacks
    // every 1/4 and every 1 second.
    const BrowserRun run = play_in_browser(dir, HERE + "/rates.vscript",
                                           "--set VINTREL_CPU=pentium-mmx --timeout 120 --watch web-rates-timers.png "
                                           "--watch-for 4 --probe 115,95 --probe 155,95");
    ASSERT_EQ(run.exit, 0) << run.errors;
    EXPECT_EQ(json_number(run.summary, "status"), 0) << run.summary << "\n" << run.errors;
    const std::string& seen = run.summary;

    EXPECT_EQ(json_number(seen, "width"), 320) << seen;
    EXPECT_EQ(json_number(seen, "height"), 200) << seen;
    // Mode 13h scans out at 70.09 Hz. (The canvas itself is painted at the
    // page's refresh, 60 Hz in headless Chromium.)
    EXPECT_NEAR(json_number(seen, "retraces"), 70.09, 3.5) << seen;
    // The callbacks run from the timer interrupt, so the squares change
    // colour 4 and 1 times per second of wall time.
    const std::vector<double> changes = json_numbers(seen, "perSecond");
    ASSERT_EQ(changes.size(), 2u) << seen;
    EXPECT_NEAR(changes[0], 4.0, 0.75) << seen;
    EXPECT_NEAR(changes[1], 1.0, 0.3) << seen;
}

}  // namespace
