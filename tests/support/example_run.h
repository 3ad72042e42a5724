// Runs a built example headless on the manual clock under an input script,
// and compares the frames it saved with the reference pictures in the tree.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/image.h"
#include "support/temp_dir.h"

namespace vintrel::test {

struct ExampleRun {
    int status = -1;
    std::string out, err;
};

inline std::string example_path(const std::string& name) {
    return std::string(VINTREL_BINARY_DIR) + "/examples/" + name;
}

// `environment`: more VAR=value words for the command line.
inline ExampleRun run_example(const TempDir& dir, const std::string& name, const std::string& script,
                              const std::string& environment = "") {
    write_file(dir.file("run.script"), script);
    const std::string command = "env -u VINTREL VINTREL_DISPLAY=headless VINTREL_CLOCK=manual VINTREL_SCRIPT='" +
                                dir.file("run.script") + "' VINTREL_SCREENSHOT_DIR='" + dir.path() + "' " +
                                environment + " '" + example_path(name) + "' >'" + dir.file("out.txt") + "' 2>'" +
                                dir.file("err.txt") + "'";
    ExampleRun run;
    const int status = std::system(command.c_str());
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = read_text(dir.file("out.txt"));
    run.err = read_text(dir.file("err.txt"));
    return run;
}

// The frame `name`.png the run saved equals tests/reference/`name`.png (a
// diff image is written beside the build when not).
inline void expect_reference_frame(const TempDir& dir, const std::string& name) {
    Image actual, expected;
    ASSERT_TRUE(read_png(dir.file(name + ".png"), &actual));
    const std::string reference = std::string(VINTREL_SOURCE_DIR) + "/tests/reference/" + name + ".png";
    ASSERT_TRUE(read_png(reference, &expected)) << reference;
    EXPECT_TRUE(images_equal(actual, expected, name));
}

}  // namespace vintrel::test
