#include "analysis/plan_gate.h"

#include <cmath>
#include <filesystem>
#include <map>
#include <set>

#include "analysis/checkpoint.h"
#include "analysis/notes.h"
#include "analysis/sequence.h"
#include "analysis/store.h"
#include "common/helpers.h"
#include "media/inspection.h"
#include "media/media.h"
#include "media/speech.h"
#include "media/transcripts.h"
#include "project/project_files.h"
#include "text/unicode_text.h"

namespace lq::agent {

namespace fs = std::filesystem;

namespace {

constexpr double kMinSelectionSec = 0.1;
constexpr double kDurationSlackSec = 0.001;

std::optional<std::string> check_selection(const std::vector<Json>& sources, const Json& selection,
                                           double& total) {
  const Json& id = json_member(selection, "sourceId");
  if (!id.is_string()) return "Missing sourceId";
  const std::string& name = id.get_ref<const std::string&>();
  const auto source = std::find_if(sources.begin(), sources.end(), [&](const Json& s) {
    const Json& sid = json_member(s, "id");
    return sid.is_string() && sid.get_ref<const std::string&>() == name;
  });
  if (source == sources.end()) return "Unknown source " + name;
  const Json& info = json_member(*source, "info");
  if (json_member(info, "hasVideo") != true || json_member(info, "isImage") == true) {
    return "Source " + name + " is not a video";
  }
  const Json& in_value = json_member(selection, "in");
  if (!in_value.is_number()) return "Invalid in";
  const Json& out_value = json_member(selection, "out");
  if (!out_value.is_number()) return "Invalid out";
  const double in = in_value.get<double>();
  const double out = out_value.get<double>();
  const Json& duration_value = json_member(info, "duration");
  const double duration = duration_value.is_number() ? duration_value.get<double>() : 0.0;
  if (!std::isfinite(in) || in < 0 || !std::isfinite(out) || out - in < kMinSelectionSec ||
      out > duration + kDurationSlackSec) {
    return "Invalid range for " + name;
  }
  total += out - in;
  return std::nullopt;
}

struct FolderRecord {
  Json analysis;
  std::vector<Json> entries;
  std::vector<std::string> files;  // the plan's, in source order, repeats kept
};

const Json* entry_of(const FolderRecord& folder, const std::string& file) {
  for (const Json& entry : folder.entries) {
    const Json& name = json_member(entry, "file");
    if (name.is_string() && name.get_ref<const std::string&>() == file) return &entry;
  }
  return nullptr;
}

std::optional<std::uint64_t> entry_size(const Json* entry) {
  if (!entry) return std::nullopt;
  const Json& size = json_member(*entry, "sizeBytes");
  if (!is_unsigned_integer(size)) return std::nullopt;
  return size.get<std::uint64_t>();
}

template <typename Keep>
std::vector<std::string> plan_files_where(const FolderRecord& folder, Keep keep) {
  std::vector<std::string> names;
  for (const std::string& file : folder.files) {
    if (keep(entry_of(folder, file), file)) names.push_back(file);
  }
  return names;
}

// The problems of one folder, in the order the checks run.
std::vector<std::string> folder_problems(const fs::path& path, const FolderRecord& folder,
                                         const std::string& shape) {
  const Json inspection = read_inspection_store(path);
  const Json transcripts = read_transcripts_store(path);
  const Json speech = read_speech_store(path);
  const auto order = footage_capture_order(path);
  const std::map<std::string, std::size_t> positions =
      order ? order.value() : std::map<std::string, std::size_t>{};
  const Json& analysis = folder.analysis;

  std::vector<FolderVideoFile> sized;
  for (const std::string& file : folder.files) {
    if (const auto size = entry_size(entry_of(folder, file))) sized.push_back({file, *size});
  }
  const ClipTest settled = [&](const std::string& file, std::uint64_t size) {
    return clip_transcription_settled(transcripts, analysis, speech, file, size);
  };
  std::vector<std::string> problems =
      require_brief(analysis, sized, settled, short_name_list_from_slice);

  if (auto names = plan_files_where(folder,
                                    [](const Json* entry, const std::string&) {
                                      return !entry || !clip_has_current_orientation_check(*entry);
                                    });
      !names.empty()) {
    problems.push_back("No orientation check for " + short_name_list(std::move(names)) +
                       ". Page orientation_sheet through the footage folder, then call "
                       "record_orientation.");
  }
  if (const auto excluded = excluded_plan_clips(folder.files, folder.entries); !excluded.empty()) {
    problems.push_back(short_name_list({excluded.begin(), excluded.end()}) +
                       " are excluded in the saved notes (unusable or duplicateOf). Drop them "
                       "from the plan, or update their notes if the user overruled the "
                       "exclusion.");
  }
  // Talking footage is edited from its words: the visual preparation does not apply.
  if (json_member(json_member(analysis, "brief"), "contentType") == "talking") return problems;

  if (auto names = plan_files_where(folder,
                                    [&](const Json* entry, const std::string& file) {
                                      const auto size = entry_size(entry);
                                      return !size || !viewed_coverage(inspection, file, *size);
                                    });
      !names.empty()) {
    problems.push_back("Not viewed through to the end: " + short_name_list(std::move(names)) +
                       ". Page clip_filmstrip through each (follow nextStartIndex until it is "
                       "null).");
  }
  if (auto names = plan_files_where(folder,
                                    [](const Json* entry, const std::string&) {
                                      return !entry || json_member(*entry, "state") != "current";
                                    });
      !names.empty()) {
    problems.push_back("No current footage note for " + short_name_list(std::move(names)) +
                       ". Inspect each with clip_filmstrip, then save_footage_analysis.");
  }
  const Json& sequence = saved_sequence(analysis, shape);
  const Json& scenes = json_member(sequence, "scenes");
  if (!scenes.is_array()) {
    problems.push_back("No " + shape +
                       " master sequence is saved. Save one with save_footage_analysis "
                       "(sequence), ask the checkpoint question (get_editing_guide), then save it "
                       "again with confirmed:true once the user has answered.");
    return problems;
  }
  if (json_member(sequence, "confirmed") != true) {
    problems.push_back("The " + shape +
                       " master sequence is not confirmed. Ask the checkpoint question "
                       "(get_editing_guide): which clips you would use and leave out and why, "
                       "then a normal edit or Highlights. Save it with confirmed:true once the "
                       "user has answered.");
  }
  const std::vector<std::string> in_scenes = scene_clip_names(scenes);
  const std::set<std::string> placed(in_scenes.begin(), in_scenes.end());
  if (auto names = plan_files_where(
          folder, [&](const Json*, const std::string& file) { return !placed.contains(file); });
      !names.empty()) {
    problems.push_back(short_name_list(std::move(names)) +
                       " are not in the master sequence. Add them to a scene and confirm the "
                       "sequence again.");
  }
  if (json_member(sequence, "order") != "story" && !positions.empty()) {
    if (auto violation = order_violation(folder.files, positions)) {
      problems.push_back(std::move(*violation));
    }
  }
  return problems;
}

std::string joined_lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
  return text;
}

}  // namespace

Result<CheckedSelections> validate_selections(const std::vector<Json>& sources,
                                              const Json& selections) {
  if (!selections.is_array()) return Failure{"selections must be an array"};
  if (selections.empty() || selections.size() > kMaxPlanSelections) {
    return Failure{"Use 1 to 300 selections"};
  }
  CheckedSelections checked;
  for (const Json& selection : selections) {
    if (auto refusal = check_selection(sources, selection, checked.total_sec)) {
      return Failure{std::move(*refusal)};
    }
    checked.selections.push_back(selection);
  }
  if (checked.total_sec > kMaxTimelineSec) return Failure{"Timeline is over four hours"};
  return checked;
}

Result<PlanOrientation> require_shared_preparation(const std::vector<Json>& sources) {
  if (sources.empty()) return Failure{"Missing source path"};
  std::map<fs::path, FolderRecord> folders;
  std::map<std::pair<fs::path, std::string>, std::string> paths;
  for (const Json& source : sources) {
    const Json& text = json_member(source, "sourcePath");
    if (!text.is_string()) return Failure{"Missing source path"};
    const fs::path path(text.get<std::string>());
    const std::string file = path.filename().string();
    if (file.empty() || file == "." || file == ".." || !is_valid_utf8(file) ||
        !path.has_parent_path()) {
      return Failure{"Unreadable source path " + echoed(text.get<std::string>())};
    }
    folders[path.parent_path()].files.push_back(file);
    paths[{path.parent_path(), file}] = text.get<std::string>();
  }

  PlanOrientation plan;
  std::set<std::string> shapes;
  for (auto& [folder, record] : folders) {
    auto analysis = read_analysis_store(folder);
    if (!analysis) return Failure{analysis.error()};
    auto videos = folder_video_files(folder);
    if (!videos) return Failure{videos.error()};
    record.analysis = std::move(analysis).value();
    record.entries = refresh_clip_states(record.analysis, videos.value()).entries;
    for (const std::string& file : record.files) {
      const Json* entry = entry_of(record, file);
      if (!entry) continue;
      const auto check =
          clip_orientation_check(json_member(*entry, "note"), entry_size(entry).value_or(0));
      if (!check) continue;
      shapes.insert(check->shape);
      plan.turns[paths[{folder, file}]] = check->turn_clockwise;
    }
  }
  if (shapes.size() > 1) {
    std::string names;
    for (const std::string& shape : shapes) names += (names.empty() ? "" : " and ") + shape;
    return Failure{"This plan mixes " + names +
                   " clips. A project holds one orientation: plan each orientation group's edit "
                   "on its own and create it as its own project."};
  }
  plan.shape = shapes.empty() ? source_shape(sources.front()) : *shapes.begin();

  std::vector<std::string> texts;
  for (const auto& [folder, record] : folders) {
    const auto problems = folder_problems(folder, record, plan.shape);
    if (problems.empty()) continue;
    const std::string text = joined_lines(problems);
    texts.push_back(folders.size() == 1 ? text : "In " + folder.string() + ":\n" + text);
  }
  if (!texts.empty()) {
    return Failure{
        "Shared preparation is not complete, so the plan was not applied. Call "
        "get_editing_guide if you have not read it.\n" +
        joined_lines(texts)};
  }
  return plan;
}

}  // namespace lq::agent
