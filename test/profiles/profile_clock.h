// Profiling on the manual clock: there, time passes only as the program
// idles (about 10 microseconds per exit check), so a two-second run would
// take some 200000 calls. While a ProfileClockStep lives, each keyboard
// check of the loops lets a millisecond of machine time pass instead, so
// whole profiles finish in moments. On host time it does nothing.
#pragma once

namespace vintrel {

class ProfileClockStep {
public:
    ProfileClockStep();
    ~ProfileClockStep();
    ProfileClockStep(const ProfileClockStep&) = delete;
    ProfileClockStep& operator=(const ProfileClockStep&) = delete;

private:
    bool active_ = false;
};

}  // namespace vintrel
