#include "tools/project_creation/folder_project_start.h"

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "bridge/editor_bridge.h"
#include "common/helpers.h"
#include "media/footage_folder.h"
#include "project/new_project.h"
#include "tools/project_creation/folder_binding.h"
#include "tools/project_creation/folder_project.h"

namespace lq::agent {

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kStatusDeadlineSeconds = 10;
constexpr std::uint64_t kCreateDeadlineSeconds = 30;

constexpr std::string_view kFillPlan =
    "The finished plan becomes this project's edit (create_edit_project or create_talking_project "
    "fill it).";
constexpr std::string_view kAppendPlan =
    "The finished plan goes on this project's timeline after the edit already there.";
constexpr std::string_view kNext =
    "The user now sees the folder's videos in this project's Media panel. Analyze the footage "
    "from the folder as the editing guide says; keep this project open.";

// "use": "new" or "open"; none when absent or not a string.
Result<std::optional<std::string>> use_arg(const Json& arguments) {
  const Json& use = json_member(arguments, "use");
  if (!use.is_string()) return std::optional<std::string>{};
  const auto& text = use.get_ref<const std::string&>();
  if (text != "new" && text != "open") return Failure{"use must be \"new\" or \"open\""};
  return std::optional<std::string>(text);
}

struct OpenProject {
  OpenProjectFacts facts;
  std::string name = "the open project";
};

Result<OpenProject> open_project() {
  const auto status = send_app_request(Json{{"command", "app_status"}}, kStatusDeadlineSeconds);
  if (!status) return Failure{status.error()};
  const Json& open = json_member(json_member(status.value(), "data"), "openProject");
  OpenProject project;
  if (const Json& id = json_member(open, "id"); id.is_string()) {
    project.facts.project_id = id.get<std::string>();
  }
  if (const Json& name = json_member(open, "name"); name.is_string()) {
    project.name = name.get<std::string>();
  }
  if (project.facts.project_id) {
    const auto clips = fetch_editor_timeline(*project.facts.project_id);
    if (!clips) return Failure{clips.error()};
    project.facts.clip_count = clips.value();
  }
  return project;
}

// A new project made by the application and shown in its editor; its id.
Result<std::string> make_project(const fs::path& folder, const Json& arguments) {
  const std::string name = given_name(arguments).value_or(folder_project_name(folder));
  const auto made =
      send_app_request(Json{{"command", "create_project"}, {"name", name}}, kCreateDeadlineSeconds);
  if (!made) return Failure{made.error()};
  const Json& id = json_member(json_member(made.value(), "data"), "projectId");
  if (!id.is_string()) return Failure{"Lumenquill did not say which project it made"};
  if (auto not_shown = wait_for_opened_project(
          id.get_ref<const std::string&>(),
          "Lumenquill made the project but is still opening it; call start_folder_project again "
          "in a moment.")) {
    return Failure{std::move(*not_shown)};
  }
  return id.get<std::string>();
}

std::string edit_held_text(const std::string& name) {
  return "\"" + name +
         "\" is open in Lumenquill and already holds an edit, so nothing changed. Unless the user "
         "already said which they want, ask them in one short question: make a new project for "
         "this video (call start_folder_project with use \"new\"), or add it to \"" +
         name + "\" after what is there (use \"open\").";
}

}  // namespace

Result<Json> start_folder_project(const Json& arguments) {
  const auto folder_text = required_string_arg(arguments, "folder");
  if (!folder_text) return Failure{folder_text.error()};
  const fs::path folder(folder_text.value());
  const auto videos = folder_video_files(folder);
  if (!videos) return Failure{videos.error()};
  if (videos.value().empty()) return Failure{"This folder has no videos"};
  if (!app_is_running()) {
    return Failure{
        "Lumenquill is not running. Ask the user to open it, then call start_folder_project "
        "again."};
  }
  const auto use = use_arg(arguments);
  if (!use) return Failure{use.error()};
  const auto open = open_project();
  if (!open) return Failure{open.error()};
  const auto binding = folder_project_binding(folder);

  using Kind = FolderProjectChoice::Kind;
  const FolderProjectChoice choice = folder_project_choice(
      open.value().facts, binding ? std::optional(binding->project_id) : std::nullopt, use.value());
  std::string project_id = choice.project_id;
  std::string mode = "fill";
  switch (choice.kind) {
    case Kind::bound:
      if (auto opened = open_project_in_editor(project_id); !opened) {
        return Failure{opened.error()};
      }
      mode = binding->mode;
      break;
    case Kind::fill_open:
      break;
    case Kind::append_open:
      mode = "append";
      break;
    case Kind::make_new: {
      auto made = make_project(folder, arguments);
      if (!made) return Failure{made.error()};
      project_id = std::move(made).value();
      break;
    }
    case Kind::ask:
      return Failure{edit_held_text(open.value().name)};
  }

  const auto synced = sync_folder_media(project_id, folder, videos.value());
  if (!synced) return Failure{synced.error()};
  if (auto saved = save_folder_project_binding(folder, project_id, mode); !saved) {
    return Failure{saved.error()};
  }
  Json reply{{"mediaAdded", synced.value().added},
             {"name", saved_project_name(project_id)},
             {"next", kNext},
             {"plan", mode == "append" ? kAppendPlan : kFillPlan},
             {"projectId", project_id},
             {"videos", videos.value().size()}};
  if (synced.value().problems) reply["problems"] = *synced.value().problems;
  return json_text_result(std::move(reply));
}

}  // namespace lq::agent
