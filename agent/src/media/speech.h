// The speech store beside the footage (".lumenquill/speech.json"): per video file, what the speech
// worker's voice-activity model measured and the label drawn from it (talking, background talk,
// no talk, no sound, not measured), valid while the file keeps its size and the model its version.
// Also the test of whether a clip still needs transcribing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json_text.h"
#include "contract/speech_pack.h"
#include "media/footage_folder.h"

namespace lq::agent {

inline constexpr std::string_view kSpeechFile = "speech.json";
inline constexpr std::string_view kSpeechModel = lq::kVoiceActivityDetector;
inline constexpr std::size_t kMaxSpeechBytes = 16u << 20;

// The stored document, or {"files": {}, "version": 1} for anything unusable. Never fails.
Json read_speech_store(const std::filesystem::path& folder);

// Records a measured entry from the worker's answer, or a "noSound" entry without one.
void speech_stats(Json& store, const std::string& file, std::uint64_t size_bytes,
                  double duration_sec, const std::optional<Json>& answer);
// Records an "unchecked" entry with the reason the file was not measured.
void speech_entry(Json& store, const std::string& file, std::uint64_t size_bytes,
                  double duration_sec, const std::string& error);

// The label of the file's current entry, or nothing.
std::optional<std::string> speech_label(const Json& store, std::string_view file,
                                        std::uint64_t size_bytes);

// The names labelled "talking", in the given order; nothing while any file has no current label.
std::optional<std::vector<std::string>> talking_clips(const Json& store,
                                                      const std::vector<FolderVideoFile>& files);

// True when a talking-only brief leaves the file untranscribed: its label is "none", "noSound"
// or "background".
bool skip_clip_transcription(const Json& brief, const Json& store, std::string_view file,
                             std::uint64_t size_bytes);

// True when the clip needs no further transcription: it is transcribed ("done" or "noAudio"),
// or the brief leaves it out.
bool clip_transcription_settled(const Json& transcripts, const Json& analysis, const Json& speech,
                                std::string_view file, std::uint64_t size_bytes);

}  // namespace lq::agent
