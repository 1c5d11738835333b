#include "recording/audio_timeline.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace lq::recording {
namespace {

const std::array<char, kSilenceChunkFrames * kAudioFrameBytes> kSilence{};

std::int64_t frames_in(std::string_view bytes) {
  return static_cast<std::int64_t>(bytes.size() / kAudioFrameBytes);
}

std::string_view skip_frames(std::string_view bytes, std::int64_t frames) {
  const auto skip = std::min<std::size_t>(bytes.size(), frames * kAudioFrameBytes);
  return bytes.substr(skip);
}

}  // namespace

std::int64_t frames_of(AudioClock::duration duration) {
  const auto us = std::chrono::duration_cast<std::chrono::microseconds>(duration).count();
  return us * kAudioRate / 1'000'000;
}

Result<void> write_silence_frames(const AudioSink& sink, std::int64_t frames) {
  while (frames > 0) {
    const std::int64_t piece = std::min(frames, kSilenceChunkFrames);
    if (auto written = sink(std::string_view(kSilence.data(), piece * kAudioFrameBytes));
        !written) {
      return written;
    }
    frames -= piece;
  }
  return {};
}

AudioTimeline::AudioTimeline(AudioClock::time_point reference, AudioSink sink)
    : reference_(reference), sink_(std::move(sink)) {}

Result<void> AudioTimeline::write(std::string_view bytes) {
  if (bytes.empty()) return {};
  if (auto written = sink_(bytes); !written) return written;
  written_ += frames_in(bytes);
  return {};
}

Result<void> AudioTimeline::place(std::string_view packet, AudioClock::time_point heard_at,
                                  bool exact) {
  if (!capture_start_) {
    hold(packet, heard_at, exact);
    return {};
  }
  return write_after_start(packet, heard_at, exact);
}

void AudioTimeline::hold(std::string_view packet, AudioClock::time_point heard_at, bool exact) {
  const std::int64_t at = frames_of(heard_at - reference_);
  if (held_.empty()) held_base_ = at;
  const std::int64_t expected = held_base_ + frames_in(held_);
  std::int64_t gap = at - expected;
  if (!exact && at < expected) gap = 0;
  if (gap > kGapFrames) {
    held_.append(static_cast<std::size_t>(gap) * kAudioFrameBytes, '\0');
    held_.append(packet);
  } else if (gap < -kGapFrames) {
    held_.append(skip_frames(packet, -gap));
  } else {
    held_.append(packet);
  }
  if (held_.size() > kPreStartHoldBytes) {
    const std::size_t dropped = held_.size() - kPreStartHoldBytes;
    held_.erase(0, dropped);
    held_base_ += static_cast<std::int64_t>(dropped / kAudioFrameBytes);
  }
}

Result<void> AudioTimeline::prime(std::int64_t frames) {
  if (capture_start_) return {};
  if (auto silence = write_silence_frames(sink_, frames); !silence) return silence;
  written_ += frames;
  return {};
}

Result<void> AudioTimeline::start_at(AudioClock::time_point capture_start) {
  if (capture_start_) return {};
  capture_start_ = capture_start;
  const std::int64_t offset = frames_of(capture_start - reference_);
  const std::int64_t base = held_base_ - offset;
  const std::int64_t end = base + frames_in(held_);
  const std::string held = std::exchange(held_, {});
  // The stream already holds [0, written_): the held sound fills what follows.
  if (held.empty() || end <= written_) return {};
  if (base < written_) return write(skip_frames(held, written_ - base));
  if (auto silence = write_silence_frames(sink_, base - written_); !silence) return silence;
  written_ = base;
  return write(held);
}

Result<void> AudioTimeline::write_after_start(std::string_view packet,
                                              AudioClock::time_point heard_at, bool exact) {
  const std::int64_t frames = frames_in(packet);
  const std::int64_t expected = frames_of(heard_at - *capture_start_);
  std::int64_t gap = expected - written_;
  if (!exact && expected < written_) gap = 0;
  if (gap > kGapFrames) {
    drift_ = 0.0;
    if (auto silence = write_silence_frames(sink_, gap); !silence) return silence;
    written_ += gap;
    return write(packet);
  }
  if (gap < -kGapFrames && frames > 0) {
    drift_ = 0.0;
    return write(skip_frames(packet, -gap));
  }
  if (frames == 0) return {};
  drift_ += (static_cast<double>(gap) - drift_) * kDriftSmoothing;
  budget_ = std::min(budget_ + static_cast<double>(frames) / 2000.0, 1.0);
  if (frames == 1 || std::abs(drift_) <= kDriftDeadBand || budget_ < 1.0) return write(packet);
  const int step = drift_ > 0 ? 1 : -1;
  drift_ -= step;
  budget_ -= 1.0;
  const std::size_t half = (packet.size() / 2) / kAudioFrameBytes * kAudioFrameBytes;
  if (step < 0) {
    // The stream runs ahead: the middle frame is left out.
    if (auto first = write(packet.substr(0, half)); !first) return first;
    return write(packet.substr(half + kAudioFrameBytes));
  }
  // The stream lags: the middle frame is written twice.
  if (auto first = write(packet.substr(0, half + kAudioFrameBytes)); !first) return first;
  return write(packet.substr(half));
}

Result<void> AudioTimeline::keep_alive(AudioClock::time_point now) {
  if (!capture_start_) return {};
  const std::int64_t target = frames_of(now - *capture_start_);
  if (written_ >= target) return {};
  const std::int64_t piece = std::min(target - written_, kSilenceChunkFrames);
  if (auto silence = write_silence_frames(sink_, piece); !silence) return silence;
  written_ += piece;
  return {};
}

Result<void> AudioTimeline::top_up_stalled(AudioClock::time_point now) {
  if (!capture_start_) return {};
  const std::int64_t target = frames_of(now - *capture_start_) - kStallLagFrames;
  if (written_ >= target) return {};
  if (auto silence = write_silence_frames(sink_, target - written_); !silence) return silence;
  written_ = target;
  return {};
}

}  // namespace lq::recording
