// import_folder and apply_visual_plan.
#include <cmath>
#include <filesystem>
#include <set>

#include "analysis/plan_gate.h"
#include "analysis/store.h"
#include "bridge/visual_plan.h"
#include "common/helpers.h"
#include "media/footage_folder.h"
#include "media/orientation.h"
#include "project/clip_builders.h"
#include "project/new_project.h"
#include "project/project_files.h"
#include "tools/project_creation/plan_project.h"
#include "tools/project_creation/project_creation_tools.h"

namespace lq::agent {

namespace fs = std::filesystem;

namespace {

constexpr double kDefaultEdgeTrimSec = 0.25;
constexpr double kMaxEdgeTrimSec = 2.0;
constexpr double kMinClipSec = 0.1;

Result<double> edge_trim(const Json& args) {
  const Json& value = json_member(args, "edgeTrimSec");
  if (!value.is_number()) return kDefaultEdgeTrimSec;
  const double trim = value.get<double>();
  if (!std::isfinite(trim) || trim < 0 || trim > kMaxEdgeTrimSec) {
    return Failure{"edgeTrimSec must be 0 to 2"};
  }
  return trim;
}

// Each source shortened by the trim at both ends, the trim capped so that 0.1 s stays.
Result<std::vector<Json>> import_selections(const std::vector<Json>& sources, double trim) {
  std::vector<Json> selections;
  for (const Json& source : sources) {
    const Json& duration_value = json_member(json_member(source, "info"), "duration");
    if (!duration_value.is_number()) {
      const Json& path = json_member(source, "sourcePath");
      return Failure{"Source " + json_member(source, "id").get<std::string>() + " (" +
                     (path.is_string() ? path.get<std::string>() : "unknown") +
                     ") has no duration"};
    }
    const double duration = duration_value.get<double>();
    const double half = (duration - kMinClipSec) / 2;
    const double cut = std::isnan(half) ? trim : std::min(trim, half);
    selections.push_back(
        Json{{"in", std::isfinite(cut) ? Json(cut) : Json(nullptr)},
             {"out", std::isfinite(duration - cut) ? Json(duration - cut) : Json(nullptr)},
             {"sourceId", json_member(source, "id")}});
  }
  return selections;
}

// "portrait" when height > width, "landscape" when smaller, "square" when equal, for whole
// positive sizes; else "unknown".
std::string canvas_shape(const Json& output) {
  const Json& width = json_member(output, "width");
  const Json& height = json_member(output, "height");
  if (!width.is_number_integer() || !height.is_number_integer()) return "unknown";
  if (width.get<std::int64_t>() <= 0 || height.get<std::int64_t>() <= 0) return "unknown";
  return shape_of(width.get<std::uint64_t>(), height.get<std::uint64_t>());
}

}  // namespace

Result<Json> import_folder(const Json& args) {
  const auto folder_arg = required_string_arg(args, "folder");
  if (!folder_arg) return Failure{folder_arg.error()};
  const fs::path folder(folder_arg.value());
  const auto videos = folder_video_files(folder);
  if (!videos) return Failure{videos.error()};
  const auto analysis = read_analysis_store(folder);
  if (!analysis) return Failure{analysis.error()};
  const auto groups = orientation_groups(folder, analysis.value(), videos.value());
  if (!groups) return Failure{groups.error()};
  std::map<std::string, std::size_t> counts;
  for (const auto& [shape, names] : groups.value()) counts[shape] = names.size();

  std::string key;
  const Json& orientation = json_member(args, "orientation");
  if (orientation.is_string()) {
    key = orientation.get<std::string>();
    if (!groups.value().contains(key)) {
      return Failure{"No " + key +
                     " videos in this folder after the orientation check; its "
                     "groups are " +
                     orientation_group_keys(counts)};
    }
  } else if (groups.value().size() == 1) {
    key = groups.value().begin()->first;
  } else {
    return Failure{
        "This folder holds more than one orientation. Call import_folder once per group, each its "
        "own project: " +
        orientation_group_items(counts) + ". The footage stays where it is."};
  }
  const std::vector<std::string>& members = groups.value().at(key);
  const std::set<std::string> group(members.begin(), members.end());

  auto listed = list_footage_folder(folder);
  if (!listed) return Failure{listed.error()};
  FolderListing listing = std::move(listed).value();
  std::vector<Json>& sources = listing.sources;
  sort_named_first(sources, group);
  const auto n = static_cast<std::size_t>(
      std::count_if(sources.begin(), sources.end(),
                    [&](const Json& source) { return group.contains(source_file_name(source)); }));
  if (n == 0) return Failure{"No videos to import"};
  for (std::size_t i = 0; i < sources.size(); ++i) sources[i]["id"] = "s" + std::to_string(i + 1);

  const CanvasSize canvas = orientation_canvas_size(key);
  const auto trim = edge_trim(args);
  if (!trim) return Failure{trim.error()};
  const auto selections = import_selections(
      {sources.begin(), sources.begin() + static_cast<std::ptrdiff_t>(n)}, trim.value());
  if (!selections) return Failure{selections.error()};
  const auto checked = validate_selections(sources, Json(selections.value()));
  if (!checked) return Failure{checked.error()};
  std::vector<Json> clips = import_folder_clips(checked.value().selections, sources, videos.value(),
                                                analysis.value(), canvas);

  const auto words = footage_words_for_clips(read_transcripts_store(folder),
                                             listed_source_sizes(sources, videos.value()));
  std::string name = folder_name_or(folder, "Visual");
  if (groups.value().size() > 1) name += " - " + shape_label(key);
  if (const Json& given = json_member(args, "name"); given.is_string())
    name = given.get<std::string>();
  Json document = new_project_document(name, sources, clips, canvas.width, canvas.height,
                                       words ? *words : Json(nullptr));
  const auto id = write_new_project(document);
  if (!id) return Failure{id.error()};
  Json reply{{"clips", clips.size()},
             {"durationSec", checked.value().total_sec},
             {"name", name},
             {"projectId", id.value()},
             {"sources", sources.size()},
             {"unusedSources", sources.size() - n}};
  if (!listing.skipped.empty()) reply["skippedFiles"] = listing.skipped;
  open_created_project(id.value(), reply);
  return json_text_result(std::move(reply));
}

Result<Json> apply_visual_plan(const Json& args) {
  const auto project_id = required_string_arg(args, "projectId");
  if (!project_id) return Failure{project_id.error()};
  const auto project = load_project(project_id.value());
  if (!project) return Failure{project.error()};
  if (!uses_project_transcript(project.value())) {
    return Failure{"This visual editor does not support legacy clip transcripts"};
  }
  const Json& body = json_member(project.value(), "transcript");
  const Json& listed = json_member(body, "sources");
  if (!listed.is_array()) return Failure{"No sources"};
  const std::vector<Json> sources(listed.begin(), listed.end());
  const auto checked = validate_selections(sources, json_member(args, "selections"));
  if (!checked) return Failure{checked.error()};

  auto source_of = [&](const Json& selection) -> const Json* {
    const Json& id = json_member(selection, "sourceId");
    for (const Json& source : sources) {
      if (json_member(source, "id") == id) return &source;
    }
    return nullptr;
  };
  std::vector<Json> used;
  for (const Json& selection : checked.value().selections) {
    const Json* source = source_of(selection);
    if (source && std::none_of(used.begin(), used.end(), [&](const Json& u) {
          return json_member(u, "id") == json_member(*source, "id");
        })) {
      used.push_back(*source);
    }
  }
  const auto plan = require_shared_preparation(used);
  if (!plan) return Failure{plan.error()};
  const std::string canvas = canvas_shape(json_member(body, "output"));

  std::vector<Json> selections;
  for (const Json& selection : checked.value().selections) {
    Json planned{{"in", json_member(selection, "in")},
                 {"out", json_member(selection, "out")},
                 {"sourceId", json_member(selection, "sourceId")}};
    const Json* source = source_of(selection);
    const Json& path = source ? json_member(*source, "sourcePath") : Json(nullptr);
    const auto turn = plan.value().turns.find(path.is_string() ? path.get<std::string>() : "");
    if (turn != plan.value().turns.end() && turn->second != 0) {
      planned["turnClockwise"] = turn->second;
    }
    selections.push_back(std::move(planned));
  }
  auto sent = send_visual_plan(project_id.value(), project.value(), selections, "replace");
  if (!sent) return sent;
  Json reply = std::move(sent).value();
  reply["durationSec"] = checked.value().total_sec;
  if (plan.value().shape != canvas && canvas != "unknown") {
    reply["warning"] = "The clips are " + plan.value().shape + " but the saved canvas is " +
                       canvas + "; call set_canvas to match unless the user wants bars.";
  }
  return json_text_result(std::move(reply));
}

}  // namespace lq::agent
