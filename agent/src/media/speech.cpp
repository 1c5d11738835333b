#include "media/speech.h"

#include <cmath>

#include "common/helpers.h"
#include "media/inspection.h"
#include "media/media.h"
#include "media/transcripts.h"

namespace lq::agent {

namespace {

// The answer's figure when it is a JSON number; a NaN never passes a threshold.
bool at_least(const Json& answer, std::string_view key, double threshold) {
  const Json& value = json_member(answer, key);
  return value.is_number() && value.get<double>() >= threshold;
}

std::string speech_label_of(const Json& answer) {
  if (at_least(answer, "confidentSec", 1.0)) return "talking";
  if (at_least(answer, "speechSec", 1.5) && at_least(answer, "meanProbability", 0.7)) {
    return "talking";
  }
  if (at_least(answer, "speechSec", 1.0)) return "background";
  return "none";
}

}  // namespace

Json read_speech_store(const std::filesystem::path& folder) {
  return read_footage_store(folder, kSpeechFile, kMaxSpeechBytes);
}

void speech_stats(Json& store, const std::string& file, std::uint64_t size_bytes,
                  double duration_sec, const std::optional<Json>& answer) {
  Json entry{{"durationSec", finite_or_null(duration_sec)},
             {"model", std::string(kSpeechModel)},
             {"sizeBytes", size_bytes}};
  if (!answer) {
    entry["label"] = "noSound";
  } else {
    for (const char* key : {"durationSec", "speechSec", "confidentSec", "meanProbability",
                            "longestSec", "segments"}) {
      const Json& value = json_member(*answer, key);
      if (!value.is_null()) entry[key] = value;
    }
    entry["label"] = speech_label_of(*answer);
  }
  store["files"][file] = std::move(entry);
}

void speech_entry(Json& store, const std::string& file, std::uint64_t size_bytes,
                  double duration_sec, const std::string& error) {
  store["files"][file] = Json{{"durationSec", finite_or_null(duration_sec)},
                              {"error", error},
                              {"label", "unchecked"},
                              {"model", std::string(kSpeechModel)},
                              {"sizeBytes", size_bytes}};
}

std::optional<std::string> speech_label(const Json& store, std::string_view file,
                                        std::uint64_t size_bytes) {
  const Json& entry = json_member(json_member(store, "files"), file);
  const Json& size = json_member(entry, "sizeBytes");
  const Json& label = json_member(entry, "label");
  if (!is_unsigned_integer(size) || size.get<std::uint64_t>() != size_bytes ||
      json_member(entry, "model") != std::string(kSpeechModel) || !label.is_string()) {
    return std::nullopt;
  }
  return label.get<std::string>();
}

std::optional<std::vector<std::string>> talking_clips(const Json& store,
                                                      const std::vector<FolderVideoFile>& files) {
  std::vector<std::string> talking;
  for (const auto& file : files) {
    const auto label = speech_label(store, file.name, file.size_bytes);
    if (!label) return std::nullopt;
    if (*label == "talking") talking.push_back(file.name);
  }
  return talking;
}

bool skip_clip_transcription(const Json& brief, const Json& store, std::string_view file,
                             std::uint64_t size_bytes) {
  if (json_member(brief, "transcribeClips") != "talking") return false;
  const auto label = speech_label(store, file, size_bytes);
  return label && (*label == "none" || *label == "noSound" || *label == "background");
}

bool clip_transcription_settled(const Json& transcripts, const Json& analysis, const Json& speech,
                                std::string_view file, std::uint64_t size_bytes) {
  const std::string status = footage_transcript_status(transcripts, file, size_bytes);
  if (status == "done" || status == "noAudio") return true;
  return skip_clip_transcription(json_member(analysis, "brief"), speech, file, size_bytes);
}

}  // namespace lq::agent
