#include "helpers.h"

#include <chrono>
#include <cstdlib>

namespace lq::agent {

namespace {

const char* env(std::string_view name) {
  return std::getenv(std::string(name).c_str());
}

}  // namespace

Result<std::filesystem::path> app_data_dir() {
  if (const char* value = env(kAppDataOverrideVar); value && is_valid_utf8(value)) {
    return std::filesystem::path(value);
  }
  if (const char* data_home = env("XDG_DATA_HOME"); data_home && *data_home == '/') {
    return std::filesystem::path(data_home) / kAppIdentifier;
  }
  if (const char* home = env("HOME"); home && *home) {
    return std::filesystem::path(home) / ".local" / "share" / kAppIdentifier;
  }
  return Failure{std::string(kAppDataUnavailable)};
}

Json text_part(std::string text) {
  return Json{{"type", "text"}, {"text", std::move(text)}};
}

Json json_text_result(Json value) {
  return Json{{"content", Json::array({text_part(write_json(value))})}};
}

Json error_result(std::string message) {
  return Json{{"content", Json::array({text_part(std::move(message))})}, {"isError", true}};
}

Result<std::string> required_string_arg(const Json& args, std::string_view key) {
  if (args.is_object()) {
    const auto it = args.find(key);
    if (it != args.end() && it->is_string()) return it->get<std::string>();
  }
  return Failure{"Missing " + std::string(key)};
}

std::uint64_t now_unix_ms() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
  return ms > 0 ? static_cast<std::uint64_t>(ms) : 0;
}

std::string truncate_chars(std::string_view text, std::size_t n) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A character starts at every byte that is not a continuation byte.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      if (chars == n) return std::string(text.substr(0, i));
      ++chars;
    }
  }
  return std::string(text);
}

}  // namespace lq::agent
