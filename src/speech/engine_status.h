// The one status of the local speech engine that the pages show: usable, missing, being fetched or
// set up, needing repair, or impossible here; computed from the disk, and built by the install
// while it runs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "speech/model_pack.h"

namespace lq::speech {

struct LocalEngineStatus {
  std::string state;  // missing, downloading, installing, ready, failed, unavailable
  std::optional<std::string> version;
  std::optional<std::uint64_t> download_bytes;
  std::optional<std::uint64_t> installed_bytes;
  std::optional<std::uint64_t> downloaded_bytes;
  std::optional<double> fraction;
  std::optional<std::string> detail;
  std::optional<std::string> detail_code;
  std::optional<std::uint64_t> resumable_bytes;

  nlohmann::ordered_json to_json() const;
  bool operator==(const LocalEngineStatus&) const = default;
};

struct WorkerOutdated {};
// What the worker lookup found: a path, not shipped, outdated, or an error text.
using WorkerState = std::variant<std::filesystem::path, WorkerNotShipped, WorkerOutdated, Failure>;

inline constexpr std::string_view kWorkerOutdatedDetail =
    "Local transcription needs an update to Lumenquill. Reinstall the latest version.";

// The "workerNotBundled" sentence: what is missing and which build step makes it.
std::string worker_not_bundled_detail();

LocalEngineStatus compute_local_engine_status(const std::filesystem::path& engine,
                                              const std::vector<PackFile>& files,
                                              const WorkerState& worker);

LocalEngineStatus unavailable_status(std::string detail);

// "failed" with "modelFilesDamaged": the pack needs the repair that installing again makes.
LocalEngineStatus damaged_pack_status(const std::filesystem::path& engine,
                                      const std::vector<PackFile>& files);

}  // namespace lq::speech
