// Input levels for the recorder's meters: one peak and one loudness cell per sound source, raised
// by whoever captures that source (a take's capture thread or the level monitor's meter) and read
// and reset by one emitter that sends "recorder-levels" to the pages, and for a sound-only take
// "recording-waveform" too. The level monitor meters the chosen inputs while no take runs.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "recording/audio_timeline.h"

namespace lq::recording {

inline constexpr std::string_view kRecorderLevelsEvent = "recorder-levels";
inline constexpr std::string_view kRecordingWaveformEvent = "recording-waveform";
inline constexpr std::string_view kRecorderMicAccessEvent = "recorder-mic-access";
inline constexpr std::string_view kRecordingWarningEvent = "recording-warning";

enum class AudioSourceKind : std::uint8_t { Desktop = 0, Mic = 1 };

// "Desktop" or "Mic", as log lines name a source.
std::string_view source_log_name(AudioSourceKind kind);

// A 32-bit float in one atomic word: writers only raise it, the emitter swaps 0 in.
class LevelCell {
 public:
  void raise(float value);
  float take();

 private:
  std::atomic<std::uint32_t> bits_{0};
};

struct LevelSource {
  AudioSourceKind kind;
  std::shared_ptr<LevelCell> peak = std::make_shared<LevelCell>();
  std::shared_ptr<LevelCell> loudness = std::make_shared<LevelCell>();
};

using SendEvent = std::function<void(std::string_view event, const nlohmann::json& payload)>;
using StopFlag = std::shared_ptr<std::atomic<bool>>;

// Level mode (no waveform start): every 250 ms, "recorder-levels" on the first tick and then only
// when a level or the set of sources changed. Waveform mode: every 33 ms "recording-waveform",
// and "recorder-levels" with each window's highest peaks once 250 ms have passed.
std::thread spawn_levels_emitter(SendEvent send, StopFlag stop, std::vector<LevelSource> sources,
                                 std::optional<AudioClock::time_point> waveform_start);

// The largest absolute sample of a packet, NaN skipped; and its sum of squares.
struct PacketLevels {
  float peak = 0.0f;
  double sum_of_squares = 0.0;
  std::size_t samples = 0;
};
PacketLevels measure_packet(const float* samples, std::size_t count);

// The argument "req" of start_level_monitor.
struct MonitorRequest {
  bool desktop = false;
  bool mic = false;
  std::optional<std::string> desktop_device_id;
  std::optional<std::string> mic_device_id;
};

// One run of the level monitor: a meter thread per source, then the emitter, sharing one stop flag.
struct LevelMonitor {
  std::vector<std::thread> threads;
  StopFlag stop = std::make_shared<std::atomic<bool>>(false);
};

// Starts the meters and the emitter for `request`.
LevelMonitor start_monitor_threads(const MonitorRequest& request, SendEvent send,
                                   std::function<void(std::string_view)> warn);
// Stops the run and joins its threads (the emitter last); nothing for none.
void end_level_monitor(std::optional<LevelMonitor> monitor);

}  // namespace lq::recording
