#include "media/libav.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/parseutils.h>
#include <libavutil/pixdesc.h>
}

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <deque>
#include <memory>

#include "media/libav_common.h"
#include "media/media.h"
#include "media/stretch_decoding.h"

namespace lq::agent::libav {

namespace {

Result<AVStream*> video_stream(AVFormatContext* input, std::uint64_t index) {
  if (index >= input->nb_streams ||
      input->streams[index]->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) {
    return Failure{"Stream map '0:" + std::to_string(index) + "' matches no streams."};
  }
  return input->streams[index];
}

// --- ffmpeg's rules for one frame command -------------------------------------------------------

// The rotation ffmpeg reads from a display matrix, in whole degrees in [0, 360).
double display_rotation(const std::int32_t* matrix) {
  double theta = 0;
  if (matrix) theta = -std::round(av_display_rotation_get(matrix));
  theta -= 360 * std::floor(theta / 360 + 0.9 / 360);
  return theta;
}

// A filter put in front of the command's own, as ffmpeg inserts its rotation and its trim.
struct Inserted {
  const char* name;
  std::string args;
};

std::vector<Inserted> rotation_filters(const std::int32_t* matrix) {
  const double theta = display_rotation(matrix);
  if (std::fabs(theta - 90) < 1.0) {
    return {{"transpose", matrix[3] > 0 ? "cclock_flip" : "clock"}};
  }
  if (std::fabs(theta - 180) < 1.0) {
    std::vector<Inserted> flips;
    if (matrix[0] < 0) flips.push_back({"hflip", ""});
    if (matrix[4] < 0) flips.push_back({"vflip", ""});
    return flips;
  }
  if (std::fabs(theta - 270) < 1.0) {
    return {{"transpose", matrix[3] < 0 ? "clock_flip" : "cclock"}};
  }
  if (std::fabs(theta) > 1.0) {
    char angle[64];
    std::snprintf(angle, sizeof angle, "%f*PI/180", theta);
    return {{"rotate", angle}};
  }
  if (matrix && matrix[4] < 0) return {{"vflip", ""}};
  return {};
}

// The numbered-picture encoder's formats when ffmpeg keeps to the standard.
constexpr const char* kJpegFormats = "yuvj420p|yuvj422p|yuvj444p";

class Graph {
 public:
  // The command's filter chain between ffmpeg's input (its rotation, then its trim when an
  // accurate seek asks for one) and its output (the encoder's formats), for frames like `first`.
  static Result<Graph> build(const std::string& chain, const AVFrame& first, const AVStream& stream,
                             AVFormatContext* input, std::optional<std::int64_t> trim_start) {
    Graph graph;
    graph.graph_.reset(avfilter_graph_alloc());
    if (!graph.graph_) throw std::bad_alloc();
    graph.graph_->nb_threads = 1;
    graph.graph_->scale_sws_opts = av_strdup("flags=bicubic");
    AVFilterInOut* raw_inputs = nullptr;
    AVFilterInOut* raw_outputs = nullptr;
    const int parsed =
        avfilter_graph_parse2(graph.graph_.get(), chain.c_str(), &raw_inputs, &raw_outputs);
    InOutPtr inputs(raw_inputs);
    InOutPtr outputs(raw_outputs);
    if (parsed < 0) return graph.failure("Error parsing the filter chain", parsed);
    if (!inputs || inputs->next || !outputs || outputs->next) {
      return Failure{"Simple filtergraph '" + chain +
                     "' was expected to have exactly 1 input and 1 output."};
    }

    const AVRational tb = stream.time_base;
    AVRational rate = av_guess_frame_rate(input, const_cast<AVStream*>(&stream), nullptr);
    AVRational sar = first.sample_aspect_ratio;
    if (!sar.den) sar = AVRational{0, 1};
    char args[256];
    std::snprintf(args, sizeof args,
                  "video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d", first.width,
                  first.height, first.format, tb.num, tb.den, sar.num, sar.den);
    std::string source_args = args;
    if (rate.num && rate.den) {
      std::snprintf(args, sizeof args, ":frame_rate=%d/%d", rate.num, rate.den);
      source_args += args;
    }
    if (const int error =
            avfilter_graph_create_filter(&graph.source_, avfilter_get_by_name("buffer"), "in",
                                         source_args.c_str(), nullptr, graph.graph_.get());
        error < 0) {
      return graph.failure("Error creating the input of the filter chain", error);
    }
    AVFilterContext* last = graph.source_;
    const AVFrameSideData* side = av_frame_get_side_data(&first, AV_FRAME_DATA_DISPLAYMATRIX);
    const auto* matrix = side ? reinterpret_cast<const std::int32_t*>(side->data)
                              : reinterpret_cast<const std::int32_t*>(av_stream_get_side_data(
                                    &stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr));
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(first.format));
    if (desc && !(desc->flags & AV_PIX_FMT_FLAG_HWACCEL)) {
      for (const Inserted& turn : rotation_filters(matrix)) {
        if (auto linked = graph.append(last, turn.name, turn.args); !linked) {
          return Failure{linked.error()};
        }
      }
    }
    if (trim_start) {
      AVFilterContext* trim =
          avfilter_graph_alloc_filter(graph.graph_.get(), avfilter_get_by_name("trim"), "trim_in");
      if (!trim) throw std::bad_alloc();
      if (av_opt_set_int(trim, "starti", *trim_start, AV_OPT_SEARCH_CHILDREN) < 0 ||
          avfilter_init_str(trim, nullptr) < 0 || avfilter_link(last, 0, trim, 0) < 0) {
        return Failure{"Error configuring the trim filter"};
      }
      last = trim;
    }
    if (const int error = avfilter_link(last, 0, inputs->filter_ctx, inputs->pad_idx); error < 0) {
      return graph.failure("Error linking the filter chain", error);
    }
    if (const int error =
            avfilter_graph_create_filter(&graph.sink_, avfilter_get_by_name("buffersink"),
                                         "out_0_0", nullptr, nullptr, graph.graph_.get());
        error < 0) {
      return graph.failure("Error creating the output of the filter chain", error);
    }
    AVFilterContext* format = nullptr;
    if (const int error =
            avfilter_graph_create_filter(&format, avfilter_get_by_name("format"), "format",
                                         kJpegFormats, nullptr, graph.graph_.get());
        error < 0 || avfilter_link(outputs->filter_ctx, outputs->pad_idx, format, 0) < 0 ||
        avfilter_link(format, 0, graph.sink_, 0) < 0) {
      return Failure{"Error configuring the output of the filter chain"};
    }
    if (const int error = avfilter_graph_config(graph.graph_.get(), nullptr); error < 0) {
      return graph.failure("Error configuring the filter chain", error);
    }
    return graph;
  }

  AVFilterContext* source() const { return source_; }
  AVFilterContext* sink() const { return sink_; }

 private:
  Failure failure(const std::string& what, int code) const {
    return Failure{what + ": " + error_string(code)};
  }

  Result<AVFilterContext*> append(AVFilterContext*& last, const char* name,
                                  const std::string& args) {
    AVFilterContext* added = nullptr;
    if (const int error = avfilter_graph_create_filter(&added, avfilter_get_by_name(name), name,
                                                       args.empty() ? nullptr : args.c_str(),
                                                       nullptr, graph_.get());
        error < 0) {
      return failure(std::string("Error inserting ") + name, error);
    }
    if (const int error = avfilter_link(last, 0, added, 0); error < 0) {
      return failure(std::string("Error inserting ") + name, error);
    }
    last = added;
    return added;
  }

  GraphPtr graph_;
  AVFilterContext* source_ = nullptr;
  AVFilterContext* sink_ = nullptr;
};

// ffmpeg's video output for numbered pictures: the encoder opened on the first filtered frame,
// and its frame-rate rule that may drop or repeat frames against the output's own clock.
class Output {
 public:
  Output(const FrameOutput& options, bool single_stream, const AVCodecContext& decoder)
      : options_(options), single_stream_(single_stream), decoder_(decoder) {}

  bool full() const { return frame_number_ >= options_.max_frames; }
  std::vector<std::string>& pictures() { return pictures_; }

  // One filtered frame, or none when the filters are drained at the end.
  Result<bool> take(const Graph& graph, AVFrame* filtered) {
    if (!encoder_) {
      if (!filtered) return true;
      if (auto opened = open(graph, *filtered); !opened) return opened;
    }
    double sync_ipts = AV_NOPTS_VALUE;
    if (filtered && filtered->pts != AV_NOPTS_VALUE) {
      const AVRational filter_tb = av_buffersink_get_time_base(graph.sink());
      AVRational tb = encoder_->time_base;
      const int extra_bits = av_clip(29 - av_log2(static_cast<unsigned>(tb.den)), 0, 16);
      tb.den <<= extra_bits;
      sync_ipts = static_cast<double>(av_rescale_q(filtered->pts, filter_tb, tb));
      sync_ipts /= 1 << extra_bits;
      sync_ipts += (sync_ipts > 0 ? 1 : sync_ipts < 0 ? -1 : 0) * 1.0 / (1 << 17);
      filtered->pts = av_rescale_q(filtered->pts, filter_tb, encoder_->time_base);
    }
    const AVRational rate = av_buffersink_get_frame_rate(graph.sink());
    double duration = 0;
    if (rate.num > 0 && rate.den > 0) {
      duration = 1 / (av_q2d(rate) * av_q2d(encoder_->time_base));
    }
    std::int64_t frames = 1;
    std::int64_t repeats = 0;  // of the frame before
    if (!filtered) {
      repeats = frames = median_of_three(last_repeats_);
    } else {
      double delta0 = sync_ipts - static_cast<double>(sync_opts_);
      double delta = delta0 + duration;
      if (delta0 < 0 && delta > 0 && !options_.passthrough) {
        sync_ipts = static_cast<double>(sync_opts_);
        duration += delta0;
        delta0 = 0;
      }
      if (options_.passthrough) {
        sync_opts_ = std::llrint(sync_ipts);
      } else {
        // One video stream alone in its file: ffmpeg does not repeat the first frame to fill
        // the time before it.
        if (single_stream_ && frame_number_ == 0 && delta0 >= 0.5) {
          delta = duration;
          delta0 = 0;
          sync_opts_ = std::llrint(sync_ipts);
        }
        if (delta < -1.1) {
          frames = 0;
        } else if (delta > 1.1) {
          frames = std::llrint(static_cast<float>(delta));
          if (delta0 > 1.1) repeats = std::llrint(static_cast<float>(delta0 - 0.6));
        }
      }
    }
    frames = std::min<std::int64_t>(frames,
                                    static_cast<std::int64_t>(options_.max_frames - frame_number_));
    repeats = std::min(repeats, frames);
    last_repeats_ = {repeats, last_repeats_[0], last_repeats_[1]};
    for (std::int64_t i = 0; i < frames; ++i) {
      AVFrame* picture = i < repeats && last_->buf[0] ? last_.get() : filtered;
      if (!picture) break;
      picture->pts = sync_opts_;
      picture->quality = encoder_->global_quality;
      picture->pict_type = AV_PICTURE_TYPE_NONE;
      if (auto sent = encode(picture); !sent) return sent;
      ++sync_opts_;
      ++frame_number_;
    }
    av_frame_unref(last_.get());
    if (filtered) av_frame_move_ref(last_.get(), filtered);
    return true;
  }

  Result<bool> finish() {
    if (!encoder_) return true;
    return encode(nullptr);
  }

 private:
  static std::int64_t median_of_three(const std::array<std::int64_t, 3>& v) {
    return std::max(std::min(v[0], v[1]), std::min(std::max(v[0], v[1]), v[2]));
  }

  Result<bool> open(const Graph& graph, const AVFrame& first) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    if (!codec) return Failure{"Encoder mjpeg not found"};
    encoder_.reset(avcodec_alloc_context3(codec));
    if (!encoder_) throw std::bad_alloc();
    AVFilterContext* sink = graph.sink();
    AVRational rate = av_buffersink_get_frame_rate(sink);
    if (!rate.num) rate = AVRational{25, 1};
    encoder_->time_base = av_inv_q(rate);
    if (!(encoder_->time_base.num && encoder_->time_base.den)) {
      encoder_->time_base = av_buffersink_get_time_base(sink);
    }
    encoder_->framerate = rate;
    encoder_->width = av_buffersink_get_w(sink);
    encoder_->height = av_buffersink_get_h(sink);
    encoder_->pix_fmt = static_cast<AVPixelFormat>(av_buffersink_get_format(sink));
    encoder_->sample_aspect_ratio = first.sample_aspect_ratio;
    if (encoder_->pix_fmt == decoder_.pix_fmt) {
      encoder_->bits_per_raw_sample = std::min(
          decoder_.bits_per_raw_sample, av_pix_fmt_desc_get(encoder_->pix_fmt)->comp[0].depth);
    }
    encoder_->color_range = first.color_range;
    encoder_->color_primaries = first.color_primaries;
    encoder_->color_trc = first.color_trc;
    encoder_->colorspace = first.colorspace;
    encoder_->chroma_sample_location = first.chroma_location;
    encoder_->flags |= AV_CODEC_FLAG_QSCALE;
    encoder_->global_quality = FF_QP2LAMBDA * options_.quality;
    encoder_->thread_count = 1;
    if (const int error = avcodec_open2(encoder_.get(), codec, nullptr); error < 0) {
      return Failure{"Error while opening encoder: " + error_string(error)};
    }
    return true;
  }

  Result<bool> encode(AVFrame* picture) {
    if (const int error = avcodec_send_frame(encoder_.get(), picture); error < 0) {
      return Failure{"Error submitting a frame for encoding: " + error_string(error)};
    }
    while (true) {
      const int got = avcodec_receive_packet(encoder_.get(), packet_.get());
      if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return true;
      if (got < 0) return Failure{"Video encoding failed: " + error_string(got)};
      pictures_.emplace_back(reinterpret_cast<const char*>(packet_->data),
                             static_cast<std::size_t>(packet_->size));
      av_packet_unref(packet_.get());
    }
  }

  const FrameOutput& options_;
  bool single_stream_;
  const AVCodecContext& decoder_;
  CodecPtr encoder_;
  PacketPtr packet_ = new_packet();
  FramePtr last_ = new_frame();
  std::int64_t sync_opts_ = 0;
  std::uint64_t frame_number_ = 0;
  std::array<std::int64_t, 3> last_repeats_{0, 0, 0};
  std::vector<std::string> pictures_;
};

Result<CodecPtr> open_decoder(const AVStream& stream, const FrameInput& options, unsigned threads) {
  const AVCodec* codec = avcodec_find_decoder(stream.codecpar->codec_id);
  if (!codec) return Failure{"Decoder not found for the video stream"};
  CodecPtr decoder(avcodec_alloc_context3(codec));
  if (!decoder) throw std::bad_alloc();
  if (const int error = avcodec_parameters_to_context(decoder.get(), stream.codecpar); error < 0) {
    return Failure{"Error while opening decoder: " + error_string(error)};
  }
  decoder->pkt_timebase = stream.time_base;
  decoder->thread_count = static_cast<int>(threads);
  if (options.keyframes_only) {
    decoder->skip_frame = AVDISCARD_NONKEY;
    decoder->skip_loop_filter = AVDISCARD_ALL;
  }
  if (const int error = avcodec_open2(decoder.get(), codec, nullptr); error < 0) {
    return Failure{"Error while opening decoder: " + error_string(error)};
  }
  return decoder;
}

// The pictures that stretches decoded side by side may hold before the run takes them: a few
// stretches of 4K pictures at a fine spacing. Past it, fewer stretches are decoded at once.
constexpr std::size_t kMaxHeldPictureBytes = 256u << 20;

// One command's run: demuxing, decoding and filtering as ffmpeg does, the output taking frames
// until it holds enough.
class Run {
 public:
  Run(const FrameInput& input, const FrameOutput& output) : input_(input), output_(output) {}

  Result<std::vector<std::string>> go(std::stop_token stop) {
    const std::string url = ffmpeg_file_input(input_.path);
    auto opened = open_input(input_.path, url);
    if (!opened) return Failure{opened.error()};
    format_ = std::move(opened).value();
    auto found = video_stream(format_.get(), input_.stream);
    if (!found) return Failure{found.error()};
    stream_ = found.value();
    for (unsigned i = 0; i < format_->nb_streams; ++i) {
      format_->streams[i]->discard = i == input_.stream ? AVDISCARD_NONE : AVDISCARD_ALL;
    }
    if (auto sought = seek(); !sought) return Failure{sought.error()};
    AVRational slots{0, 1};
    const bool skipping =
        !output_.slot_rate.empty() && av_parse_video_rate(&slots, output_.slot_rate.c_str()) >= 0 &&
        slots.num > 0 && stream_->codecpar->video_delay == 0 && !input_.keyframes_only;
    // Where stretches are decoded side by side, this decoder decodes nothing: the output reads the
    // stream's facts from it.
    const bool side_by_side = skipping && input_.threads > 1;
    auto decoder = open_decoder(*stream_, input_, side_by_side ? 1 : input_.threads);
    if (!decoder) return Failure{decoder.error()};
    decoder_ = std::move(decoder).value();
    output_state_.emplace(output_, format_->nb_streams == 1, *decoder_);
    if (side_by_side) {
      if (auto started = start_stretch_decoders(slots, stop); !started) {
        return Failure{started.error()};
      }
    }

    PacketPtr packet = new_packet();
    FramePtr frame = new_frame();
    const std::int64_t offset = av_rescale_q(ts_offset_, AV_TIME_BASE_Q, stream_->time_base);
    std::vector<PacketPtr> stretch;
    const auto deadline = std::chrono::steady_clock::now() + input_.limit;
    while (!output_state_->full()) {
      if (stop.stop_requested()) return Failure{std::string(kStoppedRun)};
      if (std::chrono::steady_clock::now() > deadline)
        return Failure{overran("ffmpeg", input_.limit)};
      const int read = av_read_frame(format_.get(), packet.get());
      if (read == AVERROR_EOF) break;
      if (read < 0) return Failure{url + ": " + error_string(read)};
      if (packet->stream_index != stream_->index) {
        av_packet_unref(packet.get());
        continue;
      }
      if (packet->pts != AV_NOPTS_VALUE) packet->pts += offset;
      if (packet->dts != AV_NOPTS_VALUE) packet->dts += offset;
      if (!skipping) {
        if (auto decoded = decode(packet.get(), frame.get()); !decoded) {
          return Failure{decoded.error()};
        }
        continue;
      }
      if (!stretch.empty() && starts_afresh(*packet, *stream_->codecpar)) {
        if (auto done = decode_stretch(stretch, packet->pts, slots, frame.get()); !done) {
          return Failure{done.error()};
        }
        stretch.clear();
      }
      stretch.push_back(std::move(packet));
      packet = new_packet();
    }
    if (!stretch.empty() && !output_state_->full()) {
      if (auto done = decode_stretch(stretch, std::nullopt, slots, frame.get()); !done) {
        return Failure{done.error()};
      }
    }
    while (stretches_ && stretches_->pending() > 0 && !output_state_->full()) {
      if (auto taken = take_stretch(); !taken) return Failure{taken.error()};
    }
    if (!output_state_->full()) {
      avcodec_send_packet(decoder_.get(), nullptr);
      if (auto drained = drain_decoder(frame.get()); !drained) return Failure{drained.error()};
      if (auto handed = hand_on_tail(AV_NOPTS_VALUE); !handed) return Failure{handed.error()};
      if (graph_ && !output_state_->full()) {
        const std::int64_t eof_pts =
            av_rescale_q_rnd(last_pts_us_, AV_TIME_BASE_Q, stream_->time_base,
                             static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
        av_buffersrc_close(graph_->source(), eof_pts, AV_BUFFERSRC_FLAG_PUSH);
        if (auto reaped = reap(frame.get()); !reaped) return Failure{reaped.error()};
        if (!output_state_->full()) {
          if (auto flushed = output_state_->take(*graph_, nullptr); !flushed) {
            return Failure{flushed.error()};
          }
        }
      }
    }
    if (auto finished = output_state_->finish(); !finished) return Failure{finished.error()};
    return std::move(output_state_->pictures());
  }

 private:
  Result<bool> seek() {
    std::int64_t timestamp = 0;
    std::optional<std::int64_t> seek_us;
    if (input_.seek) {
      std::int64_t parsed = 0;
      if (av_parse_time(&parsed, input_.seek->c_str(), 1) < 0) {
        return Failure{"Cannot seek to \"" + *input_.seek +
                       "\": it is not a time in seconds or hh:mm:ss."};
      }
      seek_us = parsed;
      timestamp = parsed;
    }
    if (format_->start_time != AV_NOPTS_VALUE) timestamp += format_->start_time;
    if (seek_us) {
      std::int64_t target = timestamp;
      if (!(format_->iformat->flags & AVFMT_SEEK_TO_PTS)) {
        for (unsigned i = 0; i < format_->nb_streams; ++i) {
          if (format_->streams[i]->codecpar->video_delay) {
            target -= 3 * AV_TIME_BASE / 23;
            break;
          }
        }
      }
      // A seek that fails leaves the input at its start, where ffmpeg goes on too.
      avformat_seek_file(format_.get(), -1, INT64_MIN, target, target, 0);
      if (input_.accurate_seek) {
        trim_start_ = 0;
        if (input_.copy_ts) {
          trim_start_ = *seek_us;
          if (format_->start_time != AV_NOPTS_VALUE) *trim_start_ += format_->start_time;
        }
      }
    }
    ts_offset_ = input_.copy_ts ? 0 : -timestamp;
    return true;
  }

  Result<bool> decode(AVPacket* packet, AVFrame* frame) {
    const int sent = avcodec_send_packet(decoder_.get(), packet);
    av_packet_unref(packet);
    // A packet the decoder refuses is skipped, as ffmpeg goes on after a decoding error.
    if (sent < 0 && sent != AVERROR(EAGAIN)) return true;
    ++sent_;
    return drain_decoder(frame);
  }

  // The slot of the frame-rate rule a time falls in, as the fps filter rounds it.
  static std::int64_t slot_of(std::int64_t pts, AVRational tb, AVRational slots) {
    return av_rescale_q_rnd(pts, tb, av_inv_q(slots),
                            static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
  }

  // One stretch from a fresh start (starts_afresh) to the packet before the next (`next` its
  // time). The fps filter keeps of each slot only the last frame, and leaves frames it drops
  // unseen by the filters after it, so the frames of the stretch's tail after the last one it
  // keeps are handed to it with their own times but the picture before them, and are not decoded:
  // nothing decodes from them, as the next stretch starts afresh and this stream has no frames out
  // of order. For the same reason stretches can be decoded side by side (StretchDecoders). A
  // decoder on frame threads still holds the last kept frames when the tail comes, so the tail
  // waits for them (hand_on_tail) while the next stretch goes on decoding. Where the times do not
  // show that plainly (a time missing or going back, the clip's last stretch, a frame the
  // single-threaded decoder still owes), every frame is decoded.
  Result<bool> decode_stretch(std::vector<PacketPtr>& stretch, std::optional<std::int64_t> next,
                              AVRational slots, AVFrame* frame) {
    const KeptFrames kept = kept_frames(stretch, next, slots);
    const std::size_t last_kept = kept.last;
    if (stretches_) return queue_stretch(stretch, kept, next, slots);
    std::size_t i = 0;
    for (; i <= last_kept && !output_state_->full(); ++i) {
      if (auto decoded = decode(stretch[i].get(), frame); !decoded) return decoded;
    }
    if (decoder_->active_thread_type & FF_THREAD_FRAME) {
      for (; i < stretch.size(); ++i) {
        held_tail_.push_back(stretch[i]->pts);
        av_packet_unref(stretch[i].get());
      }
      return true;
    }
    for (; i < stretch.size() && !output_state_->full(); ++i) {
      if (received_ != sent_ || !last_picture_->buf[0]) {
        if (auto decoded = decode(stretch[i].get(), frame); !decoded) return decoded;
        continue;
      }
      if (auto pushed = push_as_last_picture(stretch[i]->pts); !pushed) return pushed;
      av_packet_unref(stretch[i].get());
    }
    return true;
  }

  // What the fps filter keeps of a stretch: its last frame it keeps, and how many of the frames up
  // to that one it may show (each that the next frame leaves for a later slot, and the first).
  // Where the times do not show it plainly, every frame.
  struct KeptFrames {
    std::size_t last = 0;
    std::size_t shown = 0;
  };
  KeptFrames kept_frames(const std::vector<PacketPtr>& stretch, std::optional<std::int64_t> next,
                         AVRational slots) const {
    const KeptFrames every{stretch.size() - 1, stretch.size()};
    if (!next || *next == AV_NOPTS_VALUE || *next < stretch.back()->pts) return every;
    std::vector<std::int64_t> slot;
    for (const PacketPtr& packet : stretch) {
      if (packet->pts == AV_NOPTS_VALUE ||
          (!slot.empty() && packet->pts < stretch[slot.size() - 1]->pts)) {
        return every;
      }
      slot.push_back(slot_of(packet->pts, stream_->time_base, slots));
    }
    slot.push_back(slot_of(*next, stream_->time_base, slots));
    KeptFrames kept{0, 1};
    for (std::size_t i = 0; i + 1 < slot.size(); ++i) {
      if (slot[i + 1] == slot[i]) continue;
      kept.last = i;
      ++kept.shown;
    }
    return kept;
  }

  // As many single-threaded decoders as the run's threads, each on a thread of its own.
  Result<bool> start_stretch_decoders(AVRational slots, std::stop_token stop) {
    std::vector<CodecPtr> decoders;
    for (unsigned k = 0; k < input_.threads; ++k) {
      auto decoder = open_decoder(*stream_, input_, 1);
      if (!decoder) return Failure{decoder.error()};
      decoders.push_back(std::move(decoder).value());
    }
    const AVRational tb = stream_->time_base;
    stretches_.emplace(
        std::move(decoders), [tb, slots](std::int64_t pts) { return slot_of(pts, tb, slots); },
        std::move(stop));
    const AVCodecParameters& picture = *stream_->codecpar;
    const int bytes = av_image_get_buffer_size(static_cast<AVPixelFormat>(picture.format),
                                               picture.width, picture.height, 1);
    picture_bytes_ = bytes > 0 ? static_cast<std::size_t>(bytes)
                               : static_cast<std::size_t>(std::max(picture.width, 1)) *
                                     static_cast<std::size_t>(std::max(picture.height, 1)) * 4;
    return true;
  }

  // Hands the stretch to the side-by-side decoders once there is room: while every decoder has a
  // stretch and one more waits, while the pictures they would hold pass kMaxHeldPictureBytes, and
  // while the stretches handed on already give the output its frames (they may fall short where
  // frames are missing or cannot be decoded, and the stretch then goes after all), the oldest is
  // taken first.
  Result<bool> queue_stretch(std::vector<PacketPtr>& stretch, KeptFrames kept,
                             std::optional<std::int64_t> next, AVRational slots) {
    const std::size_t last_kept = kept.last;
    const std::int64_t first = stretch.front()->pts;
    const std::int64_t last = stretch.back()->pts;
    Stretch queued;
    if (last_kept + 1 < stretch.size()) {
      queued.after = stretch[last_kept + 1]->pts;
    } else if (next && *next != AV_NOPTS_VALUE) {
      queued.after = next;
    }
    for (std::size_t i = 0; i < stretch.size(); ++i) {
      if (i > last_kept) {
        queued.tail.push_back(stretch[i]->pts);
      } else {
        queued.packets.push_back(std::move(stretch[i]));
      }
    }
    const std::size_t held = kept.shown * picture_bytes_;
    while (stretches_->pending() > 0 && (stretches_->pending() > input_.threads ||
                                         held_picture_bytes_ + held > kMaxHeldPictureBytes ||
                                         slots_queued_ >= output_.max_frames)) {
      if (auto taken = take_stretch(); !taken) return taken;
      if (output_state_->full()) return true;
    }
    if (last != AV_NOPTS_VALUE && first != AV_NOPTS_VALUE) {
      if (!first_slot_) {
        const std::int64_t shown_from =
            trim_start_
                ? std::max(first, av_rescale_q(*trim_start_, AV_TIME_BASE_Q, stream_->time_base))
                : first;
        first_slot_ = slot_of(shown_from, stream_->time_base, slots);
      }
      const std::int64_t covered = slot_of(last, stream_->time_base, slots) - *first_slot_;
      slots_queued_ = covered > 0 ? static_cast<std::uint64_t>(covered) : 0;
    }
    queued_bytes_.push_back(held);
    held_picture_bytes_ += held;
    stretches_->add(std::move(queued));
    return true;
  }

  // The oldest stretch decoded side by side, into the filters: its frames in order, each one
  // whose picture is never shown as the picture before it, then its tail as that picture too.
  Result<bool> take_stretch() {
    auto decoded = stretches_->take();
    held_picture_bytes_ -= queued_bytes_.front();
    queued_bytes_.pop_front();
    if (!decoded) return Failure{std::string(kStoppedRun)};
    if (decoded->failure) std::rethrow_exception(decoded->failure);
    for (StretchFrame& shown : decoded->frames) {
      if (output_state_->full()) return true;
      if (!shown.picture) {
        if (auto pushed = push_as_last_picture(shown.pts); !pushed) return pushed;
        continue;
      }
      if (auto pushed = push_received(shown.picture.get()); !pushed) return pushed;
    }
    for (const std::int64_t pts : decoded->tail) {
      if (output_state_->full()) return true;
      if (auto pushed = push_as_last_picture(pts); !pushed) return pushed;
    }
    return true;
  }

  // A frame at `pts` handed on as the picture last received; none before the first.
  Result<bool> push_as_last_picture(std::int64_t pts) {
    if (!last_picture_->buf[0]) return true;
    if (av_frame_ref(tail_frame_.get(), last_picture_.get()) < 0) throw std::bad_alloc();
    tail_frame_->pts = tail_frame_->best_effort_timestamp = pts;
    return push(tail_frame_.get());
  }

  Result<bool> drain_decoder(AVFrame* frame) {
    while (!output_state_->full()) {
      const int got = avcodec_receive_frame(decoder_.get(), frame);
      if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return true;
      if (got < 0) return true;
      ++received_;
      frame->pts = frame->best_effort_timestamp;
      if (auto handed = hand_on_tail(frame->pts); !handed) {
        av_frame_unref(frame);
        return handed;
      }
      if (auto pushed = push_received(frame); !pushed) return pushed;
    }
    return true;
  }

  // A decoded frame into the filters, kept as the picture last received.
  Result<bool> push_received(AVFrame* frame) {
    av_frame_unref(last_picture_.get());
    if (av_frame_ref(last_picture_.get(), frame) < 0) throw std::bad_alloc();
    return push(frame);
  }

  // The held tail's frames that come before a frame of time `before` (all of them at the end, or
  // before a frame without a time), each as the picture last received.
  Result<bool> hand_on_tail(std::int64_t before) {
    while (!held_tail_.empty() && !output_state_->full() &&
           (before == AV_NOPTS_VALUE || held_tail_.front() < before)) {
      const std::int64_t pts = held_tail_.front();
      held_tail_.pop_front();
      if (auto pushed = push_as_last_picture(pts); !pushed) return pushed;
    }
    return true;
  }

  // A frame into the filters as ffmpeg hands it on, and what comes out to the output.
  Result<bool> push(AVFrame* frame) {
    // ffmpeg gives decoded frames the container's pixel shape where it names one (WebM's display
    // size), and the encoder writes it into each picture.
    if (stream_->sample_aspect_ratio.num) frame->sample_aspect_ratio = stream_->sample_aspect_ratio;
    if (frame->pts != AV_NOPTS_VALUE) {
      last_pts_us_ = av_rescale_q(frame->pts, stream_->time_base, AV_TIME_BASE_Q);
    }
    if (!graph_) {
      auto built = Graph::build(output_.filter, *frame, *stream_, format_.get(), trim_start_);
      if (!built) {
        av_frame_unref(frame);
        return Failure{built.error()};
      }
      graph_.emplace(std::move(built).value());
    }
    const int added = av_buffersrc_add_frame_flags(graph_->source(), frame, AV_BUFFERSRC_FLAG_PUSH);
    av_frame_unref(frame);
    if (added < 0) return Failure{"Error while filtering: " + error_string(added)};
    return reap(frame);
  }

  Result<bool> reap(AVFrame* scratch) {
    while (!output_state_->full()) {
      const int got =
          av_buffersink_get_frame_flags(graph_->sink(), scratch, AV_BUFFERSINK_FLAG_NO_REQUEST);
      if (got < 0) return true;
      auto taken = output_state_->take(*graph_, scratch);
      av_frame_unref(scratch);
      if (!taken) return taken;
    }
    return true;
  }

  const FrameInput& input_;
  const FrameOutput& output_;
  InputPtr format_;
  AVStream* stream_ = nullptr;
  CodecPtr decoder_;
  std::optional<Graph> graph_;
  std::optional<Output> output_state_;
  std::optional<std::int64_t> trim_start_;
  std::int64_t ts_offset_ = 0;
  std::int64_t last_pts_us_ = 0;
  std::uint64_t sent_ = 0;
  std::uint64_t received_ = 0;
  FramePtr last_picture_ = new_frame();
  // Times of tail frames not decoded, waiting for the frames before them (decode_stretch).
  std::deque<std::int64_t> held_tail_;
  FramePtr tail_frame_ = new_frame();
  // The side-by-side decoding of stretches, and what it holds.
  std::size_t picture_bytes_ = 0;
  std::size_t held_picture_bytes_ = 0;
  std::deque<std::size_t> queued_bytes_;
  std::optional<std::int64_t> first_slot_;
  std::uint64_t slots_queued_ = 0;
  std::optional<StretchDecoders> stretches_;  // last: its threads end before what they use
};

}  // namespace

Result<std::vector<std::string>> encode_frames(const FrameInput& input, const FrameOutput& output,
                                               std::stop_token stop) {
  Run run(input, output);
  return run.go(std::move(stop));
}

}  // namespace lq::agent::libav
