// Process power throttling. Systems with an efficiency mode may slow a process that looks idle;
// the application asks to run at full speed. Linux schedules without such a mode, so the call
// succeeds without doing anything; the interface stays so callers need no platform branches.
#pragma once

namespace lq::platform {

// Asks the system not to throttle this process's execution speed. Throws std::system_error when
// the system refuses.
void disable_power_throttling();

}  // namespace lq::platform
