// The worker's voice-activity check: how much of a stretch of 16 kHz mono sound is somebody
// talking. WebRTC's voice activity detector (its Gaussian-mixture model over six sub-bands, as the
// audio processing library ships it) finds the 10 ms frames that hold voice-like sound. That model
// answers yes to almost anything loud and changing, music and noise alike, so each frame's
// probability also asks what sets talk apart: the sound around it is voiced for a share of the
// time (noise is not), and the pitch of those voiced stretches glides as a speaking voice does,
// where a tone, a plucked or held note and a chord keep theirs steady. Frames above the speech
// probability form segments (short pauses inside speech bridged, blips dropped).
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "pitch_track.h"

namespace lq::worker {

inline constexpr int kVoiceRate = 16000;

// The detector's settings, read from its settings file; a key left out keeps its default.
struct VoiceActivitySettings {
  // WebRTC's likelihood of calling a frame voice, 0 (very low) to 3 (high); the higher ones call
  // a steady tone voice too.
  int likelihood = 1;
  PitchSettings pitch;
  // Two voiced frames belong to one pitch run while each step between them stays within this.
  double jump_semitones = 1.5;
  // The glide of a frame: how far the pitch moved since the frame this long before, in one run.
  double glide_span_ms = 50;
  // The stretch around each frame whose voiced share and median glide decide its probability.
  double window_ms = 500;
  double voiced_share_start = 0.05;
  double voiced_share_full = 0.2;
  double glide_start_semitones = 0.03;
  double glide_full_semitones = 0.15;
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

// The measure, or the reason the detector could not run.
std::variant<VoiceActivity, std::string> measure_voice_activity(
    std::span<const float> samples, const VoiceActivitySettings& settings);

// The samples of a headerless 32-bit float little-endian file, or the reason it cannot be read.
std::variant<std::vector<float>, std::string> read_f32_samples(const std::filesystem::path& path);

}  // namespace lq::worker
