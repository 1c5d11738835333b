#include "media/frames.h"

#include <turbojpeg.h>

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

std::string map_value(std::uint64_t index) {
  return "0:" + std::to_string(index);
}

Result<std::vector<double>> probe_keyframe_times(const std::string& path, std::uint64_t index,
                                                 double duration) {
  const auto output =
      sidecar_tool("ffprobe",
                   {"-v", "error", "-select_streams", std::to_string(index), "-show_entries",
                    "packet=pts_time,flags", "-of", "csv=p=0", ffmpeg_file_input(path)},
                   run_limit_for(duration));
  if (!output) return Failure{output.error()};
  return parse_keyframe_lines(output.value());
}

std::string error_text(const std::error_code& ec) {
  return os_error_text(ec.value());
}

struct TjHandle {
  explicit TjHandle(tjhandle h) : handle(h) {}
  ~TjHandle() {
    if (handle) tjDestroy(handle);
  }
  TjHandle(const TjHandle&) = delete;
  TjHandle& operator=(const TjHandle&) = delete;
  tjhandle handle;
};

}  // namespace

// --- keyframes ---------------------------------------------------------------------------------

Result<std::vector<double>> parse_keyframe_lines(std::string_view output) {
  if (!is_valid_utf8(output)) return Failure{"ffprobe wrote a keyframe list that is not UTF-8"};
  std::vector<double> times;
  std::size_t start = 0;
  while (start < output.size()) {
    std::size_t end = output.find('\n', start);
    if (end == std::string_view::npos) end = output.size();
    std::string_view line = output.substr(start, end - start);
    start = end + 1;
    if (line.ends_with('\r')) line.remove_suffix(1);
    const auto comma = line.find(',');
    if (comma == std::string_view::npos) continue;
    if (line.find('K', comma + 1) == std::string_view::npos) continue;
    const std::string number(trim_white_space(line.substr(0, comma)));
    char* parsed_end = nullptr;
    const double value = std::strtod(number.c_str(), &parsed_end);
    if (number.empty() || parsed_end != number.c_str() + number.size() || !std::isfinite(value)) {
      continue;
    }
    times.push_back(value);
  }
  std::sort(times.begin(), times.end());
  return times;
}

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

// The strip runs (extract_keyframe_picks, extract_frame_exact) pass "-filter_threads 1" and, for
// the output, "-threads 1": their pictures are small, and ffmpeg would otherwise start a filter
// thread and an encoder frame thread (with a copy of the encoder) for every core in each of the
// runs that go at once. The pictures are the same either way: the encoder's threads each take
// whole frames, and the filters' slices give the rows a single thread gives.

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
  const auto run = sidecar_tool("ffmpeg",
                                {"-hide_banner",
                                 "-loglevel",
                                 "error",
                                 "-filter_threads",
                                 "1",
                                 "-threads",
                                 "1",
                                 "-skip_frame",
                                 "nokey",
                                 "-skip_loop_filter",
                                 "all",
                                 "-copyts",
                                 "-ss",
                                 fixed(seek, 3),
                                 "-i",
                                 ffmpeg_file_input(path),
                                 "-map",
                                 map_value(stream.value().index),
                                 "-an",
                                 "-vf",
                                 filter,
                                 "-fps_mode",
                                 "passthrough",
                                 "-frames:v",
                                 std::to_string(unique.size()),
                                 "-threads",
                                 "1",
                                 "-q:v",
                                 "4",
                                 "-y",
                                 pattern.string()},
                                run_limit_for(info_duration(stream.value().info)));
  if (!run) return Failure{run.error()};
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

namespace {

// The input of a run that decodes only keyframes, from the one at or before `seek`.
std::vector<std::string> keyframe_input_arguments(const std::string& path, double seek) {
  return {"-threads",
          "1",
          "-skip_frame",
          "nokey",
          "-skip_loop_filter",
          "all",
          "-noaccurate_seek",
          "-ss",
          fixed(seek > 0 ? seek : 0, 3),
          "-i",
          ffmpeg_file_input(path)};
}

// The picture stream of the run's input at `input` position, through the filter.
std::vector<std::string> keyframe_output_arguments(std::size_t input, const VideoStream& stream,
                                                   std::string_view base_filter) {
  return {"-map", std::to_string(input) + ":" + std::to_string(stream.index), "-vf",
          frame_filter_chain(stream.info, base_filter)};
}

// The start of a run that decodes only keyframes, from the one at or before `seek`.
std::vector<std::string> keyframe_run_arguments(const std::string& path, const VideoStream& stream,
                                                double seek, std::string_view base_filter) {
  std::vector<std::string> args{"-hide_banner", "-loglevel", "error"};
  for (auto part :
       {keyframe_input_arguments(path, seek), keyframe_output_arguments(0, stream, base_filter)}) {
    args.insert(args.end(), std::make_move_iterator(part.begin()),
                std::make_move_iterator(part.end()));
  }
  return args;
}

}  // namespace

Problem extract_frame_nearest_keyframe(const std::string& path, double time,
                                       std::string_view base_filter, int quality,
                                       const fs::path& output) {
  if (!is_valid_utf8(output.string())) return "Temporary path is not Unicode";
  const auto stream = probe_video_stream_index(path);
  if (!stream) return stream.error();
  std::vector<std::string> args = keyframe_run_arguments(path, stream.value(), time, base_filter);
  for (std::string arg :
       {std::string("-frames:v"), std::string("1"), std::string("-q:v"),
        std::to_string(std::clamp(quality, 0, 9)), std::string("-y"), output.string()}) {
    args.push_back(std::move(arg));
  }
  const auto run = sidecar_tool("ffmpeg", args, kDefaultRunLimit);
  if (!run) return run.error();
  // ffmpeg ends without error and without a picture when the seek passes the last keyframe.
  if (!fs::exists(output)) return "Could not extract frames from this video";
  return std::nullopt;
}

std::vector<Problem> extract_nearest_keyframes_one_run(
    const std::vector<NearestKeyframeAsk>& asks) {
  std::vector<Problem> problems(asks.size());
  struct Planned {
    std::size_t ask = 0;
    std::string prefix;
  };
  std::vector<Planned> planned;
  std::vector<std::string> inputs;
  std::vector<std::string> outputs;
  for (std::size_t a = 0; a < asks.size(); ++a) {
    const NearestKeyframeAsk& ask = asks[a];
    const auto stream = probe_video_stream_index(ask.path);
    if (!stream) {
      problems[a] = stream.error();
      continue;
    }
    const std::string prefix = ask.output.stem().string() + "-k";
    const fs::path pattern = ask.output.parent_path() / (prefix + "%d.jpg");
    if (!is_valid_utf8(pattern.string())) {
      problems[a] = "Temporary path is not Unicode";
      continue;
    }
    for (std::string& arg : keyframe_input_arguments(ask.path, ask.time)) {
      inputs.push_back(std::move(arg));
    }
    for (std::string& arg :
         keyframe_output_arguments(planned.size(), stream.value(), ask.base_filter)) {
      outputs.push_back(std::move(arg));
    }
    // Each picture is named by its time in ten-thousandths of a second, which the encoder's time
    // base gives and which stays inside the muxer's int numbering for clips of up to 59 hours.
    for (const char* arg : {"-fps_mode", "passthrough", "-enc_time_base", "1:10000", "-frame_pts",
                            "1", "-frames:v", "2", "-q:v", "4", "-y"}) {
      outputs.emplace_back(arg);
    }
    outputs.push_back(pattern.string());
    planned.push_back({a, prefix});
  }
  if (planned.empty()) return problems;
  std::vector<std::string> args{"-hide_banner", "-loglevel", "error", "-copyts"};
  args.insert(args.end(), std::make_move_iterator(inputs.begin()),
              std::make_move_iterator(inputs.end()));
  args.insert(args.end(), std::make_move_iterator(outputs.begin()),
              std::make_move_iterator(outputs.end()));
  const auto run = sidecar_tool("ffmpeg", args, kDefaultRunLimit);
  for (const Planned& plan : planned) {
    const NearestKeyframeAsk& ask = asks[plan.ask];
    Problem& problem = problems[plan.ask];
    const fs::path folder = ask.output.parent_path();
    const auto written = sorted_dir_files(folder, plan.prefix);
    if (!written) {
      problem = written.error();
      continue;
    }
    std::vector<double> times;
    std::vector<fs::path> files;
    for (const auto& file : written.value()) {
      const std::string name = file.stem().string().substr(plan.prefix.size());
      std::uint32_t ticks = 0;
      const auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), ticks);
      if (ec != std::errc() || end != name.data() + name.size()) continue;
      times.push_back(static_cast<double>(ticks) / 10000);
      files.push_back(file);
    }
    std::error_code ec;
    if (!run) {
      problem = run.error();
    } else if (files.empty()) {
      problem = "Could not extract frames from this video";
    } else {
      std::vector<double> sorted = times;
      std::sort(sorted.begin(), sorted.end());
      const double nearest = nearest_keyframes(sorted, {ask.time}).front();
      const auto kept = std::find(times.begin(), times.end(), nearest) - times.begin();
      fs::rename(files[static_cast<std::size_t>(kept)], ask.output, ec);
      if (ec) problem = error_text(ec);
    }
    for (const auto& file : files) fs::remove(file, ec);
  }
  return problems;
}

Problem extract_nearest_keyframe_one_run(const std::string& path, double time,
                                         std::string_view base_filter, const fs::path& output) {
  return extract_nearest_keyframes_one_run(
             {NearestKeyframeAsk{path, time, std::string(base_filter), output}})
      .front();
}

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
  std::vector<std::string> args{"-hide_banner",          "-loglevel", "error",
                                "-filter_threads",       "1",         "-threads",
                                std::to_string(decoders)};
  if (start > 0) args.insert(args.end(), {"-ss", fixed(start, 3)});
  args.insert(args.end(),
              {"-i", ffmpeg_file_input(path), "-map", map_value(stream.value().index), "-an", "-vf",
               "fps=" + fixed(1.0 / interval, 6) + ":round=near," +
                   frame_filter_chain(stream.value().info, base_filter),
               "-frames:v", std::to_string(count), "-threads", "1", "-q:v", "4", "-y"});
  if (first_number != 1) args.insert(args.end(), {"-start_number", std::to_string(first_number)});
  args.push_back(pattern.string());
  const auto limit = run_limit_for(info_duration(stream.value().info));
  const auto run = sidecar_tool("ffmpeg", args, limit, std::move(stop));
  if (!run) return run.error();
  return std::nullopt;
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
      os::replace_file(to, bytes, os::Replace::existing, 0644, os::Flush::none);
  if (!replaced.ok()) return os_error_text(replaced.error);
  return std::nullopt;
}

// --- working folder ----------------------------------------------------------------------------

namespace {

constexpr std::string_view kProcessFolderPrefix = "lumenquill-agent-";

// The process id in "<prefix><pid>" or "<prefix><pid>-<digits>"; none for any other name.
std::optional<std::uint32_t> folder_owner(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix)) return std::nullopt;
  const std::string_view rest = name.substr(prefix.size());
  const auto end = rest.find('-');
  const std::string_view id = rest.substr(0, end);
  const std::string_view tail = end == std::string_view::npos ? "" : rest.substr(end + 1);
  const auto digits = [](std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (!digits(id) || id.size() > 10 || (end != std::string_view::npos && !digits(tail))) {
    return std::nullopt;
  }
  return static_cast<std::uint32_t>(std::stoull(std::string(id)));
}

// What killed processes left in the temporary folder: their private folders, and the working
// folders that older versions made there directly.
void sweep_dead_work_folders(const fs::path& temp) {
  static constexpr std::string_view kOlderKinds[] = {
      "lumenquill-orient-", "lumenquill-contact-", "lumenquill-filmstrip-", "lumenquill-compare-"};
  os::DirectoryReader reader(temp);
  while (const auto name = reader.next()) {
    auto owner = folder_owner(*name, kProcessFolderPrefix);
    for (const std::string_view kind : kOlderKinds) {
      if (!owner && name->find('-', kind.size()) != std::string::npos) {
        owner = folder_owner(*name, kind);
      }
    }
    if (!owner || *owner == os::own_process_id() || os::process_exists(*owner)) continue;
    const os::FileFacts facts = reader.entry_facts(*name, os::Links::no_follow);
    if (!facts.ok() || !facts.directory) continue;
    std::error_code ignored;
    fs::remove_all(temp / *name, ignored);
  }
}

// The process's private temporary folder, made for the first working folder and removed with the
// last one, or at exit.
class ProcessTempFolder {
 public:
  ~ProcessTempFolder() {
    const std::lock_guard lock(mutex_);
    remove();
  }

  Result<fs::path> enter() {
    const std::lock_guard lock(mutex_);
    if (users_ == 0) {
      std::error_code ec;
      const fs::path temp = fs::temp_directory_path(ec);
      if (ec) return Failure{error_text(ec)};
      if (!swept_) sweep_dead_work_folders(temp);
      swept_ = true;
      fs::path folder =
          temp / (std::string(kProcessFolderPrefix) + std::to_string(os::own_process_id()));
      if (const int error = os::make_private_folder(folder)) return Failure{os_error_text(error)};
      path_ = std::move(folder);
    }
    ++users_;
    return path_;
  }

  void leave() {
    const std::lock_guard lock(mutex_);
    if (users_ > 0 && --users_ == 0) remove();
  }

 private:
  void remove() {
    if (path_.empty()) return;
    std::error_code ignored;
    fs::remove_all(path_, ignored);
    path_.clear();
  }

  std::mutex mutex_;
  std::size_t users_ = 0;
  bool swept_ = false;
  fs::path path_;
};

ProcessTempFolder& process_temp_folder() {
  static ProcessTempFolder folder;
  return folder;
}

}  // namespace

Result<WorkFolder> WorkFolder::create(std::string_view kind, std::uint64_t time) {
  auto parent = process_temp_folder().enter();
  if (!parent) return Failure{parent.error()};
  fs::path folder =
      parent.value() / ("lumenquill-" + std::string(kind) + "-" +
                        std::to_string(os::own_process_id()) + "-" + std::to_string(time));
  if (const int error = os::make_directory(folder, 0700)) {
    process_temp_folder().leave();
    return Failure{os_error_text(error)};
  }
  return WorkFolder(std::move(folder));
}

WorkFolder::~WorkFolder() {
  if (path_.empty()) return;
  std::error_code ec;
  fs::remove_all(path_, ec);
  process_temp_folder().leave();
}

std::uint64_t now_unix_ns() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
  return ns > 0 ? static_cast<std::uint64_t>(ns) : 0;
}

// --- workers -----------------------------------------------------------------------------------

namespace {

struct Thumbnail {
  std::string label;
  NearestKeyframeAsk ask;
};

Result<Thumbnail> thumbnail_of(std::size_t position, const Json& clip, const fs::path& folder,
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
  std::string label = std::to_string(first_number + position + 1) + "=" + id.get<std::string>();
  if (turn != 0) label += " (turned " + std::to_string(turn) + "\u00b0)";
  return Thumbnail{
      std::move(label),
      {source.get<std::string>(), duration.get<double>() * 0.5,
       turn_filter_prefix(turn) +
           "scale=320:180:force_original_aspect_ratio=decrease,pad=320:180:(ow-iw)/2:(oh-ih)/2",
       folder / name}};
}

// Seeks to the keyframe nearest the middle itself (to the millisecond below it): a seek past a
// clip's last keyframe would give no picture at all.
Problem thumbnail_from_keyframe_list(const NearestKeyframeAsk& ask) {
  double time = ask.time;
  if (const auto keyframes = keyframe_times_cached(ask.path);
      keyframes && !keyframes.value()->empty()) {
    time = std::floor(nearest_keyframes(*keyframes.value(), {time}).front() * 1000) / 1000;
  }
  return extract_frame_nearest_keyframe(ask.path, time, ask.base_filter, 4, ask.output);
}

}  // namespace

std::vector<Result<std::string>> thumbnail_worker(const std::vector<std::size_t>& positions,
                                                  const std::vector<Json>& clips,
                                                  const fs::path& folder,
                                                  std::uint64_t first_number) {
  std::vector<Result<Thumbnail>> thumbnails;
  // Without a keyframe list at hand, one run finds the nearest keyframe and decodes it; listing
  // the keyframes first would cost a second program start per clip.
  std::vector<NearestKeyframeAsk> asks;
  std::vector<std::size_t> asked;
  for (const std::size_t position : positions) {
    thumbnails.push_back(thumbnail_of(position, clips[position], folder, first_number));
    if (thumbnails.back() && !keyframes_known(thumbnails.back().value().ask.path)) {
      asks.push_back(thumbnails.back().value().ask);
      asked.push_back(thumbnails.size() - 1);
    }
  }
  std::vector<bool> done(thumbnails.size(), false);
  const std::vector<Problem> problems = extract_nearest_keyframes_one_run(asks);
  for (std::size_t a = 0; a < asks.size(); ++a) done[asked[a]] = !problems[a];
  std::vector<Result<std::string>> labels;
  for (std::size_t k = 0; k < thumbnails.size(); ++k) {
    if (!thumbnails[k]) {
      labels.push_back(Failure{thumbnails[k].error()});
      continue;
    }
    if (!done[k]) {
      if (auto problem = thumbnail_from_keyframe_list(thumbnails[k].value().ask)) {
        labels.push_back(Failure{*problem});
        continue;
      }
    }
    labels.push_back(thumbnails[k].value().label);
  }
  return labels;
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
  const auto raw = sidecar_tool(
      "ffmpeg",
      {"-hide_banner", "-loglevel", "error", "-threads", "1", "-skip_frame", "nokey",
       "-skip_loop_filter", "all", "-i", ffmpeg_file_input(source_path), "-an", "-vf",
       "fps=" + fixed(1.0 / interval, 6) + ":round=near,scale=16:16:flags=area,format=rgb24", "-f",
       "rawvideo", "-"},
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

// --- tiling ------------------------------------------------------------------------------------

namespace {

// The picture of a cell: its JPEG bytes, or none for a cell that stays background.
using CellPicture = Result<std::optional<std::string_view>>;

// The sheet of `count` cells, cell k's picture given by `picture(k)` when the grid reaches it and
// named by `name(k)` in the error texts. A picture that fits its cell (every frame the tools make
// does) is decoded straight into the sheet; a larger one through a buffer and cut to the cell.
template <typename Picture, typename Name>
Result<std::string> tile_cells(std::size_t count, const TileGrid& grid, const Picture& picture,
                               const Name& name) {
  const std::size_t width = std::size_t{grid.columns} * grid.cell_width +
                            (grid.columns - 1) * std::size_t{grid.padding} + 2 * grid.margin;
  const std::size_t height = std::size_t{grid.rows} * grid.cell_height +
                             (grid.rows - 1) * std::size_t{grid.padding} + 2 * grid.margin;
  const std::size_t stride = width * 3;
  std::vector<unsigned char> canvas(stride * height);
  const auto& background = grid.background;
  if (background[0] == background[1] && background[1] == background[2]) {
    std::fill(canvas.begin(), canvas.end(), background[0]);
  } else if (!canvas.empty()) {
    for (std::size_t x = 0; x < width; ++x) {
      std::copy(background.begin(), background.end(),
                canvas.begin() + static_cast<std::ptrdiff_t>(x * 3));
    }
    for (std::size_t y = 1; y < height; ++y) {
      std::copy_n(canvas.begin(), stride, canvas.begin() + static_cast<std::ptrdiff_t>(y * stride));
    }
  }
  TjHandle decoder(tjInitDecompress());
  if (!decoder.handle) return Failure{"Could not start the JPEG decoder"};
  std::vector<unsigned char> pixels;
  const std::size_t cell_count = std::min<std::size_t>(count, grid.columns * grid.rows);
  for (std::size_t k = 0; k < cell_count; ++k) {
    const CellPicture bytes = picture(k);
    if (!bytes) return Failure{bytes.error()};
    if (!bytes.value()) continue;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.value()->data());
    const auto size = static_cast<unsigned long>(bytes.value()->size());
    int w = 0;
    int h = 0;
    int subsampling = 0;
    int colorspace = 0;
    if (tjDecompressHeader3(decoder.handle, data, size, &w, &h, &subsampling, &colorspace) != 0 ||
        w <= 0 || h <= 0) {
      return Failure{"Could not read frame " + name(k) + ": " + tjGetErrorStr2(decoder.handle)};
    }
    const std::size_t left =
        grid.margin + (k % grid.columns) * (std::size_t{grid.cell_width} + grid.padding);
    const std::size_t top =
        grid.margin + (k / grid.columns) * (std::size_t{grid.cell_height} + grid.padding);
    unsigned char* corner = canvas.data() + top * stride + left * 3;
    const bool fits = static_cast<std::size_t>(w) <= grid.cell_width &&
                      static_cast<std::size_t>(h) <= grid.cell_height;
    if (fits) {
      if (tjDecompress2(decoder.handle, data, size, corner, w, static_cast<int>(stride), h,
                        TJPF_RGB, TJFLAG_FASTDCT) != 0) {
        return Failure{"Could not read frame " + name(k) + ": " + tjGetErrorStr2(decoder.handle)};
      }
      continue;
    }
    pixels.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3);
    if (tjDecompress2(decoder.handle, data, size, pixels.data(), w, 0, h, TJPF_RGB,
                      TJFLAG_FASTDCT) != 0) {
      return Failure{"Could not read frame " + name(k) + ": " + tjGetErrorStr2(decoder.handle)};
    }
    const std::size_t copy_w = std::min<std::size_t>(static_cast<std::size_t>(w), grid.cell_width);
    const std::size_t copy_h = std::min<std::size_t>(static_cast<std::size_t>(h), grid.cell_height);
    for (std::size_t y = 0; y < copy_h; ++y) {
      std::copy_n(pixels.data() + y * static_cast<std::size_t>(w) * 3, copy_w * 3,
                  corner + y * stride);
    }
  }
  TjHandle encoder(tjInitCompress());
  if (!encoder.handle) return Failure{"Could not start the JPEG encoder"};
  unsigned char* jpeg = nullptr;
  unsigned long jpeg_size = 0;
  if (tjCompress2(encoder.handle, canvas.data(), static_cast<int>(width), 0,
                  static_cast<int>(height), TJPF_RGB, &jpeg, &jpeg_size, TJSAMP_420, 85,
                  TJFLAG_FASTDCT) != 0) {
    const std::string message =
        std::string("Could not encode the sheet: ") + tjGetErrorStr2(encoder.handle);
    tjFree(jpeg);
    return Failure{message};
  }
  std::string sheet(reinterpret_cast<const char*>(jpeg), jpeg_size);
  tjFree(jpeg);
  return sheet;
}

}  // namespace

Result<std::string> tile_jpegs(const std::vector<fs::path>& cells, const TileGrid& grid) {
  std::string bytes;
  return tile_cells(
      cells.size(), grid,
      [&](std::size_t k) -> CellPicture {
        if (cells[k].empty()) return std::optional<std::string_view>();
        auto read = read_file_bytes(cells[k], kMaxPictureBytes);
        if (!read) return Failure{read.error()};
        bytes = std::move(read).value();
        return std::optional<std::string_view>(bytes);
      },
      [&](std::size_t k) { return cells[k].filename().string(); });
}

Result<std::string> tile_jpeg_bytes(const std::vector<TileCell>& cells, const TileGrid& grid) {
  return tile_cells(
      cells.size(), grid,
      [&](std::size_t k) -> CellPicture {
        if (!cells[k].jpeg) return std::optional<std::string_view>();
        return std::optional<std::string_view>(*cells[k].jpeg);
      },
      [&](std::size_t k) { return cells[k].name; });
}

std::string base64_encode(std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const auto n = (std::uint32_t{static_cast<unsigned char>(bytes[i])} << 16) |
                   (std::uint32_t{static_cast<unsigned char>(bytes[i + 1])} << 8) |
                   static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[n >> 18];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += kAlphabet[n & 63];
  }
  if (i < bytes.size()) {
    std::uint32_t n = std::uint32_t{static_cast<unsigned char>(bytes[i])} << 16;
    if (i + 1 < bytes.size()) n |= std::uint32_t{static_cast<unsigned char>(bytes[i + 1])} << 8;
    out += kAlphabet[n >> 18];
    out += kAlphabet[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

Json image_part(std::string_view jpeg) {
  return Json{{"data", base64_encode(jpeg)}, {"mimeType", "image/jpeg"}, {"type", "image"}};
}

Result<Json> tile_frames(const std::vector<Json>& clips, const fs::path& folder,
                         std::uint64_t first_number) {
  // A program start costs about as much as opening a few more clips in a running one, so each
  // worker takes up to four clips in one run.
  constexpr std::size_t kClipsPerRun = 4;
  std::vector<std::vector<std::size_t>> groups((clips.size() + kClipsPerRun - 1) / kClipsPerRun);
  for (std::size_t i = 0; i < clips.size(); ++i) groups[i % groups.size()].push_back(i);
  const auto grouped = run_worker_pool<std::vector<Result<std::string>>>(
      groups, [&](std::size_t, const std::vector<std::size_t>& positions) {
        return thumbnail_worker(positions, clips, folder, first_number);
      });
  std::vector<std::optional<Result<std::string>>> slots(clips.size());
  for (std::size_t g = 0; g < groups.size(); ++g) {
    for (std::size_t k = 0; k < groups[g].size(); ++k) {
      slots[groups[g][k]].emplace(grouped[g] ? grouped[g].value()[k]
                                             : Result<std::string>(Failure{grouped[g].error()}));
    }
  }
  std::vector<Result<std::string>> labels;
  for (auto& slot : slots) labels.push_back(std::move(*slot));
  std::string caption;
  std::vector<fs::path> cells;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    if (!labels[i]) return Failure{labels[i].error()};
    if (i > 0) caption += ", ";
    caption += labels[i].value();
    char name[32];
    std::snprintf(name, sizeof name, "%04zu.jpg", i + 1);
    cells.push_back(folder / name);
  }
  if (!is_valid_utf8(folder.string())) return Failure{"Temporary path is not Unicode"};
  const auto rows = static_cast<unsigned>((clips.size() + 4) / 5);
  const auto sheet = tile_jpegs(cells, TileGrid{5, rows, 320, 180});
  if (!sheet) return Failure{sheet.error()};
  caption += "; left to right, top to bottom";
  return Json{{"content", Json::array({text_part(caption), image_part(sheet.value())})}};
}

}  // namespace lq::agent
