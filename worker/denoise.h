// The worker's "denoise" job: cleans raw speech (32-bit float, 48 kHz, mono) with ffmpeg's spectral
// noise reduction, as its settings file describes it under the noise floor read band by band from
// the sound's pauses, and writes the result in the same form.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <variant>

namespace lq::worker {

struct DenoiseSettings {
  double noise_reduction = 18;  // dB
  double noise_floor = -40;     // dB, for sound without a pause to read the floor from
  bool track_noise = true;      // for the same sound
};

std::variant<DenoiseSettings, std::string> read_denoise_settings(const std::filesystem::path& file);

// ffmpeg: the one in the application's folder (two above the worker's), else the first on PATH.
std::filesystem::path find_ffmpeg(const std::filesystem::path& worker);

// Runs the cleaning, reporting the share done; empty on success, else the sentence for the user.
std::string denoise_file(const std::filesystem::path& ffmpeg, const DenoiseSettings& settings,
                         const std::filesystem::path& input, const std::filesystem::path& output,
                         const std::function<void(double)>& progress);

}  // namespace lq::worker
