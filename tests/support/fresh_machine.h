// A fresh simulated PC for one test: made current on construction, released
// on destruction, after the library has shut down whatever it installed on
// it. Manual clock unless the test asks otherwise.
#pragma once

#include <time.h>

#include "platform/machine.h"
#include "support/library_state.h"

namespace vintrel::test {

// C: is the whole host file system, so tests name their temporary files by
// host path (a DOS name "/tmp/x" is C:\tmp\x); C: starts in the host's
// current directory.
inline pc::MachineConfig manual_config(pc::HostPersonality host = pc::HostPersonality::Dos) {
    pc::MachineConfig config;
    config.clock = pc::ClockMode::Manual;
    config.host = host;
    config.drives[2] = "/";
    return config;
}

// A machine on host time, for the real-time tests.
inline pc::MachineConfig realtime() {
    pc::MachineConfig config = manual_config();
    config.clock = pc::ClockMode::Realtime;
    return config;
}

// Host monotonic time in milliseconds.
inline double host_ms() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

class FreshMachine {
public:
    explicit FreshMachine(pc::MachineConfig config = vintrel::test::manual_config()) : machine_(config) {
        previous_ = pc::make_current(&machine_);
        ++live();
    }
    ~FreshMachine() {
        // A machine made inside another one's lifetime leaves the library to
        // the outer one.
        if (--live() == 0) shut_down_library();
        pc::make_current(previous_);
    }
    FreshMachine(const FreshMachine&) = delete;
    FreshMachine& operator=(const FreshMachine&) = delete;

    pc::Machine& operator*() { return machine_; }
    pc::Machine* operator->() { return &machine_; }

    static pc::MachineConfig manual_config(pc::HostPersonality host = pc::HostPersonality::Dos) {
        return vintrel::test::manual_config(host);
    }

private:
    static int& live() {
        static int count = 0;
        return count;
    }
    pc::Machine machine_;
    pc::Machine* previous_;
};

}  // namespace vintrel::test
