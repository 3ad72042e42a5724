// The commands of the input script, one row each: waiting, keys, typed text,
// screenshots and quitting. A device that takes scripted input adds its rows
// (with a parse and a run function) to the table at the end.
#include <cstdlib>
#include <string>

#include "host/key_typing.h"
#include "host/png_file.h"
#include "host/screenshot_dir.h"
#include "host/script.h"
#include "host/script_mouse.h"
#include "platform/keyboard_controller.h"
#include "platform/machine.h"
#include "platform/renderer.h"
#include "platform/vga.h"

namespace vintrel::pc {

namespace {

// Whole ticks only: the division drops any remainder.
constexpr uint64_t TICKS_PER_MS = PIT_HZ / 1000;

bool is(const ScriptArgument& a, ScriptArgument::Kind kind) { return a.kind == kind; }

// False, naming the first argument as what was found.
bool refuse(const std::vector<ScriptArgument>& args, std::string* error) {
    // With no arguments there is nothing to quote, and *error is left as it was.
    if (!args.empty()) *error = "found \"" + args[0].text + "\"";
    return false;
}

bool parse_none(const std::vector<ScriptArgument>& args, ScriptStep&, std::string* error) {
    return args.empty() || refuse(args, error);
}

bool parse_count(const std::vector<ScriptArgument>& args, ScriptStep& step, std::string* error) {
    // Exactly one number; a quoted "250" is a text and is refused.
    if (args.size() != 1 || !is(args[0], ScriptArgument::Kind::Number)) return refuse(args, error);
    step.number = args[0].number;
    return true;
}

// "NAME" or "NAME+NAME+...": keys pressed in order, released in reverse.
bool parse_keys(const std::vector<ScriptArgument>& args, ScriptStep& step, std::string* error, bool combination) {
    // Numbers are let through because a digit can be a key's name; the argument's text holds the
    // digits as written.
    if (args.size() != 1 || is(args[0], ScriptArgument::Kind::Text)) return refuse(args, error);
    const std::string& text = args[0].text;
    size_t start = 0;
    for (;;) {
        // For "LCTRL+C" the first '+' is at 5, giving "LCTRL"; the search goes on from 6 and finds
        // no other, so "C" is the last name. Without combination the whole text is one name.
        size_t plus = combination ? text.find('+', start) : std::string::npos;
        std::string name = text.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
        PcKey key = pc_key_by_name(name.c_str());
        if (key == PC_KEY_NONE) {
            *error = "no key is called \"" + name + "\"";
            return false;
        }
        step.keys.push_back(key);
        if (plus == std::string::npos) break;
        start = plus + 1;
    }
    if (step.keys.size() > 4) {
        *error = "at most four keys at once";
        return false;
    }
    return true;
}

bool parse_chord(const std::vector<ScriptArgument>& args, ScriptStep& step, std::string* error) {
    return parse_keys(args, step, error, true);
}
// For down and up, which act on keys[0] alone, so a '+' must not split the text into several keys.
bool parse_key(const std::vector<ScriptArgument>& args, ScriptStep& step, std::string* error) {
    return parse_keys(args, step, error, false);
}

bool parse_text(const std::vector<ScriptArgument>& args, ScriptStep& step, std::string* error) {
    // The text must be quoted: a bare word is refused, even a single one.
    if (args.size() != 1 || !is(args[0], ScriptArgument::Kind::Text)) return refuse(args, error);
    step.text = args[0].text;
    return true;
}

// A plain file name: screenshots go into the screenshot directory only.
bool parse_file_name(const std::vector<ScriptArgument>& args, ScriptStep& step, std::string* error) {
    if (args.size() != 1 || is(args[0], ScriptArgument::Kind::Number)) return refuse(args, error);
    const std::string& name = args[0].text;
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
        *error = "a name without '/'";
        return false;
    }
    step.text = name;
    return true;
}

PcKeyboard& keyboard(ScriptPlayer& player) { return player.machine().keyboard().keyboard(); }

// Queues key events, then waits until the keyboard has sent their bytes.
ScriptRun send_then_wait(ScriptPlayer& player, const ScriptStep& step, void (*queue)(ScriptPlayer&, const ScriptStep&)) {
    // The step is run again after each poll, so progress marks that the keys were queued; without
    // it every look would press them anew. The queue functions capture nothing, as they are passed
    // as plain function pointers.
    if (player.progress() == 0) {
        player.progress() = 1;
        queue(player, step);
        player.machine().keyboard().notify();
    }
    return keyboard(player).idle() ? ScriptRun::done() : ScriptRun::poll();
}

ScriptRun run_wait(ScriptPlayer& player, const ScriptStep& step, uint64_t now) {
    // The end is fixed on the first run and kept in mark, so coming back early does not lengthen
    // the wait. With 0 milliseconds the step is done at once.
    if (player.progress() == 0) {
        player.progress() = 1;
        player.mark() = now + uint64_t(step.number) * TICKS_PER_MS;
    }
    return now >= player.mark() ? ScriptRun::done() : ScriptRun::wait_until(player.mark());
}

ScriptRun run_frames(ScriptPlayer& player, const ScriptStep& step, uint64_t now) {
    if (player.progress() == 0) {
        // Progress holds the frames still to come and 0 also means "not started", so a count of 0
        // has to leave before the countdown.
        if (step.number == 0) return ScriptRun::done();
        player.progress() = step.number;
        player.mark() = vga_next_frame_start(player.machine().vga().snapshot(), now);
    }
    if (now < player.mark()) return ScriptRun::wait_until(player.mark());
    if (--player.progress() == 0) return ScriptRun::done();
    // Each frame start is worked out from a fresh look at the VGA, so a mode change during the
    // wait is taken into account.
    player.mark() = vga_next_frame_start(player.machine().vga().snapshot(), now);
    return ScriptRun::wait_until(player.mark());
}

ScriptRun run_key(ScriptPlayer& player, const ScriptStep& step, uint64_t) {
    return send_then_wait(player, step, [](ScriptPlayer& p, const ScriptStep& s) {
        for (PcKey key : s.keys) keyboard(p).press(key);
        // The test comes before the decrement, so the unsigned index reaches 0 without wrapping.
        // LCTRL+C sends LCTRL down, C down, C up, LCTRL up.
        for (size_t i = s.keys.size(); i-- > 0;) keyboard(p).release(s.keys[i]);
    });
}

ScriptRun run_down(ScriptPlayer& player, const ScriptStep& step, uint64_t) {
    // The key stays held over the following steps until something releases it.
    return send_then_wait(player, step, [](ScriptPlayer& p, const ScriptStep& s) { keyboard(p).press(s.keys[0]); });
}

ScriptRun run_up(ScriptPlayer& player, const ScriptStep& step, uint64_t) {
    return send_then_wait(player, step, [](ScriptPlayer& p, const ScriptStep& s) { keyboard(p).release(s.keys[0]); });
}

// Progress: 2 x the character's index, plus 1 while its keys are sent.
ScriptRun run_type(ScriptPlayer& player, const ScriptStep& step, uint64_t) {
    // For "Hi" progress goes 0 (send H), 1 (wait), 2 (send i), 3 (wait), 4: index 2 is the text's
    // size, so the step is done. It leaves the loop to poll whenever the keyboard is still busy.
    for (;;) {
        // A reference, so the increments below are kept by the player between runs.
        int64_t& progress = player.progress();
        size_t index = size_t(progress / 2);
        if (progress % 2 == 1) {
            if (!keyboard(player).idle()) return ScriptRun::poll();
            ++progress;
            continue;
        }
        if (index >= step.text.size()) return ScriptRun::done();
        uint8_t character = uint8_t(step.text[index]);
        std::vector<KeyChord> chords;
        // Bit 2 of the LEDs is Caps Lock. It is read for each character, after the keys before it
        // were sent, since the program may change it while the text is typed.
        const bool caps_lock = (keyboard(player).leds() & 4) != 0;
        // The script ends at the first character without a key; those before it have been typed
        // already.
        if (!chords_for_character(character, caps_lock, &chords)) {
            char what[64];
            // Printable ASCII is shown as itself, anything else by its code: byte 0xE9 becomes
            // U+00E9.
            if (character >= 32 && character < 127)
                std::snprintf(what, sizeof what, "no key types '%c' at this layout", character);
            else
                std::snprintf(what, sizeof what, "no key types U+%04X at this layout", character);
            return player.fail(step, what);
        }
        // A character that needs a dead key has two chords; both are queued in order before the
        // one notify, and each is fully released before the next.
        for (const KeyChord& chord : chords) {
            for (int i = 0; i < chord.count; ++i) keyboard(player).press(chord.keys[i]);
            for (int i = chord.count; i-- > 0;) keyboard(player).release(chord.keys[i]);
        }
        player.machine().keyboard().notify();
        ++progress;
    }
}

ScriptRun run_shot(ScriptPlayer& player, const ScriptStep& step, uint64_t) {
    // The directory is empty or ends in '/', so the name can simply be appended.
    const std::string path = screenshot_dir() + step.text;
    Frame frame;
    render_frame(player.machine(), frame);
    if (!write_png(path.c_str(), frame)) return player.fail(step, "cannot write " + path);
    return ScriptRun::done();
}

ScriptRun run_quit(ScriptPlayer& player, const ScriptStep&, uint64_t) {
    player.machine().request_quit();
    // Stop rather than done, so that the player does not go on to the steps after quit.
    return ScriptRun::stop();
}

}  // namespace

// The parse and run functions of a row belong together: run reads the step fields that parse
// filled, as run_down takes the keys[0] that parse_key stored. New rows go above the null row,
// which ends the table.
const ScriptCommand script_commands[] = {
    {"wait", "milliseconds", parse_count, run_wait},
    {"frames", "a number of frames", parse_count, run_frames},
    {"key", "a key name (or names joined by '+')", parse_chord, run_key},
    {"down", "a key name", parse_key, run_down},
    {"up", "a key name", parse_key, run_up},
    {"type", "a quoted text", parse_text, run_type},
    {"shot", "a file name", parse_file_name, run_shot},
    {"quit", "nothing", parse_none, run_quit},
    {"mouse-move", "two numbers of mickeys", parse_mouse_numbers, run_mouse_move},
    {"mouse-to", "two pixel coordinates", parse_mouse_numbers, run_mouse_to},
    {"press", "a mouse button (LEFT, RIGHT, MIDDLE)", parse_mouse_button, run_mouse_press},
    {"release", "a mouse button (LEFT, RIGHT, MIDDLE)", parse_mouse_button, run_mouse_release},
    {"click", "a mouse button (LEFT, RIGHT, MIDDLE)", parse_mouse_button, run_mouse_click},
    {"double-click", "a mouse button (LEFT, RIGHT, MIDDLE)", parse_mouse_button, run_mouse_double_click},
    {"stick", "a joystick, an axis and a position", parse_stick, run_stick},
    {"button", "a joystick, a button and down or up", parse_joystick_button, run_joystick_button},
    {nullptr, nullptr, nullptr, nullptr},
};

}  // namespace vintrel::pc
