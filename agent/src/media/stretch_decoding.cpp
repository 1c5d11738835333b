#include "media/stretch_decoding.h"

#include <utility>

namespace lq::agent::libav {

StretchDecoders::StretchDecoders(std::vector<CodecPtr> decoders, SlotOf slot_of,
                                 std::stop_token stop)
    : decoders_(std::move(decoders)),
      slot_of_(std::move(slot_of)),
      outside_stop_(std::move(stop), [this] { stopping_.request_stop(); }) {
  for (const CodecPtr& decoder : decoders_) {
    threads_.emplace_back(
        [this, decoder = decoder.get()] { work(decoder, stopping_.get_token()); });
  }
}

StretchDecoders::~StretchDecoders() {
  stopping_.request_stop();
}

void StretchDecoders::add(Stretch stretch) {
  {
    const std::lock_guard lock(mutex_);
    jobs_.push_back({added_++, std::move(stretch)});
    done_.emplace_back();
  }
  changed_.notify_all();
}

std::size_t StretchDecoders::pending() const {
  const std::lock_guard lock(mutex_);
  return added_ - taken_;
}

std::optional<DecodedStretch> StretchDecoders::take() {
  std::unique_lock lock(mutex_);
  if (done_.empty()) return std::nullopt;
  if (!changed_.wait(lock, stopping_.get_token(), [&] { return done_.front().has_value(); })) {
    return std::nullopt;
  }
  std::optional<DecodedStretch> oldest = std::move(done_.front());
  done_.pop_front();
  ++taken_;
  return oldest;
}

void StretchDecoders::work(AVCodecContext* decoder, std::stop_token stop) {
  while (true) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      if (!changed_.wait(lock, stop, [&] { return !jobs_.empty(); })) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    DecodedStretch decoded;
    try {
      decoded = decode(decoder, std::move(job.stretch), stop);
    } catch (...) {
      decoded.failure = std::current_exception();
    }
    {
      const std::lock_guard lock(mutex_);
      done_[job.index - taken_] = std::move(decoded);
    }
    changed_.notify_all();
  }
}

// Decodes as ffmpeg's single-threaded decoder does: a packet the decoder refuses is skipped, and a
// frame it cannot give ends what that packet gives. Each stretch starts afresh at its keyframe, so
// the decoder is emptied and reset after it.
DecodedStretch StretchDecoders::decode(AVCodecContext* decoder, Stretch stretch,
                                       std::stop_token stop) const {
  DecodedStretch decoded;
  decoded.tail = std::move(stretch.tail);
  FramePtr held;  // the last frame received, until the next shows whether its picture is shown
  FramePtr frame = new_frame();
  // Whether the fps filter shows the picture of a frame at `pts` followed by one at `next`: not
  // when both fall into one slot, in order.
  const auto shown = [&](std::int64_t pts, std::optional<std::int64_t> next) {
    return !(next && pts != AV_NOPTS_VALUE && *next != AV_NOPTS_VALUE && *next >= pts &&
             slot_of_(pts) == slot_of_(*next));
  };
  const auto settle = [&](std::optional<std::int64_t> next) {
    if (!held) return;
    const bool keep = decoded.frames.empty() || shown(held->pts, next);
    decoded.frames.push_back({held->pts, keep ? std::move(held) : FramePtr()});
    held.reset();
  };
  const auto receive = [&] {
    while (avcodec_receive_frame(decoder, frame.get()) >= 0) {
      frame->pts = frame->best_effort_timestamp;
      settle(frame->pts);
      held = std::exchange(frame, new_frame());
    }
  };
  for (PacketPtr& packet : stretch.packets) {
    if (stop.stop_requested()) return decoded;
    if (avcodec_send_packet(decoder, packet.get()) >= 0) receive();
    packet.reset();
  }
  avcodec_send_packet(decoder, nullptr);
  receive();
  settle(stretch.after);
  avcodec_flush_buffers(decoder);
  return decoded;
}

}  // namespace lq::agent::libav
