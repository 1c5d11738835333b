#include "common/helpers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "contract/app_folders.h"
#include "file_io.h"
#include "os/files.h"
#include "os_error.h"
#include "text/ascii.h"
#include "text/unicode_text.h"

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

Json text_result(std::string text) {
  return Json{{"content", Json::array({text_part(std::move(text))})}};
}

Json json_text_result(Json value) {
  return Json{{"content", Json::array({text_part(write_json(value))})}};
}

Json error_result(std::string message) {
  return Json{{"content", Json::array({text_part(std::move(message))})}, {"isError", true}};
}

const Json& json_member(const Json& object, std::string_view key) {
  static const Json null_value = nullptr;
  if (!object.is_object()) return null_value;
  const auto it = object.find(key);
  return it == object.end() ? null_value : *it;
}

double number_or_zero(const Json& value) {
  return value.is_number() ? value.get<double>() : 0;
}

Json finite_or_null(double value) {
  return std::isfinite(value) ? Json(value) : Json(nullptr);
}

bool is_regular(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

Result<std::string> required_string_arg(const Json& args, std::string_view key) {
  if (args.is_object()) {
    const auto it = args.find(key);
    if (it != args.end() && it->is_string()) return it->get<std::string>();
  }
  return Failure{"Missing " + std::string(key)};
}

Result<std::string> read_file_bytes(const std::filesystem::path& path, std::size_t max_bytes) {
  FileRead file = os::read_regular_file(path, max_bytes, os::Links::follow);
  if (!file.ok()) return Failure{file_read_error_text(file)};
  return std::move(file.bytes);
}

int write_file_with(const std::filesystem::path& path, const os::OpenMode& mode,
                    std::string_view bytes) {
  os::OpenedFile file = os::open_file(path, mode);
  if (file.error != 0) return file.error;
  const int write_error = write_all(file.fd.get(), bytes);
  const int close_error = file.fd.close();
  return write_error != 0 ? write_error : close_error;
}

bool has_parent_component(std::string_view path) {
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find_first_of("/\\", start), path.size());
    if (path.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

bool is_subtitle_extension(std::string_view extension) {
  return ascii_iequals(extension, "srt") || ascii_iequals(extension, "vtt");
}

Json json_page(const Json& list, std::uint64_t start, std::uint64_t count) {
  Json page = Json::array();
  if (!list.is_array() || start >= list.size()) return page;
  const std::uint64_t end = start + std::min<std::uint64_t>(count, list.size() - start);
  for (std::uint64_t i = start; i < end; ++i) page.push_back(list[i]);
  return page;
}

}  // namespace lq::agent
