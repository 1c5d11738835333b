#include "tools/project/footage_runs.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>
#include <utility>
#include <vector>

#include "analysis/notes.h"
#include "analysis/store.h"
#include "bridge/editor_bridge.h"
#include "common/helpers.h"
#include "contract/data_folder.h"
#include "media/footage_folder.h"
#include "media/media.h"
#include "media/orientation.h"
#include "media/speech.h"
#include "media/transcripts.h"
#include "os/process.h"
#include "os_error.h"
#include "tools/project/project_tools.h"
#include "wall_clock.h"

namespace lq::agent {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxFootageRunsBytes = 16u << 20;

Result<fs::path> footage_runs_path() {
  auto data = app_data_dir();
  if (!data) return Failure{data.error()};
  return data.value() / kBridgeFolder / kFootageRunsFile;
}

std::vector<std::string> path_components(std::string_view text) {
  std::vector<std::string> parts;
  std::string part;
  for (const char c : text) {
    if (c == '/' || c == '\\') {
      if (!part.empty()) parts.push_back(std::move(part));
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(std::move(part));
  return parts;
}

std::optional<std::string> canonical_text(std::string_view text) {
  std::error_code error;
  const fs::path resolved = fs::canonical(fs::path(std::string(text)), error);
  if (error) return std::nullopt;
  return resolved.string();
}

// The folder's count of videos by transcript state ("notNeeded" for clips the brief leaves out).
Result<Json> folder_transcripts(const fs::path& folder) {
  const Json transcripts = read_transcripts_store(folder);
  const Json speech = read_speech_store(folder);
  const auto analysis = read_analysis_store(folder);
  if (!analysis) return Failure{analysis.error()};
  const Json& brief = json_member(analysis.value(), "brief");
  const auto videos = folder_video_files(folder);
  if (!videos) return Failure{videos.error()};
  std::map<std::string, std::uint64_t> counts;
  for (const FolderVideoFile& video : videos.value()) {
    const std::string state = footage_transcript_status(transcripts, video.name, video.size_bytes);
    const bool settled = state == "done" || state == "noAudio";
    ++counts[settled || !skip_clip_transcription(brief, speech, video.name, video.size_bytes)
                 ? state
                 : "notNeeded"];
  }
  return Json(counts);
}

// Saves an ended run's files into the folder's transcripts store and forgets the run.
Result<Json> save_ended_run(const fs::path& folder, const std::string& run_id, const Json& run,
                            const Json& files) {
  std::map<std::string, double> durations;
  if (const Json& recorded = json_member(run, "durations"); recorded.is_object()) {
    for (const auto& [file, duration] : recorded.items()) {
      if (duration.is_number()) durations[file] = duration.get<double>();
    }
  }
  std::uint64_t saved = 0;
  for (const Json& item : files) {
    saved += json_member(item, "file").is_string() &&
             is_unsigned_integer(json_member(item, "sizeBytes"));
  }
  if (auto error = save_transcription_results(folder, files, durations)) {
    return Failure{std::move(*error)};
  }
  if (auto error = record_footage_run(run_id, std::nullopt)) return Failure{std::move(*error)};
  return Json{{"savedFiles", saved},
              {"transcriptsFile", (folder / kFootageStoreFolder / kTranscriptsFile).string()}};
}

struct Selection {
  std::vector<FolderVideoFile> files;
  std::uint64_t left_out = 0;
  std::uint64_t after_filter = 0;
};

Result<Selection> select_footage(const fs::path& folder, const Json& arguments,
                                 const std::vector<FolderVideoFile>& videos, const Json& analysis,
                                 bool only_new) {
  const Json& brief = json_member(analysis, "brief");
  Selection selection;
  const Json& files = json_member(arguments, "files");
  if (files.is_array()) {
    for (const Json& name : files) {
      if (!name.is_string()) return Failure{"files are plain file names"};
      const auto& text = name.get_ref<const std::string&>();
      const auto video = std::find_if(videos.begin(), videos.end(),
                                      [&](const FolderVideoFile& v) { return v.name == text; });
      if (video == videos.end()) return Failure{text + " is not in the footage folder"};
      selection.files.push_back(*video);
    }
  } else {
    selection.files = videos;
  }
  if (const Json& orientation = json_member(arguments, "orientation"); orientation.is_string()) {
    const auto groups = orientation_groups(folder, analysis, videos);
    if (!groups) return Failure{groups.error()};
    const auto& shape = orientation.get_ref<const std::string&>();
    const auto group = groups.value().find(shape);
    if (group == groups.value().end()) {
      return Failure{"No " + shape + " videos in this folder after the orientation check"};
    }
    std::erase_if(selection.files, [&](const FolderVideoFile& file) {
      return std::find(group->second.begin(), group->second.end(), file.name) ==
             group->second.end();
    });
  }
  if (files.is_null()) {
    const Json speech = read_speech_store(folder);
    const std::size_t before = selection.files.size();
    std::erase_if(selection.files, [&](const FolderVideoFile& file) {
      return skip_clip_transcription(brief, speech, file.name, file.size_bytes);
    });
    selection.left_out = before - selection.files.size();
  }
  selection.after_filter = selection.files.size();
  if (only_new) {
    const Json transcripts = read_transcripts_store(folder);
    std::erase_if(selection.files, [&](const FolderVideoFile& file) {
      const std::string state = footage_transcript_status(transcripts, file.name, file.size_bytes);
      return state == "done" || state == "noAudio";
    });
  }
  return selection;
}

}  // namespace

Json read_footage_runs() {
  const auto path = footage_runs_path();
  if (!path) return Json::object();
  const auto bytes = read_file_bytes(path.value(), kMaxFootageRunsBytes);
  if (!bytes) return Json::object();
  auto runs = read_json(bytes.value());
  return runs && runs->is_object() ? std::move(*runs) : Json::object();
}

std::optional<std::string> record_footage_run(const std::string& run_id,
                                              const std::optional<Json>& run) {
  const auto path = footage_runs_path();
  if (!path) return path.error();
  Json runs = read_footage_runs();
  if (run) {
    runs[run_id] = *run;
  } else {
    runs.erase(run_id);
  }
  std::error_code error;
  fs::create_directories(path.value().parent_path(), error);
  if (error) return os_error_text(error.value());
  return write_file_via_part(path.value(), write_json(runs));
}

bool same_footage_folder(std::string_view a, std::string_view b) {
  const auto left = canonical_text(a);
  const auto right = canonical_text(b);
  if (left && right) return path_components(*left) == path_components(*right);
  return path_components(a) == path_components(b);
}

Result<Json> transcribe_footage(const Json& arguments) {
  const auto folder_text = required_string_arg(arguments, "folder");
  if (!folder_text) return Failure{folder_text.error()};
  const auto mode = transcription_mode_arg(arguments);
  if (!mode) return Failure{mode.error()};
  const fs::path folder(folder_text.value());
  const auto videos = folder_video_files(folder);
  if (!videos) return Failure{videos.error()};
  const auto analysis = read_analysis_store(folder);
  if (!analysis) return Failure{analysis.error()};
  const Json& brief = json_member(analysis.value(), "brief");
  if (!brief.is_object()) {
    return Failure{
        "First call scan_folder for the folder: it listens to the clips and records "
        "what the footage is."};
  }
  if (json_member(brief, "transcribe") != true) {
    return Failure{
        "The brief says not to transcribe this footage (record_brief). If the user "
        "wants it transcribed, call record_brief again with transcribe:true."};
  }
  const auto selection =
      select_footage(folder, arguments, videos.value(), analysis.value(), mode.value() == "new");
  if (!selection) return Failure{selection.error()};
  const Selection& chosen = selection.value();
  if (chosen.files.empty()) {
    return json_text_result(Json{
        {"alreadyTranscribed", chosen.after_filter},
        {"leftOutWithoutTalking", chosen.left_out},
        {"message", chosen.after_filter == 0 && chosen.left_out > 0
                        ? "scan_folder heard no one talking in these clips, so there is nothing "
                          "to transcribe. To transcribe a clip anyway, pass it in files."
                        : "Every file asked for is already transcribed or has no sound. Read "
                          "each with get_source_transcript (folder and file)."}});
  }
  if (chosen.files.size() > kMaxFootageRunFiles) {
    return Failure{"Transcribe at most 300 files at a time; pass files or orientation"};
  }

  const auto folder_path = media_path_string(folder);
  if (!folder_path) return Failure{folder_path.error()};
  Json entries = Json::array();
  Json durations = Json::object();
  for (const FolderVideoFile& file : chosen.files) {
    const auto path = media_path_string(folder / file.name);
    if (!path) return Failure{path.error()};
    const auto probe = probe_media_cached(path.value());
    if (!probe) return Failure{probe.error()};
    const Json& duration = json_member(probe.value().info, "duration");
    entries.push_back(Json{{"durationSec", duration},
                           {"file", file.name},
                           {"hasAudio", json_member(probe.value().info, "hasAudio")},
                           {"path", path.value()},
                           {"sizeBytes", file.size_bytes}});
    durations[file.name] = duration;
  }

  const std::string run_id =
      std::to_string(now_unix_ms()) + "-" + std::to_string(os::own_process_id());
  if (auto error = record_footage_run(
          run_id, Json{{"durations", std::move(durations)}, {"folder", folder_path.value()}})) {
    return Failure{std::move(*error)};
  }
  auto reply = send_app_request(
      Json{{"command", "transcribe_files"}, {"files", std::move(entries)}, {"runId", run_id}}, 30);
  if (!reply) {
    // A request the application took may still start the run; its record lets the status call
    // save the words once it ends.
    if (reply.error() != kRequestNotAnswered) (void)record_footage_run(run_id, std::nullopt);
    return Failure{reply.error()};
  }
  const std::uint64_t sent = chosen.files.size();
  return json_text_result(
      Json{{"alreadyTranscribed", chosen.after_filter - sent},
           {"files", sent},
           {"leftOutWithoutTalking", chosen.left_out},
           {"message", json_member(reply.value(), "message")},
           {"next",
            "Follow transcription_status with this folder (waitSec up to 50) until status is "
            "done or failed, then read each file with get_source_transcript (folder and file)."},
           {"runId", run_id}});
}

Result<Json> footage_run_status(const std::string& folder, double wait_sec) {
  const auto until = wait_deadline(wait_sec);
  const auto ask = []() -> Result<Json> {
    auto reply = send_app_request(Json{{"command", "files_transcription_status"}}, 10);
    if (!reply) return Failure{reply.error()};
    return json_member(reply.value(), "data");
  };
  auto first = ask();
  if (!first) return Failure{first.error()};
  auto last = poll_while(until, std::move(first.value()), ask,
                         [](const Json& data) { return json_member(data, "status") == "running"; });
  if (!last) return Failure{last.error()};
  const Json& data = last.value();
  Json result{{"detail", json_member(data, "detail")},
              {"fraction", json_member(data, "fraction")},
              {"status", json_member(data, "status")}};
  if (const Json& error = json_member(data, "error"); !error.is_null()) result["error"] = error;

  const Json& run_id = json_member(data, "runId");
  const std::string id = run_id.is_string() ? run_id.get<std::string>() : std::string();
  const Json runs = read_footage_runs();
  const Json& run = json_member(runs, id);
  const Json& run_folder = json_member(run, "folder");
  if (run.is_object() && !run.empty() && run_folder.is_string()) {
    if (!same_footage_folder(run_folder.get<std::string>(), folder)) {
      result["message"] = "The footage transcription Lumenquill is running is for " +
                          run_folder.get<std::string>() + ", not this folder.";
    } else if (const Json& files = json_member(data, "files");
               files.is_array() && json_member(data, "status") != "running") {
      auto saved = save_ended_run(fs::path(folder), id, run, files);
      if (!saved) return Failure{saved.error()};
      result.update(saved.value());
    }
  } else if (json_member(data, "status") == "idle") {
    result["message"] = "No footage transcription is running. Start one with transcribe_footage.";
  }
  auto counts = folder_transcripts(fs::path(folder));
  if (!counts) return Failure{counts.error()};
  result["folderTranscripts"] = std::move(counts.value());
  return json_text_result(std::move(result));
}

}  // namespace lq::agent
