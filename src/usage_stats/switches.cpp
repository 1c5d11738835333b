#include "usage_stats/switches.h"

#include <array>
#include <chrono>
#include <cstdlib>

#include "text/ascii.h"
#include "text/unicode_text.h"
#include "usage_stats/usage_error.h"

#ifndef LQ_USAGE_STATS_HOST
#error "LQ_USAGE_STATS_HOST names the statistics host of the default endpoint"
#endif

namespace lq::usage {
namespace {

// "1", "true" or "yes" once trimmed of Unicode white space and with ASCII letters lowered; a value
// that is not valid UTF-8 counts as not set.
bool affirmative(const char* value) {
  if (value == nullptr || !is_valid_utf8(value)) return false;
  // No affirmative word holds anything but ASCII, so the other characters never match.
  const std::string word = ascii_lower(trim_white_space(value));
  return word == "1" || word == "true" || word == "yes";
}

}  // namespace

bool usage_stats_suppressed(const std::vector<std::string>& arguments) {
  for (const auto& argument : arguments) {
    if (argument == "--no-usage-stats") return true;
  }
  constexpr std::array kAffirmativeSwitches = {"LUMENQUILL_DISABLE_USAGE_STATS", "DO_NOT_TRACK",
                                               "CI", "CODEX_CI"};
  for (const char* name : kAffirmativeSwitches) {
    if (affirmative(std::getenv(name))) return true;
  }
  constexpr std::array kPresenceSwitches = {"CODEX_THREAD_ID", "CODEX_SESSION_ID", "CLAUDECODE",
                                            "CURSOR_AGENT"};
  for (const char* name : kPresenceSwitches) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

std::optional<std::string> usage_stats_endpoint(const std::vector<std::string>& arguments) {
  if (usage_stats_suppressed(arguments)) return std::nullopt;
  if (const char* value = std::getenv("LUMENQUILL_STATS_URL")) {
    const std::string_view text(value);
    if (text.starts_with("https://") && is_valid_utf8(text)) return std::string(text);
  }
  return std::string("https://") + LQ_USAGE_STATS_HOST + "/v3/sessions";
}

std::optional<std::filesystem::path> usage_stats_ca_file() {
  const char* value = std::getenv("LUMENQUILL_STATS_CA_FILE");
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::filesystem::path(value);
}

std::shared_ptr<KvStore> open_usage_settings(const UsageEnvironment& env) {
  try {
    return env.stores->open(std::string(kSettingsFile));
  } catch (const StoreError& error) {
    throw UsageError(error.what());
  }
}

bool usage_stats_enabled(const UsageEnvironment& env) {
  if (usage_stats_suppressed(env.arguments)) return false;
  const auto enabled = open_usage_settings(env)->get("enabled");
  return !(enabled && enabled->is_boolean()) || enabled->get<bool>();
}

std::optional<std::string> usage_stats_label(std::string_view text) {
  if (text.empty() || text.size() > 48 || !is_ascii_alnum(text.front())) return std::nullopt;
  std::string label;
  label.reserve(text.size());
  for (const char c : text) {
    const bool allowed =
        is_ascii_alnum(c) || c == '+' || c == '-' || c == '.' || c == ':' || c == '_';
    if (!allowed) return std::nullopt;
    label.push_back(ascii_lower(c));
  }
  return label;
}

std::uint64_t usage_now_ms() {
  const auto since_epoch = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::system_clock::now().time_since_epoch());
  return since_epoch.count() < 0 ? 0 : static_cast<std::uint64_t>(since_epoch.count());
}

}  // namespace lq::usage
