// The anonymous installation identity in "usage-installation.json": a random id, when the
// installation was first opened, its origin and the version it first ran. Written once, when
// missing, and never rewritten: a stored file that fails its checks is reported, not repaired.
#pragma once

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace lq::usage {

// Beside "usage-outbox.json" in the usage folder.
inline constexpr std::string_view kInstallationFile = "usage-installation.json";

struct Installation {
  std::string id;
  std::uint64_t first_opened_at_ms = 0;
  std::string origin;
  std::string first_version;

  bool operator==(const Installation&) const = default;
};

// The file form: compact {"id","firstOpenedAtMs","origin","firstVersion"} in that order.
std::string installation_to_json(const Installation& installation);
// The value every payload carries under "installation"; its members stand in name order.
nlohmann::json installation_to_value(Installation installation);

// The stored record; when the file is missing, a new record from the three values, stored first.
// Call only while holding the usage lock. Throws UsageError: "Invalid usage installation identity"
// for a stored file that fails its checks, "Invalid usage installation origin" for unusable values
// of a new record, and the texts of persist_usage_file.
Installation load_installation(const std::filesystem::path& path, std::uint64_t first_opened_at_ms,
                               const std::string& origin, const std::string& first_version);

}  // namespace lq::usage
