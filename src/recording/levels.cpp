#include "recording/levels.h"

#include <bit>
#include <cmath>
#include <vector>

#include "platform/sound_devices.h"

namespace lq::recording {
namespace {

using nlohmann::json;

constexpr auto kLevelTick = std::chrono::milliseconds(250);
constexpr auto kWaveformTick = std::chrono::milliseconds(33);
constexpr auto kLevelWindow = std::chrono::milliseconds(250);
// What the meter's stream asks the sound server to deliver at a time: 10 ms.
constexpr std::size_t kMeterPacketFrames = 480;
// The meter drains what has arrived this often and checks its stop flag each time, so a device
// that delivers nothing never holds up a stop.
constexpr auto kMeterPoll = std::chrono::milliseconds(5);
constexpr std::size_t kMeterScratchFrames = 4800;

json level_or_null(std::optional<float> level) {
  if (!level || !std::isfinite(*level)) return nullptr;
  return static_cast<double>(*level);
}

LevelSource* first_of(std::vector<LevelSource>& sources, AudioSourceKind kind) {
  for (auto& source : sources) {
    if (source.kind == kind) return &source;
  }
  return nullptr;
}

struct Reading {
  std::optional<float> peak;
  std::optional<float> loudness;
};

Reading take(LevelSource* source) {
  if (source == nullptr) return {};
  return {source->peak->take(), source->loudness->take()};
}

bool same(const std::optional<float>& a, const std::optional<float>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || std::bit_cast<std::uint32_t>(*a) == std::bit_cast<std::uint32_t>(*b);
}

// The highest of a window's peaks; a NaN leaves it as it was.
struct WindowPeak {
  bool seen = false;
  float value = 0.0f;

  void raise(const std::optional<float>& peak) {
    if (!peak || std::isnan(*peak)) return;
    if (!seen || *peak > value) value = *peak;
    seen = true;
  }
  std::optional<float> get() const { return seen ? std::optional<float>(value) : std::nullopt; }
};

void run_levels_emitter(SendEvent send, StopFlag stop, std::vector<LevelSource> sources,
                        std::optional<AudioClock::time_point> waveform_start) {
  LevelSource* desktop = first_of(sources, AudioSourceKind::Desktop);
  LevelSource* mic = first_of(sources, AudioSourceKind::Mic);
  bool emitted = false;
  std::optional<float> last_desktop;
  std::optional<float> last_mic;
  auto window_start = AudioClock::now();
  WindowPeak window_desktop;
  WindowPeak window_mic;
  for (;;) {
    if (stop->load()) return;
    std::this_thread::sleep_for(waveform_start ? kWaveformTick : kLevelTick);
    if (stop->load()) return;
    const Reading d = take(desktop);
    const Reading m = take(mic);
    if (!waveform_start) {
      if (!emitted || !same(d.peak, last_desktop) || !same(m.peak, last_mic)) {
        send(kRecorderLevelsEvent,
             json{{"desktop", level_or_null(d.peak)}, {"mic", level_or_null(m.peak)}});
        emitted = true;
        last_desktop = d.peak;
        last_mic = m.peak;
      }
      continue;
    }
    window_desktop.raise(d.peak);
    window_mic.raise(m.peak);
    const auto now = AudioClock::now();
    const double at =
        now > *waveform_start ? std::chrono::duration<double>(now - *waveform_start).count() : 0.0;
    send(kRecordingWaveformEvent, json{{"atSec", at},
                                       {"desktop", level_or_null(d.peak)},
                                       {"mic", level_or_null(m.peak)},
                                       {"desktopRms", level_or_null(d.loudness)},
                                       {"micRms", level_or_null(m.loudness)}});
    if (now - window_start >= kLevelWindow) {
      send(kRecorderLevelsEvent, json{{"desktop", level_or_null(window_desktop.get())},
                                      {"mic", level_or_null(window_mic.get())}});
      window_start = now;
      window_desktop = {};
      window_mic = {};
    }
  }
}

platform::SoundDirection direction_of(AudioSourceKind kind) {
  return kind == AudioSourceKind::Mic ? platform::SoundDirection::kInput
                                      : platform::SoundDirection::kOutput;
}

void run_level_meter(SendEvent send, std::function<void(std::string_view)> warn,
                     std::shared_ptr<LevelCell> peak, AudioSourceKind kind,
                     std::optional<std::string> device_id, StopFlag stop) {
  auto opened = platform::SoundCapture::open(direction_of(kind), device_id, kMeterPacketFrames);
  if (!opened) {
    warn("[recorder] level monitor " + std::string(source_log_name(kind)) +
         " ended: " + opened.error());
    return;
  }
  auto stream = std::move(opened).value();
  if (kind == AudioSourceKind::Mic) send(kRecorderMicAccessEvent, json{{"blocked", false}});
  std::vector<float> scratch(kMeterScratchFrames * platform::kCaptureChannels);
  while (!stop->load()) {
    std::this_thread::sleep_for(kMeterPoll);
    for (;;) {
      const auto taken = stream->take_available(scratch);
      if (!taken) {
        warn("[recorder] level monitor " + std::string(source_log_name(kind)) +
             " ended: " + taken.error());
        return;
      }
      if (taken.value() == 0) break;
      peak->raise(measure_packet(scratch.data(), taken.value() * platform::kCaptureChannels).peak);
    }
  }
}

}  // namespace

std::string_view source_log_name(AudioSourceKind kind) {
  return kind == AudioSourceKind::Mic ? "Mic" : "Desktop";
}

void LevelCell::raise(float value) {
  if (std::isnan(value)) return;
  const float capped = std::min(value, 1.0f);
  std::uint32_t current = bits_.load();
  while (capped > std::bit_cast<float>(current) &&
         !bits_.compare_exchange_weak(current, std::bit_cast<std::uint32_t>(capped))) {
  }
}

float LevelCell::take() {
  return std::bit_cast<float>(bits_.exchange(0));
}

PacketLevels measure_packet(const float* samples, std::size_t count) {
  PacketLevels levels;
  for (std::size_t i = 0; i < count; ++i) {
    const float sample = samples[i];
    if (std::isnan(sample)) continue;
    levels.peak = std::max(levels.peak, std::fabs(sample));
    levels.sum_of_squares += static_cast<double>(sample) * sample;
  }
  levels.samples = count;
  return levels;
}

std::thread spawn_levels_emitter(SendEvent send, StopFlag stop, std::vector<LevelSource> sources,
                                 std::optional<AudioClock::time_point> waveform_start) {
  return std::thread(run_levels_emitter, std::move(send), std::move(stop), std::move(sources),
                     waveform_start);
}

LevelMonitor start_monitor_threads(const MonitorRequest& request, SendEvent send,
                                   std::function<void(std::string_view)> warn) {
  LevelMonitor monitor;
  std::vector<LevelSource> sources;
  if (request.desktop) sources.push_back({.kind = AudioSourceKind::Desktop});
  if (request.mic) sources.push_back({.kind = AudioSourceKind::Mic});
  for (const auto& source : sources) {
    const auto& id =
        source.kind == AudioSourceKind::Mic ? request.mic_device_id : request.desktop_device_id;
    monitor.threads.emplace_back(run_level_meter, send, warn, source.peak, source.kind, id,
                                 monitor.stop);
  }
  monitor.threads.push_back(
      spawn_levels_emitter(std::move(send), monitor.stop, std::move(sources), std::nullopt));
  return monitor;
}

void end_level_monitor(std::optional<LevelMonitor> monitor) {
  if (!monitor) return;
  monitor->stop->store(true);
  for (auto& thread : monitor->threads) {
    if (!thread.joinable()) continue;
    // The last owner of the recorder may let go of it from one of the monitor's own threads.
    if (thread.get_id() == std::this_thread::get_id()) {
      thread.detach();
    } else {
      thread.join();
    }
  }
}

}  // namespace lq::recording
