// The event objects that bucket payloads and uploads carry: one counted `Event` of the pages turned
// into {"count","detail","item","name","value"}, its labels lower-cased and its numbers bounded.
// An event whose name is no usage label has no object and is dropped.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>

#include "usage_stats/snapshot.h"

namespace lq::usage {

// The most events one bucket payload or upload body holds.
inline constexpr std::size_t kEventsPerRun = 200;

// "count" 1 when absent or 0 and at most 100,000; "item" and "detail" null when absent or refused;
// "value" null unless finite (a whole value stays a float). None when the name is refused.
std::optional<nlohmann::json> usage_event_record(const Event& event);

// Yields the records of a run's events in order. Every event taken spends one unit of the budget,
// whether it yields a record or is dropped, so the walk never looks past its budget.
class UploadEventWalk {
 public:
  UploadEventWalk(std::span<const Event> run, std::size_t budget) : rest_(run), budget_(budget) {}

  // The next record, or none at the end (and on every call after it).
  std::optional<nlohmann::json> next();

 private:
  std::span<const Event> rest_;
  std::size_t budget_;
};

}  // namespace lq::usage
