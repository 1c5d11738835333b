// Whether usage statistics run at all and where their uploads go. Suppression comes from the
// command line and the environment (read anew on every call); the user's own switch is the key
// "enabled" of the shared settings store "usage-stats.json".
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/kv_store.h"

namespace lq::usage {

inline constexpr std::string_view kSettingsFile = "usage-stats.json";

// What the usage statistics need of the running application.
struct UsageEnvironment {
  // The process's stores; "usage-stats.json" is opened through them, once for the process.
  std::shared_ptr<KvStores> stores;
  // The application data folder; throws std::runtime_error when it cannot be named.
  std::function<std::filesystem::path()> data_dir;
  // The command line after the program path.
  std::vector<std::string> arguments;
  // The application's version text, for example "1.9.0".
  std::string version;
};

bool usage_stats_suppressed(const std::vector<std::string>& arguments);

// The address uploads are posted to; none while collection is suppressed.
std::optional<std::string> usage_stats_endpoint(const std::vector<std::string>& arguments);

// The certificates that the endpoint's certificate is checked against in place of the system's:
// "LUMENQUILL_STATS_CA_FILE" when set, so that a private endpoint can be used (tests).
std::optional<std::filesystem::path> usage_stats_ca_file();

// Suppression combined with the stored switch; throws UsageError with the store's text when
// "usage-stats.json" cannot be opened. Never opens the store while suppressed.
bool usage_stats_enabled(const UsageEnvironment& env);

// The lower-case form of a usage label (1 to 48 characters: an ASCII letter or digit, then ASCII
// letters, digits and "+-.:_"), or none.
std::optional<std::string> usage_stats_label(std::string_view text);

// Whole milliseconds since 1970 from the wall clock, rounded down; 0 before 1970.
std::uint64_t usage_now_ms();

// The shared settings store; throws UsageError with the store's text.
std::shared_ptr<KvStore> open_usage_settings(const UsageEnvironment& env);

}  // namespace lq::usage
