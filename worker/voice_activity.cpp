#include "voice_activity.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

namespace lq::worker {

namespace {

double ramp(double value, double start, double full) {
  if (full <= start) return value >= full ? 1.0 : 0.0;
  return std::clamp((value - start) / (full - start), 0.0, 1.0);
}

void read_setting(const nlohmann::json& file, const char* key, double& value) {
  const auto it = file.find(key);
  if (it != file.end() && it->is_number()) value = it->get<double>();
}

}  // namespace

std::variant<VoiceActivitySettings, std::string> read_voice_activity_settings(
    const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "cannot open the voice-activity settings " + path.string();
  const nlohmann::json file = nlohmann::json::parse(in, nullptr, false);
  if (!file.is_object()) return "the voice-activity settings are not a JSON object";
  VoiceActivitySettings settings;
  read_setting(file, "frameMs", settings.frame_ms);
  read_setting(file, "floorDb", settings.floor_db);
  read_setting(file, "riseStartDb", settings.rise_start_db);
  read_setting(file, "riseFullDb", settings.rise_full_db);
  read_setting(file, "swingStartDb", settings.swing_start_db);
  read_setting(file, "swingFullDb", settings.swing_full_db);
  read_setting(file, "swingWindowMs", settings.swing_window_ms);
  read_setting(file, "speechProbability", settings.speech_probability);
  read_setting(file, "confidentProbability", settings.confident_probability);
  read_setting(file, "bridgeMs", settings.bridge_ms);
  read_setting(file, "minSegmentMs", settings.min_segment_ms);
  if (!(settings.frame_ms >= 1)) return "the voice-activity settings need frameMs of 1 or more";
  return settings;
}

VoiceActivity measure_voice_activity(std::span<const float> samples,
                                     const VoiceActivitySettings& settings) {
  VoiceActivity activity;
  activity.duration_sec = static_cast<double>(samples.size()) / kVoiceRate;
  const auto frame = static_cast<std::size_t>(settings.frame_ms * kVoiceRate / 1000.0);
  const std::size_t frames = frame == 0 ? 0 : samples.size() / frame;
  if (frames == 0) return activity;
  const double frame_sec = static_cast<double>(frame) / kVoiceRate;

  std::vector<double> level(frames);
  for (std::size_t f = 0; f < frames; ++f) {
    double power = 0;
    for (std::size_t i = f * frame; i < (f + 1) * frame; ++i) {
      const double s = std::isfinite(samples[i]) ? samples[i] : 0.0;
      power += s * s;
    }
    level[f] = 10 * std::log10(power / static_cast<double>(frame) + 1e-12);
  }
  // The quiet floor: the level of the quietest tenth of the frames, but never louder than the
  // settings' floor, so a sound that is loud throughout still has its quiet reference.
  std::vector<double> sorted = level;
  std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(frames / 10),
                   sorted.end());
  const double floor = std::min(sorted[frames / 10], settings.floor_db);

  const auto half_window =
      static_cast<std::size_t>(settings.swing_window_ms / settings.frame_ms / 2);
  std::vector<double> probability(frames);
  for (std::size_t f = 0; f < frames; ++f) {
    const std::size_t from = f > half_window ? f - half_window : 0;
    const std::size_t to = std::min(frames, f + half_window + 1);
    double mean = 0;
    for (std::size_t i = from; i < to; ++i) mean += level[i];
    mean /= static_cast<double>(to - from);
    double spread = 0;
    for (std::size_t i = from; i < to; ++i) spread += (level[i] - mean) * (level[i] - mean);
    const double swing = std::sqrt(spread / static_cast<double>(to - from));
    probability[f] = ramp(level[f] - floor, settings.rise_start_db, settings.rise_full_db) *
                     ramp(swing, settings.swing_start_db, settings.swing_full_db);
  }

  // Speech frames, with pauses shorter than the bridge filled in, then segments of some length.
  std::vector<bool> speech(frames);
  for (std::size_t f = 0; f < frames; ++f)
    speech[f] = probability[f] >= settings.speech_probability;
  const auto bridge = static_cast<std::size_t>(settings.bridge_ms / settings.frame_ms);
  for (std::size_t f = 0; f < frames;) {
    if (speech[f]) {
      ++f;
      continue;
    }
    std::size_t end = f;
    while (end < frames && !speech[end]) ++end;
    if (f > 0 && end < frames && end - f <= bridge)
      std::fill(speech.begin() + f, speech.begin() + end, true);
    f = end;
  }
  const auto min_frames = static_cast<std::size_t>(settings.min_segment_ms / settings.frame_ms);
  double probability_sum = 0;
  std::size_t speech_frames = 0;
  for (std::size_t f = 0; f < frames;) {
    if (!speech[f]) {
      ++f;
      continue;
    }
    std::size_t end = f;
    while (end < frames && speech[end]) ++end;
    const std::size_t length = end - f;
    if (length >= std::max<std::size_t>(min_frames, 1)) {
      ++activity.segments;
      activity.longest_sec =
          std::max(activity.longest_sec, static_cast<double>(length) * frame_sec);
      speech_frames += length;
      for (std::size_t i = f; i < end; ++i) {
        probability_sum += probability[i];
        if (probability[i] >= settings.confident_probability) activity.confident_sec += frame_sec;
      }
    }
    f = end;
  }
  activity.speech_sec = static_cast<double>(speech_frames) * frame_sec;
  activity.mean_probability =
      speech_frames == 0 ? 0.0 : probability_sum / static_cast<double>(speech_frames);
  return activity;
}

// The decoded files are little-endian, as the machines this worker is built for are.
static_assert(std::endian::native == std::endian::little);

std::variant<std::vector<float>, std::string> read_f32_samples(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "cannot open " + path.string();
  const std::string bytes{std::istreambuf_iterator<char>(in), {}};
  if (bytes.size() % sizeof(float) != 0) return "the sound file ends inside a sample";
  std::vector<float> samples(bytes.size() / sizeof(float));
  std::memcpy(samples.data(), bytes.data(), bytes.size());
  return samples;
}

}  // namespace lq::worker
