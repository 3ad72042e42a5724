// A file written beside its target under a hidden temporary name and renamed
// over the target only once it is complete, so that a failed or interrupted
// run leaves the old file as it was and nothing partial behind.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

namespace vintrel::tools {

// The temporary file of the run, removed by the signal handler when the run
// is interrupted. One at a time: the tools write one output each.
inline char interrupted_temp[4096];

inline void remove_temp_and_die(int sig) {
    if (interrupted_temp[0]) ::unlink(interrupted_temp);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

inline mode_t usual_file_mode() {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

class ReplacementFile {
public:
    ReplacementFile() = default;
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;
    ~ReplacementFile() { discard(); }

    // Creates the temporary file beside `target`. False with errno set when
    // the directory cannot take it.
    bool create(const std::string& target) {
        target_ = target;
        struct stat st;
        mode_ = ::stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : usual_file_mode();
        std::string::size_type slash = target.rfind('/');
        std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
        std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
        std::string name = dir + "." + base + ".XXXXXX";
        if (name.size() >= sizeof interrupted_temp) {
            errno = ENAMETOOLONG;
            return false;
        }
        int fd = ::mkstemp(name.data());
        if (fd < 0) return false;
        ::close(fd);
        temp_ = name;
        std::memcpy(interrupted_temp, temp_.c_str(), temp_.size() + 1);
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) std::signal(sig, remove_temp_and_die);
        return true;
    }

    const std::string& temp() const { return temp_; }

    // Makes the written temporary file the target: synced to disk, with the
    // old file's permissions (a new file gets the umask's), renamed over it.
    bool commit() {
        int fd = ::open(temp_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        bool ok = ::fsync(fd) == 0 && ::fchmod(fd, mode_) == 0;
        int error = errno;
        ::close(fd);
        if (ok && ::rename(temp_.c_str(), target_.c_str()) == 0) {
            forget();
            return true;
        }
        if (ok) error = errno;
        discard();
        errno = error;
        return false;
    }

    void discard() {
        if (temp_.empty()) return;
        int saved = errno;
        ::unlink(temp_.c_str());
        errno = saved;
        forget();
    }

private:
    void forget() {
        temp_.clear();
        interrupted_temp[0] = 0;
    }

    std::string target_;
    std::string temp_;
    mode_t mode_ = 0644;
};

}  // namespace vintrel::tools
