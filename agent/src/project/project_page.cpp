#include "project/project_page.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "analysis/notes.h"
#include "common/helpers.h"
#include "project/project_files.h"
#include "project/project_timeline.h"

namespace lq::agent {

namespace {

constexpr std::size_t kMaxFootageFolders = 48;
constexpr std::size_t kMaxFootageNotes = 12;
constexpr std::size_t kAiChangeWindow = 20;

const Json kEmptyList = Json::array();

const Json& list_member(const Json& object, const char* key) {
  const Json& value = json_member(object, key);
  return value.is_array() ? value : kEmptyList;
}

Json next_index(std::uint64_t start, std::size_t taken, std::size_t length) {
  if (start >= length || start + taken >= length) return nullptr;
  return start + taken;
}

Json page_source_entry(const Json& source) {
  if (!source.is_object()) return source;
  Json entry = source;
  entry.erase("addedAt");
  if (const auto proxy = entry.find("proxyPath"), path = entry.find("sourcePath");
      proxy != entry.end() && path != entry.end() && *proxy == *path) {
    entry.erase("proxyPath");
  }
  return entry;
}

// The components of a path text, either slash separating; a leading separator is a component of its
// own so that "/a" and "a" differ.
std::vector<std::string> components(std::string_view path) {
  std::vector<std::string> parts;
  if (!path.empty() && (path.front() == '/' || path.front() == '\\')) parts.emplace_back("/");
  std::size_t start = 0;
  while (start <= path.size()) {
    const auto end = path.find_first_of("/\\", start);
    const auto part = path.substr(start, end == std::string_view::npos ? end : end - start);
    if (!part.empty()) parts.emplace_back(part);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return parts;
}

// The distinct parent folders of the sources' paths, in order of first appearance.
std::vector<std::filesystem::path> footage_folders(const Json& sources) {
  std::vector<std::filesystem::path> folders;
  std::vector<std::vector<std::string>> seen;
  for (const Json& source : sources) {
    if (folders.size() >= kMaxFootageFolders) break;
    const Json& path = json_member(source, "sourcePath");
    if (!path.is_string()) continue;
    const std::string_view text = path.get_ref<const std::string&>();
    const auto slash = text.find_last_of("/\\");
    if (slash == std::string_view::npos) continue;  // a bare file name has no folder
    const std::string_view parent = slash == 0 ? text.substr(0, 1) : text.substr(0, slash);
    auto key = components(parent);
    if (key.empty() || std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
    seen.push_back(std::move(key));
    folders.emplace_back(std::string(parent));
  }
  return folders;
}

std::optional<Json> read_ai_history(const Json& project) {
  const Json& id = json_member(project, "id");
  if (!id.is_string()) return std::nullopt;
  auto path = project_path(id.get_ref<const std::string&>());
  if (!path) return std::nullopt;
  auto bytes = read_file_bytes(std::filesystem::path(path.value()).replace_extension("ai-history"),
                               kMaxProjectBytes);
  if (!bytes) return std::nullopt;
  return read_json(bytes.value());
}

}  // namespace

Json recent_ai_changes(const Json& changes) {
  Json latest = Json::array();
  if (!changes.is_array()) return latest;
  const std::size_t first = changes.size() > kAiChangeWindow ? changes.size() - kAiChangeWindow : 0;
  for (std::size_t i = first; i < changes.size(); ++i) {
    const Json& change = changes[i];
    const Json& label = json_member(change, "label");
    if (!label.is_string()) continue;
    Json summary{{"at", json_member(change, "at")}, {"label", label}};
    if (const Json& app = json_member(change, "app"); app.is_string()) summary["app"] = app;
    latest.push_back(std::move(summary));
  }
  return latest;
}

Json project_page(const Json& project, std::uint64_t start_index, std::uint64_t clip_start_index,
                  std::uint64_t lifted_clip_start_index) {
  const Json& transcript = json_member(project, "transcript");
  const Json& sources = list_member(transcript, "sources");
  const Json& clips = list_member(transcript, "clips");
  const Json& lifted = list_member(transcript, "liftedClips");

  Json source_page = Json::array();
  for (const Json& source : json_page(sources, start_index, kSourcesPerPage)) {
    source_page.push_back(page_source_entry(source));
  }
  Json clip_page = json_page(clips, clip_start_index, kClipsPerPage);
  Json lifted_page = json_page(lifted, lifted_clip_start_index, kClipsPerPage);

  Json page{
      {"id", json_member(project, "id")},
      {"name", json_member(project, "name")},
      {"counts",
       {{"clips", clips.size()}, {"liftedClips", lifted.size()}, {"sources", sources.size()}}},
      {"nextStartIndex", next_index(start_index, source_page.size(), sources.size())},
      {"nextClipStartIndex", next_index(clip_start_index, clip_page.size(), clips.size())},
      {"nextLiftedClipStartIndex",
       next_index(lifted_clip_start_index, lifted_page.size(), lifted.size())},
      {"startIndex", start_index},
      {"clipStartIndex", clip_start_index},
      {"liftedClipStartIndex", lifted_clip_start_index},
      {"output", json_member(transcript, "output")},
      {"supportsVisualPlan", uses_project_transcript(project)},
  };
  page["sources"] = std::move(source_page);
  page["clips"] = std::move(clip_page);
  page["liftedClips"] = std::move(lifted_page);
  // The base must stay small enough for one answer, so large projects go without it.
  if (sources.size() <= kSourcesPerPage && clips.size() <= kClipsPerPage && lifted.empty()) {
    page["visualPlanBase"] = project_timeline(project);
  }
  return page;
}

Json add_project_history(const Json& project) {
  Json additions = Json::object();
  const auto folders = footage_folders(list_member(json_member(project, "transcript"), "sources"));
  auto notes = folder_analysis_summary(folders, kMaxFootageNotes);
  if (!notes.empty()) {
    additions["footageNotes"] = std::move(notes);
    additions["footageNotesHint"] = kFootageNotesHint;
  }
  if (const auto history = read_ai_history(project)) {
    const Json& changes = json_member(*history, "changes");
    if (changes.is_array() && !changes.empty()) {
      additions["aiChanges"] = {{"latest", recent_ai_changes(changes)}, {"total", changes.size()}};
    }
  }
  return additions;
}

}  // namespace lq::agent
