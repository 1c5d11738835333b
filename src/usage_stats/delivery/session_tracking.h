// Keeping the stored usage sessions in step with the pages' sessions: a session begin closes the
// sessions that earlier runs left idle, and each checkpoint updates its own session's record,
// closing the other idle sessions as interrupted and its own as finished on its last checkpoint.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "usage_stats/delivery/session_store.h"
#include "usage_stats/switches.h"

namespace lq::usage {

// A session not updated for longer than this is idle.
inline constexpr std::uint64_t kIdleLimitMs = 600'000;

// Under the usage lock: closes every idle stored session as interrupted and writes the store back
// (also when nothing was closed). Succeeds without touching the store when statistics were switched
// off meanwhile. Throws UsageError with the text of the step that failed.
void begin_usage_session(const UsageEnvironment& env);

// In memory, for a caller holding the usage lock: closes the other idle sessions as interrupted,
// creates or updates the session `id` with the checkpoint's times and buckets, and closes it as
// finished when `finished`. Throws UsageError only when the random source fails.
void track_active_session(Outbox& store, std::string id, std::uint64_t updated_at,
                          double elapsed_seconds, std::vector<SavedBucket> buckets, bool finished,
                          std::uint64_t now);

}  // namespace lq::usage
