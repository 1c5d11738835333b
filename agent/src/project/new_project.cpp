#include "project/new_project.h"

#include "bridge/editor_bridge.h"
#include "common/helpers.h"
#include "os/files.h"
#include "os/process.h"
#include "os_error.h"
#include "project/project_files.h"
#include "text/unicode_text.h"
#include "wall_clock.h"

namespace lq::agent {

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kIdAttempts = 10;
constexpr std::uint64_t kNewProjectOpenDeadlineSeconds = 20;

Json copied_member(const Json& object, std::string_view key) {
  return object.is_object() ? json_member(object, key) : Json(nullptr);
}

std::string media_label(const std::vector<Json>& sources) {
  const Json& path = copied_member(sources.front(), "sourcePath");
  std::string name = path.is_string() ? fs::path(path.get<std::string>()).filename().string() : "";
  if (sources.size() > 1) name += " + " + std::to_string(sources.size() - 1) + " more";
  return name;
}

}  // namespace

Json new_project_document(const std::string& name, const std::vector<Json>& sources,
                          const std::vector<Json>& clips, std::uint32_t width, std::uint32_t height,
                          Json project_transcript) {
  const Json& first = sources.front();
  const Json info = copied_member(first, "info");
  const std::uint64_t now = now_unix_ms();
  Json document{
      {"clips", clips},
      {"cutIds", Json::array()},
      {"kind", "video"},
      {"mask", nullptr},
      {"media",
       {{"info", info},
        {"proxyPath", copied_member(first, "proxyPath")},
        {"sourcePath", copied_member(first, "sourcePath")}}},
      {"mediaLabel", media_label(sources)},
      {"output",
       {{"fps", copied_member(info, "frameRate")},
        {"height", height},
        {"matchFootageFps", true},
        {"quality", "balanced"},
        {"width", width}}},
      {"projectTranscript", std::move(project_transcript)},
      {"sources", sources},
      {"transcript", nullptr},
      {"trimmedGapIds", Json::array()},
      {"trimmedGaps", Json::array()},
  };
  return Json{{"createdAt", now},
              {"name", name},
              {"transcript", std::move(document)},
              {"updatedAt", now},
              {"version", 5}};
}

Result<std::string> write_new_project(Json& document, const ProjectIdClock& clock) {
  const std::uint64_t ms = clock.unix_ms();
  for (std::uint64_t attempt = 0; attempt < kIdAttempts; ++attempt) {
    const std::string id = std::to_string(ms) + "-" + std::to_string(os::own_process_id()) + "-" +
                           std::to_string(clock.unix_ns() + attempt);
    document["id"] = id;
    auto path = project_path(id);
    if (!path) return Failure{path.error()};
    std::error_code ec;
    fs::create_directories(path.value().parent_path(), ec);
    if (ec) return Failure{os_error_text(ec.value())};
    const int error = write_file_with(path.value(), kNewFile, write_json(document));
    if (error == EEXIST) continue;
    if (error != 0) {
      // An exclusive create that failed made no file; one whose write failed is taken back.
      os::remove_file(path.value());
      return Failure{os_error_text(error)};
    }
    return id;
  }
  return Failure{std::string(kNoProjectIdLeft)};
}

void open_created_project(const std::string& project_id, Json& reply) {
  if (!app_is_running()) {
    reply["note"] = kCreatedAppNotRunning;
    return;
  }
  const auto opened = send_app_request(
      Json{{"build", true}, {"command", "open_project"}, {"projectId", project_id}},
      kNewProjectOpenDeadlineSeconds);
  if (!opened) {
    reply["note"] =
        "Created, but Lumenquill did not open it (" + opened.error() + "). Call open_project.";
    return;
  }
  const EditorWait shown = wait_for_editor_project(project_id);
  // Told to call open_project, not to retry: the project is made already.
  if (shown == EditorWait::application_closed) {
    reply["note"] = kCreatedAppClosed;
  } else {
    reply["editorReady"] = shown == EditorWait::shown;
  }
}

std::string folder_name_or(const fs::path& folder, std::string_view fallback) {
  // "Trip/" names the folder Trip, as the assistant means it.
  std::string text = folder.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  std::string name = fs::path(text).filename().string();
  if (name.empty() || name == "/" || name == "." || name == ".." || !is_valid_utf8(name)) {
    return std::string(fallback);
  }
  return name;
}

std::string folder_project_name(const fs::path& folder) {
  return folder_name_or(folder, "New video");
}

std::optional<std::string> name_field(const Json& value) {
  const Json& name = json_member(value, "name");
  if (!name.is_string()) return std::nullopt;
  return name.get<std::string>();
}

std::string saved_project_name(const std::string& project_id) {
  const auto project = load_project(project_id);
  if (!project) return {};
  return name_field(project.value()).value_or("");
}

std::optional<std::string> given_name(const Json& args) {
  const Json& name = json_member(args, "name");
  if (!name.is_string()) return std::nullopt;
  const std::string_view trimmed = trim_white_space(name.get_ref<const std::string&>());
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

}  // namespace lq::agent
