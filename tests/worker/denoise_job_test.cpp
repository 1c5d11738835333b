// The worker's "denoise" job, run for real on the shipped settings: the cleaned sound takes the
// place of a clip's own under its picture, so each sample must come back where it went in; and
// the hiss under speech's pauses must go while the speech keeps its level.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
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

double rms(const std::vector<float>& samples, std::size_t from, std::size_t to) {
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

}  // namespace
