#include "denoise.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <numbers>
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
// so the floor is read from the sound where it can be: its quiet 100 ms stretches, when they lie
// well under the sound's loud stretches (pauses between words under speech); the denoiser then
// keeps to it. Sound without such a stretch keeps the settings, so that its quiet parts are not
// taken for noise. Digital silence (padding) tells nothing about the noise.
constexpr std::size_t kFloorWindow = 4800;
constexpr double kPauseBelowLoudDb = 12;
constexpr double kSilentDb = -90;
// Stretches this close to the quietest count as pause too: the floor is read from all of them,
// not from one stretch's chance low.
constexpr double kPauseSpreadDb = 3;
// The floor lies this far over the noise's mean level, so that its swings stay under it.
constexpr double kFloorMarginDb = 2;

// Room noise is not flat: a room's or a fan's rumble puts 20 dB and more into the low bands over
// the high ones, so one floor for all frequencies lies under the noise where most of it is (and
// takes almost none of it away) and over the speech where there is little noise. The denoiser
// takes a floor for each of its 15 bands, centred at these frequencies (80 Hz and each next half
// again, rounded as it rounds them), as a mean level and each band's difference from it, within
// 24 dB either way; it draws the floor straight between the centres.
constexpr std::array<double, 15> kBandCentres{80,   120,  180,  270,  410,   620,   930,  1400,
                                              2100, 3150, 4750, 7100, 10700, 16000, 24000};
constexpr double kBandReachDb = 24;
constexpr std::size_t kSpectrumSize = 4096;  // 11.7 Hz a bin, inside one stretch

struct NoiseFloor {
  double level = 0;                              // dB, the bands' mean
  std::array<int, kBandCentres.size()> bands{};  // dB, each band's difference from `level`
};

std::vector<float> read_window(std::ifstream& in) {
  std::vector<float> window(kFloorWindow);
  if (!in.read(reinterpret_cast<char*>(window.data()), sizeof(float) * kFloorWindow)) return {};
  return window;
}

double level_of(const std::vector<float>& window) {
  double sum = 0;
  for (const float sample : window) sum += double{sample} * sample;
  return 10 * std::log10(sum / static_cast<double>(window.size()) + 1e-20);
}

// The power in each frequency bin of `frame` (kSpectrumSize samples) under a Hann window, scaled
// so that white noise of power p reads p in every bin.
std::vector<double> power_spectrum(const float* frame) {
  std::vector<std::complex<double>> x(kSpectrumSize);
  double window_power = 0;
  for (std::size_t i = 0; i < kSpectrumSize; ++i) {
    const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) /
                                          static_cast<double>(kSpectrumSize));
    x[i] = w * frame[i];
    window_power += w * w;
  }
  for (std::size_t i = 1, j = 0; i < kSpectrumSize; ++i) {
    std::size_t bit = kSpectrumSize >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(x[i], x[j]);
  }
  for (std::size_t length = 2; length <= kSpectrumSize; length <<= 1) {
    const auto turn = std::polar(1.0, -2 * std::numbers::pi / static_cast<double>(length));
    for (std::size_t start = 0; start < kSpectrumSize; start += length) {
      std::complex<double> w = 1;
      for (std::size_t k = 0; k < length / 2; ++k, w *= turn) {
        const auto odd = w * x[start + k + length / 2];
        x[start + k + length / 2] = x[start + k] - odd;
        x[start + k] += odd;
      }
    }
  }
  std::vector<double> power(kSpectrumSize / 2 + 1);
  for (std::size_t k = 0; k < power.size(); ++k) power[k] = std::norm(x[k]) / window_power;
  return power;
}

// The bands' levels as the denoiser can take them: within 24 dB of their mean. Most bands keep
// their true floor, read about the bands' median: a band far louder than the rest (mains hum in the
// lowest) is held down, which leaves some of its noise, rather than having every other floor lifted
// over the speech; a band far quieter (above a coded source's top frequency, where there is
// nothing to lose) is lifted, rather than having it pull the loud bands' floors under their noise.
NoiseFloor fit_bands(std::array<double, kBandCentres.size()> band_db) {
  auto sorted = band_db;
  std::sort(sorted.begin(), sorted.end());
  double level = sorted[sorted.size() / 2];
  // Holding bands in moves the mean a little each time; a few rounds settle it.
  for (int round = 0; round < 8; ++round) {
    double sum = 0;
    for (double& db : band_db) {
      db = std::clamp(db, level - kBandReachDb, level + kBandReachDb);
      sum += db;
    }
    level = sum / static_cast<double>(band_db.size());
  }
  NoiseFloor floor;
  floor.level = level;
  for (std::size_t b = 0; b < band_db.size(); ++b) {
    floor.bands[b] =
        static_cast<int>(std::lround(std::clamp(band_db[b] - level, -kBandReachDb, kBandReachDb)));
  }
  return floor;
}

std::optional<NoiseFloor> floor_of(const std::filesystem::path& input) {
  std::ifstream in(input, std::ios::binary);
  std::vector<double> levels;
  for (auto window = read_window(in); !window.empty(); window = read_window(in))
    levels.push_back(level_of(window));
  std::vector<double> sounding;
  std::copy_if(levels.begin(), levels.end(), std::back_inserter(sounding),
               [](double db) { return db > kSilentDb; });
  if (sounding.empty()) return std::nullopt;
  std::sort(sounding.begin(), sounding.end());
  const double loud = sounding[sounding.size() * 9 / 10];
  if (sounding.front() > loud - kPauseBelowLoudDb) return std::nullopt;

  // The pauses' spectrum, read again from the file so that a long clip is never held whole.
  std::vector<double> noise(kSpectrumSize / 2 + 1);
  std::size_t pauses = 0;
  in.clear();
  in.seekg(0);
  for (const double db : levels) {
    const auto window = read_window(in);
    if (db <= kSilentDb || db > sounding.front() + kPauseSpreadDb) continue;
    const auto power = power_spectrum(window.data() + (kFloorWindow - kSpectrumSize) / 2);
    for (std::size_t k = 0; k < noise.size(); ++k) noise[k] += power[k];
    ++pauses;
  }
  // A band's level is the mean power of the bins within half a band of its centre. The denoiser
  // holds the lowest band's floor flat down to 0 Hz, and a room's rumble is loudest at the bottom,
  // so that band takes the loudest of its bins from 23 Hz up: the first bin that a steady offset
  // (0 Hz, no noise) leaves alone under the window.
  std::array<double, kBandCentres.size()> band_db{};
  const double bin_hz = kSampleRate / static_cast<double>(kSpectrumSize);
  const double reach = std::sqrt(1.5);
  for (std::size_t b = 0; b < kBandCentres.size(); ++b) {
    const auto low =
        b == 0 ? 2 : static_cast<std::size_t>(std::ceil(kBandCentres[b] / reach / bin_hz));
    const auto high =
        std::min(noise.size() - 1, static_cast<std::size_t>(kBandCentres[b] * reach / bin_hz));
    double power = 0;
    for (std::size_t k = low; k <= high; ++k) {
      power = b == 0 ? std::max(power, noise[k])
                     : power + noise[k] / static_cast<double>(high - low + 1);
    }
    band_db[b] = 10 * std::log10(power / static_cast<double>(pauses) + 1e-20);
  }
  auto floor = fit_bands(band_db);
  floor.level = std::clamp(floor.level + kFloorMarginDb, -80.0, -20.0);
  return floor;
}

std::string band_text(const NoiseFloor& floor) {
  std::string text;
  for (const int db : floor.bands) text += (text.empty() ? "" : "|") + std::to_string(db);
  return text;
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
  const std::string denoiser =
      "afftdn=nr=" + number_text(settings.noise_reduction) +
      (floor ? ":nf=" + number_text(floor->level) + ":nt=c:bn=" + band_text(*floor) + ":tn=0"
             : ":nf=" + number_text(settings.noise_floor) +
                   ":tn=" + (settings.track_noise ? "1" : "0"));
  const std::string filter = "apad=pad_len=" + delay + "," + denoiser +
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
