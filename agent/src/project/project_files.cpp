#include "project/project_files.h"

#include <algorithm>
#include <cstdint>

#include "common/helpers.h"
#include "contract/data_folder.h"
#include "contract/project_id.h"
#include "json_reading.h"
#include "text/unicode_text.h"

namespace lq::agent {

namespace {

// An integer written without fraction or exponent that is 1 or more.
bool is_positive_integer(const Json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>() > 0;
  return value.is_number_integer() && value.get<std::int64_t>() > 0;
}

}  // namespace

Result<std::filesystem::path> project_path(std::string_view id) {
  if (!is_plain_project_id(id)) return Failure{std::string(kInvalidProjectId)};
  auto folder = app_data_dir();
  if (!folder) return Failure{folder.error()};
  return folder.value() / kProjectsFolder / (std::string(id) + std::string(kProjectFileSuffix));
}

ProjectRead read_project(std::string_view id) {
  auto path = project_path(id);
  if (!path) return {Failure{path.error()}};
  auto bytes = read_file_bytes(path.value(), kMaxProjectBytes);
  if (!bytes) return {Failure{bytes.error()}};
  if (bytes.value().starts_with(kUtf8ByteOrderMark)) {
    return {Failure{json_byte_order_mark_text()}, true};
  }
  auto project = parse_json_text(bytes.value());
  if (!project) return {Failure{project.error()}, true};
  const Json& value = project.value();
  const bool matches = value.is_object() && value.contains("id") && value["id"].is_string() &&
                       value["id"].get_ref<const std::string&>() == id;
  if (!matches) return {Failure{std::string(kProjectIdMismatch)}};
  return {std::move(project).value()};
}

Result<Json> load_project(std::string_view id) {
  return read_project(id).project;
}

bool uses_project_transcript(const Json& project) {
  if (!project.is_object()) return false;
  const auto transcript = project.find("transcript");
  if (transcript == project.end() || !transcript->is_object()) return false;
  if (const auto whole = transcript->find("projectTranscript");
      whole != transcript->end() && !whole->is_null() && !whole->is_object()) {
    return false;
  }
  const auto clips = transcript->find("clips");
  if (clips == transcript->end() || !clips->is_array()) return false;
  return std::none_of(clips->begin(), clips->end(), [](const Json& clip) {
    if (!clip.is_object()) return false;
    const auto own = clip.find("transcript");
    return own != clip.end() && !own->is_null();
  });
}

std::string source_shape(const Json& source) {
  if (!source.is_object() || !source.contains("info") || !source["info"].is_object()) {
    return "unknown";
  }
  const Json& info = source["info"];
  const auto width = info.find("width");
  const auto height = info.find("height");
  if (width == info.end() || height == info.end() || !is_positive_integer(*width) ||
      !is_positive_integer(*height)) {
    return "unknown";
  }
  const auto w = width->get<std::uint64_t>();
  const auto h = height->get<std::uint64_t>();
  if (h > w) return "portrait";
  if (w > h) return "landscape";
  return "square";
}

void sort_named_first(std::vector<Json>& entries, const std::set<std::string>& names) {
  const auto unnamed = [&names](const Json& entry) {
    std::string_view path;
    if (entry.is_object()) {
      if (const auto it = entry.find("sourcePath"); it != entry.end() && it->is_string()) {
        path = it->get_ref<const std::string&>();
      }
    }
    const auto slash = path.find_last_of("/\\");
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    return name.empty() || !is_valid_utf8(name) || !names.contains(std::string(name));
  };
  std::stable_sort(entries.begin(), entries.end(),
                   [&unnamed](const Json& a, const Json& b) { return !unnamed(a) && unnamed(b); });
}

}  // namespace lq::agent
