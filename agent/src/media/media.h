// The outside programs of the tool server and what it learns of media: finding and running ffmpeg
// and ffprobe (each run bounded in time, its whole process group killed when it overruns), the
// media probe that condenses the report ffprobe would give (read in this process) into
// MediaInfo, and capture order keys, the 14-digit YYYYMMDDhhmmss texts that order footage by when
// it was filmed. Safe from any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "common/json_text.h"
#include "result.h"

namespace lq::agent {

// A JSON integer that is not negative, however it is stored (parsed text keeps such numbers
// unsigned; values built in code may hold them signed).
inline bool is_unsigned_integer(const Json& value) {
  return value.is_number_unsigned() ||
         (value.is_number_integer() && value.get<std::int64_t>() >= 0);
}

// The folders that may hold the shipped programs: the tool server's own folder, then the install
// record's "sidecarDir" when that is an absolute path.
Result<std::vector<std::filesystem::path>> sidecar_dir();

// How long one run may take before it is stopped: a minute and a half plus the clip's length
// (decoding never needs to run slower than the clip plays).
std::chrono::seconds run_limit_for(double duration_sec);
inline constexpr std::chrono::seconds kDefaultRunLimit{90};

// Runs `tool` ("ffmpeg", "ffprobe") found in the sidecar folders (the plain name, else the first
// "<tool>-*" file in name order), else on the PATH, with standard input empty and both outputs
// captured. Its standard output when it exits with 0; else its standard error as
// program_error_text gives it, the system's error text, the not-found sentence, or the sentence
// that the run overran its limit. An input named in the ffmpeg_file_input form that is not a
// regular file (a FIFO would hold the run until its limit) is refused before the program starts:
// "<path> is not a regular file". A run is ended early (with everything it started) once `stop` is
// asked for: then the answer is kStoppedRun.
Result<std::string> sidecar_tool(std::string_view tool, const std::vector<std::string>& args,
                                 std::chrono::milliseconds limit = kDefaultRunLimit,
                                 std::stop_token stop = {});
inline constexpr std::string_view kStoppedRun = "The run was stopped";

// What of a failed run's standard error a reply repeats: its last kProgramErrorLines lines that
// hold more than white space, trimmed, each cut to kEchoChars, and without the addresses ffmpeg
// puts in its prefixes ("[mov,mp4 @ 0x55d0c1a2b3c0] moov atom not found" reads "[mov,mp4] moov atom
// not found"); the rest is noise that grows with the input.
inline constexpr std::size_t kProgramErrorLines = 3;
std::string program_error_text(std::string_view err);

// A local path in the form ffmpeg and ffprobe read only as a file ("file:" and the absolute path),
// so a stored path such as "http://..." or "concat:a|b" can never name a protocol.
std::string ffmpeg_file_input(std::string_view path);

// --- capture order keys -------------------------------------------------------------------

// The ASCII digits of a text in order (+02:00 gives 0200).
std::string ascii_digits(std::string_view text);
// The number that the bytes [start, end) spell in ASCII digits; none for an empty or out-of-range
// span or any other byte.
std::optional<std::int64_t> digits_number_at(std::string_view text, std::size_t start,
                                             std::size_t end);
// "07" gives 7, "+5" 5, "-5" -5; anything else none.
std::optional<std::int64_t> parse_two_chars(std::string_view text);
// The first YYYYMMDD (1990-2100) in the text's digits, with hhmmss when six valid time digits
// follow, else 000000.
std::optional<std::string> capture_key_from_text(std::string_view text);
// ((((Y*372 + M*31 + D)*24 + h)*60 + m)*60 + s) for exactly 14 ASCII digits; else none.
std::optional<double> capture_key_seconds(std::string_view key);

struct CaptureKey {
  std::string key;
  std::string source;  // "embedded" or "filename"
};
// The file name without its last extension (the whole name for ".x", "..", or no dot).
std::string file_stem(std::string_view name);
// The probe's key as "embedded", else the key in the file name's stem as "filename".
std::optional<CaptureKey> capture_key_or_filename(const std::optional<std::string>& probe_key,
                                                  std::string_view file_name);

// --- media probe --------------------------------------------------------------------------

struct ProbeResult {
  Json info;  // MediaInfo
  std::optional<std::string> capture_key;
};

// Condenses an ffprobe JSON report (already parsed) into MediaInfo and the embedded capture key;
// the sentence when the report has no usable video stream or duration. "sourceVersion" is not set
// here.
Result<ProbeResult> media_info_from_report(const Json& report);
// Reads the file's report in this process (libav::probe_report) and condenses it.
Result<ProbeResult> probe_media(const std::string& path);
// The same from the process-wide cache, keyed by canonical path, size and last-write time.
Result<ProbeResult> probe_media_cached(const std::string& path);
// The chosen video stream's index with MediaInfo.
struct VideoStream {
  std::uint64_t index = 0;
  Json info;
};
Result<VideoStream> probe_video_stream_index(const std::string& path);

// How many times a file has been probed in this process (for the cache's tests).
std::uint64_t probe_run_count();

// The file's canonical path, size and last-write time; none when they cannot be read.
struct MediaFileIdentity {
  std::filesystem::path path;
  std::uintmax_t size = 0;
  std::int64_t write_time_ns = 0;
  bool operator==(const MediaFileIdentity&) const = default;
};
std::optional<MediaFileIdentity> media_file_identity(const std::string& path);

// The keyframe slot of the same cache entry, filled by the frames module.
using KeyframeTimes = std::shared_ptr<const std::vector<double>>;
KeyframeTimes cached_keyframe_times(const MediaFileIdentity& identity);
void store_keyframe_times(MediaFileIdentity identity, KeyframeTimes times);

// The absolute, canonical path of a file as text; the system's error text when it cannot be
// resolved, "Media path is not Unicode" when the result is not UTF-8.
Result<std::string> media_path_string(const std::filesystem::path& path);

}  // namespace lq::agent
