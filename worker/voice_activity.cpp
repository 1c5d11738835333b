#include "voice_activity.h"

#include <webrtc/modules/audio_processing/include/audio_processing.h>
#include <webrtc/modules/interface/module_common_types.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>

#include "contract/speech_pack.h"

namespace lq::worker {

static_assert(kVoiceActivityDetector.starts_with("webrtc-vad-" LQ_WEBRTC_AUDIO_VERSION "+"),
              "the detector tag must name the WebRTC audio processing release built with");

namespace {

constexpr double kFrameSec = static_cast<double>(kPitchFrameSamples) / kVoiceRate;
constexpr double kFrameMs = 1000 * kFrameSec;

double ramp(double value, double start, double full) {
  if (full <= start) return value >= full ? 1.0 : 0.0;
  return std::clamp((value - start) / (full - start), 0.0, 1.0);
}

void read_setting(const nlohmann::json& file, const char* key, double& value) {
  const auto it = file.find(key);
  if (it != file.end() && it->is_number()) value = it->get<double>();
}

std::size_t frames_of(double ms) {
  return static_cast<std::size_t>(std::max(0.0, std::round(ms / kFrameMs)));
}

// WebRTC's voice decision for every whole 10 ms frame.
std::variant<std::vector<bool>, std::string> webrtc_voice_frames(std::span<const float> samples,
                                                                 int likelihood) {
  const std::unique_ptr<webrtc::AudioProcessing> processing(webrtc::AudioProcessing::Create());
  if (!processing) return "the voice activity detector could not start";
  webrtc::VoiceDetection& detector = *processing->voice_detection();
  if (detector.Enable(true) != webrtc::AudioProcessing::kNoError ||
      detector.set_likelihood(static_cast<webrtc::VoiceDetection::Likelihood>(likelihood)) !=
          webrtc::AudioProcessing::kNoError) {
    return "the voice activity detector refused its settings";
  }
  std::vector<bool> voice(samples.size() / kPitchFrameSamples);
  webrtc::AudioFrame frame;
  for (std::size_t f = 0; f < voice.size(); ++f) {
    frame.UpdateFrame(0, 0, nullptr, kPitchFrameSamples, kVoiceRate,
                      webrtc::AudioFrame::kNormalSpeech, webrtc::AudioFrame::kVadUnknown, 1);
    for (std::size_t i = 0; i < kPitchFrameSamples; ++i) {
      const float s = samples[f * kPitchFrameSamples + i];
      frame.data_[i] = static_cast<std::int16_t>(
          std::lround(std::isfinite(s) ? std::clamp(s, -1.0f, 1.0f) * 32767.0f : 0.0f));
    }
    if (processing->ProcessStream(&frame) != webrtc::AudioProcessing::kNoError) {
      return "the voice activity detector failed on the sound";
    }
    voice[f] = detector.stream_has_voice();
  }
  return voice;
}

// Each frame's probability of being talk, from WebRTC's decisions and the pitch around it.
std::vector<double> talk_probabilities(std::span<const float> samples,
                                       const std::vector<bool>& voice,
                                       const VoiceActivitySettings& settings) {
  const std::size_t frames = voice.size();
  const std::vector<PitchFrame> pitch = track_pitch(samples, voice, settings.pitch);
  std::vector<double> semitones(frames, 0.0);
  std::vector<bool> voiced(frames, false);
  for (std::size_t f = 0; f < frames; ++f) {
    voiced[f] = voice[f] && pitch[f].aperiodicity < settings.pitch.dip_threshold &&
                pitch[f].f0_hz >= settings.pitch.min_hz && pitch[f].f0_hz <= settings.pitch.max_hz;
    if (voiced[f]) semitones[f] = 12 * std::log2(pitch[f].f0_hz / settings.pitch.min_hz);
  }
  // Runs of voiced frames whose pitch moves smoothly; a jump (an octave error, the next note)
  // starts a new run, so a change of note is not taken for a glide.
  std::vector<std::size_t> run(frames, 0);
  std::size_t runs = 0;
  for (std::size_t f = 0; f < frames; ++f) {
    if (!voiced[f]) continue;
    const bool joins = f > 0 && voiced[f - 1] &&
                       std::fabs(semitones[f] - semitones[f - 1]) <= settings.jump_semitones;
    run[f] = joins ? runs : ++runs;
  }
  const std::size_t span = std::max<std::size_t>(1, frames_of(settings.glide_span_ms));
  std::vector<double> glide(frames, -1.0);  // -1: no glide measured at this frame
  for (std::size_t f = span; f < frames; ++f) {
    if (voiced[f] && voiced[f - span] && run[f] == run[f - span]) {
      glide[f] = std::fabs(semitones[f] - semitones[f - span]);
    }
  }

  const std::size_t half_window = frames_of(settings.window_ms) / 2;
  std::vector<double> probability(frames, 0.0);
  std::vector<double> glides;
  for (std::size_t f = 0; f < frames; ++f) {
    if (!voice[f]) continue;
    const std::size_t from = f > half_window ? f - half_window : 0;
    const std::size_t to = std::min(frames, f + half_window + 1);
    std::size_t voiced_frames = 0;
    glides.clear();
    for (std::size_t i = from; i < to; ++i) {
      if (voiced[i]) ++voiced_frames;
      if (glide[i] >= 0) glides.push_back(glide[i]);
    }
    // The median glide: a voice glides through most of its voiced stretch, while the few steps
    // of a tone's wobble or a note's attack do not move it.
    double median_glide = 0;
    if (!glides.empty()) {
      const auto middle = glides.begin() + static_cast<std::ptrdiff_t>(glides.size() / 2);
      std::nth_element(glides.begin(), middle, glides.end());
      median_glide = *middle;
    }
    const double share = static_cast<double>(voiced_frames) / static_cast<double>(to - from);
    probability[f] =
        ramp(share, settings.voiced_share_start, settings.voiced_share_full) *
        ramp(median_glide, settings.glide_start_semitones, settings.glide_full_semitones);
  }
  return probability;
}

}  // namespace

std::variant<VoiceActivitySettings, std::string> read_voice_activity_settings(
    const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "cannot open the voice-activity settings " + path.string();
  const nlohmann::json file = nlohmann::json::parse(in, nullptr, false);
  if (!file.is_object()) return "the voice-activity settings are not a JSON object";
  VoiceActivitySettings settings;
  double likelihood = settings.likelihood;
  read_setting(file, "likelihood", likelihood);
  read_setting(file, "pitchMinHz", settings.pitch.min_hz);
  read_setting(file, "pitchMaxHz", settings.pitch.max_hz);
  read_setting(file, "dipThreshold", settings.pitch.dip_threshold);
  read_setting(file, "jumpSemitones", settings.jump_semitones);
  read_setting(file, "glideSpanMs", settings.glide_span_ms);
  read_setting(file, "windowMs", settings.window_ms);
  read_setting(file, "voicedShareStart", settings.voiced_share_start);
  read_setting(file, "voicedShareFull", settings.voiced_share_full);
  read_setting(file, "glideStartSemitones", settings.glide_start_semitones);
  read_setting(file, "glideFullSemitones", settings.glide_full_semitones);
  read_setting(file, "speechProbability", settings.speech_probability);
  read_setting(file, "confidentProbability", settings.confident_probability);
  read_setting(file, "bridgeMs", settings.bridge_ms);
  read_setting(file, "minSegmentMs", settings.min_segment_ms);
  if (!(likelihood >= 0 && likelihood <= 3 && likelihood == std::floor(likelihood))) {
    return "the voice-activity settings need a likelihood of 0, 1, 2 or 3";
  }
  settings.likelihood = static_cast<int>(likelihood);
  // The tracker searches 8 kHz sound, so a pitch above 4 kHz cannot be found.
  if (!(settings.pitch.min_hz > 0 && settings.pitch.min_hz < settings.pitch.max_hz &&
        settings.pitch.max_hz <= 4000)) {
    return "the voice-activity settings need 0 < pitchMinHz < pitchMaxHz <= 4000";
  }
  return settings;
}

std::variant<VoiceActivity, std::string> measure_voice_activity(
    std::span<const float> samples, const VoiceActivitySettings& settings) {
  VoiceActivity activity;
  activity.duration_sec = static_cast<double>(samples.size()) / kVoiceRate;
  auto voice = webrtc_voice_frames(samples, settings.likelihood);
  if (const auto* error = std::get_if<std::string>(&voice)) return *error;
  const std::vector<double> probability =
      talk_probabilities(samples, std::get<std::vector<bool>>(voice), settings);
  const std::size_t frames = probability.size();

  // Speech frames, with pauses shorter than the bridge filled in, then segments of some length.
  std::vector<bool> speech(frames);
  for (std::size_t f = 0; f < frames; ++f) {
    speech[f] = probability[f] >= settings.speech_probability;
  }
  const std::size_t bridge = frames_of(settings.bridge_ms);
  for (std::size_t f = 0; f < frames;) {
    if (speech[f]) {
      ++f;
      continue;
    }
    std::size_t end = f;
    while (end < frames && !speech[end]) ++end;
    if (f > 0 && end < frames && end - f <= bridge) {
      std::fill(speech.begin() + static_cast<std::ptrdiff_t>(f),
                speech.begin() + static_cast<std::ptrdiff_t>(end), true);
    }
    f = end;
  }
  const std::size_t min_frames = std::max<std::size_t>(frames_of(settings.min_segment_ms), 1);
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
    if (length >= min_frames) {
      ++activity.segments;
      activity.longest_sec =
          std::max(activity.longest_sec, static_cast<double>(length) * kFrameSec);
      speech_frames += length;
      for (std::size_t i = f; i < end; ++i) {
        probability_sum += probability[i];
        if (probability[i] >= settings.confident_probability) activity.confident_sec += kFrameSec;
      }
    }
    f = end;
  }
  activity.speech_sec = static_cast<double>(speech_frames) * kFrameSec;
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
