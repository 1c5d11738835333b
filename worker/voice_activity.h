// The worker's voice-activity check: how much of a stretch of 16 kHz mono sound is somebody
// talking. Each 20 ms frame gets a probability from two cues: how far it rises above the sound's
// quiet floor, and how much the loudness swings around it, as it does from syllable to syllable in
// speech and never in a steady hum or tone. Frames above the speech probability form segments
// (short pauses inside speech bridged, blips dropped).
#pragma once

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace lq::worker {

inline constexpr int kVoiceRate = 16000;

// The detector's settings, read from its settings file; a key left out keeps its default.
struct VoiceActivitySettings {
  double frame_ms = 20;
  // Below this level every frame counts as quiet, however quiet the whole sound is.
  double floor_db = -45;
  // Rise above the floor at which the loudness cue starts and at which it is full.
  double rise_start_db = 6;
  double rise_full_db = 18;
  // Loudness swing (standard deviation in dB over `swing_window_ms`) at which the swing cue
  // starts and at which it is full.
  double swing_start_db = 1.5;
  double swing_full_db = 4.5;
  double swing_window_ms = 340;
  double speech_probability = 0.5;
  double confident_probability = 0.8;
  double bridge_ms = 300;
  double min_segment_ms = 100;
};

// The settings of a settings file (a JSON object), or the reason it cannot be used.
std::variant<VoiceActivitySettings, std::string> read_voice_activity_settings(
    const std::filesystem::path& path);

struct VoiceActivity {
  double duration_sec = 0;
  double speech_sec = 0;
  double confident_sec = 0;
  double mean_probability = 0;
  double longest_sec = 0;
  std::uint64_t segments = 0;
};

VoiceActivity measure_voice_activity(std::span<const float> samples,
                                     const VoiceActivitySettings& settings);

// The samples of a headerless 32-bit float little-endian file, or the reason it cannot be read.
std::variant<std::vector<float>, std::string> read_f32_samples(const std::filesystem::path& path);

}  // namespace lq::worker
