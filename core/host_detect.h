// Host detection, run by lib_init: sets host_kind, host_version,
// host_revision and timer_fixed_rate.
#pragma once

namespace vintrel {

void detect_host();

}  // namespace vintrel
