#include "analysis/notes.h"

#include <algorithm>
#include <system_error>

#include "analysis/lookups.h"
#include "common/helpers.h"
#include "media/media.h"
#include "text/unicode_text.h"

namespace lq::agent {

namespace {

// Members of a clip note that every save or orientation check writes; a note with nothing else
// holds no analysis of the clip yet.
bool holds_analysis(const Json& note) {
  for (const auto& [key, value] : note.items()) {
    if (key != "sizeBytes" && key != "savedAt" && key != "orientationCheck") return true;
  }
  return false;
}

bool size_matches(const Json& note, std::uint64_t size_bytes) {
  const Json& size = json_member(note, "sizeBytes");
  return is_unsigned_integer(size) && size.get<std::uint64_t>() == size_bytes;
}

std::string entry_file(const Json& entry) {
  const Json& file = json_member(entry, "file");
  return file.is_string() ? file.get<std::string>() : std::string();
}

bool is_current(const Json& entry) {
  return json_member(entry, "state") == "current";
}

}  // namespace

Result<Json> parse_brief(Json& analysis, std::string_view content_type,
                         std::optional<bool> transcribe, std::optional<bool> talking,
                         bool transcribe_all, const Json& note, std::uint64_t stamp) {
  if (content_type != "talking" && content_type != "nonverbal" && content_type != "hybrid") {
    return Failure{"contentType must be talking, nonverbal or hybrid"};
  }
  bool wanted = true;
  if (content_type == "nonverbal") {
    if (transcribe) {
      wanted = *transcribe;
    } else if (talking) {
      wanted = *talking;
    } else {
      return Failure{
          "For nonverbal footage, call scan_folder for the folder first (it listens for talking), "
          "or pass transcribe with the user's answer"};
    }
  }
  Json brief{{"contentType", content_type}, {"savedAt", stamp}, {"transcribe", wanted}};
  if (wanted && !transcribe_all && talking && content_type != "talking") {
    brief["transcribeClips"] = "talking";
  }
  if (note.is_string()) {
    const std::string_view trimmed = trim_white_space(note.get_ref<const std::string&>());
    if (!trimmed.empty()) brief["note"] = trimmed;
  }
  if (!analysis.is_object()) analysis = Json::object();
  analysis["brief"] = brief;
  analysis["updatedAt"] = stamp;
  return brief;
}

std::vector<std::string> require_brief(const Json& analysis,
                                       const std::vector<FolderVideoFile>& clips,
                                       const ClipTest& settled, const NameFormatter& format_names) {
  const Json& brief = json_member(analysis, "brief");
  if (!brief.is_object()) {
    return {
        "No brief for this footage. Call scan_folder for the folder: it listens to the clips "
        "and records what the footage is."};
  }
  if (json_member(brief, "transcribe") != true) return {};
  std::vector<std::string> missing;
  for (const auto& clip : clips) {
    if (!settled(clip.name, clip.size_bytes)) missing.push_back(clip.name);
  }
  if (missing.empty()) return {};
  return {"Not transcribed yet: " + format_names(missing) +
          ". The brief says to transcribe this footage: transcribe_footage for the folder, then "
          "transcription_status with the folder until done."};
}

ClipStates refresh_clip_states(const Json& analysis, const std::vector<FolderVideoFile>& videos) {
  const Json& clips = json_member(analysis, "clips");
  ClipStates states;
  std::unordered_set<std::string_view> names;
  for (const auto& video : videos) {
    names.insert(video.name);
    Json entry{{"file", video.name}, {"sizeBytes", video.size_bytes}, {"state", "new"}};
    const auto note = clips.is_object() ? clips.find(video.name) : clips.end();
    if (clips.is_object() && note != clips.end()) {
      if (!note->is_object() || !size_matches(*note, video.size_bytes)) {
        entry["state"] = "changed";
      } else if (holds_analysis(*note)) {
        entry["state"] = "current";
      }
      entry["note"] = *note;
    }
    states.entries.push_back(std::move(entry));
  }
  if (clips.is_object()) {
    for (const auto& [name, note] : clips.items()) {
      if (!names.contains(name)) states.notes_for_missing_files.push_back(name);
    }
  }
  return states;
}

bool clip_has_current_orientation_check(const Json& entry) {
  const Json& note = json_member(entry, "note");
  if (!note.is_object()) return false;
  return same_json(json_member(note, "sizeBytes"), json_member(entry, "sizeBytes")) &&
         json_member(note, "orientationCheck").is_object();
}

std::vector<FolderVideoFile> clip_sizes(const std::vector<Json>& entries) {
  std::vector<FolderVideoFile> sizes;
  for (const Json& entry : entries) {
    const Json& file = json_member(entry, "file");
    const Json& size = json_member(entry, "sizeBytes");
    if (file.is_string() && is_unsigned_integer(size)) {
      sizes.push_back({file.get<std::string>(), size.get<std::uint64_t>()});
    }
  }
  return sizes;
}

std::vector<std::string> clips_without_current_note(const std::vector<Json>& entries) {
  std::vector<std::string> names;
  for (const Json& entry : entries) {
    if (!is_current(entry)) names.push_back(entry_file(entry));
  }
  return names;
}

std::vector<std::string> clips_failing_check(const std::vector<Json>& entries,
                                             const ClipTest& test) {
  std::vector<std::string> names;
  for (const Json& entry : entries) {
    const Json& size = json_member(entry, "sizeBytes");
    std::string file = entry_file(entry);
    if (!is_unsigned_integer(size) || !test(file, size.get<std::uint64_t>())) {
      names.push_back(std::move(file));
    }
  }
  return names;
}

std::vector<std::string> retained_clips_outside_scenes(
    const std::vector<Json>& entries, const std::unordered_set<std::string>& in_scenes) {
  std::vector<std::string> names;
  for (const Json& entry : entries) {
    if (!is_current(entry)) continue;
    const Json& note = json_member(entry, "note");
    if (json_member(note, "usable") == false || json_member(note, "duplicateOf").is_string()) {
      continue;
    }
    std::string file = entry_file(entry);
    if (!in_scenes.contains(file)) names.push_back(std::move(file));
  }
  return names;
}

std::vector<std::string_view> excluded_plan_clips(const std::vector<std::string>& plan_files,
                                                  const std::vector<Json>& records) {
  std::vector<std::string_view> excluded;
  for (const auto& file : plan_files) {
    const auto record = std::find_if(records.begin(), records.end(),
                                     [&](const Json& r) { return json_member(r, "file") == file; });
    if (record == records.end() || !is_current(*record)) continue;
    const Json& note = json_member(*record, "note");
    if (note.is_object() &&
        (json_member(note, "usable") == false || json_member(note, "duplicateOf").is_string())) {
      excluded.push_back(file);
    }
  }
  return excluded;
}

std::vector<Json> folder_analysis_summary(const std::vector<std::filesystem::path>& folders,
                                          std::size_t limit) {
  std::vector<Json> notes;
  for (const auto& folder : folders) {
    if (notes.size() >= limit) break;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(folder / kFootageStoreFolder / kAnalysisFile, ec)) {
      continue;
    }
    const auto analysis = read_analysis_store(folder);
    if (!analysis) continue;
    const std::size_t noted = json_member(analysis.value(), "clips").size();
    const Json& sequences = json_member(analysis.value(), "sequences");
    const bool has_plan = sequences.is_object() && !sequences.empty();
    if (noted == 0 && !has_plan) continue;
    // write_json replaces bytes that are not UTF-8, so any path can be shown.
    notes.push_back(
        Json{{"folder", folder.string()}, {"hasPlan", has_plan}, {"notedClips", noted}});
  }
  return notes;
}

}  // namespace lq::agent
