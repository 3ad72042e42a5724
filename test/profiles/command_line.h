// The test program's options: the interactive program, or one profile run
// unattended into a log file.
#pragma once

namespace vintrel {

struct TestCommandLine {
    bool help = false;
    const char* profile = nullptr;  // "full", "memory" or "3d"
    const char* log = nullptr;
    int width = 0, height = 0, depth = 0;  // 0: the default mode
};

// 0, or 2 with the reason on standard error.
int test_parse_command_line(int argc, char** argv, TestCommandLine* out);
// The exit status: 0 when the program or the profile ran, 1 when the profile
// could not run or its log not be written, 2 for bad options.
int test_command_line_main(int argc, char** argv);

}  // namespace vintrel
