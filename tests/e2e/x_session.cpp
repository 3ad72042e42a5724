/*
 * Runs a private Xvfb server and the programs under test as child processes, and turns the
 * server's screen into an Image. XSession::start has to succeed first, because run, output,
 * screenshot and each WindowProgram take their DISPLAY from the name it stores. Commands go
 * through the shell, and a screenshot is an xwd dump written to a file and decoded here. A
 * WindowProgram writes to files in its work directory and keeps a reference to the session, which
 * must outlive it. Both classes end their child through stop(), and waits on a program poll with
 * wait_until.
 */
#include "e2e/x_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace vintrel::test {

using namespace std::chrono_literals;

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        // One more check at the deadline, so a condition that came true late still counts. The
        // limit is not strict: a slow `done` runs to its end.
        if (std::chrono::steady_clock::now() >= end) return done();
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

namespace {

bool exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

bool on_path(const char* program) {
    return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void stop(pid_t pid) {
    // kill() with 0 or -1 would signal a whole process group or every process it may reach.
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    // 100 polls of 20 ms give the child about 2 s to end on SIGTERM; after that it is killed, and
    // the blocking waitpid leaves no zombie.
    for (int i = 0; i < 100; ++i) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
        std::this_thread::sleep_for(20ms);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

// What a server started with -displayfd writes to `fd` once it accepts
// clients: its display number ("" if it exits or `limit` passes first).
std::string read_ready_display(int fd, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    std::string text;
    while (text.find('\n') == std::string::npos) {
        // Recomputed each round, so interrupted calls and a number arriving in pieces do not
        // extend the limit.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return "";
        pollfd p{fd, POLLIN, 0};
        const int r = ::poll(&p, 1, int(left.count()));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return "";
        char buffer[32];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        // 0 is end of file: the server ended and its write end closed before a full line came.
        if (got <= 0) return "";
        text.append(buffer, size_t(got));
    }
    return text.substr(0, text.find('\n'));
}

// The caller guarantees four bytes at `offset`. The bytes are read unsigned so that values from
// 0x80 up are not sign-extended.
uint32_t big_endian32(const std::string& data, size_t offset) {
    const auto* p = reinterpret_cast<const unsigned char*>(data.data() + offset);
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// The value under `mask` scaled to 0..255.
uint32_t channel(uint32_t pixel, uint32_t mask) {
    // Without this the shift loop below would find no set bit to stop at.
    if (!mask) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    // The field's largest value. For mask 0xF800 the shift is 11 and top is 31, so a field of 31
    // becomes 255 and one of 16 becomes 131.
    const uint32_t top = mask >> shift;
    return ((pixel & mask) >> shift) * 255 / top;
}

// A TrueColor ZPixmap dump as xwd writes it: a big-endian header, the
// window name, the colour map, then the rows.
bool decode_xwd(const std::string& data, Image* image) {
    // The highest field read below is 19, which ends at byte 80, so this check also keeps the
    // header reads in bounds.
    if (data.size() < 100) return false;
    auto field = [&](int i) { return big_endian32(data, size_t(i) * 4); };
    const uint32_t header_size = field(0), format = field(2), width = field(4), height = field(5);
    const uint32_t byte_order = field(7), bits = field(11), line = field(12);
    const uint32_t red = field(14), green = field(15), blue = field(16), colours = field(19);
    // Format 2 is ZPixmap. The size limit also keeps width * (bits / 8) at 65536 or less, far from
    // 32-bit overflow.
    if (format != 2 || (bits != 32 && bits != 24) || width == 0 || height == 0 || width > 16384 || height > 16384)
        return false;
    const size_t start = size_t(header_size) + size_t(colours) * 12;
    // Rows may be padded, so `line` can exceed the pixel bytes and is the step between rows. The
    // size_t product avoids wrapping at 32 bits.
    if (line < width * (bits / 8) || data.size() < start + size_t(line) * height) return false;
    *image = Image(int(width), int(height));
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const auto* p = reinterpret_cast<const unsigned char*>(data.data() + start + size_t(y) * line +
                                                                   size_t(x) * (bits / 8));
            uint32_t pixel = 0;
            // For 24 bits the shifts are 0, 8, 16 when byte_order is 0 (least significant first),
            // else 16, 8, 0.
            for (uint32_t b = 0; b < bits / 8; ++b)
                pixel |= byte_order == 0 ? uint32_t(p[b]) << (8 * b) : uint32_t(p[b]) << (bits - 8 - 8 * b);
            image->at(int(x), int(y)) = channel(pixel, red) << 16 | channel(pixel, green) << 8 | channel(pixel, blue);
        }
    return true;
}

}  // namespace

XSession::~XSession() { stop(server_); }

std::string XSession::start() {
    for (const char* tool : {"Xvfb", "xdotool", "xwd"})
        if (!on_path(tool)) return std::string(tool) + " is not installed (scripts/install-deps installs it)";
    // Other servers may run here: start at a number of our own and take the
    // first one whose lock is free. Two runs may still pick the same number
    // at once; the loser exits, so readiness is taken only from our own
    // server, which writes its number to a pipe once it accepts clients
    // (asking the display would find the winner's server instead).
    const int first = 200 + int(::getpid() % 500);
    // A pid of 1234 gives first = 434, so displays 434 to 473 are tried.
    for (int n = first; n < first + 40; ++n) {
        const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
        if (exists(lock) || exists("/tmp/.X11-unix/X" + std::to_string(n))) continue;
        const std::string name = ":" + std::to_string(n);
        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) != 0) return "cannot start Xvfb: pipe failed";
        const pid_t pid = ::fork();
        if (pid < 0) {
            ::close(ready[0]);
            ::close(ready[1]);
            return "cannot start Xvfb: fork failed";
        }
        if (pid == 0) {
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
            // Descriptor 3 without close-on-exec, whatever number the pipe got.
            if (ready[1] == 3) ::fcntl(3, F_SETFD, 0);
            else ::dup2(ready[1], 3);
            ::execlp("Xvfb", "Xvfb", name.c_str(), "-displayfd", "3", "-screen", "0", "800x600x24", "-nolisten",
                     "tcp", "-noreset", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(ready[1]);
        // The parent's write end is closed by now; left open, it would hide a server's exit and
        // cost the full 60 s.
        const bool up = read_ready_display(ready[0], 60s) == std::to_string(n);
        ::close(ready[0]);
        // Only a server that reported this number is stored, and from then on the destructor stops
        // it.
        if (up) {
            display_ = name;
            server_ = pid;
            return "";
        }
        stop(pid);
    }
    display_.clear();
    return "Xvfb did not start on any of 40 display numbers";
}

int XSession::run(const std::string& command) const {
    // The DISPLAY prefix and the redirection suit one simple command; in a pipeline they would
    // cover only its first and last part.
    const std::string line = "DISPLAY='" + display_ + "' " + command + " >/dev/null 2>&1";
    const int status = std::system(line.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string XSession::output(const std::string& command) const {
    const std::string line = "DISPLAY='" + display_ + "' " + command + " 2>/dev/null";
    FILE* pipe = ::popen(line.c_str(), "r");
    if (!pipe) return "";
    std::string text;
    char buffer[256];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, n);
    const int status = ::pclose(pipe);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "";
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

bool XSession::screenshot(Image* image) const {
    // The pid in the name keeps test processes running side by side from overwriting each other's
    // dump.
    const std::string path = test_output_dir() + "/xwindow-root-" + std::to_string(::getpid()) + ".xwd";
    if (run("xwd -root -silent -out '" + path + "'") != 0) return false;
    const bool ok = decode_xwd(read_file(path), image);
    std::remove(path.c_str());
    return ok;
}

WindowProgram::WindowProgram(const XSession& x, const std::string& path, const std::string& work_dir,
                             const std::vector<std::string>& environment)
    : x_(x), work_dir_(work_dir) {
    pid_ = ::fork();
    // The parent returns at once, without knowing whether the exec works. After a failed fork pid_
    // is -1, which running() reports as ended.
    if (pid_ != 0) return;
    ::setenv("DISPLAY", x.display().c_str(), 1);
    ::setenv("VINTREL_DISPLAY", "sdl", 1);
    ::setenv("VINTREL_SCREENSHOT_DIR", work_dir.c_str(), 1);
    // Inherited settings could change the display or the run. They go before `environment` is
    // applied, so a caller can still set them.
    for (const char* name : {"WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "VINTREL", "VINTREL_SCRIPT", "VINTREL_CLOCK"})
        ::unsetenv(name);
    // putenv keeps the pointer itself; the caller's strings stay alive up to the exec.
    for (const std::string& setting : environment) ::putenv(const_cast<char*>(setting.c_str()));
    // Opened before the chdir, so a relative work_dir still resolves. A relative `path` would be
    // looked up from work_dir.
    const int out = ::open((work_dir + "/out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open((work_dir + "/err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0 || ::chdir(work_dir.c_str()) != 0) ::_exit(126);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
}

WindowProgram::~WindowProgram() {
    if (running()) stop(pid_);
}

// Also reaps: the first call that sees the end stores the status and sets pid_ to -1, so a pid the
// system may reuse is not signalled later.
bool WindowProgram::running() {
    if (pid_ <= 0) return false;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) != pid_) return true;
    // A program ended by a signal gives -1, the same result wait_exit gives for a timeout.
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    pid_ = -1;
    return false;
}

int WindowProgram::wait_exit(std::chrono::milliseconds limit) {
    if (wait_until([&] { return !running(); }, limit)) return status_;
    stop(pid_);
    pid_ = -1;
    return -1;
}

std::string WindowProgram::wait_window(std::chrono::milliseconds limit) {
    std::string id;
    wait_until(
        [&] {
            // Stops early when the program has ended, leaving id empty; pid_ is then -1 and no use
            // for a search.
            if (!running()) return true;
            id = x_.output("xdotool search --onlyvisible --pid " + std::to_string(pid_));
            // The search may list several windows, one id a line; the first is taken.
            id = id.substr(0, id.find('\n'));
            return !id.empty();
        },
        limit);
    return id;
}

// Read afresh on each call, so polling sees output as it grows; a file not yet created reads as
// "".
std::string WindowProgram::out() const { return read_file(work_dir_ + "/out.txt"); }
std::string WindowProgram::err() const { return read_file(work_dir_ + "/err.txt"); }

}  // namespace vintrel::test
