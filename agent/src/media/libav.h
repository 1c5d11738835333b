// Media facts and frames read in this process with FFmpeg's libraries (libavformat, libavcodec,
// libavfilter), taken exactly as the ffmpeg program takes them for the frame commands of the look
// tools: the same seek, the same timestamps, the same filter graph (with the rotation ffmpeg
// applies on its own and its output format), the same choice of frames by its frame-rate rule, and
// the same JPEG encoder with the same settings, so the pictures are byte for byte those of the
// program's runs, without a program start per run. No FFmpeg type leaves this header's
// implementation.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "common/json_text.h"
#include "result.h"

namespace lq::agent::libav {

// What ffmpeg's input options of a frame command say.
struct FrameInput {
  std::string path;  // a local file
  std::uint64_t stream = 0;
  std::optional<std::string> seek;  // "-ss" with this time text
  bool accurate_seek = true;        // false for "-noaccurate_seek"
  bool keyframes_only = false;      // "-skip_frame nokey -skip_loop_filter all"
  bool copy_ts = false;             // "-copyts"
  unsigned threads = 1;             // the decoder's "-threads"
  // How long the run may take, as the program runner bounds a program's run.
  std::chrono::seconds limit{90};
};

// What its output options say: "-vf", "-frames:v", "-q:v" and "-fps_mode passthrough" (else
// ffmpeg's own choice for numbered pictures).
struct FrameOutput {
  std::string filter;
  std::uint64_t max_frames = 1;
  int quality = 4;
  bool passthrough = false;
  // The rate of the fps filter at the head of `filter` ("1.000000"), when there is one: frames
  // that it would drop are then not decoded where nothing else needs them.
  std::string slot_rate;
};

// The JPEG pictures the command would write, in order (numbered from 1 by ffmpeg's pattern), or
// the failure as ffmpeg would report it ("<input>: <reason>"), or the runner's sentence for a run
// past its limit. A `stop` asked for ends the run early with kStoppedRun.
Result<std::vector<std::string>> encode_frames(const FrameInput& input, const FrameOutput& output,
                                               std::stop_token stop = {});

// The stream's keyframe packet times in seconds as ffprobe lists them ("-show_entries
// packet=pts_time,flags": six decimals), in file order; packets without a time are left out.
// A read past `limit` fails with the runner's sentence for ffprobe.
Result<std::vector<double>> keyframe_packet_times(const std::string& path, std::uint64_t stream,
                                                  std::chrono::seconds limit);

// The times in seconds of the stream's first `packets` packets as ffprobe lists them
// ("-select_streams <stream> -show_entries packet=pts_time -read_intervals %+#<packets>": six
// decimals), in file order; packets without a time are left out. A read past `limit` fails with
// the runner's sentence for ffprobe.
Result<std::vector<double>> packet_times(const std::string& path, std::uint64_t stream,
                                         std::uint64_t packets, std::chrono::seconds limit);

// What "ffprobe -v error -print_format json -show_format -show_streams" reports of a file, read
// in this process: the libraries open it as the program does, so the numbers are the program's,
// written as its JSON writer writes them (times with six decimals, rates as "num/den", sizes and
// sample rates as text), limited to the members that MediaInfo is condensed from: of "format" its
// format name, duration, size and tags; of each stream its index, type, codec name, disposition,
// tags, frame rates, duration, the display matrix's rotation, and picture size, aspect ratio and
// colours or sample rate and channels. A failure reads as the program's would (its last error
// lines, then
// "<input>: <reason>"), and a read past `limit` fails with the runner's sentence for ffprobe.
Result<Json> probe_report(const std::string& path, std::chrono::seconds limit);

}  // namespace lq::agent::libav
