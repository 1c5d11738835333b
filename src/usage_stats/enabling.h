// The user's switch of usage statistics: switching off also forgets the daily id and deletes the
// outbox.
#pragma once

#include "usage_stats/switches.h"

namespace lq::usage {

// Stores the switch (and, switching off, drops "dailyId" and "dailyIdDay"), saves the settings, and
// when switching off deletes "usage-outbox.json" under the usage lock. Throws UsageError.
void usage_stats_set_enabled(const UsageEnvironment& env, bool enabled);

}  // namespace lq::usage
