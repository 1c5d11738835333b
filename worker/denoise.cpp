#include "denoise.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <system_error>
#include <vector>

#include "os/process.h"

namespace lq::worker {
namespace {

constexpr double kSampleRate = 48000;
// ffmpeg's spectral denoiser gives each sample back 1200 samples (25 ms at 48 kHz) late. The
// cleaned sound replaces the clip's own under its picture, so the input is padded by that much at
// its end and as much is dropped from the output's start: the same samples, at the same places.
constexpr int kDenoiserDelay = 1200;

std::string number_text(double value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

// The spectral denoiser only removes what lies under the noise floor it is given, and its own
// tracking of the floor barely moves it (hiss 1 dB over the settings' floor came out 1 dB lower),
// so the floor is read from the sound where it can be: its quietest 100 ms stretch, 2 dB up, when
// that lies well under the sound's loud stretches (a pause between words under speech); the
// denoiser then keeps to it. Sound without such a stretch keeps the settings, so that its quiet
// parts are not taken for noise. Digital silence (padding) tells nothing about the noise.
constexpr std::size_t kFloorWindow = 4800;
constexpr double kPauseBelowLoudDb = 12;
constexpr double kSilentDb = -90;

std::optional<double> floor_of(const std::filesystem::path& input) {
  std::ifstream in(input, std::ios::binary);
  std::vector<float> window(kFloorWindow);
  std::vector<double> levels;
  while (in.read(reinterpret_cast<char*>(window.data()), sizeof(float) * kFloorWindow)) {
    double sum = 0;
    for (const float sample : window) sum += double{sample} * sample;
    const double db = 10 * std::log10(sum / kFloorWindow + 1e-20);
    if (db > kSilentDb) levels.push_back(db);
  }
  if (levels.empty()) return std::nullopt;
  std::sort(levels.begin(), levels.end());
  const double loud = levels[levels.size() * 9 / 10];
  if (levels.front() > loud - kPauseBelowLoudDb) return std::nullopt;
  return std::clamp(levels.front() + 2, -80.0, -20.0);
}

}  // namespace

std::variant<DenoiseSettings, std::string> read_denoise_settings(
    const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return "cannot open the denoise settings " + file.string();
  const auto json = nlohmann::json::parse(in, nullptr, false);
  if (!json.is_object()) return "the denoise settings are not a JSON object";
  DenoiseSettings settings;
  settings.noise_reduction = json.value("noiseReductionDb", settings.noise_reduction);
  settings.noise_floor = json.value("noiseFloorDb", settings.noise_floor);
  settings.track_noise = json.value("trackNoise", settings.track_noise);
  if (settings.noise_reduction < 0.01 || settings.noise_reduction > 97 ||
      settings.noise_floor < -80 || settings.noise_floor > -20) {
    return "the denoise settings are out of range";
  }
  return settings;
}

std::filesystem::path find_ffmpeg(const std::filesystem::path& worker) {
  const auto app = worker.parent_path().parent_path().parent_path();
  for (const auto& candidate : {app / "binaries" / "ffmpeg", app / "ffmpeg"}) {
    if (os::is_executable(candidate)) return candidate;
  }
  const char* path = std::getenv("PATH");
  std::stringstream folders(path == nullptr ? "" : path);
  for (std::string folder; std::getline(folders, folder, ':');) {
    if (folder.empty()) continue;
    const auto candidate = std::filesystem::path(folder) / "ffmpeg";
    if (os::is_executable(candidate)) return candidate;
  }
  return {};
}

std::string denoise_file(const std::filesystem::path& ffmpeg, const DenoiseSettings& settings,
                         const std::filesystem::path& input, const std::filesystem::path& output,
                         const std::function<void(double)>& progress) {
  if (ffmpeg.empty()) return "Noise removal needs ffmpeg, which was not found.";
  std::error_code error;
  const auto bytes = std::filesystem::file_size(input, error);
  if (error) return "The sound to clean could not be read: " + error.message();
  const double duration = static_cast<double>(bytes / 4) / kSampleRate;
  const std::string delay = std::to_string(kDenoiserDelay);
  const auto floor = floor_of(input);
  const std::string filter = "apad=pad_len=" + delay +
                             ",afftdn=nr=" + number_text(settings.noise_reduction) +
                             ":nf=" + number_text(floor.value_or(settings.noise_floor)) +
                             ":tn=" + (!floor && settings.track_noise ? "1" : "0") +
                             ",atrim=start_sample=" + delay + ",asetpts=PTS-STARTPTS";
  const std::vector<std::string> args{
      "-hide_banner", "-nostdin", "-y",       "-f",           "f32le", "-ar",  "48000",
      "-ac",          "1",        "-i",       input.string(), "-af",   filter, "-f",
      "f32le",        "-ar",      "48000",    "-ac",          "1",     "-c:a", "pcm_f32le",
      "-progress",    "pipe:1",   "-nostats", output.string()};
  os::PipedChild child = os::start_piped_program(ffmpeg, args);
  if (child.start_error != 0)
    return "ffmpeg could not start: " + std::generic_category().message(child.start_error);
  child.input = FileDescriptor(-1);
  std::string pending;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(child.output.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    pending.append(buffer, static_cast<std::size_t>(n));
    for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
      const std::string line = pending.substr(0, end);
      pending.erase(0, end + 1);
      constexpr std::string_view kTime = "out_time_us=";
      if (line.starts_with(kTime) && duration > 0) {
        const double seconds = std::strtod(line.c_str() + kTime.size(), nullptr) / 1e6;
        if (seconds >= 0) progress(std::min(1.0, seconds / duration));
      }
    }
  }
  const auto exit = os::wait_for_child_exit(child.pid);
  os::reap_child(child.pid);
  if (!exit.exited || exit.exit_code != 0) return "Noise removal failed while cleaning the sound.";
  return {};
}

}  // namespace lq::worker
