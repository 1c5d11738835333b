#include "tools/project_creation/folder_project.h"

#include <chrono>
#include <thread>
#include <utility>

#include "bridge/editor_bridge.h"
#include "bridge/visual_plan.h"
#include "common/helpers.h"
#include "media/media.h"
#include "project/project_files.h"
#include "text/unicode_text.h"

namespace lq::agent {

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kFolderProjectOpenDeadlineSeconds = 30;
constexpr std::uint64_t kReadDeadlineSeconds = 10;
constexpr std::uint64_t kAddMediaDeadlineSeconds = 300;
constexpr int kPlanTries = 6;
constexpr std::chrono::milliseconds kPlanRetryPause{1500};

const Json& answer_data(const Json& answer, std::string_view key) {
  return json_member(json_member(answer, "data"), key);
}

Result<Json> project_media(const std::string& project_id) {
  auto answer =
      send_editor_command(project_id, Json{{"command", "get_media"}}, kReadDeadlineSeconds);
  if (!answer) return answer;
  const Json& media = answer_data(answer.value(), "media");
  return media.is_array() ? media : Json::array();
}

}  // namespace

Result<void> open_project_in_editor(const std::string& project_id) {
  if (editor_project_id() == project_id) return {};
  const auto opened = send_app_request(Json{{"command", "open_project"}, {"projectId", project_id}},
                                       kFolderProjectOpenDeadlineSeconds);
  if (!opened) return Failure{opened.error()};
  if (auto not_shown = wait_for_opened_project(project_id, kStillOpening)) {
    return Failure{std::move(*not_shown)};
  }
  return {};
}

Result<std::size_t> fetch_editor_timeline(const std::string& project_id) {
  const auto answer =
      send_editor_command(project_id, Json{{"command", "get_timeline"}}, kReadDeadlineSeconds);
  if (!answer) return Failure{answer.error()};
  const Json& clips = answer_data(answer.value(), "clips");
  return clips.is_array() ? clips.size() : std::size_t{0};
}

FolderProjectChoice folder_project_choice(const OpenProjectFacts& open,
                                          const std::optional<std::string>& bound_id,
                                          const std::optional<std::string>& use) {
  using Kind = FolderProjectChoice::Kind;
  if (use == "new") return {Kind::make_new, {}};
  if (open.project_id) {
    const std::string& open_id = *open.project_id;
    if (bound_id == open_id) return {Kind::bound, open_id};
    if (use == "open") {
      return {open.clip_count > 0 ? Kind::append_open : Kind::fill_open, open_id};
    }
    if (bound_id) return {Kind::bound, *bound_id};
    if (open.clip_count > 0) return {Kind::ask, {}};
    return {Kind::fill_open, open_id};
  }
  if (bound_id) return {Kind::bound, *bound_id};
  return {Kind::make_new, {}};
}

std::string media_path_key(std::string_view path) {
  std::string text(path.starts_with("\\\\?\\") ? path.substr(4) : path);
  std::replace(text.begin(), text.end(), '\\', '/');
  // Drive and UNC paths name a file whatever the letter case; a POSIX file system keeps take.mp4
  // and Take.mp4 apart, so its paths compare exactly.
  const bool drive = text.size() >= 3 && std::isalpha(static_cast<unsigned char>(text[0])) != 0 &&
                     text[1] == ':' && text[2] == '/';
  const bool unc = text.starts_with("//") || text.starts_with("UNC/");
  return drive || unc ? to_lower(text) : text;
}

std::vector<std::string> missing_media_paths(const fs::path& folder,
                                             const std::vector<FolderVideoFile>& files,
                                             const std::vector<std::string>& media_paths) {
  std::vector<std::string> keys;
  for (const std::string& path : media_paths) keys.push_back(media_path_key(path));
  std::vector<std::string> missing;
  for (const FolderVideoFile& file : files) {
    auto path = media_path_string(folder / file.name);
    if (!path) continue;
    if (std::find(keys.begin(), keys.end(), media_path_key(path.value())) != keys.end()) continue;
    missing.push_back(std::move(path).value());
  }
  return missing;
}

Result<MediaSync> sync_folder_media(const std::string& project_id, const fs::path& folder,
                                    const std::vector<FolderVideoFile>& files) {
  const auto media = project_media(project_id);
  if (!media) return Failure{media.error()};
  std::vector<std::string> paths;
  for (const Json& entry : media.value()) {
    const Json& path = json_member(entry, "path");
    if (path.is_string()) paths.push_back(path.get<std::string>());
  }
  const std::vector<std::string> missing = missing_media_paths(folder, files, paths);
  if (missing.empty()) return MediaSync{};
  const auto added = send_editor_command(
      project_id, Json{{"command", "add_media"}, {"paths", missing}}, kAddMediaDeadlineSeconds);
  if (!added) return Failure{added.error()};
  MediaSync sync;
  const Json& ids = answer_data(added.value(), "sourceIds");
  sync.added = ids.is_array() ? ids.size() : 0;
  const Json& problems = answer_data(added.value(), "problems");
  if (problems.is_string()) sync.problems = problems.get<std::string>();
  return sync;
}

Result<Json> plan_into_open_project(const std::string& project_id, const fs::path& folder,
                                    const std::vector<PlanFile>& plan) {
  if (auto opened = open_project_in_editor(project_id); !opened) {
    return Failure{opened.error()};
  }
  const auto videos = folder_video_files(folder);
  if (!videos) return Failure{videos.error()};
  std::vector<FolderVideoFile> used;
  for (const FolderVideoFile& video : videos.value()) {
    if (std::any_of(plan.begin(), plan.end(),
                    [&](const PlanFile& file) { return file.file == video.name; })) {
      used.push_back(video);
    }
  }
  if (auto synced = sync_folder_media(project_id, folder, used); !synced) {
    return Failure{synced.error()};
  }
  const auto media = project_media(project_id);
  if (!media) return Failure{media.error()};

  std::vector<Json> selections;
  for (const PlanFile& file : plan) {
    const auto path = media_path_string(folder / file.file);
    if (!path) return Failure{path.error()};
    const std::string key = media_path_key(path.value());
    const auto entry = std::find_if(media.value().begin(), media.value().end(), [&](const Json& m) {
      const Json& p = json_member(m, "path");
      return p.is_string() && media_path_key(p.get_ref<const std::string&>()) == key;
    });
    if (entry == media.value().end()) {
      return Failure{file.file + " could not be added to the project's media"};
    }
    Json selection{{"in", finite_or_null(file.in)},
                   {"out", finite_or_null(file.out)},
                   {"sourceId", json_member(*entry, "id")}};
    if (file.turn != 0) selection["turnClockwise"] = file.turn;
    selections.push_back(std::move(selection));
  }

  std::string last_refusal;
  for (int attempt = 0; attempt < kPlanTries; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(kPlanRetryPause);
    const auto project = load_project(project_id);
    if (!project) return Failure{project.error()};
    auto sent = send_visual_plan(project_id, project.value(), selections, "append");
    if (sent) return sent;
    if (sent.error().find("changed since") == std::string::npos) return sent;
    last_refusal = sent.error();
  }
  return Failure{last_refusal};
}

}  // namespace lq::agent
