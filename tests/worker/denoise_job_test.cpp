// The worker's "denoise" job, run for real on the shipped settings: the cleaned sound takes the
// place of a clip's own under its picture, so each sample must come back where it went in; and
// the noise under speech's pauses, hiss or a room's rumble, must go while the speech keeps its
// level.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <numbers>
#include <string>
#include <vector>

#include "os/process.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path kDenoiser = fs::path(LQ_SPEECH_WORKER_DIR) / "offline-speech-host";
const fs::path kDenoiseSettings =
    fs::path(LQ_SPEECH_WORKER_DIR) / "denoise" / "dpdfnet2_48khz_hr.onnx";

constexpr std::size_t kRate = 48000;

void write_samples(const fs::path& file, const std::vector<float>& samples) {
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(samples.data()),
            static_cast<std::streamsize>(samples.size() * sizeof(float)));
}

std::vector<float> read_samples(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
  std::vector<float> samples(bytes.size() / sizeof(float));
  std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
  return samples;
}

std::size_t first_loud(const std::vector<float>& samples) {
  std::size_t i = 0;
  while (i < samples.size() && std::abs(samples[i]) < 0.05f) ++i;
  return i;
}

template <typename Sample>
double rms(const std::vector<Sample>& samples, std::size_t from, std::size_t to) {
  double sum = 0;
  for (std::size_t i = from; i < to; ++i) sum += double{samples[i]} * samples[i];
  return std::sqrt(sum / static_cast<double>(to - from));
}

// Runs the job from `samples` and gives back what it wrote.
std::vector<float> denoised(const lq::test::TempDir& folder, const std::vector<float>& samples) {
  const fs::path input = folder.path() / "noisy.f32";
  const fs::path output = folder.path() / "denoised.f32";
  write_samples(input, samples);
  const auto run = lq::os::run_program(kDenoiser,
                                       {"denoise", "--model", kDenoiseSettings.string(), "--input",
                                        input.string(), "--output", output.string()},
                                       120s);
  EXPECT_TRUE(run.succeeded()) << run.out;
  return read_samples(output);
}

// Silence, then a tone that starts at its crest on a known sample and lasts to the very end, so
// both a late start and a lost tail show.
TEST(DenoiseJob, TheCleanedSoundLinesUpWithItsInputSampleForSample) {
  lq::test::TempDir folder("lq-denoise-");
  constexpr std::size_t kOnset = 48017;
  std::vector<float> burst(kRate * 5 / 2, 0.0f);
  for (std::size_t i = kOnset; i < burst.size(); ++i) {
    const double t = static_cast<double>(i - kOnset) / kRate;
    burst[i] = static_cast<float>(0.5 * std::cos(2 * std::numbers::pi * 440 * t));
  }
  const fs::path input = folder.path() / "noisy.f32";
  const fs::path output = folder.path() / "denoised.f32";
  write_samples(input, burst);

  const auto run = lq::os::run_program(kDenoiser,
                                       {"denoise", "--model", kDenoiseSettings.string(), "--input",
                                        input.string(), "--output", output.string()},
                                       120s);
  ASSERT_TRUE(run.succeeded()) << run.out;
  std::string last_line = run.out.substr(0, run.out.find_last_not_of('\n') + 1);
  last_line = last_line.substr(last_line.rfind('\n') + 1);
  EXPECT_EQ(nlohmann::json::parse(last_line), nlohmann::json({{"type", "done"}}));

  const auto cleaned = read_samples(output);
  ASSERT_EQ(cleaned.size(), burst.size());
  EXPECT_EQ(first_loud(cleaned), kOnset);
  // The last 25 ms still hold the tone, not silence put in to make up the length.
  const std::size_t tail = burst.size() - kRate / 40;
  EXPECT_NEAR(rms(cleaned, tail, cleaned.size()), rms(burst, tail, burst.size()), 0.05);
}

// White hiss 40 dB under full scale throughout, with a tone in two stretches: the hiss alone, in
// the pause between them, is what tells its level. It comes out more than 10 dB down, and the
// tone as loud as it went in.
TEST(DenoiseJob, HissInAPauseGoesAndTheSoundAroundItStays) {
  lq::test::TempDir folder("lq-denoise-");
  std::vector<float> noisy(kRate * 6);
  std::uint32_t seed = 7;
  for (std::size_t i = 0; i < noisy.size(); ++i) {
    seed = seed * 1664525u + 1013904223u;
    const double hiss = (static_cast<double>(seed >> 8) / (1u << 24) * 2 - 1) * 0.0173;
    const bool toned = (i >= kRate && i < 2 * kRate) || (i >= 4 * kRate && i < 5 * kRate);
    const double tone = toned ? 0.25 * std::sin(2 * std::numbers::pi * 440 * i / kRate) : 0;
    noisy[i] = static_cast<float>(hiss + tone);
  }
  const auto cleaned = denoised(folder, noisy);
  ASSERT_EQ(cleaned.size(), noisy.size());
  const auto db = [](double level) { return 20 * std::log10(level); };
  const std::size_t pause = 5 * kRate / 2;
  const std::size_t pause_end = 7 * kRate / 2;
  EXPECT_LT(db(rms(cleaned, pause, pause_end)), db(rms(noisy, pause, pause_end)) - 10);
  EXPECT_NEAR(db(rms(cleaned, 4 * kRate + 4800, 5 * kRate - 4800)),
              db(rms(noisy, 4 * kRate + 4800, 5 * kRate - 4800)), 1);
}

std::vector<double> white_noise(std::size_t count, std::uint32_t seed) {
  std::vector<double> noise(count);
  for (double& sample : noise) {
    seed = seed * 1664525u + 1013904223u;
    sample = static_cast<double>(seed >> 8) / (1u << 24) * 2 - 1;
  }
  return noise;
}

// Takes out what lies under `hz`, 6 dB an octave for each pass.
void high_pass(std::vector<double>& sound, double hz, int passes) {
  const double keep = std::exp(-2 * std::numbers::pi * hz / kRate);
  for (int pass = 0; pass < passes; ++pass) {
    double last_in = 0, last_out = 0;
    for (double& sample : sound) {
      last_out = sample - last_in + keep * last_out;
      last_in = sample;
      sample = last_out;
    }
  }
}

void scale_to(std::vector<double>& sound, double rms_level) {
  double power = 0;
  for (const double sample : sound) power += sample * sample;
  const double gain = rms_level / std::sqrt(power / static_cast<double>(sound.size()));
  for (double& sample : sound) sample *= gain;
}

// A voice-like sound in two stretches, 1 to 2 s and 4 to 5 s of 6 s: 150 Hz and its harmonics to
// 3.75 kHz, 20 dB under full scale, with the breath of its consonants, a hiss above 3 kHz 34 dB
// under full scale.
std::vector<double> voice() {
  auto breath = white_noise(kRate * 6, 5);
  high_pass(breath, 3000, 3);
  scale_to(breath, 0.02);
  std::vector<double> voice(kRate * 6, 0.0);
  for (std::size_t i = 0; i < voice.size(); ++i) {
    if (!((i >= kRate && i < 2 * kRate) || (i >= 4 * kRate && i < 5 * kRate))) continue;
    double sum = 0;
    for (int k = 1; k <= 25; ++k) sum += std::sin(2 * std::numbers::pi * 150 * k * i / kRate) / k;
    voice[i] = 0.1 / 0.9 * sum + breath[i];
  }
  return voice;
}

// Pink noise: 3 dB less power for each octave up, as a room's or a fan's noise has it.
void make_pink(std::vector<double>& noise) {
  double b0 = 0, b1 = 0, b2 = 0;
  for (double& sample : noise) {
    b0 = 0.99765 * b0 + sample * 0.0990460;
    b1 = 0.96300 * b1 + sample * 0.2965164;
    b2 = 0.57000 * b2 + sample * 1.0526913;
    sample = b0 + b1 + b2 + sample * 0.1848;
  }
}

// Brown noise: 6 dB less for each octave up, as traffic's rumble through a wall.
void make_brown(std::vector<double>& noise) {
  double level = 0;
  for (double& sample : noise) sample = level = 0.998 * level + 0.05 * sample;
}

// Nothing above 15 kHz, as footage whose sound was coded for delivery has it: a windowed-sinc
// low-pass 70 dB down from 16.5 kHz.
void cut_above_15khz(std::vector<double>& noise) {
  constexpr int kHalf = 63;
  std::vector<double> taps(2 * kHalf + 1);
  for (int n = -kHalf; n <= kHalf; ++n) {
    const double x = 2 * 15000.0 / kRate * n;
    const double sinc = n == 0 ? 1 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
    const double phase = std::numbers::pi * (n + kHalf) / kHalf;
    const double blackman = 0.42 - 0.5 * std::cos(phase) + 0.08 * std::cos(2 * phase);
    taps[n + kHalf] = 2 * 15000.0 / kRate * sinc * blackman;
  }
  const auto in = noise;
  for (std::size_t i = 0; i < noise.size(); ++i) {
    double sum = 0;
    for (int n = -kHalf; n <= kHalf; ++n) {
      const auto at = static_cast<std::ptrdiff_t>(i) + n;
      if (at >= 0 && at < static_cast<std::ptrdiff_t>(in.size())) sum += taps[n + kHalf] * in[at];
    }
    noise[i] = sum;
  }
}

// Mains hum from a ground loop, at 60 Hz, as loud as the room's noise is.
void add_hum(std::vector<double>& noise) {
  for (std::size_t i = 0; i < noise.size(); ++i)
    noise[i] += 0.01 * std::numbers::sqrt2 * std::sin(2 * std::numbers::pi * 60 * i / kRate);
}

// Most of a room's noise lies in the low bands, where speech is loud too: one floor for all
// frequencies stood under it there and took only a few dB of pink noise away. Each noise comes out
// down by at least its `reduction` in the pause, and the voice as loud as it went in, its breath
// too: a loud band (the hum's) must not lift the floor of the others over it. Brown noise falls
// by more than the 48 dB the denoiser's floors can span, so its lowest band keeps some.
TEST(DenoiseJob, ARoomsNoiseInAPauseGoesAndTheVoiceAroundItStays) {
  using Step = std::function<void(std::vector<double>&)>;
  const struct {
    const char* name;
    std::vector<Step> colour;  // on white noise, before it is brought to 40 dB under full scale
    std::vector<Step> more;
    double reduction;
  } cases[] = {
      {"pink", {make_pink}, {}, 10},
      {"brown", {make_brown}, {}, 8},
      {"pink, coded footage's (nothing above 15 kHz)", {make_pink, cut_above_15khz}, {}, 10},
      {"pink under mains hum", {make_pink}, {add_hum}, 10},
  };
  const auto spoken = voice();
  const auto breath_of = [](const std::vector<float>& sound) {
    std::vector<double> breath(sound.begin(), sound.end());
    high_pass(breath, 3000, 3);
    return breath;
  };
  const auto db = [](double level) { return 20 * std::log10(level); };
  const std::size_t pause = 5 * kRate / 2;
  const std::size_t pause_end = 7 * kRate / 2;
  const std::size_t word = 4 * kRate + 4800;
  const std::size_t word_end = 5 * kRate - 4800;
  const std::vector<float> clean(spoken.begin(), spoken.end());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    lq::test::TempDir folder("lq-denoise-");
    auto noise = white_noise(spoken.size(), 11);
    for (const auto& step : c.colour) step(noise);
    high_pass(noise, 20, 2);  // a microphone hears nothing lower
    scale_to(noise, 0.01);
    for (const auto& step : c.more) step(noise);
    std::vector<float> noisy(spoken.size());
    for (std::size_t i = 0; i < noisy.size(); ++i)
      noisy[i] = static_cast<float>(spoken[i] + noise[i]);
    const auto cleaned = denoised(folder, noisy);
    ASSERT_EQ(cleaned.size(), noisy.size());
    EXPECT_LT(db(rms(cleaned, pause, pause_end)), db(rms(noisy, pause, pause_end)) - c.reduction);
    EXPECT_NEAR(db(rms(cleaned, word, word_end)), db(rms(clean, word, word_end)), 1);
    EXPECT_NEAR(db(rms(breath_of(cleaned), word, word_end)),
                db(rms(breath_of(clean), word, word_end)), 1.5);
  }
}

}  // namespace
