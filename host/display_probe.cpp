// Display probing: one connection attempt to the X11 or Wayland server,
// bounded in time, before SDL is asked for a window.
#include "host/display_probe.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace vintrel::pc {

namespace {

// Waits for a non-blocking connect on `fd` to finish; true when it did.
bool finish_connect(int fd, int result, int timeout_ms, std::string* problem) {
    // A non-blocking connect that cannot finish at once returns -1 with EINPROGRESS, so only
    // errors other than these two end the attempt here. errno must still be the one connect left,
    // so callers pass connect's result straight in.
    if (result != 0 && errno != EINPROGRESS && errno != EAGAIN) {
        *problem = std::strerror(errno);
        return false;
    }
    if (result != 0) {
        pollfd p{fd, POLLOUT, 0};
        int ready;
        do ready = ::poll(&p, 1, timeout_ms);
        while (ready < 0 && errno == EINTR);
        if (ready == 0) {
            *problem = "no answer within " + std::to_string(timeout_ms) + " ms";
            return false;
        }
        // Poll also wakes for a refused connection, so being ready only means the attempt has
        // ended; SO_ERROR holds its outcome, 0 for success. When poll itself fails, error stays 0
        // and errno gives the reason.
        int error = 0;
        socklen_t size = sizeof error;
        if (ready < 0 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) {
            *problem = std::strerror(error ? error : errno);
            return false;
        }
    }
    return true;
}

// Connects to a local socket; `abstract` puts the name in the abstract
// namespace (where X servers also listen).
bool connect_local(const std::string& path, bool abstract, int timeout_ms, std::string* problem) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const size_t offset = abstract ? 1 : 0;
    // Leaves room for one extra byte besides the name: the closing zero of a file path, or the
    // leading zero that marks an abstract name. Both come from the zeroed address.
    if (path.size() + offset >= sizeof address.sun_path) {
        *problem = "socket name too long";
        return false;
    }
    std::memcpy(address.sun_path + offset, path.data(), path.size());
    // An abstract name is exactly the bytes the length covers, so a closing zero must not be
    // counted or it would name another socket; a file path counts its zero.
    socklen_t size = socklen_t(offsetof(sockaddr_un, sun_path) + offset + path.size() + (abstract ? 0 : 1));
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *problem = std::strerror(errno);
        return false;
    }
    bool ok = finish_connect(fd, ::connect(fd, reinterpret_cast<sockaddr*>(&address), size), timeout_ms, problem);
    ::close(fd);
    return ok;
}

bool connect_tcp(const std::string& host, int port, int timeout_ms, std::string* problem) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    int error = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (error != 0) {
        *problem = std::string("unknown host: ") + gai_strerror(error);
        return false;
    }
    bool ok = false;
    // Tries the resolved addresses in turn until one answers. Each gets the full timeout, and
    // problem keeps the failure of the last one tried.
    for (addrinfo* a = found; a && !ok; a = a->ai_next) {
        int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        ok = finish_connect(fd, ::connect(fd, a->ai_addr, a->ai_addrlen), timeout_ms, problem);
        ::close(fd);
    }
    ::freeaddrinfo(found);
    return ok;
}

bool probe_wayland(const std::string& name, int timeout_ms, std::string* problem) {
    std::string path = name;
    // A relative name is a socket in the runtime directory: wayland-0 with /run/user/1000 gives
    // /run/user/1000/wayland-0. An absolute path is used as it stands and needs no
    // XDG_RUNTIME_DIR.
    if (path[0] != '/') {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (!runtime || !*runtime) {
            *problem = "XDG_RUNTIME_DIR is not set";
            return false;
        }
        path = std::string(runtime) + "/" + name;
    }
    return connect_local(path, false, timeout_ms, problem);
}

bool probe_x11(const std::string& name, int timeout_ms, std::string* problem) {
    std::string host;
    int number = 0;
    if (!parse_x_display(name, &host, &number)) {
        *problem = "not a display name";
        return false;
    }
    if (host.empty() || host == "unix") {
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
        // The file socket's failure is kept apart, because the abstract attempt writes its own
        // into problem; when both fail, the file socket's is the one reported.
        std::string first;
        if (connect_local(socket, false, timeout_ms, &first)) return true;
        if (connect_local(socket, true, timeout_ms, problem)) return true;
        *problem = first;
        return false;
    }
    // X servers listen on TCP port 6000 plus the display number, so host:10 is tried at port 6010.
    return connect_tcp(host, 6000 + number, timeout_ms, problem);
}

}  // namespace

// Works from the last colon: localhost:10.0 gives host localhost and number 10, and the screen
// after the dot is dropped unchecked. host may already be changed when this returns false; number
// is written only on success.
bool parse_x_display(const std::string& name, std::string* host, int* number) {
    const auto colon = name.rfind(':');
    if (colon == std::string::npos) return false;
    *host = name.substr(0, colon);
    // "host::N" is DECnet; not for us.
    if (!host->empty() && host->back() == ':') return false;
    // An IPv6 host is bracketed to keep its colons apart from the display's: [::1]:0 gives ::1,
    // the form getaddrinfo takes.
    if (host->size() > 2 && host->front() == '[' && host->back() == ']') *host = host->substr(1, host->size() - 2);
    const std::string rest = name.substr(colon + 1);
    size_t digits = 0;
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
    // At most four digits keep the number to 9999, so 6000 plus it stays a valid port.
    if (digits == 0 || digits > 4) return false;
    if (digits < rest.size() && rest[digits] != '.') return false;
    *number = std::atoi(rest.substr(0, digits).c_str());
    return true;
}

DisplayProbe probe_display(int timeout_ms) {
    DisplayProbe probe;
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const char* x11 = std::getenv("DISPLAY");
    if (wayland && *wayland) {
        probe.named = true;
        probe.name = std::string("WAYLAND_DISPLAY=") + wayland;
        probe.sdl_driver = "wayland";
        if (probe_wayland(wayland, timeout_ms, &probe.problem)) {
            probe.reachable = true;
            return probe;
        }
    }
    // Reached when Wayland is not named or did not answer. A named X display then replaces every
    // field of the Wayland result; without one, the Wayland failure stays as the answer.
    if (x11 && *x11) {
        probe.named = true;
        probe.name = std::string("DISPLAY=") + x11;
        probe.sdl_driver = "x11";
        probe.problem.clear();
        probe.reachable = probe_x11(x11, timeout_ms, &probe.problem);
    }
    return probe;
}

}  // namespace vintrel::pc
