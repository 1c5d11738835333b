// The records in which the pages hand a usage session to the core: the "snapshot" argument of
// usage_stats_checkpoint with its buckets, contexts and counted events. The readers check JSON
// types only and report the first problem in the JSON reader's words ("missing field `name`",
// "invalid value: integer `-1`, expected u32"); the checkpoint decides what the values must
// satisfy.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace lq::usage {

struct Event {
  std::string name;
  std::optional<std::string> item;
  std::optional<std::string> detail;
  std::optional<double> value;
  std::optional<std::uint32_t> count;
  bool operator==(const Event&) const = default;
};

struct Context {
  std::string plan;
  std::string install_month;
  std::string days_since_install;
  std::string locale;
  bool operator==(const Context&) const = default;
};

struct Bucket {
  std::uint64_t recorded_at = 0;
  Context context;
  std::vector<Event> events;
  bool operator==(const Bucket&) const = default;
};

struct Snapshot {
  std::string id;
  std::uint64_t started_at = 0;
  std::uint64_t updated_at = 0;
  double elapsed_seconds = 0;
  std::vector<Bucket> buckets;
  bool operator==(const Snapshot&) const = default;
};

// Each throws UsageError with the reader's message.
std::vector<Event> read_event_list(const nlohmann::json& events);
Snapshot read_snapshot(const nlohmann::json& snapshot);

}  // namespace lq::usage
