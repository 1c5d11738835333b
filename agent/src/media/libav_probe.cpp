// The look tools' probes read in this process: keyframe packet times as ffprobe lists them, and
// ffprobe's report of a file.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "media/libav.h"
#include "media/libav_common.h"
#include "media/media.h"
#include "text/unicode_text.h"

extern "C" {
#include <libavutil/display.h>
#include <libavutil/pixdesc.h>
}

namespace lq::agent::libav {

namespace {

// The stream's packet times as ffprobe lists them ("packet=pts_time": six decimals), in file
// order: of its keyframes only when `keyframes_only`, and of its first `most` packets.
Result<std::vector<double>> stream_packet_times(const std::string& path, std::uint64_t stream,
                                                bool keyframes_only, std::uint64_t most,
                                                std::chrono::seconds limit) {
  const std::string url = ffmpeg_file_input(path);
  auto opened = open_input(path, url);
  if (!opened) return Failure{opened.error()};
  InputPtr format = std::move(opened).value();
  if (stream >= format->nb_streams) {
    return Failure{"Stream specifier '" + std::to_string(stream) + "' matches no streams."};
  }
  const AVRational tb = format->streams[stream]->time_base;
  std::vector<double> times;
  PacketPtr packet = new_packet();
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (std::uint64_t read_packets = 0; read_packets < most;) {
    if (std::chrono::steady_clock::now() > deadline) return Failure{overran("ffprobe", limit)};
    const int read = av_read_frame(format.get(), packet.get());
    if (read == AVERROR_EOF) break;
    if (read < 0) return Failure{url + ": " + error_string(read)};
    if (packet->stream_index == static_cast<int>(stream)) {
      ++read_packets;
      if ((!keyframes_only || (packet->flags & AV_PKT_FLAG_KEY)) && packet->pts != AV_NOPTS_VALUE) {
        char text[64];
        std::snprintf(text, sizeof text, "%f", static_cast<double>(packet->pts) * av_q2d(tb));
        const double value = std::strtod(text, nullptr);
        if (std::isfinite(value)) times.push_back(value);
      }
    }
    av_packet_unref(packet.get());
  }
  return times;
}

}  // namespace

Result<std::vector<double>> keyframe_packet_times(const std::string& path, std::uint64_t stream,
                                                  std::chrono::seconds limit) {
  return stream_packet_times(path, stream, true, std::numeric_limits<std::uint64_t>::max(), limit);
}

Result<std::vector<double>> packet_times(const std::string& path, std::uint64_t stream,
                                         std::uint64_t packets, std::chrono::seconds limit) {
  return stream_packet_times(path, stream, false, packets, limit);
}

namespace {

// --- the probe, as ffprobe's show_format and show_streams write it ------------------------------

// ffprobe prints times with "%f" of the time in seconds.
std::string seconds_text(std::int64_t ts, AVRational tb) {
  char text[64];
  std::snprintf(text, sizeof text, "%f", static_cast<double>(ts) * av_q2d(tb));
  return text;
}

std::string ratio_text(AVRational q, char separator) {
  return std::to_string(q.num) + separator + std::to_string(q.den);
}

// Tag values as the program's JSON writer passes them on: text that is UTF-8.
Json tags_of(const AVDictionary* metadata) {
  Json tags = Json::object();
  const AVDictionaryEntry* entry = nullptr;
  while ((entry = av_dict_get(metadata, "", entry, AV_DICT_IGNORE_SUFFIX))) {
    tags[lossy_utf8(entry->key)] = lossy_utf8(entry->value);
  }
  return tags;
}

// The colour members ffprobe writes only when the stream names a value.
void put_name(Json& stream, const char* key, const char* name, bool unspecified) {
  if (name && !unspecified) stream[key] = name;
}

Json video_members(AVFormatContext* format, AVStream* stream) {
  const AVCodecParameters& par = *stream->codecpar;
  Json out = Json::object();
  out["width"] = par.width;
  out["height"] = par.height;
  if (const AVRational sar = av_guess_sample_aspect_ratio(format, stream, nullptr); sar.num) {
    out["sample_aspect_ratio"] = ratio_text(sar, ':');
  }
  put_name(out, "color_range", av_color_range_name(par.color_range),
           par.color_range == AVCOL_RANGE_UNSPECIFIED);
  put_name(out, "color_space", av_color_space_name(par.color_space),
           par.color_space == AVCOL_SPC_UNSPECIFIED);
  put_name(out, "color_transfer", av_color_transfer_name(par.color_trc),
           par.color_trc == AVCOL_TRC_UNSPECIFIED);
  put_name(out, "color_primaries", av_color_primaries_name(par.color_primaries),
           par.color_primaries == AVCOL_PRI_UNSPECIFIED);
  return out;
}

Json stream_report(AVFormatContext* format, AVStream* stream) {
  const AVCodecParameters& par = *stream->codecpar;
  Json out = Json::object();
  out["index"] = stream->index;
  if (const char* type = av_get_media_type_string(par.codec_type)) out["codec_type"] = type;
  if (const AVCodecDescriptor* codec = avcodec_descriptor_get(par.codec_id)) {
    out["codec_name"] = codec->name;
  }
  if (par.codec_type == AVMEDIA_TYPE_VIDEO) out.update(video_members(format, stream));
  if (par.codec_type == AVMEDIA_TYPE_AUDIO) {
    out["sample_rate"] = std::to_string(par.sample_rate);
    out["channels"] = par.ch_layout.nb_channels;
  }
  out["r_frame_rate"] = ratio_text(stream->r_frame_rate, '/');
  out["avg_frame_rate"] = ratio_text(stream->avg_frame_rate, '/');
  if (stream->duration != AV_NOPTS_VALUE) {
    out["duration"] = seconds_text(stream->duration, stream->time_base);
  }
  out["disposition"] = {
      {"default", (stream->disposition & AV_DISPOSITION_DEFAULT) ? 1 : 0},
      {"attached_pic", (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) ? 1 : 0}};
  if (stream->metadata) out["tags"] = tags_of(stream->metadata);
  std::size_t size = 0;
  const std::uint8_t* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
  if (matrix && size >= 9 * sizeof(std::int32_t)) {
    // ffprobe prints the angle as an integer, cut towards zero; a matrix without an angle gives
    // none.
    const double rotation = av_display_rotation_get(reinterpret_cast<const std::int32_t*>(matrix));
    if (std::isfinite(rotation)) {
      out["side_data_list"] = Json::array({{{"rotation", static_cast<std::int64_t>(rotation)}}});
    }
  }
  return out;
}

Json format_report(AVFormatContext* format) {
  Json out = Json::object();
  if (format->iformat && format->iformat->name) out["format_name"] = format->iformat->name;
  if (format->duration != AV_NOPTS_VALUE) {
    out["duration"] = seconds_text(format->duration, AV_TIME_BASE_Q);
  }
  if (format->pb) {
    if (const std::int64_t size = avio_size(format->pb); size >= 0) {
      out["size"] = std::to_string(size);
    }
  }
  if (format->metadata) out["tags"] = tags_of(format->metadata);
  return out;
}

// Ends a blocking read once the probe is past its limit.
int past_deadline(void* deadline) {
  return std::chrono::steady_clock::now() >
                 *static_cast<std::chrono::steady_clock::time_point*>(deadline)
             ? 1
             : 0;
}

}  // namespace

Result<Json> probe_report(const std::string& path, std::chrono::seconds limit) {
  quiet_libraries();
  if (auto refused = refused_input(path)) return Failure{std::move(*refused)};
  const std::string url = ffmpeg_file_input(path);
  auto deadline = std::chrono::steady_clock::now() + limit;
  ErrorLines lines;
  // ffprobe's own line for a failure to open or read, after what the libraries said.
  const auto failed = [&](int error) -> Result<Json> {
    if (std::chrono::steady_clock::now() > deadline) return Failure{overran("ffprobe", limit)};
    return Failure{program_error_text(lines.text() + url + ": " + error_string(error) + "\n")};
  };
  AVFormatContext* raw = avformat_alloc_context();
  if (!raw) throw std::bad_alloc();
  raw->interrupt_callback = {&past_deadline, &deadline};
  AVDictionary* options = nullptr;
  // ffprobe reads every program of a transport stream before it reports.
  av_dict_set(&options, "scan_all_pmts", "1", 0);
  const int opened = avformat_open_input(&raw, url.c_str(), nullptr, &options);
  av_dict_free(&options);
  if (opened < 0) return failed(opened);
  InputPtr format(raw);
  if (const int error = avformat_find_stream_info(format.get(), nullptr); error < 0) {
    return failed(error);
  }
  Json streams = Json::array();
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    streams.push_back(stream_report(format.get(), format->streams[i]));
  }
  return Json{{"format", format_report(format.get())}, {"streams", std::move(streams)}};
}

}  // namespace lq::agent::libav
