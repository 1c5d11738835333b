#include "usage_stats/switches.h"

#include <array>
#include <chrono>
#include <cstdlib>

#include "text/ascii.h"
#include "usage_stats/usage_error.h"

#ifndef LQ_USAGE_STATS_HOST
#error "LQ_USAGE_STATS_HOST names the statistics host of the default endpoint"
#endif

namespace lq::usage {
namespace {

// Decodes UTF-8 into code points; none when the bytes are not valid UTF-8 (overlong forms,
// surrogates and values above U+10FFFF included).
std::optional<std::vector<char32_t>> decode_utf8(std::string_view text) {
  std::vector<char32_t> points;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    char32_t point = 0;
    char32_t smallest = 0;
    if (lead < 0x80) {
      length = 1;
      point = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2;
      point = lead & 0x1F;
      smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
      point = lead & 0x0F;
      smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4;
      point = lead & 0x07;
      smallest = 0x10000;
    } else {
      return std::nullopt;
    }
    if (i + length > text.size()) return std::nullopt;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      point = (point << 6) | (next & 0x3F);
    }
    if (point < smallest || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
      return std::nullopt;
    }
    points.push_back(point);
    i += length;
  }
  return points;
}

bool is_unicode_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// "1", "true" or "yes" once trimmed of Unicode white space and with ASCII letters lowered; a value
// that is not valid UTF-8 counts as not set.
bool affirmative(const char* value) {
  if (value == nullptr) return false;
  const auto points = decode_utf8(value);
  if (!points) return false;
  std::size_t begin = 0;
  std::size_t end = points->size();
  while (begin < end && is_unicode_white_space((*points)[begin])) ++begin;
  while (end > begin && is_unicode_white_space((*points)[end - 1])) --end;
  std::string word;
  for (std::size_t i = begin; i < end; ++i) {
    const char32_t c = (*points)[i];
    if (c >= 0x80) return false;  // no affirmative word holds anything but ASCII
    word.push_back(ascii_lower(static_cast<char>(c)));
  }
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
    if (text.starts_with("https://") && decode_utf8(text)) return std::string(text);
  }
  return std::string("https://") + LQ_USAGE_STATS_HOST + "/v3/sessions";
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
