#include "usage_stats/delivery/upload_body.h"

#include <algorithm>

#include "usage_stats/event_records.h"
#include "usage_stats/usage_files.h"

namespace lq::usage {

void build_upload_body(std::vector<Pending>& pending, std::uint64_t recorded_at_ms,
                       const nlohmann::json& context, std::span<const nlohmann::json> events,
                       const nlohmann::json& installation) {
  while (!events.empty()) {
    const auto run = events.first(std::min(events.size(), kEventsPerRun));
    events = events.subspan(run.size());
    std::string id = random_uuid_hex();
    nlohmann::json body = {{"context", context},
                           {"events", nlohmann::json::array_t(run.begin(), run.end())},
                           {"id", id},
                           {"recordedAtMs", recorded_at_ms}};
    if (!installation.is_null()) body["installation"] = installation;
    pending.push_back({std::move(id), recorded_at_ms, std::move(body)});
  }
}

}  // namespace lq::usage
