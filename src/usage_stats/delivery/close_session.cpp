#include "usage_stats/delivery/close_session.h"

#include <cmath>
#include <cstdint>
#include <optional>

#include "usage_stats/delivery/upload_body.h"

namespace lq::usage {
namespace {

using Json = nlohmann::json;

const Json& member_or_null(const Json& object, const char* name) {
  static const Json kNull = nullptr;
  if (!object.is_object()) return kNull;
  const auto it = object.find(name);
  return it == object.end() ? kNull : *it;
}

// The compact text of [recordedAtMs, context, name, item, detail]; objects inside keep their
// members in name order, so the same values always give the same key.
std::string event_key(std::uint64_t recorded_at_ms, const Json& context, const Json& event) {
  return Json::array({recorded_at_ms, context, member_or_null(event, "name"),
                      member_or_null(event, "item"), member_or_null(event, "detail")})
      .dump();
}

std::uint64_t event_count(const Json& event) {
  const Json& count = member_or_null(event, "count");
  if (count.is_number_unsigned()) return count.get<std::uint64_t>();
  if (count.is_number_integer() && count.get<std::int64_t>() >= 0) {
    return count.get<std::uint64_t>();
  }
  return 1;
}

std::optional<double> event_value(const Json& event) {
  const Json& value = member_or_null(event, "value");
  if (!value.is_number()) return std::nullopt;
  return value.get<double>();
}

}  // namespace

std::string session_length_class(double elapsed_seconds) {
  const double minutes =
      std::isnan(elapsed_seconds) || elapsed_seconds < 0 ? 0 : elapsed_seconds / 60;
  if (minutes < 1) return "0-0m";
  if (minutes < 5) return "1-4m";
  if (minutes < 15) return "5-14m";
  if (minutes < 30) return "15-29m";
  if (minutes < 60) return "30-59m";
  if (minutes < 120) return "60-119m";
  return "120m+";
}

void close_usage_session(Active& session, std::vector<Pending>& pending, bool interrupted) {
  for (const SavedBucket& bucket : session.buckets) {
    const Json& events = member_or_null(bucket.payload, "events");
    if (!events.is_array()) continue;
    const Json& context = member_or_null(bucket.payload, "context");
    const Json& installation = member_or_null(bucket.payload, "installation");
    std::vector<Json> increases;
    for (const Json& event : events) {
      if (!event.is_object()) continue;  // only a damaged store holds these
      Queued& queued = session.queued[event_key(bucket.recorded_at_ms, context, event)];
      const std::uint64_t count = event_count(event);
      if (count <= queued.count) continue;
      const auto value = event_value(event);
      Json increase = event;
      increase["count"] = count - queued.count;
      if (value) {
        const double delta = *value - queued.value;
        increase["value"] = std::isfinite(delta) ? Json(delta) : Json(nullptr);
      }
      queued = {count, value.value_or(0)};
      increases.push_back(std::move(increase));
    }
    build_upload_body(pending, bucket.recorded_at_ms, context, increases, installation);
  }
  if (interrupted && !session.ended && !session.buckets.empty()) {
    const Json& last = session.buckets.back().payload;
    const Json end_event = {{"count", 1u},
                            {"detail", session_length_class(session.elapsed_seconds)},
                            {"item", "interrupted"},
                            {"name", "session_end"}};
    build_upload_body(pending, session.updated_at, member_or_null(last, "context"),
                      std::span(&end_event, 1), member_or_null(last, "installation"));
  }
  session.ended = true;
}

}  // namespace lq::usage
