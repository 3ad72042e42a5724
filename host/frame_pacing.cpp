// Pacing the display's pictures by the simulated VGA's frames.
#include "host/frame_pacing.h"

#include <algorithm>

#include "platform/machine.h"
#include "platform/vga.h"

namespace vintrel::pc {

uint64_t ns_until_next_picture(Machine& machine, uint64_t now, double refresh_hz) {
    uint64_t wait_ns;
    if (machine.clock().mode() == ClockMode::Realtime) {
        const uint64_t at = vga_next_frame_start(machine.vga().snapshot(), now);
        wait_ns = Clock::ns_from_ticks(at - now);
    } else {
        // Clamping keeps the division away from zero and the wait between 5 and 50 ms: 60 Hz gives
        // 16666666 ns, and a rate of 0 counts as 20 Hz.
        wait_ns = uint64_t(1e9 / std::clamp(refresh_hz, 20.0, 200.0));
    }
    return std::min<uint64_t>(wait_ns, 50000000);
}

}  // namespace vintrel::pc
