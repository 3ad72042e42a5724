// The input script (VINTREL_SCRIPT=file): a line-based text that drives a
// program with no person at the keyboard, headless or in the window.
//
//   # a comment; blank lines are ignored
//   wait 250            machine milliseconds
//   frames 3            until three more frames have been scanned out
//   key ESC             press and release (LCTRL+C: a combination)
//   down LSHIFT         press and hold / release
//   up LSHIFT
//   type "Hello, world" the keys for each character at the active layout
//   shot name.png       the frame into $VINTREL_SCREENSHOT_DIR
//   quit                end the program
//   mouse-move, mouse-to, press, release, click, double-click, stick,
//   button             the mouse and joysticks (host/script_mouse.h)
//
// Commands are rows of a table (script_commands.cpp): a name, the arguments
// it takes, and the function that runs it; the devices that take scripted
// input add their own rows. The player runs on the machine clock: on the
// manual clock from the main thread, so a run is the same every time; in
// real time on a thread of its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/pc_keys.h"

namespace vintrel::pc {

class Machine;
class ScriptPlayer;
struct ScriptStep;

// One argument as written: a bare word, a number or a quoted text.
struct ScriptArgument {
    enum class Kind { Word, Number, Text };
    Kind kind;
    std::string text;   // the word, the decoded text, or the number's digits
    int64_t number = 0;
};

// What running a step asks of the player.
struct ScriptRun {
    enum class Next { Done, WaitUntil, Poll, Stop };
    Next next = Next::Done;
    uint64_t until = 0;  // WaitUntil: the machine tick to go on at
    static ScriptRun done() { return {}; }
    static ScriptRun wait_until(uint64_t tick) { return {Next::WaitUntil, tick}; }
    // Look again a moment later (waiting for a device).
    static ScriptRun poll() { return {Next::Poll, 0}; }
    static ScriptRun stop() { return {Next::Stop, 0}; }
};

struct ScriptCommand {
    const char* name;
    // What the arguments must be, for the error message ("a key name").
    const char* expected;
    // Checks and stores the arguments; false with the reason in *error.
    bool (*parse)(const std::vector<ScriptArgument>& args, ScriptStep& step, std::string* error);
    // Runs (or goes on running) the step at machine tick `now`.
    ScriptRun (*run)(ScriptPlayer& player, const ScriptStep& step, uint64_t now);
};

// The table of commands; ends with a row whose name is null.
extern const ScriptCommand script_commands[];

struct ScriptStep {
    const ScriptCommand* command = nullptr;
    int line = 0;
    int64_t number = 0;
    std::vector<PcKey> keys;
    std::string text;  // bytes 0..255 (typed text is decoded from UTF-8)
    std::vector<int64_t> numbers;  // commands that take several numbers
};

struct Script {
    std::string file;
    std::vector<ScriptStep> steps;
};

// Parses a script; false with "FILE:LINE: what was expected" in *error.
bool parse_script(const std::string& file, const std::string& text, Script* script, std::string* error);
bool load_script(const std::string& path, Script* script, std::string* error);

class ScriptPlayer {
public:
    ScriptPlayer(Machine& machine, Script script);
    ~ScriptPlayer();
    ScriptPlayer(const ScriptPlayer&) = delete;
    ScriptPlayer& operator=(const ScriptPlayer&) = delete;

    // Starts playing: a poller on the manual clock, a thread in real time.
    void start();
    void stop();
    bool finished() const { return finished_; }
    // A failure while running ("FILE:LINE: ..."), empty when none.
    const std::string& error() const { return error_; }

    // Runs every step that can run at `now`; returns the tick to come back at
    // (CLOCK_NEVER when the script has finished).
    uint64_t advance(uint64_t now);

    // --- for the commands
    Machine& machine() { return machine_; }
    const Script& script() const { return script_; }
    // Progress of the running step, kept between its runs (0 when it starts).
    int64_t& progress() { return progress_; }
    uint64_t& mark() { return mark_; }
    // Ends the script with a message naming the step's line.
    ScriptRun fail(const ScriptStep& step, const std::string& message);

private:
    static void poll_device(void* self, uint64_t now);
    void thread_main();
    void finish();

    Machine& machine_;
    Script script_;
    size_t next_ = 0;
    int64_t progress_ = 0;
    uint64_t mark_ = 0;
    bool finished_ = false;
    bool started_ = false;
    std::string error_;
    int source_ = -1;
    bool polling_ = false;  // its poller is registered with the machine
    struct Thread;
    Thread* thread_ = nullptr;
};

// Reads VINTREL_SCRIPT: the player for `machine`, or null when unset. A
// script that cannot be read or parsed ends the program with its error.
ScriptPlayer* start_script_from_environment(Machine& machine);

}  // namespace vintrel::pc
