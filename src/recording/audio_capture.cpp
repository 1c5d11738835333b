#include "recording/audio_capture.h"

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

#include "platform/sound_devices.h"
#include "recording/audio_timeline.h"

namespace lq::recording {
namespace {

// The capture buffer is drained this often; each drain also checks the take's stop flag, so a stop
// is heard within one interval whatever the device does.
constexpr auto kPollInterval = std::chrono::milliseconds(5);
// After this long without packets the source is taken for stalled and topped up with silence.
constexpr auto kStallLimit = std::chrono::milliseconds(100);
// What one read takes at most: 100 ms of sound.
constexpr std::size_t kScratchFrames = 4800;
// What the stream asks the sound server to deliver at a time: 10 ms.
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
  std::vector<float> scratch(kScratchFrames * platform::kCaptureChannels);
  auto last_packet = Clock::now();
  // Once the stream runs it goes on past the stop, until the encoder closes it: the encoder reads
  // its "q" up to a tenth of a second later and grabs pictures until then, so sound that ended at
  // the stop would end before the picture. Every poll then writes (sound, or the stall's silence),
  // so the closed connection ends the loop; a take that is ending hears nothing of that failure.
  while (!job.stop->load() || timeline.started()) {
    std::this_thread::sleep_for(kPollInterval);
    PacketLevels poll;
    for (;;) {
      const auto taken = stream->take_available(scratch);
      if (!taken) {
        device_failed = true;
        return Failure{taken.error()};
      }
      const std::size_t frames = taken.value();
      if (frames == 0) break;
      const auto now = Clock::now();
      last_packet = now;
      // The next sample to read had waited `latency` in the server; this packet's first one had
      // waited its own length longer.
      const auto latency = stream->latency_us();
      const auto age =
          std::chrono::microseconds(latency.value_or(0)) +
          std::chrono::microseconds(static_cast<std::int64_t>(frames) * 1'000'000 / kAudioRate);
      const std::size_t samples = frames * platform::kCaptureChannels;
      const PacketLevels levels = measure_packet(scratch.data(), samples);
      poll.peak = std::max(poll.peak, levels.peak);
      poll.sum_of_squares += levels.sum_of_squares;
      poll.samples += levels.samples;
      const std::string_view bytes(reinterpret_cast<const char*>(scratch.data()),
                                   samples * sizeof(float));
      if (auto placed = timeline.place(bytes, now - age, latency.has_value()); !placed) {
        return placed;
      }
    }
    job.levels.peak->raise(poll.peak);
    if (poll.samples > 0) {
      job.levels.loudness->raise(
          static_cast<float>(std::sqrt(poll.sum_of_squares / static_cast<double>(poll.samples))));
    }
    if (auto started = follow_capture_start(job, timeline); !started) return started;
    // A loopback output delivers nothing while nothing plays, a suspended or starved microphone
    // nothing at all: the stream goes on as silence so that the encoder keeps its picture.
    const auto now = Clock::now();
    if (now - last_packet >= kStallLimit) {
      if (auto topped = timeline.top_up_stalled(now); !topped) return topped;
    }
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
