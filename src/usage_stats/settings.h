// The settings file "usage-stats.json" and the record of the first launch. The file is a store of
// the shell's key-value store facility, shared by every user in the process: the switch
// ("enabled"), the first launch ("firstLaunchMs", "installedBeforeStats", "installationOrigin",
// "installationFirstVersion"); "dailyId" and "dailyIdDay" are only ever removed.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "settings/kv_store.h"
#include "usage_stats/switches.h"

namespace lq::usage {

// The first launch as stored. A "firstLaunchMs" that is not a whole unsigned number, or is 0 (what
// a clock before 1970 gave), counts as not recorded; an origin or version that is not a text takes
// "existing" or "unknown".
struct FirstLaunchRecord {
  std::optional<std::uint64_t> first_launch_ms;
  std::string origin;
  std::string first_version;
};
FirstLaunchRecord read_first_launch(const KvStore& settings);

// The command's answer {"enabled", "firstLaunchMs", "installedBeforeStats"}. Records the first
// launch (and saves the store) when none is recorded and collection is not suppressed. Throws
// UsageError with the path resolver's or the store's text.
nlohmann::json usage_stats_settings(const UsageEnvironment& env);

}  // namespace lq::usage
