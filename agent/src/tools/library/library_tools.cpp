#include "tools/library/library_tools.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

#include "bridge/editor_bridge.h"
#include "common/helpers.h"
#include "contract/data_folder.h"
#include "project/project_files.h"
#include "project/project_page.h"
#include "text/unicode_text.h"
#include "tools/library/editing_guides.h"

namespace lq::agent {

namespace {

std::size_t list_length(const Json& transcript, const char* key) {
  const Json& list = json_member(transcript, key);
  return list.is_array() ? list.size() : 0;
}

// A start index counts only as a whole number of 0 or more written without fraction or exponent.
std::uint64_t index_argument(const Json& arguments, const char* key) {
  const Json& value = json_member(arguments, key);
  return value.is_number_unsigned() ? value.get<std::uint64_t>() : 0;
}

}  // namespace

Result<Json> get_editing_guide(const Json& arguments) {
  const Json& part = json_member(arguments, "part");
  std::string_view text;
  if (part.is_string()) text = editing_guide_for_part(part.get_ref<const std::string&>());
  return text_result(text.empty() ? default_editing_guide() : std::string(text));
}

Result<Json> list_projects(const Json&) {
  const auto open_project = editor_project_id();
  const auto data = app_data_dir();
  if (!data) return Failure{data.error()};
  Json entries = Json::array();
  std::error_code ec;
  // A missing or unreadable projects folder simply holds no projects.
  std::filesystem::directory_iterator it(data.value() / kProjectsFolder, ec);
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || name.substr(dot) != kProjectFileSuffix) continue;
    const std::string id = name.substr(0, dot);
    if (!is_valid_utf8(id)) continue;
    auto [project, damaged] = read_project(id);
    // A damaged project file (broken, nested too deep, a byte-order mark, a number out of range)
    // is still the user's project: it is listed with the reason it cannot be read here rather
    // than silently left out.
    if (!project && damaged) {
      entries.push_back(Json{{"error", "The project file cannot be read: " + project.error()},
                             {"id", id},
                             {"openInEditor", open_project && *open_project == id}});
    }
    if (!project) continue;
    const Json& transcript = json_member(project.value(), "transcript");
    entries.push_back(Json{{"clips", list_length(transcript, "clips")},
                           {"id", id},
                           {"name", json_member(project.value(), "name")},
                           {"openInEditor", open_project && *open_project == id},
                           {"sources", list_length(transcript, "sources")}});
  }
  return json_text_result(std::move(entries));
}

Result<Json> inspect_project(const Json& arguments) {
  auto id = required_string_arg(arguments, "projectId");
  if (!id) return Failure{id.error()};
  auto project = load_project(id.value());
  if (!project) return Failure{project.error()};
  const std::uint64_t start = index_argument(arguments, "startIndex");
  const std::uint64_t clip_start = index_argument(arguments, "clipStartIndex");
  const std::uint64_t lifted_start = index_argument(arguments, "liftedClipStartIndex");
  Json page = project_page(project.value(), start, clip_start, lifted_start);
  // Only the first page carries what earlier sessions left; later pages skip reading it.
  if (start == 0 && clip_start == 0 && lifted_start == 0) {
    Json additions = add_project_history(project.value());
    for (auto& [key, value] : additions.items()) page[key] = std::move(value);
  }
  return json_text_result(std::move(page));
}

}  // namespace lq::agent
