// A private X server (Xvfb) for window tests, with the programs a person's
// input and eyes are replaced by: xdotool sends real X key and mouse events,
// xwd reads back what the server shows.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "support/image.h"

namespace vintrel::test {

// Polls `done` every 50 ms until it holds or `limit` passes.
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit);

class XSession {
public:
    XSession() = default;
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;
    ~XSession();

    // Starts Xvfb on a display number no other server holds; retries on a
    // race with another server. Empty on success, else why it cannot start.
    std::string start();
    const std::string& display() const { return display_; }

    // Runs a command with DISPLAY set to this server; its exit status.
    int run(const std::string& command) const;
    // What a command prints on standard output, without the last line end
    // ("" when it fails).
    std::string output(const std::string& command) const;

    // The whole screen as the server shows it.
    bool screenshot(Image* image) const;

private:
    pid_t server_ = -1;
    std::string display_;
};

// A program started in a real window on an XSession's display, its output
// going to files.
class WindowProgram {
public:
    // `environment`: more NAME=value settings for the program.
    WindowProgram(const XSession& x, const std::string& path, const std::string& work_dir,
                  const std::vector<std::string>& environment = {});
    WindowProgram(const WindowProgram&) = delete;
    WindowProgram& operator=(const WindowProgram&) = delete;
    ~WindowProgram();

    bool running();
    // Waits for the program to end; its exit status, or -1 when it did not
    // end within `limit` (it is then killed).
    int wait_exit(std::chrono::milliseconds limit);
    // Waits for the program's window to be mapped; its X id ("" on timeout).
    std::string wait_window(std::chrono::milliseconds limit);
    std::string out() const;
    std::string err() const;

private:
    const XSession& x_;
    std::string work_dir_;
    pid_t pid_ = -1;
    int status_ = -1;
};

}  // namespace vintrel::test
