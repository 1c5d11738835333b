#include "recording/audio_capture.h"

#include <cmath>
#include <thread>
#include <vector>

#include "platform/sound_devices.h"
#include "recording/audio_timeline.h"

namespace lq::recording {
namespace {

// 10 ms of sound per read.
constexpr std::size_t kPacketFrames = 480;
constexpr auto kFailureCadence = std::chrono::milliseconds(20);
// One packet of the encoder's raw sound reader (1,024 frames).
constexpr std::int64_t kPrimerFrames = 1024;
// A write that waits this long means the encoder stopped reading.
constexpr auto kSendTimeout = std::chrono::seconds(5);
constexpr std::string_view kMicBlocked =
    "Windows is blocking Lumenquill from using your microphone.";

std::optional<Clock::time_point> read_capture_start(const AudioCaptureJob& job) {
  const std::lock_guard guard(job.capture_start->lock);
  return job.capture_start->value;
}

std::string_view source_label(AudioSourceKind kind) {
  return kind == AudioSourceKind::Mic ? "Microphone" : "Computer audio";
}

// Starts the timeline once the capture start is known; the write's failure otherwise.
Result<void> follow_capture_start(const AudioCaptureJob& job, AudioTimeline& timeline) {
  if (timeline.started()) return {};
  const auto start = read_capture_start(job);
  if (!start) return {};
  return timeline.start_at(*start);
}

Result<void> capture(const AudioCaptureJob& job, AudioTimeline& timeline, bool& device_failed) {
  auto opened = platform::SoundCapture::open(job.source == AudioSourceKind::Mic
                                                 ? platform::SoundDirection::kInput
                                                 : platform::SoundDirection::kOutput,
                                             job.device_id, kPacketFrames);
  if (!opened) {
    device_failed = true;
    return Failure{opened.error()};
  }
  const auto stream = std::move(opened).value();
  std::vector<float> packet(kPacketFrames * platform::kCaptureChannels);
  const auto packet_length = std::chrono::microseconds(kPacketFrames * 1'000'000 / kAudioRate);
  while (!job.stop->load()) {
    if (auto read = stream->read(packet); !read) {
      device_failed = true;
      return read;
    }
    const auto now = Clock::now();
    // The newest sample waited `latency` in the server; the first one a packet's length longer.
    const auto latency = stream->latency_us();
    const auto age = std::chrono::microseconds(latency.value_or(0)) + packet_length;
    const PacketLevels levels = measure_packet(packet.data(), packet.size());
    job.levels.peak->raise(levels.peak);
    if (levels.samples > 0) {
      job.levels.loudness->raise(static_cast<float>(
          std::sqrt(levels.sum_of_squares / static_cast<double>(levels.samples))));
    }
    const std::string_view bytes(reinterpret_cast<const char*>(packet.data()),
                                 packet.size() * sizeof(float));
    if (auto placed = timeline.place(bytes, now - age, latency.has_value()); !placed) {
      return placed;
    }
    if (auto started = follow_capture_start(job, timeline); !started) return started;
  }
  return {};
}

}  // namespace

void run_audio_capture(AudioCaptureJob job) {
  const auto connection =
      accept_loopback_client(job.listener, *job.stop, job.encoder_pid, job.warn);
  if (!connection) return;
  connection->set_send_timeout(kSendTimeout);
  if (job.sockets) job.sockets->add(connection);
  AudioTimeline timeline(
      Clock::now(), [&connection](std::string_view bytes) { return connection->write_all(bytes); });
  bool device_failed = false;
  auto captured = timeline.prime(kPrimerFrames);
  if (captured) captured = capture(job, timeline, device_failed);
  // A take that is ending shuts its connections: what fails then is no news for the user.
  if (captured || job.stop->load()) return;
  job.warn("[recorder] " + std::string(source_log_name(job.source)) +
           " audio capture ended: " + captured.error());
  const std::string message =
      captured.error() == kMicBlocked
          ? captured.error() + " This recording has no microphone sound."
          : std::string(source_label(job.source)) + " stopped recording: " + captured.error();
  job.send(kRecordingWarningEvent, nlohmann::json{{"message", message}});
  if (!device_failed) return;
  // The stream goes on as silence, so the encoder keeps its picture.
  while (!job.stop->load()) {
    std::this_thread::sleep_for(kFailureCadence);
    if (!follow_capture_start(job, timeline)) return;
    if (!timeline.keep_alive(Clock::now())) return;
  }
}

}  // namespace lq::recording
