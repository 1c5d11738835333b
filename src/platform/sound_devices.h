// The sound server's devices and capture streams, as the recorder uses them: the microphones (the
// server's sources that are not monitors), the sound outputs (its sinks), the server's default of
// each, and a record stream in the recording's one format (32-bit float, 2 channels, 48 kHz) from a
// microphone or from an output's monitor. Nothing is kept between calls; a stream belongs to the
// thread that opened it. No call starts a sound server.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "result.h"

namespace lq::platform {

enum class SoundDirection { kOutput, kInput };

struct SoundDevice {
  std::string id;    // the server's name for it, handed back to open a stream
  std::string name;  // its description
  bool is_default = false;
};

inline constexpr std::uint32_t kCaptureRate = 48000;
inline constexpr std::uint32_t kCaptureChannels = 2;
inline constexpr std::size_t kCaptureFrameBytes = 8;

// The devices of a direction, the default first and the others in the server's order; the server's
// error text when it cannot be reached.
Result<std::vector<SoundDevice>> list_sound_devices(SoundDirection direction);

// The server's default device of the direction, else its first one; the failure's text when the
// direction has none.
Result<std::string> resolve_default_device(SoundDirection direction);

class SoundCapture {
 public:
  // Records from the microphone `device_id`, or the monitor of the output `device_id`; an id that
  // names no device, or none, takes the default. "no input device: ..." / "no output device: ..."
  // when there is none, "activate: ..." when the server refuses the stream. The stream stays on its
  // device: when the device goes away the stream ends rather than moving to another one.
  static Result<std::unique_ptr<SoundCapture>> open(SoundDirection kind,
                                                    const std::optional<std::string>& device_id,
                                                    std::size_t packet_frames);
  ~SoundCapture();
  SoundCapture(const SoundCapture&) = delete;
  SoundCapture& operator=(const SoundCapture&) = delete;

  std::size_t packet_frames() const { return packet_frames_; }
  // Copies the interleaved samples that have arrived, at most `buffer`'s whole frames, and never
  // waits: a device that delivers nothing (suspended, starved, stalled) gives 0 frames, so the
  // caller keeps its own clock and stop checks. A stretch the server lost is handed out as
  // silence. The server's error text when the stream ended (the device went away, the server
  // stopped).
  Result<std::size_t> take_available(std::span<float> buffer);
  // How long the newest sample read has waited in the server and the stream, when it can be told.
  std::optional<std::uint64_t> latency_us();

 private:
  struct Connection;
  SoundCapture(std::unique_ptr<Connection> connection, std::size_t packet_frames);
  std::unique_ptr<Connection> connection_;
  std::size_t packet_frames_;
};

}  // namespace lq::platform
