#include "tools/project_creation/folder_binding.h"

#include "analysis/store.h"
#include "bridge/editor_bridge.h"
#include "common/helpers.h"
#include "os/files.h"
#include "os/process.h"
#include "os_error.h"
#include "project/new_project.h"
#include "project/project_files.h"
#include "tools/project_creation/folder_project.h"
#include "wall_clock.h"

namespace lq::agent {

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kCloseDeadlineSeconds = 20;

bool non_empty_list(const Json& value) {
  return value.is_array() && !value.empty();
}

// Whether the bound project may be rewritten: the editor shows it with clips (or cannot say how
// many) means no; an empty one is closed first so it can be replaced.
Result<bool> ready_to_replace(const std::string& project_id) {
  if (editor_project_id() != project_id) return true;
  const auto clips = fetch_editor_timeline(project_id);
  if (!clips || clips.value() > 0) return false;
  const auto closed = send_app_request(Json{{"command", "close_project"}}, kCloseDeadlineSeconds);
  if (!closed) return Failure{closed.error()};
  return true;
}

Result<void> replace_project_file(const std::string& project_id, const Json& document) {
  const auto path = project_path(project_id);
  if (!path) return Failure{path.error()};
  fs::path part = path.value();
  part.replace_extension("json." + std::to_string(os::own_process_id()) + ".part");
  int error = write_file_with(part, kReplacedFile, write_json(document));
  if (error == 0) error = os::rename_file(part, path.value());
  if (error != 0) {
    os::remove_file(part);
    return Failure{os_error_text(error)};
  }
  return {};
}

}  // namespace

std::optional<FolderBinding> folder_project_binding(const fs::path& folder) {
  const auto analysis = read_analysis_store(folder);
  if (!analysis) return std::nullopt;
  const Json& binding = json_member(analysis.value(), "project");
  const Json& id = json_member(binding, "id");
  if (!binding.is_object() || !id.is_string()) return std::nullopt;
  if (!load_project(id.get_ref<const std::string&>())) return std::nullopt;
  const Json& mode = json_member(binding, "mode");
  return FolderBinding{id.get<std::string>(), mode.is_string() ? mode.get<std::string>() : "fill"};
}

std::optional<std::string> bound_append_project(const fs::path& folder) {
  auto binding = folder_project_binding(folder);
  if (!binding || binding->mode != "append") return std::nullopt;
  return std::move(binding->project_id);
}

Result<void> save_folder_project_binding(const fs::path& folder, const std::string& project_id,
                                         const std::string& mode) {
  auto locked = read_analysis_for_update(folder);
  if (!locked) return Failure{locked.error()};
  LockedAnalysis held = std::move(locked).value();
  Json& analysis = held.analysis;
  analysis["project"] = Json{{"id", project_id}, {"mode", mode}, {"startedAt", now_unix_ms()}};
  const auto written = write_analysis_store(folder, analysis);
  if (!written) return Failure{written.error()};
  return {};
}

Result<WrittenPlanProject> write_folder_plan_project(const fs::path& folder, Json& document,
                                                     const std::optional<std::string>& name) {
  const auto binding = folder_project_binding(folder);
  if (binding && binding->mode == "fill") {
    const std::string& id = binding->project_id;
    const auto ready = ready_to_replace(id);
    if (!ready) return Failure{ready.error()};
    if (ready.value()) {
      auto bound = load_project(id);
      if (!bound) return Failure{bound.error()};
      const Json& body = json_member(bound.value(), "transcript");
      if (!non_empty_list(json_member(body, "clips")) &&
          !non_empty_list(json_member(body, "liftedClips"))) {
        document["id"] = id;
        document["name"] = name ? *name : name_field(bound.value()).value_or("");
        if (const Json& created = json_member(bound.value(), "createdAt"); !created.is_null()) {
          document["createdAt"] = created;
        }
        document["updatedAt"] = now_unix_ms();
        if (auto replaced = replace_project_file(id, document); !replaced) {
          return Failure{replaced.error()};
        }
        return WrittenPlanProject{id, document["name"].get<std::string>(), true};
      }
    }
  }
  auto id = write_new_project(document);
  if (!id) return Failure{id.error()};
  return WrittenPlanProject{id.value(), name_field(document).value_or(""), false};
}

}  // namespace lq::agent
