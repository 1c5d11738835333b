// Where each captured packet of sound lands in the stream the encoder reads. The encoder's clock
// starts at its first picture (the take's capture start), the sound server delivers packets late
// and in bursts, and its clock drifts from the encoder's; so every packet carries the moment its
// first sample was heard, sound is held back until the capture start is known, and then each packet
// is written where its moment says: gaps become silence, overlaps are dropped, and slow drift is
// corrected one frame at a time. Pure: the stream is a function the caller gives.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "result.h"

namespace lq::recording {

using AudioClock = std::chrono::steady_clock;

inline constexpr std::int64_t kAudioRate = 48000;
inline constexpr std::size_t kAudioFrameBytes = 8;
inline constexpr std::int64_t kSilenceChunkFrames = 4800;
inline constexpr std::int64_t kGapFrames = 1440;
inline constexpr std::int64_t kDriftDeadBand = 96;
inline constexpr double kDriftSmoothing = 0.05;
inline constexpr std::size_t kPreStartHoldBytes = 11'520'000;
// A source that delivers nothing is topped up with silence to this far behind real time, so that
// its late packets, when they come, still find their place after the stream's end.
inline constexpr std::int64_t kStallLagFrames = 1920;

// Frames of a duration, truncated toward zero.
std::int64_t frames_of(AudioClock::duration duration);

// Writes bytes to the encoder; the failure's text ends the stream.
using AudioSink = std::function<Result<void>(std::string_view bytes)>;

// `frames` of silence in pieces of at most 4,800 frames from one zero block.
Result<void> write_silence_frames(const AudioSink& sink, std::int64_t frames);

class AudioTimeline {
 public:
  AudioTimeline(AudioClock::time_point reference, AudioSink sink);

  // One packet of whole frames whose first sample was heard at `heard_at`; `exact` when that moment
  // was measured rather than guessed from the packet's own length.
  Result<void> place(std::string_view packet, AudioClock::time_point heard_at, bool exact);
  // Silence at the very start of the stream, written before the capture start is known: an encoder
  // reads a first packet of each input before it opens the next one, so without it the encoder
  // would never reach its first picture. It stands for the first moments after the capture start.
  Result<void> prime(std::int64_t frames);
  // The capture start became known: the held sound from that moment on is written after what the
  // stream already holds, after silence when the sound began later.
  Result<void> start_at(AudioClock::time_point capture_start);
  // After a device failure: silence up to `now`, at most one piece at a time.
  Result<void> keep_alive(AudioClock::time_point now);
  // While the source delivers nothing: silence up to 40 ms before `now`.
  Result<void> top_up_stalled(AudioClock::time_point now);

  bool started() const { return capture_start_.has_value(); }
  std::int64_t written_frames() const { return written_; }

 private:
  void hold(std::string_view packet, AudioClock::time_point heard_at, bool exact);
  Result<void> write_after_start(std::string_view packet, AudioClock::time_point heard_at,
                                 bool exact);
  Result<void> write(std::string_view bytes);

  AudioClock::time_point reference_;
  AudioSink sink_;
  std::optional<AudioClock::time_point> capture_start_;
  std::string held_;
  std::int64_t held_base_ = 0;
  std::int64_t written_ = 0;
  double drift_ = 0.0;
  double budget_ = 0.0;
};

}  // namespace lq::recording
