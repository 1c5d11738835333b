#include "media/stretch_decoding.h"

#include <cstddef>
#include <utility>

namespace lq::agent::libav {

namespace {

bool fresh_nal(AVCodecID codec, std::uint8_t header) {
  if (codec == AV_CODEC_ID_H264) return (header & 0x1f) == 5;
  const int type = (header >> 1) & 0x3f;
  return type >= 16 && type <= 21;
}

// The length field's size of NAL units stored with their lengths (as MP4 and Matroska store
// them), from the decoder configuration record; none for units between start codes.
std::optional<std::size_t> nal_length_size(const AVCodecParameters& codec) {
  const std::uint8_t* record = codec.extradata;
  const int size = codec.extradata_size;
  if (!record || size < 1 || record[0] != 1) return std::nullopt;
  if (codec.codec_id == AV_CODEC_ID_H264) {
    if (size < 5) return std::nullopt;
    return (record[4] & 3u) + 1;
  }
  if (size < 23) return std::nullopt;
  return (record[21] & 3u) + 1;
}

}  // namespace

bool starts_afresh(const AVPacket& packet, const AVCodecParameters& codec) {
  if (!(packet.flags & AV_PKT_FLAG_KEY)) return false;
  if (codec.codec_id != AV_CODEC_ID_H264 && codec.codec_id != AV_CODEC_ID_HEVC) return true;
  const std::uint8_t* data = packet.data;
  const std::size_t size = packet.size > 0 ? static_cast<std::size_t>(packet.size) : 0;
  if (!data) return false;
  if (const auto length_size = nal_length_size(codec)) {
    for (std::size_t at = 0; at + *length_size < size;) {
      std::size_t length = 0;
      for (std::size_t k = 0; k < *length_size; ++k) length = length << 8 | data[at + k];
      at += *length_size;
      if (length == 0 || length > size - at) return false;
      if (fresh_nal(codec.codec_id, data[at])) return true;
      at += length;
    }
    return false;
  }
  for (std::size_t at = 0; at + 3 < size; ++at) {
    if (data[at] == 0 && data[at + 1] == 0 && data[at + 2] == 1 &&
        fresh_nal(codec.codec_id, data[at + 3])) {
      return true;
    }
  }
  return false;
}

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
  // A stretch decoded after the stop may end short, so nothing is taken once stopped.
  if (!changed_.wait(lock, stopping_.get_token(), [&] { return done_.front().has_value(); }) ||
      stopping_.stop_requested()) {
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
