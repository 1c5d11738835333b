// create_edit_project and create_talking_project.
#include <algorithm>
#include <filesystem>

#include "analysis/plan_gate.h"
#include "analysis/store.h"
#include "common/helpers.h"
#include "media/footage_folder.h"
#include "media/orientation.h"
#include "project/clip_builders.h"
#include "project/new_project.h"
#include "tools/project_creation/folder_binding.h"
#include "tools/project_creation/plan_project.h"
#include "tools/project_creation/project_creation_tools.h"
#include "wall_clock.h"

namespace lq::agent {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kNoSavedWords =
    "No saved footage transcript for these clips. If their speech matters, run transcribe_project "
    "in the project.";
constexpr std::string_view kWordsNotAttached =
    "The saved footage words are not attached in an existing project: run transcribe_project for "
    "the new clips if their speech matters.";
constexpr std::string_view kTalkingNext =
    "Transcribe the project with transcribe_project (it covers what is not yet transcribed) and "
    "follow transcription_status {projectId} until done, then edit it from get_transcript as the "
    "Talking video method describes.";
constexpr std::string_view kNotTalkingBrief =
    "create_talking_project is for a talking brief. Record the brief with record_brief "
    "(contentType talking) first; nonverbal and hybrid footage is analyzed and made with "
    "create_edit_project.";

void number_sources(std::vector<Json>& sources) {
  const std::uint64_t now = now_unix_ms();
  for (std::size_t i = 0; i < sources.size(); ++i) {
    sources[i]["id"] = "s" + std::to_string(i + 1);
    sources[i]["addedAt"] = now + i;
  }
}

// The folder's name with the plan's shape label when the folder holds several shapes.
std::string shaped_name(std::string name, bool several_shapes, std::string_view shape) {
  return several_shapes ? name + " - " + shape_label(shape) : name;
}

}  // namespace

Result<Json> create_edit_project(const Json& args) {
  const auto folder_arg = required_string_arg(args, "folder");
  if (!folder_arg) return Failure{folder_arg.error()};
  const fs::path folder(folder_arg.value());
  const Json& selections = json_member(args, "selections");
  if (!selections.is_array()) return Failure{"selections must be a list of {file, in, out}"};
  if (selections.empty() || selections.size() > kMaxPlanSelections) {
    return Failure{"Use 1 to 300 selections"};
  }
  const auto videos = folder_video_files(folder);
  if (!videos) return Failure{videos.error()};

  std::vector<FolderVideoFile> files;
  for (const Json& selection : selections) {
    const Json& file = json_member(selection, "file");
    if (!file.is_string()) return Failure{"Missing file"};
    const std::string& name = file.get_ref<const std::string&>();
    const auto listed = std::find_if(videos.value().begin(), videos.value().end(),
                                     [&](const FolderVideoFile& v) { return v.name == name; });
    if (listed == videos.value().end()) return Failure{name + " is not in the footage folder"};
    if (std::none_of(files.begin(), files.end(),
                     [&](const FolderVideoFile& f) { return f.name == name; })) {
      files.push_back(*listed);
    }
  }
  const std::size_t chosen = files.size();
  auto made = footage_sources(folder, files);
  if (!made) return Failure{made.error()};
  std::vector<Json> sources = std::move(made).value();
  std::vector<Json> skipped;
  for (const FolderVideoFile& video : videos.value()) {
    if (std::any_of(files.begin(), files.begin() + static_cast<std::ptrdiff_t>(chosen),
                    [&](const FolderVideoFile& f) { return f.name == video.name; })) {
      continue;
    }
    auto source = footage_source(folder, video.name);
    if (source) {
      sources.push_back(std::move(source).value());
      files.push_back(video);
    } else {
      skipped.push_back(Json{{"error", source.error()}, {"file", video.name}});
    }
  }
  number_sources(sources);

  const auto checked = validate_selections(sources, Json(edit_selections(selections, files)));
  if (!checked) return Failure{checked.error()};
  const auto plan = require_shared_preparation(
      {sources.begin(), sources.begin() + static_cast<std::ptrdiff_t>(chosen)});
  if (!plan) return Failure{plan.error()};
  const CanvasSize canvas = orientation_canvas_size(plan.value().shape);
  std::vector<Json> clips =
      edit_project_clips(checked.value().selections, sources, plan.value().turns, canvas);

  if (const auto bound = bound_append_project(folder)) {
    auto reply = append_plan_reply(
        *bound, folder, edit_plan_files(checked.value().selections, sources, plan.value().turns),
        checked.value().total_sec, plan.value().shape);
    if (!reply) return reply;
    Json body = std::move(reply).value();
    body["transcriptNote"] = kWordsNotAttached;
    return json_text_result(std::move(body));
  }

  const auto analysis = read_analysis_store(folder);
  const auto groups = analysis ? orientation_group_count(folder, videos.value(), analysis.value())
                               : std::optional<std::size_t>{};
  auto reply = write_plan_project_reply(PlanProject{
      .folder = folder,
      .sources = std::move(sources),
      .clips = std::move(clips),
      .sizes = source_size_entries(files),
      .canvas = canvas,
      .shape = plan.value().shape,
      .total_sec = checked.value().total_sec,
      .used_sources = chosen,
      .default_name =
          shaped_name(folder_name_or(folder, "Edit"), groups.value_or(0) >= 2, plan.value().shape),
      .name = given_name(args),
      .skipped = std::move(skipped),
  });
  if (!reply) return reply;
  Json body = std::move(reply).value();
  if (body["transcriptWords"] == 0) body["transcriptNote"] = kNoSavedWords;
  return json_text_result(std::move(body));
}

Result<Json> create_talking_project(const Json& args) {
  const auto folder_arg = required_string_arg(args, "folder");
  if (!folder_arg) return Failure{folder_arg.error()};
  const fs::path folder(folder_arg.value());
  const auto analysis = read_analysis_store(folder);
  if (!analysis) return Failure{analysis.error()};
  if (json_member(json_member(analysis.value(), "brief"), "contentType") != "talking") {
    return Failure{std::string(kNotTalkingBrief)};
  }
  const auto videos = folder_video_files(folder);
  if (!videos) return Failure{videos.error()};
  if (const auto groups = orientation_groups(folder, analysis.value(), videos.value()); !groups) {
    return Failure{groups.error()};
  }
  auto listed = list_footage_folder(folder);
  if (!listed) return Failure{listed.error()};
  FolderListing listing = std::move(listed).value();
  std::vector<Json> sources = std::move(listing.sources);
  if (sources.empty()) return Failure{"None of the videos in this folder could be read"};

  std::map<std::string, std::size_t> counts;
  for (const Json& source : sources) {
    ++counts[checked_source_shape(videos.value(), analysis.value(), source).shape];
  }
  std::string target;
  const Json& orientation = json_member(args, "orientation");
  if (orientation.is_string()) {
    target = orientation.get<std::string>();
    if (!counts.contains(target)) {
      return Failure{"No " + target + " videos in this folder; its shapes are " +
                     orientation_group_keys(counts)};
    }
  } else if (counts.size() == 1) {
    target = counts.begin()->first;
  } else {
    return Failure{
        "This folder mixes shapes. Ask the user which to make (usually the one they talk to "
        "camera in), then call create_talking_project once per shape, each its own project: " +
        orientation_group_items(counts) + "."};
  }
  sort_target_shape_first(sources, videos.value(), analysis.value(), target);
  number_sources(sources);
  std::vector<ShapeTurn> shapes;
  for (const Json& source : sources) {
    shapes.push_back(checked_source_shape(videos.value(), analysis.value(), source));
  }
  const std::size_t n = counts[target];
  const CanvasSize canvas = orientation_canvas_size(target);
  const std::vector<Json> used(sources.begin(), sources.begin() + static_cast<std::ptrdiff_t>(n));
  const auto checked = validate_selections(sources, Json(whole_source_selections(used)));
  if (!checked) return Failure{checked.error()};
  std::vector<Json> clips =
      talking_project_clips(checked.value().selections, sources, shapes, canvas);

  if (const auto bound = bound_append_project(folder)) {
    auto reply = append_plan_reply(*bound, folder,
                                   talking_plan_files(checked.value().selections, sources, shapes),
                                   checked.value().total_sec, target);
    if (!reply) return reply;
    Json body = std::move(reply).value();
    body["next"] = kTalkingNext;
    return json_text_result(std::move(body));
  }
  std::vector<SourceSizeEntry> sizes = listed_source_sizes(sources, videos.value());
  auto reply = write_plan_project_reply(PlanProject{
      .folder = folder,
      .sources = std::move(sources),
      .clips = std::move(clips),
      .sizes = std::move(sizes),
      .canvas = canvas,
      .shape = target,
      .total_sec = checked.value().total_sec,
      .used_sources = n,
      .default_name = shaped_name(folder_name_or(folder, "Talking"), counts.size() > 1, target),
      .name = given_name(args),
      .skipped = std::move(listing.skipped),
  });
  if (!reply) return reply;
  Json body = std::move(reply).value();
  body["next"] = kTalkingNext;
  return json_text_result(std::move(body));
}

}  // namespace lq::agent
