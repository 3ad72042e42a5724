// The input script's mouse and joystick commands.
#include "host/script_mouse.h"

#include <strings.h>

#include <cstdlib>

#include "platform/joystick_controls.h"
#include "platform/machine.h"
#include "platform/mouse_driver.h"

namespace vintrel::pc {

namespace {

// Checks the arguments of mouse and joystick commands while the script is read, and carries the
// commands out later against the machine's devices. The parse functions leave a button in the
// step's number, or coordinates and joystick settings in its numbers, and the run functions read
// the same fields back in the same order. A mouse command is run by repeated calls that return at
// once with a wait, keeping its place in the player's progress and mark; both must be zero when a
// step begins. Joystick commands finish in a single call.
constexpr uint64_t TICKS_PER_MS = PIT_HZ / 1000;
// Long enough for the program's 20 ms pointer poll to see the button down.
constexpr uint64_t CLICK_HOLD_MS = 60;
// Counted from one click's release to the next press; after the last release half of it passes
// before the step ends.
constexpr uint64_t DOUBLE_CLICK_GAP_MS = 120;
// How long a move, press or release takes: more than the pointer's poll.
constexpr uint64_t STEP_MS = 30;

// A whole number, with an optional minus sign.
bool number_of(const ScriptArgument& a, int64_t* value) {
    // The splitter makes a Number of unsigned digits alone, so a negative value arrives here as a
    // Word and is read below.
    if (a.kind == ScriptArgument::Kind::Number) {
        *value = a.number;
        return true;
    }
    // A lone "-" is refused, and at most 11 digits can follow the sign, so strtoll cannot
    // overflow.
    if (a.kind != ScriptArgument::Kind::Word || a.text.size() < 2 || a.text.size() > 12 || a.text[0] != '-')
        return false;
    for (size_t i = 1; i < a.text.size(); ++i)
        if (a.text[i] < '0' || a.text[i] > '9') return false;
    *value = std::strtoll(a.text.c_str(), nullptr, 10);
    return true;
}

// Returns false in every case so that a parse function can end with it. An index past the last
// argument leaves the error as it was, and parse_script then reports just what it expected.
bool found(const std::vector<ScriptArgument>& args, size_t i, std::string* error) {
    if (i < args.size()) *error = "found \"" + args[i].text + "\"";
    return false;
}

MouseDriver& mouse(ScriptPlayer& player) { return player.machine().mouse(); }

// Queues what `queue` does once, waits until the driver has taken it, then
// lets a program that polls the mouse every 20 ms see it before the next
// step.
template <typename Queue>
ScriptRun queue_then_wait(ScriptPlayer& player, uint64_t now, Queue queue) {
    // A reference into the player, so the state lasts between calls: 0 is nothing queued, 1 is
    // queued but not yet taken, 2 is taken, with the mark holding the end of the wait.
    int64_t& progress = player.progress();
    if (progress == 0) {
        progress = 1;
        queue(mouse(player));
    }
    if (progress == 1) {
        // Progress stays at 1 here, so the next poll comes back to this test without queueing the
        // action again.
        if (!mouse(player).idle()) return ScriptRun::poll();
        progress = 2;
        // Counted from the call that finds the driver idle, not from the queueing, so a slow
        // driver doesn't use up the program's 30 ms.
        player.mark() = now + STEP_MS * TICKS_PER_MS;
    }
    return now >= player.mark() ? ScriptRun::done() : ScriptRun::wait_until(player.mark());
}

// Clicks: progress counts the halves (press, release) done so far; the
// mark is when the next one is due.
ScriptRun run_clicks(ScriptPlayer& player, const ScriptStep& step, uint64_t now, int clicks) {
    int64_t& progress = player.progress();
    // The player may call before the mark is reached; acting then would cut the hold or the gap
    // short.
    if (progress > 0 && now < player.mark()) return ScriptRun::wait_until(player.mark());
    // Tested after the mark, so the step also waits out the pause behind its last release.
    if (progress == 2 * clicks) return ScriptRun::done();
    const int button = int(step.number);
    // Even counts press and odd ones release. A double click starting at 0 ms presses at 0,
    // releases at 60, presses at 180, releases at 240 and is done at 300.
    if (progress % 2 == 0) {
        mouse(player).press(button);
        player.mark() = now + CLICK_HOLD_MS * TICKS_PER_MS;
    } else {
        mouse(player).release(button);
        player.mark() = now + DOUBLE_CLICK_GAP_MS * TICKS_PER_MS / (progress + 1 == 2 * clicks ? 2 : 1);
    }
    ++progress;
    return ScriptRun::wait_until(player.mark());
}

}  // namespace

// Stores x and y in that order for run_mouse_move and run_mouse_to; the range check makes their
// casts to int lossless.
bool parse_mouse_numbers(const std::vector<ScriptArgument>& args, ScriptStep& step, std::string* error) {
    int64_t x, y;
    // Index 2 names the first surplus argument; when there are too few, nothing is quoted.
    if (args.size() != 2) return found(args, 2, error);
    if (!number_of(args[0], &x)) return found(args, 0, error);
    if (!number_of(args[1], &y)) return found(args, 1, error);
    if (x < -30000 || x > 30000 || y < -30000 || y > 30000) {
        *error = "numbers from -30000 to 30000";
        return false;
    }
    step.numbers = {x, y};
    return true;
}

// Matches the name without regard to case and stores the button's bit, so "right" gives 2. A
// quoted name is Text, not a Word, and is refused.
bool parse_mouse_button(const std::vector<ScriptArgument>& args, ScriptStep& step, std::string* error) {
    if (args.size() != 1 || args[0].kind != ScriptArgument::Kind::Word) return found(args, 0, error);
    static const struct {
        const char* name;
        int bit;
    } buttons[] = {{"LEFT", 1}, {"RIGHT", 2}, {"MIDDLE", 4}};
    for (const auto& b : buttons)
        if (strcasecmp(args[0].text.c_str(), b.name) == 0) {
            step.number = b.bit;
            return true;
        }
    *error = "no mouse button is called \"" + args[0].text + "\"";
    return false;
}

// Stores joystick, axis and position in the order run_stick reads them.
bool parse_stick(const std::vector<ScriptArgument>& args, ScriptStep& step, std::string* error) {
    int64_t joystick, value;
    if (args.size() != 3) return found(args, 3, error);
    if (!number_of(args[0], &joystick) || joystick > 3) return found(args, 0, error);
    static const struct {
        const char* name;
        JoystickAxis axis;
    } axes[] = {{"x", JoystickAxis::X},
                {"y", JoystickAxis::Y},
                {"throttle", JoystickAxis::Throttle},
                {"hat-x", JoystickAxis::HatX},
                {"hat-y", JoystickAxis::HatY}};
    // Stays -1 if no name matches, which includes a number or a quoted text in the axis's place.
    int axis = -1;
    for (const auto& a : axes)
        if (args[1].kind == ScriptArgument::Kind::Word && strcasecmp(args[1].text.c_str(), a.name) == 0)
            axis = int(a.axis);
    if (axis < 0) {
        *error = "no joystick axis is called \"" + args[1].text + "\" (x, y, throttle, hat-x, hat-y)";
        return false;
    }
    if (!number_of(args[2], &value) || value < -100 || value > 100) {
        *error = "a position from -100 to 100 (found \"" + args[2].text + "\")";
        return false;
    }
    step.numbers = {joystick, axis, value};
    return true;
}

// Stores joystick, button and 1 or 0 for down or up; run_joystick_button turns the last one back
// into a bool.
bool parse_joystick_button(const std::vector<ScriptArgument>& args, ScriptStep& step, std::string* error) {
    int64_t joystick, button;
    if (args.size() != 3) return found(args, 3, error);
    if (!number_of(args[0], &joystick) || joystick > 3) return found(args, 0, error);
    if (!number_of(args[1], &button) || button < 1 || button > JoystickControls::BUTTONS) return found(args, 1, error);
    const bool down = strcasecmp(args[2].text.c_str(), "down") == 0;
    if (!down && strcasecmp(args[2].text.c_str(), "up") != 0) {
        *error = "down or up (found \"" + args[2].text + "\")";
        return false;
    }
    step.numbers = {joystick, button, down ? 1 : 0};
    return true;
}

ScriptRun run_mouse_move(ScriptPlayer& player, const ScriptStep& step, uint64_t now) {
    // The lambda runs inside the first call or not at all, so it can hold the step by reference.
    return queue_then_wait(player, now, [&](MouseDriver& m) { m.move(int(step.numbers[0]), int(step.numbers[1])); });
}

ScriptRun run_mouse_to(ScriptPlayer& player, const ScriptStep& step, uint64_t now) {
    return queue_then_wait(player, now, [&](MouseDriver& m) { m.move_to(int(step.numbers[0]), int(step.numbers[1])); });
}

// Leaves the button held when the step ends; another step has to let it go.
ScriptRun run_mouse_press(ScriptPlayer& player, const ScriptStep& step, uint64_t now) {
    return queue_then_wait(player, now, [&](MouseDriver& m) { m.press(int(step.number)); });
}

ScriptRun run_mouse_release(ScriptPlayer& player, const ScriptStep& step, uint64_t now) {
    return queue_then_wait(player, now, [&](MouseDriver& m) { m.release(int(step.number)); });
}

ScriptRun run_mouse_click(ScriptPlayer& player, const ScriptStep& step, uint64_t now) {
    return run_clicks(player, step, now, 1);
}

ScriptRun run_mouse_double_click(ScriptPlayer& player, const ScriptStep& step, uint64_t now) {
    return run_clicks(player, step, now, 2);
}

// Takes no machine time: the player goes on to the next step at the same tick, so a script that
// wants a position to last must wait after it.
ScriptRun run_stick(ScriptPlayer& player, const ScriptStep& step, uint64_t) {
    player.machine().joysticks().set_axis(int(step.numbers[0]), JoystickAxis(step.numbers[1]), int(step.numbers[2]));
    return ScriptRun::done();
}

// Done at once, like run_stick. Buttons are passed on counted from 1, as the script writes them.
ScriptRun run_joystick_button(ScriptPlayer& player, const ScriptStep& step, uint64_t) {
    player.machine().joysticks().set_button(int(step.numbers[0]), int(step.numbers[1]), step.numbers[2] != 0);
    return ScriptRun::done();
}

}  // namespace vintrel::pc
