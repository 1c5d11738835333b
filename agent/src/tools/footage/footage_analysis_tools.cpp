#include "tools/footage/footage_analysis_tools.h"

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "analysis/checkpoint.h"
#include "analysis/notes.h"
#include "analysis/sequence.h"
#include "analysis/store.h"
#include "common/helpers.h"
#include "media/footage_folder.h"
#include "media/inspection.h"
#include "media/media.h"
#include "media/orientation.h"
#include "media/speech.h"
#include "media/transcripts.h"
#include "text/unicode_text.h"
#include "tools/footage/look_tools.h"
#include "tools/library/editing_guides.h"

namespace lq::agent {

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kAnalysisPageSize = 50;
constexpr std::size_t kMaxNoteBytes = 8'000;

Json sequence_warnings(const Json& analysis) {
  Json warnings = Json::object();
  const Json& sequences = json_member(analysis, "sequences");
  if (!sequences.is_object()) return warnings;
  for (const auto& [shape, sequence] : sequences.items()) {
    warnings[shape] = check_sequences(analysis, shape);
  }
  return warnings;
}

// ---- record_brief ----

std::string brief_next_step(const std::string& content_type, const Json& brief,
                            std::optional<bool> talking, const Json& transcribe_arg) {
  const bool talking_only = json_member(brief, "transcribeClips") == "talking";
  if (content_type == "hybrid") {
    return talking_only
               ? "A hybrid video: transcribe_footage for the folder without asking; it transcribes "
                 "only the clips scan_folder heard talking in. Follow the method of whatever "
                 "drives the story (decide from your notes and the transcripts, and say which at "
                 "the checkpoint) and keep meaningful speech in visual passages."
               : "A hybrid video: transcribe_footage for the folder without asking. Follow the "
                 "method of whatever drives the story (decide from your notes and the transcripts, "
                 "and say which at the checkpoint) and keep meaningful speech in visual passages.";
  }
  if (content_type == "talking") {
    return "A talking video: no visual review beyond the orientation check. Page "
           "orientation_sheet through the folder and record_orientation (a phone held sideways "
           "records a talking head as the wrong shape), then call create_talking_project {folder} "
           "(once per shape if the folder mixes them), then transcribe_project in the new "
           "project, and edit it from its transcript following the Talking video method.";
  }
  if (json_member(brief, "transcribe") == true) {
    return talking_only
               ? "A no-talking video with some talking: transcribe_footage for the folder (it "
                 "transcribes only the clips scan_folder heard talking in), and follow the "
                 "Nonverbal video method."
               : "A no-talking video the user wants transcribed: transcribe_footage for the "
                 "folder, and follow the Nonverbal video method.";
  }
  if (talking && transcribe_arg.is_null()) {
    return "A no-talking video with no one talking in it (scan_folder), so nothing is "
           "transcribed: record speech coverage as checked with no talking in the notes, review "
           "natural sound where playback is available, and follow the Nonverbal video method.";
  }
  return "A no-talking video, not transcribed: record speech coverage as unverified in the "
         "notes, review natural sound where playback is available, and follow the Nonverbal "
         "video method.";
}

// ---- save_footage_analysis ----

bool is_number_from_zero(const Json& value) {
  return value.is_number() && value.get<double>() >= 0;
}

bool is_range(const Json& value) {
  return value.is_array() && value.size() == 2 && is_number_from_zero(value[0]) &&
         is_number_from_zero(value[1]) && value[0].get<double>() <= value[1].get<double>();
}

bool is_filled_text(const Json& value, std::size_t max_chars) {
  if (!value.is_string()) return false;
  const std::string& text = value.get_ref<const std::string&>();
  return !is_blank(text) && char_count(text) <= max_chars;
}

bool is_evidence(const Json& value) {
  if (!value.is_array() || value.empty()) return false;
  for (const Json& item : value) {
    const Json& observation = json_member(item, "observation");
    if (!item.is_object() || !is_number_from_zero(json_member(item, "second")) ||
        !observation.is_string() || is_blank(observation.get_ref<const std::string&>())) {
      return false;
    }
  }
  return true;
}

bool is_range_list(const Json& value) {
  return value.is_array() && std::all_of(value.begin(), value.end(), is_range);
}

bool is_dead_time(const Json& value) {
  if (!value.is_array()) return false;
  for (const Json& item : value) {
    if (is_range(item)) continue;
    if (!item.is_array() || item.size() != 3 || !is_range(Json::array({item[0], item[1]})) ||
        !is_filled_text(item[2], 120)) {
      return false;
    }
  }
  return true;
}

// The refusal of one note member, checked only when present.
std::optional<std::string> note_refusal(const Json& note) {
  const auto has = [&](const char* key) { return note.contains(key); };
  if (has("orientationCheck")) {
    return "orientationCheck is recorded by record_orientation, not by save_footage_analysis";
  }
  if (has("usable") && !note["usable"].is_boolean()) return "usable must be true or false";
  if (has("people") && !note["people"].is_boolean()) return "people must be true or false";
  if (has("shotType")) {
    if (!note["shotType"].is_string()) return "shotType must be a string";
    if (!is_filled_text(note["shotType"], 40)) return "shotType must be 1 to 40 characters";
  }
  if (has("cameraMotion")) {
    static const std::set<std::string> kMotions = {"static", "pan", "walk", "handheld"};
    const Json& motion = note["cameraMotion"];
    if (!motion.is_string() || !kMotions.contains(motion.get<std::string>())) {
      return "cameraMotion must be static, pan, walk or handheld";
    }
  }
  if (has("evidence") && !is_evidence(note["evidence"])) {
    return "evidence must be a non-empty list of {second, observation}";
  }
  if (has("bestPassage") && !is_range(note["bestPassage"])) {
    return "bestPassage must be [start, end] in seconds";
  }
  if (has("actionPassages") && !is_range_list(note["actionPassages"])) {
    return "actionPassages must be a list of [start, end] ranges in seconds";
  }
  if (has("deadTime") && !is_dead_time(note["deadTime"])) {
    return "deadTime must be a list of [start, end, \"reason\"] ranges in seconds (the reason is "
           "optional, up to 120 characters)";
  }
  if (write_json(note).size() > kMaxNoteBytes) return "A clip note is too long";
  return std::nullopt;
}

// The folder's videos by name.
using FileSizes = std::map<std::string, std::uint64_t>;

// The checked notes with their sizes and stamp set, in list order; or the first refusal.
Result<std::vector<std::pair<std::string, Json>>> checked_notes(const Json& notes,
                                                                const FileSizes& sizes,
                                                                std::uint64_t stamp) {
  std::vector<std::pair<std::string, Json>> kept;
  for (const Json& element : notes) {
    if (!element.is_object()) return Failure{"Each clip note must be an object"};
    const Json& file = json_member(element, "file");
    if (!file.is_string()) return Failure{"Each clip note needs a file name"};
    const std::string name = file.get<std::string>();
    if (!is_plain_file_name(name)) {
      return Failure{"Invalid file name " + echoed(write_json(Json(name))) +
                     "; use the plain file name inside the footage folder"};
    }
    const auto size = sizes.find(name);
    if (size == sizes.end()) return Failure{name + " is not in the footage folder"};
    Json note = element;
    note.erase("file");
    if (auto refusal = note_refusal(note)) return Failure{std::move(*refusal)};
    note["sizeBytes"] = size->second;
    note["savedAt"] = stamp;
    kept.emplace_back(name, std::move(note));
  }
  return kept;
}

void merge_note(Json& clips, const std::string& file, const Json& note) {
  Json& entry = clips[file];
  const Json& stored = json_member(entry, "sizeBytes");
  if (!is_unsigned_integer(stored) ||
      stored.get<std::uint64_t>() != note["sizeBytes"].get<std::uint64_t>()) {
    entry = Json::object();
  }
  for (const auto& [key, value] : note.items()) {
    if (value.is_null()) {
      entry.erase(key);
    } else {
      entry[key] = value;
    }
  }
}

std::map<std::string, std::size_t> capture_positions(const fs::path& folder) {
  auto order = footage_capture_order(folder);
  return order ? std::move(order).value() : std::map<std::string, std::size_t>{};
}

// Files the sequence names, one shape among them, the story-order rule, then the stored sequence
// and, when it is confirmed, the checkpoint.
std::optional<std::string> save_sequence(Json& analysis, const fs::path& folder,
                                         const Json& sequence,
                                         const std::vector<FolderVideoFile>& videos,
                                         const FileSizes& sizes, std::uint64_t stamp) {
  std::set<std::string> shapes;
  std::vector<std::string> unchecked;
  const Json& clips = json_member(analysis, "clips");
  for (const std::string& name : scene_clip_names(json_member(sequence, "scenes"))) {
    const auto size = sizes.find(name);
    if (size == sizes.end()) return name + " is not in the footage folder";
    if (const auto check = clip_orientation_check(json_member(clips, name), size->second)) {
      shapes.insert(check->shape);
    } else {
      unchecked.push_back(name);
    }
  }
  if (!unchecked.empty()) {
    std::string names;
    for (const auto& name : unchecked) names += (names.empty() ? "" : ", ") + name;
    return "No orientation check for " + names +
           ". Page orientation_sheet through the folder, then record_orientation, before saving a "
           "sequence.";
  }
  if (shapes.empty()) return "sequence.scenes names no clips";
  if (shapes.size() > 1) {
    std::string names;
    for (const auto& shape : shapes) names += (names.empty() ? "" : " and ") + shape;
    return "A sequence holds one orientation, but this one names " + names +
           " clips. Save one sequence per orientation group.";
  }
  const std::string shape = *shapes.begin();
  if (auto refusal = check_story_order(sequence, !capture_positions(folder).empty())) {
    return refusal;
  }
  if (auto refusal = store_sequence(analysis, shape, sequence, videos, stamp)) return refusal;
  if (json_member(saved_sequence(analysis, shape), "confirmed") != true) return std::nullopt;

  const auto files = folder_video_files(folder);
  if (!files) return files.error();
  const Json inspection = read_inspection_store(folder);
  const Json transcripts = read_transcripts_store(folder);
  const Json speech = read_speech_store(folder);
  const auto states = refresh_clip_states(analysis, files.value());
  return sequence_confirmation_check(analysis, shape, states.entries,
                                     FolderStores{inspection, transcripts, speech},
                                     capture_positions(folder));
}

}  // namespace

Result<Json> record_brief(const Json& args) {
  const auto folder_arg = required_string_arg(args, "folder");
  if (!folder_arg) return Failure{folder_arg.error()};
  const fs::path folder(folder_arg.value());
  const auto files = folder_video_files(folder);
  if (!files) return Failure{files.error()};
  auto locked = read_analysis_for_update(folder);
  if (!locked) return Failure{locked.error()};
  auto [lock, analysis] = std::move(locked).value();
  const std::uint64_t stamp = analysis_stamp(analysis);
  const auto content_type = required_string_arg(args, "contentType");
  if (!content_type) return Failure{content_type.error()};
  const auto talking = talking_clips(read_speech_store(folder), files.value());
  const Json& transcribe_arg = json_member(args, "transcribe");
  const std::optional<bool> transcribe =
      transcribe_arg.is_boolean() ? std::optional<bool>(transcribe_arg.get<bool>()) : std::nullopt;
  const std::optional<bool> talking_answer =
      talking ? std::optional<bool>(!talking->empty()) : std::nullopt;
  auto parsed =
      parse_brief(analysis, content_type.value(), transcribe, talking_answer,
                  json_member(args, "transcribeAll") == true, json_member(args, "note"), stamp);
  if (!parsed) return Failure{parsed.error()};
  Json brief = std::move(parsed).value();
  brief["source"] = "user";
  analysis["brief"] = brief;
  const auto written = write_analysis_store(folder, analysis);
  if (!written) return Failure{written.error()};

  Json reply{
      {"brief", brief},
      {"next", brief_next_step(content_type.value(), brief, talking_answer, transcribe_arg)}};
  if (json_member(brief, "transcribeClips") == "talking") reply["transcribeFiles"] = *talking;
  if (content_type.value() != "nonverbal" && transcribe_arg == false) {
    reply["note"] = "Talking and hybrid footage is always transcribed.";
  }
  note_report_failure(reply, written.value());
  if (content_type.value() == "talking") return json_text_result(std::move(reply));
  return Json{
      {"content", Json::array({text_part(write_json(reply)),
                               text_part(std::string(editing_guide_for_part("analysis")))})}};
}

Result<Json> get_footage_analysis(const Json& args) {
  const auto folder_arg = required_string_arg(args, "folder");
  if (!folder_arg) return Failure{folder_arg.error()};
  const fs::path folder(folder_arg.value());
  const auto files = folder_video_files(folder);
  if (!files) return Failure{files.error()};
  const auto read = read_analysis_store(folder);
  if (!read) return Failure{read.error()};
  const Json& analysis = read.value();
  auto states = refresh_clip_states(analysis, files.value());
  const Json inspection = read_inspection_store(folder);
  const Json transcripts = read_transcripts_store(folder);
  const Json speech = read_speech_store(folder);
  const Json& brief = json_member(analysis, "brief");

  std::map<std::string, std::uint64_t> counts{{"changed", 0},
                                              {"current", 0},
                                              {"new", 0},
                                              {"orientationChecked", 0},
                                              {"transcribed", 0},
                                              {"videos", 0},
                                              {"viewedThroughEnd", 0}};
  Json entries = Json::array();
  for (Json& entry : states.entries) {
    const std::string file = entry["file"].get<std::string>();
    const std::uint64_t size = entry["sizeBytes"].get<std::uint64_t>();
    const bool viewed = viewed_coverage(inspection, file, size);
    const bool oriented = clip_has_current_orientation_check(entry);
    std::string transcript = footage_transcript_status(transcripts, file, size);
    if (transcript != "done" && transcript != "noAudio" &&
        skip_clip_transcription(brief, speech, file, size)) {
      transcript = "notNeeded";
    }
    entry["viewedThroughEnd"] = viewed;
    entry["orientationChecked"] = oriented;
    if (const auto label = speech_label(speech, file, size)) entry["speech"] = *label;
    ++counts["videos"];
    ++counts[entry["state"].get<std::string>()];
    counts["orientationChecked"] += oriented ? 1 : 0;
    counts["viewedThroughEnd"] += viewed ? 1 : 0;
    const bool settled =
        transcript == "done" || transcript == "noAudio" || transcript == "notNeeded";
    counts["transcribed"] += settled ? 1 : 0;
    entry["transcript"] = std::move(transcript);
    entries.push_back(std::move(entry));
  }
  const std::uint64_t start = count_arg(args, "startIndex").value_or(0);
  Json page = json_page(entries, start, kAnalysisPageSize);
  const std::uint64_t next = start + page.size();
  const auto stored_or_null = [&](const char* key) {
    return analysis.contains(key) ? analysis[key] : Json(nullptr);
  };
  return json_text_result(
      Json{{"analysisFile", analysis_store_path(folder).string()},
           {"brief", stored_or_null("brief")},
           {"clips", std::move(page)},
           {"counts", counts},
           {"folder", folder_arg.value()},
           {"nextStartIndex", next < entries.size() ? Json(next) : Json(nullptr)},
           {"notesForMissingFiles", states.notes_for_missing_files},
           {"sequenceWarnings", sequence_warnings(analysis)},
           {"sequences", stored_or_null("sequences")},
           {"startIndex", start},
           {"updatedAt", stored_or_null("updatedAt")}});
}

Result<Json> save_footage_analysis_tool(const Json& args) {
  const Json& folder_arg = json_member(args, "folder");
  if (!folder_arg.is_string()) return Failure{"Missing folder"};
  const fs::path folder(folder_arg.get<std::string>());
  const auto files = folder_video_files(folder);
  if (!files) return Failure{files.error()};
  FileSizes sizes;
  for (const auto& file : files.value()) sizes.emplace(file.name, file.size_bytes);
  auto locked = read_analysis_for_update(folder);
  if (!locked) return Failure{locked.error()};
  auto [lock, analysis] = std::move(locked).value();
  const Json& updated = json_member(analysis, "updatedAt");
  const std::uint64_t stored = is_unsigned_integer(updated) ? updated.get<std::uint64_t>() : 0;
  const Json& expected = json_member(args, "expectedUpdatedAt");
  if (is_unsigned_integer(expected) && expected.get<std::uint64_t>() != stored) {
    return Failure{
        "The footage analysis changed since it was read. Call get_footage_analysis again before "
        "saving."};
  }
  const std::uint64_t stamp = analysis_stamp(analysis);
  const Json& notes_arg = json_member(args, "clips");
  const bool has_notes = notes_arg.is_array() && !notes_arg.empty();
  const Json& sequence = json_member(args, "sequence");
  if (!has_notes && sequence.is_null()) return Failure{"Pass clips, sequence or both"};
  const auto notes = checked_notes(has_notes ? notes_arg : Json::array(), sizes, stamp);
  if (!notes) return Failure{notes.error()};
  for (const auto& [file, note] : notes.value()) merge_note(analysis["clips"], file, note);
  if (!sequence.is_null()) {
    if (auto refusal = save_sequence(analysis, folder, sequence, files.value(), sizes, stamp)) {
      return Failure{std::move(*refusal)};
    }
  }
  analysis["updatedAt"] = stamp;
  const auto written = write_analysis_store(folder, analysis);
  if (!written) return Failure{written.error()};
  Json reply{{"analysisFile", written.value().path.string()},
             {"clipsWithNotes", analysis["clips"].size()},
             {"savedClips", notes.value().size()},
             {"sequenceSaved", !sequence.is_null()},
             {"sequenceWarnings", sequence_warnings(analysis)},
             {"updatedAt", stamp}};
  note_report_failure(reply, written.value());
  return json_text_result(std::move(reply));
}

}  // namespace lq::agent
