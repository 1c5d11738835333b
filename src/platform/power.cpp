#include "platform/power.h"

namespace lq::platform {

void disable_power_throttling() {}

}  // namespace lq::platform
