// The worker's "denoise" job, run for real on the shipped settings: the cleaned sound takes the
// place of a clip's own under its picture, so each sample must come back where it went in.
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

}  // namespace
