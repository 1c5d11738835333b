#include "media/speech_check.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "common/helpers.h"
#include "media/libav.h"
#include "media/media.h"
#include "media/speech.h"
#include "media/transcripts.h"
#include "os/process.h"
#include "os_error.h"
#include "wall_clock.h"

namespace lq::agent {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kWorkerName = "offline-speech-host";
constexpr const char* kLabels[] = {"talking", "background", "none", "noSound", "unchecked"};
// The worker runs until it ends; the bound only keeps a wedged run from holding the server for
// ever.
constexpr std::chrono::hours kWorkerRunLimit{24};

struct SpeechWorker {
  fs::path program;
  fs::path model;
};

Result<SpeechWorker> find_speech_worker(const ProgramFolders& program_folders) {
  const auto folders = program_folders();
  if (!folders) return Failure{folders.error()};
  for (const fs::path& folder : folders.value()) {
    for (const fs::path& resources :
         {folder / "resources", folder / ".." / "Resources" / "resources"}) {
      SpeechWorker worker{resources / kWorkerName / kWorkerName,
                          resources / kWorkerName / "speech" / "voice_activity.json"};
      if (is_regular(worker.program) && is_regular(worker.model)) return worker;
    }
  }
  return Failure{"Lumenquill's speech check is not installed with this copy of the app."};
}

struct DecodeOutcome {
  enum class Kind { failed, no_sound, decoded } kind = Kind::failed;
  std::string message;
  double duration_sec = 0;
};

// The sound streams of a file. A camera can record each microphone as a stream of its own, with
// the voice on any of them.
std::size_t sound_stream_count(const std::string& path, double seconds) {
  const auto report = libav::probe_report(path, run_limit_for(seconds));
  if (!report) return 1;
  const Json& streams = json_member(report.value(), "streams");
  if (!streams.is_array()) return 1;
  return static_cast<std::size_t>(std::count_if(streams.begin(), streams.end(), [](const Json& s) {
    return json_member(s, "codec_type") == "audio";
  }));
}

// What ffmpeg is to hear: the one sound stream, or all of them mixed as they are (so a voice on
// one stream beside a microphone left off keeps its level).
std::vector<std::string> heard_sound(std::size_t streams) {
  if (streams < 2) return {"-map", "0:a:0"};
  std::string graph;
  std::string inputs;
  for (std::size_t i = 0; i < streams; ++i) {
    const std::string label = "[a" + std::to_string(i) + "]";
    graph += "[0:a:" + std::to_string(i) + "]aformat=channel_layouts=mono" + label + ";";
    inputs += label;
  }
  graph += inputs + "amix=inputs=" + std::to_string(streams) + ":normalize=0[heard]";
  return {"-filter_complex", graph, "-map", "[heard]"};
}

DecodeOutcome decode_sound(const fs::path& folder, const fs::path& scratch,
                           const FolderVideoFile& file, std::size_t position) {
  const auto path = media_path_string(folder / file.name);
  if (!path) return {DecodeOutcome::Kind::failed, path.error()};
  const auto probe = probe_media_cached(path.value());
  if (!probe) return {DecodeOutcome::Kind::failed, probe.error()};
  const Json& info = probe.value().info;
  const Json& duration = json_member(info, "duration");
  const double seconds = duration.is_number() ? duration.get<double>() : 0;
  if (json_member(info, "hasAudio") != true) return {DecodeOutcome::Kind::no_sound, {}, seconds};
  const fs::path output = scratch / (std::to_string(position) + ".f32");
  std::vector<std::string> args{"-hide_banner", "-loglevel", "error",
                                "-nostdin",     "-i",        ffmpeg_file_input(path.value())};
  const std::vector<std::string> heard = heard_sound(sound_stream_count(path.value(), seconds));
  args.insert(args.end(), heard.begin(), heard.end());
  args.insert(args.end(), {"-vn", "-sn", "-dn", "-ac", "1", "-ar", "16000", "-f", "f32le", "-y",
                           output.string()});
  const auto run = sidecar_tool("ffmpeg", args, run_limit_for(seconds));
  if (!run) return {DecodeOutcome::Kind::failed, run.error()};
  return {DecodeOutcome::Kind::decoded, {}, seconds};
}

// Decodes the chunk's files on up to six threads, each taking the next file until none is left.
std::vector<DecodeOutcome> decode_chunk(const fs::path& folder, const fs::path& scratch,
                                        const std::vector<FolderVideoFile>& chunk) {
  std::vector<DecodeOutcome> outcomes(chunk.size());
  std::mutex mutex;
  std::atomic<std::size_t> next{0};
  {
    std::vector<std::jthread> threads;
    for (std::size_t t = 0; t < std::min(kSpeechDecodeThreads, chunk.size()); ++t) {
      threads.emplace_back([&] {
        for (std::size_t i = next.fetch_add(1); i < chunk.size(); i = next.fetch_add(1)) {
          DecodeOutcome outcome = decode_sound(folder, scratch, chunk[i], i);
          std::lock_guard lock(mutex);
          outcomes[i] = std::move(outcome);
        }
      });
    }
  }
  return outcomes;
}

// The position a worker line is about: the stem of its "input" as a decimal number.
std::optional<std::size_t> line_index(const Json& line) {
  const Json& input = json_member(line, "input");
  if (!input.is_string()) return std::nullopt;
  const std::string stem = fs::path(input.get<std::string>()).stem().string();
  if (stem.empty() || stem.size() > 18 ||
      stem.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  return static_cast<std::size_t>(std::stoull(stem));
}

std::string last_line(std::string_view text) {
  if (text.ends_with('\n')) text.remove_suffix(1);
  if (text.ends_with('\r')) text.remove_suffix(1);
  const auto start = text.rfind('\n');
  return std::string(start == std::string_view::npos ? text : text.substr(start + 1));
}

struct DecodedFile {
  std::size_t position = 0;
  double duration_sec = 0;
};

// Runs the worker over the chunk's decoded files and records what it said of each.
std::optional<std::string> measure_chunk(Json& store, const SpeechWorker& worker,
                                         const fs::path& scratch,
                                         const std::vector<FolderVideoFile>& chunk,
                                         const std::vector<DecodedFile>& decoded) {
  std::string list;
  for (const DecodedFile& file : decoded) {
    if (!list.empty()) list += '\n';
    list += (scratch / (std::to_string(file.position) + ".f32")).string();
  }
  const fs::path inputs = scratch / "inputs.txt";
  {
    std::ofstream out(inputs, std::ios::binary);
    out << list;
    if (!out.flush()) return os_error_text(errno);
  }

  const os::ProgramRun run = os::run_program(
      worker.program, {"speech", "--model", worker.model.string(), "--list", inputs.string()},
      kWorkerRunLimit);
  if (run.start_error != 0) {
    return "The speech check could not start: " + os_error_text(run.start_error);
  }
  std::map<std::size_t, Json> kept;
  std::optional<std::string> own_failure;
  for (std::size_t start = 0; start < run.out.size();) {
    std::size_t end = run.out.find('\n', start);
    if (end == std::string::npos) end = run.out.size();
    std::string_view text(run.out.data() + start, end - start);
    start = end + 1;
    if (text.ends_with('\r')) text.remove_suffix(1);
    const auto line = read_json(text);
    if (!line) continue;
    const Json& type = json_member(*line, "type");
    if (!type.is_string()) continue;
    const auto index = line_index(*line);
    if (index && (type == "result" || type == "error")) {
      kept[*index] = *line;
    } else if (!index && type == "error") {
      const Json& message = json_member(*line, "message");
      own_failure = message.is_string() ? std::optional(message.get<std::string>()) : std::nullopt;
    }
  }
  if (kept.empty()) {
    const std::string reason =
        own_failure ? *own_failure : (run.err.empty() ? "no output" : last_line(run.err));
    return "The speech check failed (" + reason + ").";
  }
  for (const DecodedFile& file : decoded) {
    const FolderVideoFile& video = chunk[file.position];
    const auto it = kept.find(file.position);
    if (it == kept.end()) {
      speech_entry(store, video.name, video.size_bytes, file.duration_sec,
                   "the speech check stopped before this clip");
    } else if (json_member(it->second, "type") == "result") {
      speech_stats(store, video.name, video.size_bytes, file.duration_sec, it->second);
    } else {
      const Json& message = json_member(it->second, "message");
      speech_entry(store, video.name, video.size_bytes, file.duration_sec,
                   message.is_string() ? message.get<std::string>() : "unreadable sound");
    }
  }
  return std::nullopt;
}

std::optional<std::string> check_chunk(Json& store, const fs::path& folder,
                                       const SpeechWorker& worker,
                                       const std::vector<FolderVideoFile>& chunk) {
  const fs::path scratch =
      fs::temp_directory_path() / ("lumenquill-speech-" + std::to_string(os::own_process_id()) +
                                   "-" + std::to_string(now_unix_ms()));
  std::error_code error;
  fs::create_directories(scratch, error);
  if (error) return os_error_text(error.value());

  std::vector<DecodedFile> decoded;
  const std::vector<DecodeOutcome> outcomes = decode_chunk(folder, scratch, chunk);
  for (std::size_t i = 0; i < chunk.size(); ++i) {
    const DecodeOutcome& outcome = outcomes[i];
    switch (outcome.kind) {
      case DecodeOutcome::Kind::failed:
        speech_entry(store, chunk[i].name, chunk[i].size_bytes, 0, outcome.message);
        break;
      case DecodeOutcome::Kind::no_sound:
        speech_stats(store, chunk[i].name, chunk[i].size_bytes, outcome.duration_sec, std::nullopt);
        break;
      case DecodeOutcome::Kind::decoded:
        decoded.push_back({i, outcome.duration_sec});
        break;
    }
  }
  std::optional<std::string> failure;
  if (!decoded.empty()) failure = measure_chunk(store, worker, scratch, chunk, decoded);
  fs::remove_all(scratch, error);
  return failure;
}

double share(double part, double total) {
  return total > 0 ? part / total : 0;
}

Json rounded(double value) {
  if (!std::isfinite(value)) return nullptr;
  return std::round(value * 100) / 100;
}

}  // namespace

Result<Json> check_speech(const fs::path& folder, const std::vector<FolderVideoFile>& files,
                          const ProgramFolders& program_folders) {
  Json store = read_speech_store(folder);
  std::vector<FolderVideoFile> unchecked;
  for (const FolderVideoFile& file : files) {
    if (!speech_label(store, file.name, file.size_bytes)) unchecked.push_back(file);
  }
  if (unchecked.empty()) return speech_check_summary(store, files);

  const auto worker = find_speech_worker(program_folders);
  if (!worker) return Failure{worker.error()};
  for (std::size_t start = 0; start < unchecked.size(); start += kSpeechChunkFiles) {
    const auto last = std::min(unchecked.size(), start + kSpeechChunkFiles);
    const std::vector<FolderVideoFile> chunk(unchecked.begin() + static_cast<std::ptrdiff_t>(start),
                                             unchecked.begin() + static_cast<std::ptrdiff_t>(last));
    if (auto failure = check_chunk(store, folder, worker.value(), chunk)) {
      return Failure{std::move(*failure)};
    }
  }
  Json kept = Json::object();
  for (const FolderVideoFile& file : files) {
    if (const Json& entry = json_member(store["files"], file.name); !entry.is_null()) {
      kept[file.name] = entry;
    }
  }
  store["files"] = std::move(kept);
  if (auto error = write_compact_store(folder, kSpeechFile, store)) {
    return Failure{std::move(*error)};
  }
  return speech_check_summary(store, files);
}

Json speech_check_summary(const Json& store, const std::vector<FolderVideoFile>& files) {
  std::map<std::string, Json> groups;
  double counted = 0;
  double total = 0;
  double talking_length = 0;
  double talking_speech = 0;
  const auto seconds = [](const Json& value) {
    return value.is_number() ? value.get<double>() : 0.0;
  };
  for (const FolderVideoFile& file : files) {
    const std::string label = speech_label(store, file.name, file.size_bytes).value_or("unchecked");
    groups[label].push_back(file.name);
    if (label == "unchecked") continue;
    const Json& entry = json_member(json_member(store, "files"), file.name);
    counted += 1;
    total += seconds(json_member(entry, "durationSec"));
    if (label == "talking") {
      talking_length += seconds(json_member(entry, "durationSec"));
      talking_speech += seconds(json_member(entry, "speechSec"));
    }
  }
  const double talking_files =
      groups.contains("talking") ? static_cast<double>(groups["talking"].size()) : 0;
  const double lo = share(talking_speech, total);
  const double hi = share(talking_length, total);
  const bool talking = counted > 0 && talking_files / counted >= 0.9 && lo >= 0.4 && hi >= 0.9;
  Json clips = Json::object();
  for (const char* label : kLabels) {
    if (groups.contains(label)) clips[label] = groups[label];
  }
  return Json{{"clips", std::move(clips)},
              {"contentType", talking ? "talking" : (hi <= 0.25 ? "nonverbal" : "hybrid")},
              {"speechShareOfLength", rounded(lo)},
              {"talkingShareOfLength", rounded(hi)}};
}

}  // namespace lq::agent
