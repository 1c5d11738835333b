// The core's work behind usage_stats_checkpoint: checks the pages' snapshot of a usage session,
// turns each bucket inside the session's time window into bucket payloads of at most 200 events,
// each with its context completed by the system's facts and with the installation identity, and
// keeps them as the session's buckets in the session store, all under the usage lock. A finished
// session, and any other session left idle, is closed into uploads in the same write.
#pragma once

#include <nlohmann/json.hpp>

#include "platform/system_facts.h"
#include "usage_stats/snapshot.h"
#include "usage_stats/switches.h"

namespace lq::usage {

inline constexpr std::size_t kCheckpointEventLimit = 4'096;
// How far ahead of the clock a snapshot's updatedAt may lie.
inline constexpr std::uint64_t kClockSlackMs = 60'000;

// The "context" of a bucket payload: the bucket's four labels (null where refused) beside "arch",
// "channel", "os", "osBuild", "osRelease" and "version".
nlohmann::json payload_context(const Context& context, const platform::OsFacts& system,
                               const std::string& version);

// Throws UsageError: "Invalid usage checkpoint" for a snapshot that fails its checks, and the texts
// of the switch, the settings store, the installation identity and the session store. Succeeds
// without reading or writing anything when statistics were switched off meanwhile.
void record_checkpoint(const UsageEnvironment& env, Snapshot snapshot, bool finished);

}  // namespace lq::usage
