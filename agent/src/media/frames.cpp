#include "media/frames.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <optional>
#include <system_error>

#include "analysis/lookups.h"
#include "common/helpers.h"
#include "file_io.h"
#include "media/libav.h"
#include "os/files.h"
#include "os/process.h"
#include "os_error.h"
#include "text/unicode_text.h"

namespace lq::agent {

namespace fs = std::filesystem;

namespace {

double info_duration(const Json& info) {
  const Json& duration = json_member(info, "duration");
  return duration.is_number() ? duration.get<double>() : 0.0;
}

// The keyframes as ffprobe lists them ("-select_streams <index> -show_entries
// packet=pts_time,flags"), read here without a program start.
Result<std::vector<double>> probe_keyframe_times(const std::string& path, std::uint64_t index,
                                                 double duration) {
  auto times = libav::keyframe_packet_times(path, index, run_limit_for(duration));
  if (!times) return Failure{times.error()};
  std::vector<double> sorted = std::move(times).value();
  std::sort(sorted.begin(), sorted.end());
  return sorted;
}

std::string error_text(const std::error_code& ec) {
  return os_error_text(ec.value());
}

}  // namespace

// --- keyframes ---------------------------------------------------------------------------------

Result<KeyframeTimes> keyframe_times_cached(const std::string& path) {
  const auto identity = media_file_identity(path);
  if (identity) {
    if (KeyframeTimes cached = cached_keyframe_times(*identity)) return cached;
  }
  const auto stream = probe_video_stream_index(path);
  if (!stream) return Failure{stream.error()};
  auto times = probe_keyframe_times(path, stream.value().index, info_duration(stream.value().info));
  if (!times) return Failure{times.error()};
  auto shared = std::make_shared<const std::vector<double>>(std::move(times).value());
  if (identity) store_keyframe_times(*identity, shared);
  return KeyframeTimes(shared);
}

bool keyframes_known(const std::string& path) {
  const auto identity = media_file_identity(path);
  return identity && cached_keyframe_times(*identity);
}

std::vector<double> nearest_keyframes(const std::vector<double>& keyframes,
                                      const std::vector<double>& wanted) {
  std::vector<double> picks;
  if (keyframes.empty() || wanted.empty()) return picks;
  picks.reserve(wanted.size());
  for (const double t : wanted) {
    if (keyframes.size() == 1 || std::isnan(t)) {
      picks.push_back(keyframes.front());
      continue;
    }
    const auto j = static_cast<std::size_t>(
        std::lower_bound(keyframes.begin(), keyframes.end(), t) - keyframes.begin());
    if (j == 0) {
      picks.push_back(keyframes.front());
    } else if (j == keyframes.size()) {
      picks.push_back(keyframes.back());
    } else {
      picks.push_back(t - keyframes[j - 1] > keyframes[j] - t ? keyframes[j] : keyframes[j - 1]);
    }
  }
  return picks;
}

std::string frame_filter_chain(const Json& info, std::string_view base_filter) {
  const Json& transfer = json_member(info, "colorTransfer");
  if (transfer != "smpte2084" && transfer != "arib-std-b67") return std::string(base_filter);
  const auto one_of = [](const Json& value, std::initializer_list<std::string_view> names,
                         std::string_view fallback) {
    if (value.is_string()) {
      const std::string text = value.get<std::string>();
      for (const auto name : names) {
        if (text == name) return text;
      }
    }
    return std::string(fallback);
  };
  const std::string primaries = one_of(json_member(info, "colorPrimaries"),
                                       {"bt709", "bt470m", "bt470bg", "bt2020", "smpte170m",
                                        "smpte240m", "smpte431", "smpte432", "film"},
                                       "bt2020");
  const std::string matrix =
      one_of(json_member(info, "colorSpace"),
             {"gbr", "fcc", "bt709", "bt470bg", "bt2020c", "bt2020nc", "smpte170m", "smpte240m"},
             "bt2020nc");
  const std::string range = json_member(info, "colorRange") == "pc" ? "pc" : "tv";
  return "setparams=color_trc=" + transfer.get<std::string>() + ":color_primaries=" + primaries +
         ":colorspace=" + matrix + ":range=" + range +
         ",zscale=t=linear:npl=100,format=gbrpf32le,zscale=p=bt709,tonemap=tonemap=hable:desat=2,"
         "zscale=t=bt709:m=bt709:r=tv,format=yuv420p," +
         std::string(base_filter);
}

std::string turn_filter_prefix(std::int64_t turn) {
  switch (turn) {
    case 90:
      return "transpose=1,";
    case -90:
      return "transpose=2,";
    case 180:
      return "hflip,vflip,";
    default:
      return "";
  }
}

// --- extraction --------------------------------------------------------------------------------

// Every extraction below is one ffmpeg command of the frame tools, run in this process by
// libav::encode_frames with the pictures the program would write. Its comment gives the command.

namespace {

// The pattern's file for one number, as ffmpeg's "%03d" names it.
fs::path numbered(const fs::path& pattern, std::uint64_t number) {
  char name[256];
  std::snprintf(name, sizeof name, pattern.filename().string().c_str(), static_cast<int>(number));
  return pattern.parent_path() / name;
}

// Writes the pictures as files of the pattern from `first_number` on.
Problem write_numbered(const std::vector<std::string>& pictures, const fs::path& pattern,
                       std::uint64_t first_number) {
  for (std::size_t k = 0; k < pictures.size(); ++k) {
    if (auto problem = write_picture_over(numbered(pattern, first_number + k), pictures[k])) {
      return problem;
    }
  }
  return std::nullopt;
}

}  // namespace

// "-hide_banner -loglevel error -filter_threads 1 -threads 1 -skip_frame nokey -skip_loop_filter
// all -copyts -ss <a second before the first pick, 3 decimals> -i <path> -map 0:<stream> -an -vf
// select='lt(abs(t-<pick>)\,0.002)+...',<filter> -fps_mode passthrough -frames:v <picks> -threads
// 1 -q:v 4 -y <folder>/k-%03d.jpg"
Result<std::vector<fs::path>> extract_keyframe_picks(const std::string& path,
                                                     const std::vector<double>& picks,
                                                     std::string_view base_filter,
                                                     const fs::path& folder) {
  if (picks.empty()) return Failure{"No keyframe picks"};
  std::vector<double> unique = picks;
  std::sort(unique.begin(), unique.end());
  unique.erase(std::unique(unique.begin(), unique.end()), unique.end());
  const fs::path pattern = folder / "k-%03d.jpg";
  double seek = unique.front() - 1.0;
  if (!(seek > 0)) seek = 0;
  const auto stream = probe_video_stream_index(path);
  if (!stream) return Failure{stream.error()};
  std::string select;
  for (const double t : unique) {
    if (!select.empty()) select += "+";
    select += "lt(abs(t-" + fixed(t, 6) + ")\\,0.002)";
  }
  const std::string filter =
      "select='" + select + "'," + frame_filter_chain(stream.value().info, base_filter);
  if (!is_valid_utf8(pattern.string())) return Failure{"Temporary path is not Unicode"};
  const auto pictures =
      libav::encode_frames({path, stream.value().index, fixed(seek, 3), true, true, true, 1,
                            run_limit_for(info_duration(stream.value().info))},
                           {filter, unique.size(), 4, true});
  if (!pictures) return Failure{pictures.error()};
  if (auto problem = write_numbered(pictures.value(), pattern, 1)) return Failure{*problem};
  std::error_code ec;
  std::vector<fs::path> written;
  for (fs::directory_iterator it(folder, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    if (it->path().filename().string().starts_with("k-")) written.push_back(it->path());
  }
  if (ec) return Failure{error_text(ec)};
  std::sort(written.begin(), written.end());
  if (written.size() != unique.size()) {
    return Failure{"Keyframe select wrote a different number of frames"};
  }
  std::vector<fs::path> files;
  files.reserve(picks.size());
  for (const double pick : picks) {
    const auto at = std::lower_bound(unique.begin(), unique.end(), pick) - unique.begin();
    files.push_back(written[static_cast<std::size_t>(at)]);
  }
  return files;
}

// "-hide_banner -loglevel error -threads 1 -skip_frame nokey -skip_loop_filter all
// -noaccurate_seek -ss <time, 3 decimals> -i <path> -map 0:<stream> -vf <filter> -frames:v 1 -q:v
// <quality> -y <output>"
Problem extract_frame_nearest_keyframe(const std::string& path, double time,
                                       std::string_view base_filter, int quality,
                                       const fs::path& output) {
  if (!is_valid_utf8(output.string())) return "Temporary path is not Unicode";
  const auto stream = probe_video_stream_index(path);
  if (!stream) return stream.error();
  const auto pictures = libav::encode_frames(
      {path, stream.value().index, fixed(time > 0 ? time : 0, 3), false, true, false, 1,
       kDefaultRunLimit},
      {frame_filter_chain(stream.value().info, base_filter), 1, std::clamp(quality, 0, 9), false});
  if (!pictures) return pictures.error();
  // ffmpeg ends without error and without a picture when the seek passes the last keyframe.
  if (pictures.value().empty()) return "Could not extract frames from this video";
  return write_picture_over(output, pictures.value().front());
}

// "-hide_banner -loglevel error -filter_threads 1 -threads <decoders> [-ss <start, 3 decimals>] -i
// <path> -map 0:<stream> -an -vf fps=<1/interval, 6 decimals>:round=near,<filter> -frames:v
// <count> -threads 1 -q:v 4 -y [-start_number <first>] <pattern>"
Problem extract_frame_exact(const std::string& path, double start, std::uint64_t count,
                            double interval, std::string_view base_filter, const fs::path& pattern,
                            unsigned threads, std::stop_token stop, std::uint64_t first_number) {
  const auto stream = probe_video_stream_index(path);
  if (!stream) return stream.error();
  if (!is_valid_utf8(pattern.string())) return "Temporary path is not Unicode";
  const Json& w = json_member(stream.value().info, "width");
  const Json& h = json_member(stream.value().info, "height");
  const bool small = is_unsigned_integer(w) && is_unsigned_integer(h) &&
                     w.get<std::uint64_t>() * h.get<std::uint64_t>() < kThreadedPicturePixels;
  const unsigned decoders = std::max<unsigned>(threads, small ? 1 : kMinDecoderThreads);
  std::optional<std::string> seek;
  if (start > 0) seek = fixed(start, 3);
  const std::string rate = fixed(1.0 / interval, 6);
  const auto pictures = libav::encode_frames(
      {path, stream.value().index, seek, true, false, false, decoders,
       run_limit_for(info_duration(stream.value().info))},
      {"fps=" + rate + ":round=near," + frame_filter_chain(stream.value().info, base_filter), count,
       4, false, rate},
      std::move(stop));
  if (!pictures) return pictures.error();
  return write_numbered(pictures.value(), pattern, first_number);
}

unsigned decoder_threads_for(std::size_t runs) {
  const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  return static_cast<unsigned>(
      std::clamp<std::size_t>(cores / std::max<std::size_t>(runs, 1), 1, kMaxDecoderThreads));
}

Result<std::vector<fs::path>> sorted_dir_files(const fs::path& folder, std::string_view prefix) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return Failure{error_text(ec)};
  std::vector<fs::path> files;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const std::string name = it->path().filename().string();
    if (is_valid_utf8(name) && name.starts_with(prefix) && name.ends_with(".jpg")) {
      files.push_back(it->path());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::string fixed(double value, int decimals) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  std::string text = buffer;
  // -0.0, and a negative value that rounds to zero, read as 0.
  if (text.starts_with('-') && text.find_first_not_of("0.", 1) == std::string::npos)
    text.erase(0, 1);
  return text;
}

double round_to(double value, int decimals) {
  const double scale = std::pow(10.0, decimals);
  return std::round(value * scale) / scale;
}

std::string three_digits(std::uint64_t value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%03llu", static_cast<unsigned long long>(value));
  return buffer;
}

std::uint64_t file_size_or_zero(const fs::path& path) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  return ec ? 0 : static_cast<std::uint64_t>(size);
}

Problem copy_file_over(const fs::path& from, const fs::path& to) {
  const FileRead read = os::read_regular_file(from, kMaxPictureBytes);
  if (!read.ok()) return file_read_error_text(read);
  return write_picture_over(to, read.bytes);
}

Problem write_picture_over(const fs::path& to, std::string_view bytes) {
  const os::FileReplace replaced =
      os::replace_file(to, bytes, os::Replace::existing, 0644, os::Flush::none, os::Sweep::none);
  if (!replaced.ok()) return os_error_text(replaced.error);
  return std::nullopt;
}

// --- workers -----------------------------------------------------------------------------------

namespace {

// The thumbnail's frame: the keyframe nearest the middle, sought to the millisecond below it (a
// seek past a clip's last keyframe would give no picture at all).
Problem thumbnail_picture(const std::string& path, double middle, std::string_view filter,
                          const fs::path& output) {
  double time = middle;
  if (const auto keyframes = keyframe_times_cached(path);
      keyframes && !keyframes.value()->empty()) {
    time = std::floor(nearest_keyframes(*keyframes.value(), {time}).front() * 1000) / 1000;
  }
  return extract_frame_nearest_keyframe(path, time, filter, 4, output);
}

}  // namespace

Result<std::string> thumbnail_worker(std::size_t position, const Json& clip, const fs::path& folder,
                                     std::uint64_t first_number) {
  const Json& id = json_member(clip, "id");
  if (!id.is_string()) return Failure{"Missing source ID"};
  const Json& source = json_member(clip, "sourcePath");
  if (!source.is_string()) return Failure{"Missing source path"};
  const Json& duration = json_member(json_member(clip, "info"), "duration");
  if (!duration.is_number()) return Failure{"Missing duration"};
  char name[32];
  std::snprintf(name, sizeof name, "%04zu.jpg", position + 1);
  const std::int64_t turn = saved_orientation_check(clip);
  if (auto problem = thumbnail_picture(
          source.get<std::string>(), duration.get<double>() * 0.5,
          turn_filter_prefix(turn) +
              "scale=320:180:force_original_aspect_ratio=decrease,pad=320:180:(ow-iw)/2:(oh-ih)/2",
          folder / name)) {
    return Failure{*problem};
  }
  std::string label = std::to_string(first_number + position + 1) + "=" + id.get<std::string>();
  if (turn != 0) label += " (turned " + std::to_string(turn) + "\u00b0)";
  return label;
}

std::optional<FrameFingerprint> fingerprint_frame(const unsigned char* rgb) {
  std::array<double, 256> luma{};
  double sum = 0;
  for (std::size_t p = 0; p < 256; ++p) {
    luma[p] = 0.299 * rgb[p * 3] + 0.587 * rgb[p * 3 + 1] + 0.114 * rgb[p * 3 + 2];
    sum += luma[p];
  }
  const double mean = sum * 0.00390625;
  double squares = 0;
  for (const double y : luma) squares += (y - mean) * (y - mean);
  if (std::sqrt(squares * 0.00390625) < 5.0) return std::nullopt;

  FrameFingerprint print;
  std::array<double, 64> cells{};
  double cell_sum = 0;
  for (std::size_t m = 0; m < 64; ++m) {
    const std::size_t row = m / 8 * 2;
    const std::size_t col = m % 8 * 2;
    cells[m] = (luma[row * 16 + col] + luma[row * 16 + col + 1] + luma[(row + 1) * 16 + col] +
                luma[(row + 1) * 16 + col + 1]) *
               0.25;
    cell_sum += cells[m];
  }
  const double cell_mean = cell_sum * 0.015625;
  for (std::size_t m = 0; m < 64; ++m) {
    if (cells[m] > cell_mean) print.hash |= std::uint64_t{1} << m;
  }
  for (std::size_t r = 0; r < 4; ++r) {
    for (std::size_t c = 0; c < 4; ++c) {
      for (std::size_t k = 0; k < 3; ++k) {
        double block = 0;
        for (std::size_t y = 0; y < 4; ++y) {
          for (std::size_t x = 0; x < 4; ++x) block += rgb[((r * 4 + y) * 16 + c * 4 + x) * 3 + k];
        }
        print.values[(r * 4 + c) * 3 + k] = block * 0.0625;
      }
    }
  }
  return print;
}

std::vector<FrameFingerprint> fingerprints_of(std::string_view raw) {
  std::vector<FrameFingerprint> prints;
  for (std::size_t at = 0; at + kFingerprintFrameBytes <= raw.size();
       at += kFingerprintFrameBytes) {
    if (auto print = fingerprint_frame(reinterpret_cast<const unsigned char*>(raw.data() + at))) {
      prints.push_back(*print);
    }
  }
  return prints;
}

Result<std::vector<FrameFingerprint>> fingerprint_worker(const std::string& source_path,
                                                         double interval, double duration) {
  // With keyframes only, the stream ends at the last keyframe, and the rate filter drops that
  // frame unless it passes it on: a clip with one keyframe gave no frame at all and was taken for
  // blank, so copies of it were never found.
  const auto raw =
      sidecar_tool("ffmpeg",
                   {"-hide_banner", "-loglevel", "error", "-threads", "1", "-skip_frame", "nokey",
                    "-skip_loop_filter", "all", "-i", ffmpeg_file_input(source_path), "-an", "-vf",
                    "fps=" + fixed(1.0 / interval, 6) +
                        ":round=near:eof_action=pass,scale=16:16:flags=area,format=rgb24",
                    "-f", "rawvideo", "-"},
                   run_limit_for(duration));
  if (!raw) return Failure{raw.error()};
  return fingerprints_of(raw.value());
}

double widest_keyframe_gap(const std::vector<double>& keyframes, double duration) {
  double previous = 0;
  double gap = 0;
  for (const double t : keyframes) {
    gap = std::max(gap, t - previous);
    previous = t;
  }
  const double tail = duration - previous;
  if (!std::isnan(tail)) gap = std::max(gap, tail);
  return gap;
}

Result<FilmstripRowResult> filmstrip_worker(std::size_t position, const FilmstripRowJob& job,
                                            const FilmstripShared& shared) {
  FilmstripRowResult result;
  if (job.frame_count == 0) return result;
  if (job.source_path.empty()) return Failure{"Missing source path"};
  const fs::path row = shared.folder / ("row" + std::to_string(position));
  std::error_code ec;
  if (!fs::create_directory(row, ec)) return Failure{ec ? error_text(ec) : os_error_text(EEXIST)};
  const std::string w = std::to_string(shared.tile_width);
  const std::string h = std::to_string(shared.tile_height);
  const std::string filter = turn_filter_prefix(job.turn) + "scale=" + w + ":" + h +
                             ":force_original_aspect_ratio=decrease,pad=" + w + ":" + h +
                             ":(ow-iw)/2:(oh-ih)/2";
  const auto times = keyframe_times_cached(job.source_path);
  const std::vector<double> keyframes = times ? *times.value() : std::vector<double>();
  const double duration = shared.durations[position];
  const double gap = keyframes.empty() ? duration : widest_keyframe_gap(keyframes, duration);
  if (shared.interval * 1.5 >= gap) {
    std::vector<double> targets;
    for (std::uint64_t k = 0; k < job.frame_count; ++k) {
      targets.push_back(shared.start + (static_cast<double>(k) + 0.5) * shared.interval);
    }
    const std::vector<double> picks = nearest_keyframes(keyframes, targets);
    const auto files = extract_keyframe_picks(job.source_path, picks, filter, row);
    if (files) {
      for (std::size_t k = 0; k < files.value().size(); ++k) {
        if (auto problem =
                copy_file_over(files.value()[k], row / ("f-" + three_digits(k + 1) + ".jpg"))) {
          return Failure{*problem};
        }
        result.seconds.push_back(round_to(picks[k], 3));
      }
      result.files = picks.size();
      return result;
    }
  }
  if (auto problem =
          extract_frame_exact(job.source_path, shared.start, job.frame_count, shared.interval,
                              filter, row / "f-%03d.jpg", shared.threads)) {
    return Failure{*problem};
  }
  const auto written = sorted_dir_files(row, "f-");
  if (!written) return Failure{written.error()};
  result.files = written.value().size();
  for (std::uint64_t j = 0; j < result.files; ++j) {
    result.seconds.push_back(
        round_to(shared.start + (static_cast<double>(j) + 0.5) * shared.interval, 3));
  }
  return result;
}

}  // namespace lq::agent
