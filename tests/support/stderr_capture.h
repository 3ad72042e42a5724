// Standard error redirected to a file while the object lives, so that a test
// can check the messages the code under test prints.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "support/temp_dir.h"

namespace vintrel::test {

class StderrCapture {
public:
    StderrCapture() : file_(dir_.file("stderr")) {
        std::fflush(stderr);
        saved_ = dup(2);
        int fd = open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 2);
        close(fd);
    }
    ~StderrCapture() { restore(); }
    std::string text() {
        restore();
        return read_text(file_);
    }

private:
    void restore() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        dup2(saved_, 2);
        close(saved_);
        saved_ = -1;
    }
    TempDir dir_;
    std::string file_;
    int saved_ = -1;
};

}  // namespace vintrel::test
