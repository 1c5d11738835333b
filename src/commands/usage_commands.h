// The gate and argument decoding shared by the three usage-session commands (begin, checkpoint,
// retry), whose work is handed in by the session and delivery side.
#pragma once

#include <functional>

#include "commands/command_dispatch.h"
#include "usage_stats/snapshot.h"
#include "usage_stats/switches.h"

namespace lq::usage {

// The work of the session commands, run on the blocking pool; each throws UsageError.
struct UsageSessionWork {
  std::function<void(const UsageEnvironment&)> begin;
  std::function<void(const UsageEnvironment&, Snapshot, bool finished)> checkpoint;
  std::function<void(const UsageEnvironment&)> retry;
};

// The answers of the session commands: the arguments are decoded first (a malformed checkpoint is
// refused even while statistics are off), then the switch is asked; off answers at once (false for
// begin, null otherwise) without running the work or touching any usage file.
Json answer_usage_begin(const UsageEnvironment& env, const UsageSessionWork& work);
Json answer_usage_checkpoint(const UsageEnvironment& env, const UsageSessionWork& work,
                             const Args& args);
Json answer_usage_retry(const UsageEnvironment& env, const UsageSessionWork& work);

}  // namespace lq::usage
