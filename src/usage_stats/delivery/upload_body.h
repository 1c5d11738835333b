// Upload bodies: the events of one stored bucket cut into runs of at most 200, each run wrapped
// with the bucket's time, context and installation and a fresh upload id, and appended to the
// outbox's waiting uploads. Works on memory only.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <span>
#include <vector>

#include "usage_stats/delivery/session_store.h"

namespace lq::usage {

// Appends ceil(n / 200) entries {"context","events","id",["installation",]"recordedAtMs"}; nothing
// for no events. A null installation leaves its member out; a null context is kept as null. Throws
// UsageError "could not retrieve random bytes for uuid: ..." when the random source fails.
void build_upload_body(std::vector<Pending>& pending, std::uint64_t recorded_at_ms,
                       const nlohmann::json& context, std::span<const nlohmann::json> events,
                       const nlohmann::json& installation);

}  // namespace lq::usage
