// The input script's mouse and joystick commands (rows of the command table
// in script_commands.cpp):
//
// Moves, presses and releases take 30 ms of machine time (longer than the
// pointer's 20 ms poll), so a program sees each one.
//
//   mouse-move 10 -4    move by mickeys
//   mouse-to 160 100    to a screen pixel (see MouseDriver::move_to)
//   press LEFT          hold a button (LEFT, RIGHT, MIDDLE) / let it go
//   release LEFT
//   click LEFT          press, hold 60 ms, release
//   double-click LEFT   two clicks 120 ms apart
//   stick 0 x -100      joystick 0's axis (x, y, throttle, hat-x, hat-y) at
//                       -100..100
//   button 0 1 down     joystick 0's button 1 down or up
#pragma once

#include <string>
#include <vector>

#include "host/script.h"

namespace vintrel::pc {

bool parse_mouse_numbers(const std::vector<ScriptArgument>& args, ScriptStep& step, std::string* error);
bool parse_mouse_button(const std::vector<ScriptArgument>& args, ScriptStep& step, std::string* error);
bool parse_stick(const std::vector<ScriptArgument>& args, ScriptStep& step, std::string* error);
bool parse_joystick_button(const std::vector<ScriptArgument>& args, ScriptStep& step, std::string* error);

ScriptRun run_mouse_move(ScriptPlayer& player, const ScriptStep& step, uint64_t now);
ScriptRun run_mouse_to(ScriptPlayer& player, const ScriptStep& step, uint64_t now);
ScriptRun run_mouse_press(ScriptPlayer& player, const ScriptStep& step, uint64_t now);
ScriptRun run_mouse_release(ScriptPlayer& player, const ScriptStep& step, uint64_t now);
ScriptRun run_mouse_click(ScriptPlayer& player, const ScriptStep& step, uint64_t now);
ScriptRun run_mouse_double_click(ScriptPlayer& player, const ScriptStep& step, uint64_t now);
ScriptRun run_stick(ScriptPlayer& player, const ScriptStep& step, uint64_t now);
ScriptRun run_joystick_button(ScriptPlayer& player, const ScriptStep& step, uint64_t now);

}  // namespace vintrel::pc
