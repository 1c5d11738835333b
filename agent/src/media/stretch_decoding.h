// Stretches of a video stream decoded side by side, each from its keyframe on a single-threaded
// decoder of its own, for a stream that starts afresh at every keyframe and has no frames out of
// order. A decoder on frame threads spends much of its time on small pictures waiting for the
// frame before; stretches wait on nothing, so a run's decoders keep their cores busy and use less
// processor time. The frames come back in order, each with its time, and with its picture only
// where the fps filter may show it: of the frames that fall into one slot it shows only the last,
// so the picture of a frame followed by another of its slot is dropped at once.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

#include "media/libav_common.h"

namespace lq::agent::libav {

// Whether decoding can start afresh at the packet, with nothing of what came before: a keyframe
// that is an IDR picture (H.264) or a random access point (HEVC), or any keyframe of another
// codec. An H.264 keyframe that is not an IDR picture marks where a refresh across the picture
// ends, and the frames after it may still refer to frames before it. A packet that cannot be read
// plainly is no fresh start.
bool starts_afresh(const AVPacket& packet, const AVCodecParameters& codec);

struct Stretch {
  std::vector<PacketPtr> packets;     // from the keyframe on, the ones to decode
  std::optional<std::int64_t> after;  // the time of the frame after them, where known
  std::vector<std::int64_t> tail;     // times of the stretch's frames after them, not decoded
};

struct StretchFrame {
  std::int64_t pts = AV_NOPTS_VALUE;
  FramePtr picture;  // none where the fps filter never shows it
};

struct DecodedStretch {
  std::vector<StretchFrame> frames;  // as the decoder gave them, in order
  std::vector<std::int64_t> tail;
  std::exception_ptr failure;  // what the decoding threw (out of memory), for the run to throw
};

class StretchDecoders {
 public:
  // The slot of the fps filter's rate that a time falls in.
  using SlotOf = std::function<std::int64_t(std::int64_t pts)>;

  // One thread for each decoder; a stop asked for through `stop` ends their work, and take()
  // then answers nothing.
  StretchDecoders(std::vector<CodecPtr> decoders, SlotOf slot_of, std::stop_token stop);
  ~StretchDecoders();
  StretchDecoders(const StretchDecoders&) = delete;
  StretchDecoders& operator=(const StretchDecoders&) = delete;

  void add(Stretch stretch);
  // Stretches added and not yet taken.
  std::size_t pending() const;
  // The oldest stretch not yet taken, once decoded; nothing once stopped.
  std::optional<DecodedStretch> take();

 private:
  struct Job {
    std::size_t index = 0;
    Stretch stretch;
  };

  void work(AVCodecContext* decoder, std::stop_token stop);
  DecodedStretch decode(AVCodecContext* decoder, Stretch stretch, std::stop_token stop) const;

  std::vector<CodecPtr> decoders_;
  SlotOf slot_of_;
  mutable std::mutex mutex_;
  std::condition_variable_any changed_;
  std::deque<Job> jobs_;
  std::deque<std::optional<DecodedStretch>> done_;  // from the oldest not yet taken
  std::size_t added_ = 0;
  std::size_t taken_ = 0;
  std::stop_source stopping_;
  std::stop_callback<std::function<void()>> outside_stop_;
  std::vector<std::jthread> threads_;  // last: they end before what they use
};

}  // namespace lq::agent::libav
