#include "helpers.h"

#include <chrono>
#include <cstdlib>

#include "app_folders.h"

namespace lq::agent {

Result<std::filesystem::path> app_data_dir() {
  if (const char* value = std::getenv(std::string(kAppDataOverrideVar).c_str());
      value && is_valid_utf8(value)) {
    return std::filesystem::path(value);
  }
  // The desktop application keeps its data here; both programs must meet in the same folder.
  if (auto folder = app_data_folder()) return *folder;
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
