#include "analysis/checkpoint.h"

#include <unordered_set>

#include "analysis/notes.h"
#include "analysis/sequence.h"
#include "common/helpers.h"
#include "media/inspection.h"
#include "media/speech.h"

namespace lq::agent {

namespace {

std::string entry_name(const Json& entry) {
  const Json& file = json_member(entry, "file");
  return file.is_string() ? file.get<std::string>() : std::string();
}

}  // namespace

std::string short_name_list(std::vector<std::string> names) {
  std::string text;
  for (std::size_t i = 0; i < names.size() && i < 8; ++i) {
    text += (i == 0 ? "" : ", ") + names[i];
  }
  if (names.size() > 8) text += " and " + std::to_string(names.size() - 8) + " more";
  return text;
}

std::string short_name_list_from_slice(const std::vector<std::string>& names) {
  return short_name_list(names);
}

std::optional<std::string> order_violation(const std::vector<std::string>& scene_names,
                                           const std::map<std::string, std::size_t>& positions) {
  std::optional<std::pair<std::string, std::size_t>> last;
  for (const std::string& name : scene_names) {
    const auto found = positions.find(name);
    if (found == positions.end()) continue;
    if (last && found->second < last->second) {
      return name + " comes before " + last->first +
             " in recording order but is placed after it. Keep the clips in recording order, "
             "oldest to newest (scan_folder's order, with clips that have no recording time "
             "last), and leave reshoots and return visits where they were filmed: the user moves "
             "them. If the user asked for a different order, save the sequence with order "
             "\"story\" and each move with its reason, then confirm it again.";
    }
    last = {name, found->second};
  }
  return std::nullopt;
}

std::optional<std::string> sequence_confirmation_check(
    const Json& analysis, const std::string& shape, const std::vector<Json>& entries,
    const FolderStores& stores, const std::map<std::string, std::size_t>& capture_positions) {
  std::vector<std::string> problems;
  std::vector<std::string> unchecked;
  std::vector<Json> group;
  for (const Json& entry : entries) {
    if (!clip_has_current_orientation_check(entry)) {
      unchecked.push_back(entry_name(entry));
    } else if (json_member(json_member(json_member(entry, "note"), "orientationCheck"), "shape") ==
               shape) {
      group.push_back(entry);
    }
  }
  if (!unchecked.empty()) {
    problems.push_back("No orientation check for " + short_name_list(std::move(unchecked)) +
                       " (orientation_sheet, then record_orientation).");
  }
  const ClipTest settled = [&](const std::string& file, std::uint64_t size) {
    return clip_transcription_settled(stores.transcripts, analysis, stores.speech, file, size);
  };
  for (std::string& text :
       require_brief(analysis, clip_sizes(group), settled, short_name_list_from_slice)) {
    problems.push_back(std::move(text));
  }

  // Talking footage is edited from its words: the visual preparation does not apply.
  if (json_member(json_member(analysis, "brief"), "contentType") != "talking") {
    const Json& sequence = json_member(json_member(analysis, "sequences"), shape);
    const std::vector<std::string> scene_names = scene_clip_names(json_member(sequence, "scenes"));
    if (auto names = clips_without_current_note(group); !names.empty()) {
      problems.push_back("No current note for " + short_name_list(std::move(names)) + ".");
    }
    const ClipTest viewed = [&](const std::string& file, std::uint64_t size) {
      return viewed_coverage(stores.inspection, file, size);
    };
    if (auto names = clips_failing_check(group, viewed); !names.empty()) {
      problems.push_back("Not viewed through to the end: " + short_name_list(std::move(names)) +
                         " (page clip_filmstrip until nextStartIndex is null).");
    }
    const std::unordered_set<std::string> placed(scene_names.begin(), scene_names.end());
    if (auto names = retained_clips_outside_scenes(group, placed); !names.empty()) {
      problems.push_back("Retained but not in any scene: " + short_name_list(std::move(names)) +
                         ". Add each to a scene, or record why it is excluded (usable:false with "
                         "unusableReason, or duplicateOf with duplicateReason).");
    }
    if (json_member(sequence, "order") != "story" && !capture_positions.empty()) {
      if (auto violation = order_violation(scene_names, capture_positions)) {
        problems.push_back(std::move(*violation));
      }
    }
  }

  if (problems.empty()) return std::nullopt;
  std::string joined;
  for (const auto& problem : problems) joined += (joined.empty() ? "" : "\n") + problem;
  return "The " + shape + " sequence cannot be confirmed yet.\n" + joined;
}

}  // namespace lq::agent
