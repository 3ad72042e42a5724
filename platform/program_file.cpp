// The running program's host file, from the kernel.
#include <unistd.h>

#include <string>

#include "platform/runtime.h"

namespace vintrel::pc {

std::string host_program_file() {
    char buffer[4096];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, size_t(n)) : std::string();
}

}  // namespace vintrel::pc
